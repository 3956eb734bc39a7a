#!/usr/bin/env bash
# Ten thousand stored jobs against none, side by side in one run:
#   1. the desktop program under Xvfb: time until its window shows, resident memory after start;
#   2. halvoreen-get -n 10 of a 512 MiB file from a private nginx: wall time and peak memory
#      (ROUNDS rounds, the two data folders alternating, medians);
#   3. the job store alone: time to load the job file and the memory it holds;
#   4. the job list with 10,000 rows: sort by Size, select all, delete 5,000 (joblist_scale).
# The big job file holds copies of one real job record (a 64 MiB download by halvoreen-get),
# made by scale_jobfile. Usage (build first: scripts/test.sh, or cmake --build build):
#   bench/scale.sh [ROUNDS] [JOBS]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="$ROOT/build"
ROUNDS="${1:-3}"
JOBS="${2:-10000}"
OUT="$(mktemp -d /tmp/halvoreen-scale.XXXXXX)"
XVFB_PID=""
cleanup() {
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
  kill "$(cat "$OUT/nginx.pid" 2>/dev/null)" 2>/dev/null || true
  rm -rf "$OUT"
}
trap cleanup EXIT
source "$ROOT/scripts/common.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
for exe in halvoreen halvoreen-get bench/scale_jobfile bench/joblist_scale; do
  [[ -x "$BIN/$exe" ]] || { echo "build $exe first (cmake --build build --target $(basename $exe))"; exit 1; }
done

# A private nginx with the record's 64 MiB file and the 512 MiB file.
mkdir -p "$OUT/www" "$OUT/tmp"
head -c $((64 << 20)) /dev/urandom > "$OUT/www/photo.jpg"
head -c $((512 << 20)) /dev/urandom > "$OUT/www/big.bin"
source "$ROOT/bench/nginx.sh"
start_nginx "$OUT"
BASE="http://127.0.0.1:$PORT"

# The real record, then the big job file of its copies.
mkdir -p "$OUT/seed" "$OUT/seed-dl"
HALVOREEN_HOME="$OUT/seed" "$BIN/halvoreen-get" -q -n 10 -d "$OUT/seed-dl" "$BASE/photo.jpg" >/dev/null
rm -rf "$OUT/seed-dl"
"$BIN/bench/scale_jobfile" "$OUT/seed/Halvoreen.job" "$OUT/many.job" "$JOBS"
printf "job file: one record of %s bytes, %s copies: %.1f MB\n" "$(stat -c %s "$OUT/seed/Halvoreen.job")" \
  "$JOBS" "$(echo "$(stat -c %s "$OUT/many.job") / 1000000" | bc -l)"

# home NAME -> a fresh data folder, with the big job file for "many". Synced, as a user's stored
# job file is: the copy's pages are not left for the measured run to write.
home() {
  rm -rf "$OUT/home-$1"; mkdir -p "$OUT/home-$1"
  [[ $1 == many ]] && cp "$OUT/many.job" "$OUT/home-$1/Halvoreen.job"
  sync
  echo "$OUT/home-$1"
}

# An X server of our own on a free display between :50 and :99.
for n in $(seq 50 99); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  break
done
for _ in $(seq 1 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

# window NAME -> "seconds_until_shown resident_MB"
window() {
  local h; h=$(home "$1")
  local start; start=$(date +%s.%N)
  HALVOREEN_HOME="$h" "$BIN/halvoreen" >/dev/null 2>&1 &
  local pid=$! shown=""
  for _ in $(seq 1 6000); do
    if xdotool search --onlyvisible --name '^Halvoreen$' >/dev/null 2>&1; then shown=$(date +%s.%N); break; fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.02
  done
  sleep 1
  local rss; rss=$(awk '/^VmRSS:/ {print $2}' /proc/$pid/status 2>/dev/null || echo 0)
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
  if [[ -z "$shown" ]]; then echo "none $(echo "$rss / 1024" | bc)"; return; fi
  echo "$(echo "$shown - $start" | bc -l) $(echo "$rss / 1024" | bc -l)"
}

# get NAME -> "wall_s peak_MB"
get() {
  local h; h=$(home "$1")
  rm -rf "$OUT/dl"; mkdir -p "$OUT/dl"
  HALVOREEN_HOME="$h" /usr/bin/time -f "%e %M" -o "$OUT/time" "$BIN/halvoreen-get" -q -n 10 -d "$OUT/dl" \
    "$BASE/big.bin" >/dev/null 2>&1 || echo "halvoreen-get failed ($1)" >&2
  rm -rf "$OUT/dl"
  read -r wall rss < "$OUT/time"
  echo "$wall $(echo "$rss / 1024" | bc -l)"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
: > "$OUT/results"
echo "desktop start and halvoreen-get, $ROUNDS rounds..."
for ((r = 0; r < ROUNDS; r++)); do
  for set in none many; do
    echo "window $set $(window $set)" >> "$OUT/results"
    echo "get $set $(get $set)" >> "$OUT/results"
  done
done
pick() { awk -v k="$1" -v s="$2" -v c="$3" '$1==k && $2==s {print $c}' "$OUT/results" | median; }
W0=$(pick window none 3); W1=$(pick window many 3); R0=$(pick window none 4); R1=$(pick window many 4)
G0=$(pick get none 3); G1=$(pick get many 3); M0=$(pick get none 4); M1=$(pick get many 4)
read -r _ LOADMS LOADMB _ < <("$BIN/bench/scale_jobfile" --load "$OUT/many.job")

echo
printf "%-44s %12s %14s   %s\n" "medians of $ROUNDS" "0 jobs" "$JOBS jobs" "goal"
printf "%-44s %12.2f %14.2f   %s\n" "halvoreen until its window shows (s)" "$W0" "$W1" "<= 1.5 with $JOBS"
printf "%-44s %12.0f %14.0f   %s\n" "halvoreen resident memory after start (MB)" "$R0" "$R1" "<= 300"
printf "%-44s %12.2f %14.2f   %s\n" "halvoreen-get -n 10, 512 MiB, wall (s)" "$G0" "$G1" \
  "ratio <= 1.15: $(printf %.2f "$(echo "$G1 / $G0" | bc -l)")"
printf "%-44s %12.0f %14.0f   %s\n" "halvoreen-get peak resident memory (MB)" "$M0" "$M1" "<= 160"
printf "%-44s %12s %14s   %s\n" "job store: load of the job file (ms)" "" "$LOADMS" "well under 1000"
printf "%-44s %12s %14s   %s\n" "job store: memory held (MB)" "" "$LOADMB" \
  "file $(printf %.1f "$(echo "$(stat -c %s "$OUT/many.job") / 1000000" | bc -l)") MB"

echo
echo "job list with $JOBS rows (each step until the window painted again; goal: within 1 s, timer p99 < 100 ms):"
HALVOREEN_HOME="$(home many)" timeout "${JOBLIST_TIMEOUT:-600}" "$BIN/bench/joblist_scale" $((JOBS / 2)) || echo "joblist_scale ended with status $?"
