#!/usr/bin/env bash
# Downloads from a private nginx on loopback, side by side with aria2c, axel and curl:
#   1. a 1 GiB random file at full speed (ROUNDS rounds, tools alternating);
#   2. a 200 MiB file limited to 2 MiB/s per connection (halvoreen-get and aria2c);
#   3. how soon a 4 GiB job receives its first bytes.
# Prints medians of wall time, CPU time and peak memory, and the ratios. Usage:
#   bench/run.sh [ROUNDS]        (build first: scripts/test.sh or cmake --build build)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
GET="$ROOT/build/halvoreen-get"
ROUNDS="${1:-3}"
OUT="$(mktemp -d /tmp/halvoreen-bench.XXXXXX)"
trap 'kill $(cat "$OUT/nginx.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$OUT"' EXIT
for tool in aria2c axel curl nginx /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install aria2 axel curl nginx time)"; exit 1; }
done
[[ -x "$GET" ]] || { echo "build halvoreen-get first"; exit 1; }

mkdir -p "$OUT/www" "$OUT/tmp"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$OUT/www/big.bin"
head -c $((200 * 1024 * 1024)) /dev/urandom > "$OUT/www/mid.bin"
truncate -s 4G "$OUT/www/huge.bin"
source "$ROOT/bench/nginx.sh"
start_nginx "$OUT" "location /limited/ { alias $OUT/www/; limit_rate 2m; }"
BASE="http://127.0.0.1:$PORT"

# run NAME URL -> appends "name wall cpu maxrss_kb" to $OUT/results
run() {
  local name=$1 url=$2 dest="$OUT/dl/$1"
  rm -rf "$dest" "$OUT/home"; mkdir -p "$dest" "$OUT/home"
  local cmd
  case $name in
    halvoreen) cmd=(env HALVOREEN_HOME="$OUT/home" "$GET" -q -n 10 -d "$dest" "$url") ;;
    aria2c) cmd=(aria2c -q -x10 -s10 -k1M --file-allocation=falloc --allow-overwrite=true -d "$dest" "$url") ;;
    axel) cmd=(axel -q -n 10 -o "$dest/" "$url") ;;
    curl) cmd=(curl -s -o "$dest/out" "$url") ;;
  esac
  /usr/bin/time -f "%e %U %S %M" -o "$OUT/time" "${cmd[@]}" >/dev/null 2>&1
  read -r wall user sys rss < "$OUT/time"
  echo "$3 $name $wall $(echo "$user + $sys" | bc) $rss" >> "$OUT/results"
  rm -rf "$dest"
}

echo "1 GiB at full speed, $ROUNDS rounds..."
for ((r = 0; r < ROUNDS; r++)); do
  for tool in halvoreen aria2c axel curl; do run $tool "$BASE/big.bin" full; done
done
echo "200 MiB at 2 MiB/s per connection, $ROUNDS rounds..."
for ((r = 0; r < ROUNDS; r++)); do
  for tool in halvoreen aria2c; do run $tool "$BASE/limited/mid.bin" limited; done
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
report() {
  local set=$1; shift
  printf "%-10s %10s %10s %12s\n" tool wall_s cpu_s peak_MiB
  for tool in "$@"; do
    w=$(awk -v s=$set -v t=$tool '$1==s && $2==t {print $3}' "$OUT/results" | median)
    c=$(awk -v s=$set -v t=$tool '$1==s && $2==t {print $4}' "$OUT/results" | median)
    m=$(awk -v s=$set -v t=$tool '$1==s && $2==t {print $5}' "$OUT/results" | median)
    printf "%-10s %10.2f %10.2f %12.1f\n" "$tool" "$w" "$c" "$(echo "$m / 1024" | bc -l)"
    eval "W_${set}_$tool=$w; C_${set}_$tool=$c; M_${set}_$tool=$m"
  done
}
echo; echo "== 1 GiB, unlimited (medians) =="; report full halvoreen aria2c axel curl
echo; echo "== 200 MiB, 2 MiB/s per connection (medians) =="; report limited halvoreen aria2c
fastest=$(echo "if ($W_full_aria2c < $W_full_axel) $W_full_aria2c else $W_full_axel" | bc -l)
echo
printf "unlimited wall / faster of aria2c and axel: %.2f (goal <= 1.00)\n" "$(echo "$W_full_halvoreen / $fastest" | bc -l)"
printf "unlimited CPU / aria2c CPU:                 %.2f (goal <= 1.00)\n" "$(echo "$C_full_halvoreen / $C_full_aria2c" | bc -l)"
printf "unlimited peak memory:                      %.1f MiB (goal <= 32)\n" "$(echo "$M_full_halvoreen / 1024" | bc -l)"
printf "limited wall / aria2c wall:                 %.2f (goal <= 1.05)\n" "$(echo "$W_limited_halvoreen / $W_limited_aria2c" | bc -l)"

# Time from start to the first received byte of a 4 GiB job (allocation must not write it twice).
rm -rf "$OUT/home" "$OUT/dl"; mkdir -p "$OUT/home" "$OUT/dl"
start=$(date +%s.%N)
env HALVOREEN_HOME="$OUT/home" "$GET" -v -n 10 -d "$OUT/dl" "$BASE/limited/huge.bin" > "$OUT/huge.log" 2>&1 &
pid=$!
first=""
for _ in $(seq 1 200); do
  if grep -q "Receiving data" "$OUT/huge.log"; then first=$(date +%s.%N); break; fi
  sleep 0.05
done
sleep 0.5
stop=$(date +%s.%N)
kill -INT $pid; wait $pid || true
ended=$(date +%s.%N)
printf "stop to exit (includes the 500 ms end-of-job pause): %.2f s\n" "$(echo "$ended - $stop" | bc -l)"
if [[ -n "$first" ]]; then
  printf "4 GiB job, start to first data:             %.2f s (goal <= 1.00)\n" "$(echo "$first - $start" | bc -l)"
else
  echo "4 GiB job: no data within 10 s"
fi

# The same comparison over FTP, from vsftpd.
echo
"$ROOT/bench/ftp_bench.sh" "$ROUNDS"
