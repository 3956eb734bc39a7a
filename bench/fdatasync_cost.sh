#!/usr/bin/env bash
# What syncing the partial file before each job-file write costs: downloads a file from a private
# nginx on loopback into a folder on disk with halvoreen-get -n 10, alternating runs with the
# syncs and runs without them (bench/nosync.cpp preloaded), ROUNDS rounds each (default 5).
# Prints the medians of wall time and CPU time and the ratio (goal: at most 1.05). Usage:
#   bench/fdatasync_cost.sh [ROUNDS] [MIB] [AUTOSAVE_KB]
#   (build first: cmake --build build --target halvoreen-get nosync_shim)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
GET="$ROOT/build/halvoreen-get"
SHIM="$ROOT/build/bench/libnosync_shim.so"
ROUNDS="${1:-5}"
MIB="${2:-128}"
AUTOSAVE="${3:-512}"
# On disk, not in a tmpfs (where a sync costs nothing): under the build folder.
OUT="$(mktemp -d "$ROOT/build/fdatasync-bench.XXXXXX")"
trap 'kill $(cat "$OUT/nginx.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$OUT"' EXIT
for tool in nginx /usr/bin/time bc; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done
[[ -x "$GET" && -f "$SHIM" ]] || { echo "build halvoreen-get and nosync_shim first"; exit 1; }

mkdir -p "$OUT/www" "$OUT/tmp"
head -c $((MIB * 1024 * 1024)) /dev/urandom > "$OUT/www/f.bin"
source "$ROOT/bench/nginx.sh"
start_nginx "$OUT"

# run KIND -> appends "kind wall durable cpu" to $OUT/results: wall time to exit, and to the
# moment the data is on disk (a sync after the run), CPU time
run() {
  rm -rf "$OUT/home" "$OUT/dl"; mkdir -p "$OUT/home" "$OUT/dl"
  printf '[BaseOption]\r\nAutoSaveJob=%s\r\n' "$AUTOSAVE" > "$OUT/home/Halvoreen.ini"
  local pre=()
  [[ $1 == nosync ]] && pre=(env LD_PRELOAD="$SHIM")
  sync
  /usr/bin/time -f "%e %U %S" -o "$OUT/time" "${pre[@]}" env HALVOREEN_HOME="$OUT/home" \
    "$GET" -q -n 10 -d "$OUT/dl" "http://127.0.0.1:$PORT/f.bin" >/dev/null 2>&1
  # The data must reach the disk in both cases: what is not synced during the run is after it.
  local before=$(date +%s.%N)
  sync
  local flushed=$(echo "$(date +%s.%N) - $before" | bc -l)
  read -r wall user sys < "$OUT/time"
  echo "$1 $wall $(echo "$wall + $flushed" | bc -l) $(echo "$user + $sys" | bc -l)" >> "$OUT/results"
}

echo "$MIB MiB, AutoSaveJob $AUTOSAVE KB, $ROUNDS rounds each..."
for ((r = 0; r < ROUNDS; r++)); do
  run sync
  run nosync
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
for kind in sync nosync; do
  w=$(awk -v k=$kind '$1==k {print $2}' "$OUT/results" | median)
  d=$(awk -v k=$kind '$1==k {print $3}' "$OUT/results" | median)
  c=$(awk -v k=$kind '$1==k {print $4}' "$OUT/results" | median)
  printf "%-8s wall to exit %7.2f s  to data on disk %7.2f s  cpu %7.2f s\n" "$kind" "$w" "$d" "$c"
  eval "W_$kind=$w; D_$kind=$d; C_$kind=$c"
done
printf "with syncs / without: wall to exit %.3f, to data on disk %.3f, cpu %.3f (goal <= 1.05)\n" \
  "$(echo "$W_sync / $W_nosync" | bc -l)" "$(echo "$D_sync / $D_nosync" | bc -l)" \
  "$(echo "$C_sync / $C_nosync" | bc -l)"
