#!/usr/bin/env bash
# A download that outlives the network: halvoreen-get -n 4 fetches a file from a private nginx
# on loopback at a limited rate per connection; the server is stopped once data flows and
# started again OUTAGE seconds later (default 180). With the default settings the job must end
# with exit status 0 and the file right. Prints the outage, the time from the restart to the
# end, the wall time and the attempts the connections made. Usage:
#   bench/outage.sh [OUTAGE_SECONDS] [MIB] [RATE_KB_PER_CONNECTION]
#   (build first: cmake --build build --target halvoreen-get)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
GET="$ROOT/build/halvoreen-get"
OUTAGE="${1:-180}"
MIB="${2:-16}"
RATE="${3:-200}"
OUT="$(mktemp -d "${TMPDIR:-/tmp}/outage-bench.XXXXXX")"
stop_nginx() { kill "$(cat "$OUT/nginx.pid" 2>/dev/null)" 2>/dev/null || true; }
trap 'stop_nginx; [[ -n ${GETPID:-} ]] && kill "$GETPID" 2>/dev/null; rm -rf "$OUT"' EXIT
command -v nginx >/dev/null || { echo "missing: nginx"; exit 1; }
[[ -x "$GET" ]] || { echo "build halvoreen-get first"; exit 1; }

mkdir -p "$OUT/www" "$OUT/home" "$OUT/dl"
head -c $((MIB * 1024 * 1024)) /dev/urandom > "$OUT/www/f.bin"
source "$ROOT/bench/nginx.sh"
start_nginx "$OUT" "location / { limit_rate ${RATE}k; }"

start=$(date +%s.%N)
HALVOREEN_HOME="$OUT/home" "$GET" -n 4 -d "$OUT/dl" "http://127.0.0.1:$PORT/f.bin" \
  >/dev/null 2>"$OUT/get.log" &
GETPID=$!
# The outage begins once the connections receive data.
until grep -q "Receiving data" "$OUT/get.log" 2>/dev/null; do sleep 0.1; done
sleep 1
stop_nginx
while kill -0 "$(cat "$OUT/nginx.pid" 2>/dev/null)" 2>/dev/null; do sleep 0.1; done
down=$(date +%s.%N)
echo "server stopped $(echo "$down - $start" | bc -l | xargs printf '%.1f') s after the start;" \
  "down for $OUTAGE s..."
sleep "$OUTAGE"
nginx -c "$OUT/nginx.conf" -p "$OUT"
up=$(date +%s.%N)
status=0
wait "$GETPID" || status=$?
GETPID=
end=$(date +%s.%N)
if cmp -s "$OUT/www/f.bin" "$OUT/dl/f.bin"; then same=right; else same=WRONG; fi
printf "outage %.1f s; exit %d, file %s; done %.1f s after the restart, %.1f s in all\n" \
  "$(echo "$up - $down" | bc -l)" "$status" "$same" "$(echo "$end - $up" | bc -l)" \
  "$(echo "$end - $start" | bc -l)"
echo "waits: $(grep -c 'Retrying in' "$OUT/get.log" || true)," \
  "longest pause asked: $(grep -o 'Retrying in [0-9]* s' "$OUT/get.log" | awk '{print $3}' |
    sort -n | tail -1) s"
[[ $status == 0 && $same == right ]]
