#!/usr/bin/env bash
# The verifier of finished downloads against sha256sum on the same file: a file of MIB MiB
# (default 1024) of random bytes, hashed ROUNDS times (default 5) by each in turn, once from the
# page cache (the file was just written, as a finished download is) and once read from the disk
# (caches dropped first when run as root). Prints the medians and the ratio (goal: at most 1.25).
#   bench/checksum.sh [ROUNDS] [MIB]
#   (build first: cmake --build build --target checksum_file)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TOOL="$ROOT/build/bench/checksum_file"
ROUNDS="${1:-5}"
MIB="${2:-1024}"
[[ -x "$TOOL" ]] || { echo "build checksum_file first"; exit 1; }
# On disk, not in a tmpfs: under the build folder.
OUT="$(mktemp -d "$ROOT/build/checksum-bench.XXXXXX")"
trap 'rm -rf "$OUT"' EXIT
head -c $((MIB * 1024 * 1024)) /dev/urandom > "$OUT/f.bin"
sync

drop() {  # drops the page cache when allowed; says whether it did
  if [[ $(id -u) -eq 0 ]] && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; then return 0; fi
  return 1
}
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

want=$(sha256sum "$OUT/f.bin" | cut -d' ' -f1)
got=$("$TOOL" sha-256 "$OUT/f.bin" | cut -d' ' -f1)
[[ "$want" == "$got" ]] || { echo "digests differ: $want $got"; exit 1; }

for mode in cached disk; do
  if [[ $mode == disk ]] && ! drop; then
    echo "disk: skipped (dropping the page cache needs root)"
    continue
  fi
  : > "$OUT/ours" && : > "$OUT/theirs"
  for ((i = 0; i < ROUNDS; i++)); do
    [[ $mode == disk ]] && drop
    seconds "$TOOL" sha-256 "$OUT/f.bin" >> "$OUT/ours"
    [[ $mode == disk ]] && drop
    seconds sha256sum "$OUT/f.bin" >> "$OUT/theirs"
  done
  ours=$(median < "$OUT/ours")
  theirs=$(median < "$OUT/theirs")
  echo "$mode ${MIB} MiB sha-256: verifier ${ours}s, sha256sum ${theirs}s, ratio $(echo "scale=3; $ours / $theirs" | bc)"
done
