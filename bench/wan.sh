#!/usr/bin/env bash
# Downloads over links with latency, side by side with aria2c, axel, curl and wget. A private
# nginx serves the files; a relay (delayproxy.py) in front of it gives loopback a round-trip time,
# a TCP-like window with slow start and, for one row, a rate cap per connection. Each row runs
# every program ROUNDS times, programs alternating round by round; the table shows the medians of
# wall time (CPU time for https) and the ratio against the best peer of the row.
#
#   bench/wan.sh [ROUNDS]            (default 5; build halvoreen-get first)
#   ROWS="rtt50 small" bench/wan.sh  (only the named rows; names as in the table)
#   HALVOREEN_GET=path               (the program to measure; default build/halvoreen-get)
#   DELAYPROXY=path                  (the relay; default ../shared/tools/delayproxy.py)
#   NGINX_LOG=1                      (keep nginx's access log with connection and request numbers
#                                     in OUT/access.log; OUT is kept then)
#
# halvoreen-get fetches many addresses in one run with -i when it has that option, else one run
# per address in a shell loop (the row says which).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/scripts/common.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
GET="${HALVOREEN_GET:-$ROOT/build/halvoreen-get}"
PROXY="${DELAYPROXY:-$ROOT/../../shared/tools/delayproxy.py}"
[[ -f "$PROXY" ]] || PROXY=/work/shared/tools/delayproxy.py
ROUNDS="${1:-5}"
ROWS="${ROWS:-rtt50 capped single small many loopback https}"
[[ -x "$GET" ]] || { echo "build halvoreen-get first ($GET)"; exit 1; }
[[ -f "$PROXY" ]] || { echo "missing: delayproxy.py (set DELAYPROXY)"; exit 1; }
want() {
  [[ " $ROWS " == *" $1 "* ]] || { [[ $1 == s[0-9]* && " $ROWS " == *" small "* ]]; }
}

OUT="$(mktemp -d /tmp/halvoreen-wan.XXXXXX)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -f "$OUT/nginx.pid" ]] && kill "$(cat "$OUT/nginx.pid")" 2>/dev/null || true
  if [[ "${NGINX_LOG:-0}" == 1 ]]; then echo "kept: $OUT"; else rm -rf "$OUT"; fi
}
trap cleanup EXIT
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
wait_port() {
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1"
  exit 1
}

mkdir -p "$OUT/www" "$OUT/tmp" "$OUT/many"
want rtt50 || want https && head -c $((256 << 20)) /dev/urandom > "$OUT/www/f256m.bin"
want capped || want single && head -c $((64 << 20)) /dev/urandom > "$OUT/www/f64m.bin"
want loopback && head -c $((512 << 20)) /dev/urandom > "$OUT/www/f512m.bin"
for n in 1000 100000 1000000; do head -c $n /dev/urandom > "$OUT/www/s$n.bin"; done
for i in $(seq -w 1 50); do head -c 100000 /dev/urandom > "$OUT/www/m$i.bin"; done

# nginx: plain http and https (a self-signed certificate that the programs are told to trust).
HTTP_PORT=$(free_port)
HTTPS_PORT=$(free_port)
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$OUT/key.pem" -out "$OUT/cert.pem" 2>/dev/null
LOG="access_log off;"
[[ "${NGINX_LOG:-0}" == 1 ]] &&
  LOG="log_format conn '\$connection \$connection_requests \$status \$http_range \$body_bytes_sent';
  access_log $OUT/access.log conn;"
cat > "$OUT/nginx.conf" <<CONF
daemon on; master_process off; worker_processes 1;
pid $OUT/nginx.pid; error_log $OUT/error.log;
events { worker_connections 4096; }
http {
  $LOG sendfile on; tcp_nopush on; keepalive_requests 100000;
  client_body_temp_path $OUT/tmp; proxy_temp_path $OUT/tmp; fastcgi_temp_path $OUT/tmp;
  uwsgi_temp_path $OUT/tmp; scgi_temp_path $OUT/tmp;
  server { listen 127.0.0.1:$HTTP_PORT; root $OUT/www; }
  server { listen 127.0.0.1:$HTTPS_PORT ssl; root $OUT/www;
           ssl_certificate $OUT/cert.pem; ssl_certificate_key $OUT/key.pem; }
}
CONF
nginx -c "$OUT/nginx.conf" -p "$OUT"
wait_port "$HTTP_PORT"

# relay NAME RTT_MS [RATE]: sets the port variable NAME.
relay() {
  local port
  port=$(free_port)
  python3 "$PROXY" "$port" "$HTTP_PORT" "$2" ${3:+"$3"} &
  PIDS+=($!)
  wait_port "$port"
  printf -v "$1" %s "$port"
}
relay RTT50 50
relay CAPPED 150 2000000
relay RTT150 150

# run ROW PROGRAM CONNS URL... -> appends "row program wall cpu" to OUT/results
run() {
  local row=$1 prog=$2 n=$3
  shift 3
  local dest="$OUT/dl" home="$OUT/home" cmd=()
  rm -rf "$dest" "$home"
  mkdir -p "$dest" "$home"
  printf '%s\n' "$@" > "$OUT/list"
  case $prog in
    halvoreen | halvoreen1)
      if (($# == 1)); then
        cmd=(env HALVOREEN_HOME="$home" CURL_CA_BUNDLE="$OUT/cert.pem" "$GET" -q -n "$n" -d "$dest" "$1")
      elif "$GET" --help 2>&1 | grep -q -- '^ *-i[, ]'; then
        cmd=(env HALVOREEN_HOME="$home" "$GET" -q -n "$n" -d "$dest" -i "$OUT/list")
      else
        cmd=(bash -c 'h=$1 g=$2 n=$3 d=$4; shift 4; for u; do HALVOREEN_HOME=$h "$g" -q -n "$n" -d "$d" "$u" || exit 1; done' \
          _ "$home" "$GET" "$n" "$dest" "$@")
      fi ;;
    aria2c)
      if (($# == 1)); then
        cmd=(aria2c -q -x "$n" -s "$n" -k1M --file-allocation=falloc --allow-overwrite=true
          --ca-certificate="$OUT/cert.pem" -d "$dest" "$1")
      else
        cmd=(aria2c -q -x "$n" -s "$n" --allow-overwrite=true -d "$dest" -i "$OUT/list")
      fi ;;
    axel) cmd=(axel -q -n "$n" -o "$dest/" "$1") ;;
    curl)
      if (($# == 1)); then
        cmd=(curl -sf --cacert "$OUT/cert.pem" -o "$dest/out" "$1")
      else
        cmd=(bash -c 'cd "$1" && shift && curl -sf --remote-name-all "$@"' _ "$dest" "$@")
      fi ;;
    wget)
      if (($# == 1)); then
        cmd=(wget -q --ca-certificate="$OUT/cert.pem" -O "$dest/out" "$1")
      else
        cmd=(wget -q -P "$dest" -i "$OUT/list")
      fi ;;
  esac
  if ! /usr/bin/time -f "%e %U %S" -o "$OUT/time" "${cmd[@]}" >/dev/null 2>"$OUT/stderr"; then
    echo "  $row $prog failed: $(head -c 300 "$OUT/stderr")"
    echo "$row $prog nan nan" >> "$OUT/results"
    return
  fi
  read -r wall user sys < "$OUT/time"
  echo "$row $prog $wall $(echo "$user + $sys" | bc)" >> "$OUT/results"
}

# row NAME "PROGRAM:CONNS ..." URL...: ROUNDS rounds, the programs alternating.
row() {
  local name=$1 progs=$2
  shift 2
  want "$name" || return 0
  echo "$name: $ROUNDS rounds of $progs" >&2
  for ((r = 0; r < ROUNDS; r++)); do
    for pc in $progs; do run "$name" "${pc%%:*}" "${pc##*:}" "$@"; done
  done
}

B50="http://127.0.0.1:$RTT50"
SMALL=(s1000 s100000 s1000000)
MANY=()
for i in $(seq -w 1 50); do MANY+=("$B50/m$i.bin"); done

row rtt50 "halvoreen:10 aria2c:10 axel:10" "$B50/f256m.bin"
row capped "halvoreen:10 aria2c:10 axel:10" "http://127.0.0.1:$CAPPED/f64m.bin"
row single "halvoreen:1 curl:1 wget:1 aria2c:1 axel:1" "http://127.0.0.1:$RTT150/f64m.bin"
for s in "${SMALL[@]}"; do
  row "$s" "halvoreen:10 curl:1 wget:1 aria2c:10 axel:10" "$B50/$s.bin"
done
row many "halvoreen:10 aria2c:10 curl:1 wget:1" "${MANY[@]}"
row loopback "halvoreen:10 halvoreen1:1 curl:1 aria2c:10 axel:10" \
  "http://127.0.0.1:$HTTP_PORT/f512m.bin"
row https "halvoreen:10 curl:1 aria2c:10" "https://127.0.0.1:$HTTPS_PORT/f256m.bin"

median() { sort -n | awk '{a[NR]=$1} END {if (NR) print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
figure() { awk -v r="$1" -v p="$2" -v c="$3" '$1==r && $2==p && $c!="nan" {print $c}' "$OUT/results" | median; }

echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $ROUNDS rounds, medians"
printf "%-10s %-22s %-28s %6s  %s\n" row halvoreen-get "best peer" ratio "all programs (wall s)"
for name in rtt50 capped single s1000 s100000 s1000000 many loopback https; do
  grep -q "^$name " "$OUT/results" 2>/dev/null || continue
  h=$(figure "$name" halvoreen 3)
  best="" bestv=""
  all=""
  for prog in $(awk -v r="$name" '$1==r {print $2}' "$OUT/results" | awk '!seen[$0]++'); do
    v=$(figure "$name" "$prog" 3)
    [[ -z "$v" ]] && continue
    all+="$prog $v  "
    [[ $prog == halvoreen* ]] && continue
    if [[ -z "$bestv" ]] || (($(echo "$v < $bestv" | bc -l))); then best=$prog bestv=$v; fi
  done
  hs="$h s"
  [[ $name == https ]] && hs="$h s, $(figure https halvoreen 4) s CPU"
  bs="$best $bestv s"
  [[ $name == https ]] && bs="$best $bestv s, $(figure https "$best" 4) s CPU"
  ratio=$(echo "$h / $bestv" | bc -l)
  printf "%-10s %-22s %-28s %6.2f  %s\n" "$name" "$hs" "$bs" "$ratio" "$all"
done
if grep -q "^loopback halvoreen1 " "$OUT/results" 2>/dev/null; then
  printf "loopback: 10 connections / one connection: %.2f\n" \
    "$(echo "$(figure loopback halvoreen 3) / $(figure loopback halvoreen1 3)" | bc -l)"
fi
if grep -q "^https " "$OUT/results" 2>/dev/null; then
  printf "https: CPU / curl's CPU: %.2f\n" \
    "$(echo "$(figure https halvoreen 4) / $(figure https curl 4)" | bc -l)"
fi
