#!/bin/bash
# FTP download benchmark on loopback: a 1 GiB file served by a private vsftpd, fetched with
# ten connections by halvoreen-get, aria2c and axel in alternating rounds. Prints the median
# wall time, CPU time (user + system) and peak memory of each, and checks the goals: wall time
# at most 1.1 x the faster of the other two, peak memory at most 32 MiB.
#
#   bench/ftp_bench.sh [rounds]      (default 3; HALVOREEN_GET names the program to measure)
#
# Needs vsftpd, aria2c, axel and /usr/bin/time (Debian packages vsftpd, aria2, axel, time).
set -euo pipefail

ROUNDS=${1:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
GET=${HALVOREEN_GET:-$HERE/../build/halvoreen-get}
SIZE=$((1024 * 1024 * 1024))

for tool in vsftpd aria2c axel /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
[ -x "$GET" ] || { echo "missing: $GET (build the halvoreen-get target or set HALVOREEN_GET)" >&2; exit 2; }

WORK=$(mktemp -d /tmp/halvoreen-ftpbench.XXXXXX)
VSFTPD_PID=
cleanup() {
  if [ -n "$VSFTPD_PID" ]; then
    kill "$VSFTPD_PID" 2>/dev/null || true
    wait "$VSFTPD_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# The served folder must not be writable by the anonymous account, and vsftpd started as root
# needs an empty folder owned by root for its chroot.
mkdir -p "$WORK/root" "$WORK/empty" "$WORK/dl" "$WORK/home"
chmod 755 "$WORK" "$WORK/root" "$WORK/empty"
echo "creating a 1 GiB file of random bytes..."
head -c "$SIZE" /dev/urandom > "$WORK/root/g.bin"
chmod 644 "$WORK/root/g.bin"

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  echo "listen=YES"
  echo "listen_ipv6=NO"
  echo "background=NO"
  echo "listen_address=127.0.0.1"
  echo "listen_port=$PORT"
  echo "anonymous_enable=YES"
  echo "no_anon_password=YES"
  echo "anon_root=$WORK/root"
  echo "local_enable=NO"
  echo "write_enable=NO"
  echo "pasv_enable=YES"
  echo "pasv_address=127.0.0.1"
  echo "connect_from_port_20=NO"
  echo "secure_chroot_dir=$WORK/empty"
  echo "max_clients=200"
  echo "max_per_ip=100"
  echo "xferlog_enable=NO"
  if [ "$(id -u)" = 0 ]; then
    if id ftp >/dev/null 2>&1; then echo "ftp_username=ftp"; else echo "ftp_username=nobody"; fi
    echo "nopriv_user=nobody"
  else
    echo "run_as_launching_user=YES"
    echo "seccomp_sandbox=NO"
  fi
} > "$WORK/vsftpd.conf"
vsftpd "$WORK/vsftpd.conf" > "$WORK/vsftpd.log" 2>&1 &
VSFTPD_PID=$!
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $PORT), 1)" 2>/dev/null && break
  sleep 0.1
done
URL="ftp://127.0.0.1:$PORT/g.bin"

# One measured run: "wall cpu peak_kib" appended to $WORK/<name>.txt.
measure() {
  local name=$1
  shift
  rm -f "$WORK/dl/"* "$WORK/home/"*
  /usr/bin/time -f "%e %U %S %M" -o "$WORK/time.txt" "$@" > "$WORK/$name.out" 2>&1 ||
    { echo "$name failed:" >&2; cat "$WORK/$name.out" >&2; exit 1; }
  cmp -s "$WORK/dl/g.bin" "$WORK/root/g.bin" || { echo "$name: downloaded file differs" >&2; exit 1; }
  read -r wall user sys peak < "$WORK/time.txt"
  echo "$wall $(echo "$user + $sys" | bc -l) $peak" >> "$WORK/$name.txt"
  printf "  %-13s wall %6.2f s  cpu %6.2f s  peak %7d KiB\n" "$name" "$wall" "$(echo "$user + $sys" | bc -l)" "$peak"
}

run_halvoreen() {
  measure halvoreen-get env HALVOREEN_HOME="$WORK/home" "$GET" -q -n 10 -d "$WORK/dl" "$URL"
}
run_aria2() {
  measure aria2c aria2c -q -x10 -s10 -d "$WORK/dl" -o g.bin --allow-overwrite=true \
    --auto-file-renaming=false "$URL"
}
run_axel() {
  measure axel axel -q -n 10 -o "$WORK/dl/g.bin" "$URL"
}

# Alternating order, so that no tool always runs on a warmer or colder machine.
for round in $(seq "$ROUNDS"); do
  echo "round $round"
  case $((round % 3)) in
    1) run_halvoreen; run_aria2; run_axel ;;
    2) run_aria2; run_axel; run_halvoreen ;;
    0) run_axel; run_halvoreen; run_aria2 ;;
  esac
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
printf "%-13s %10s %10s %12s   (medians of %d rounds)\n" tool "wall s" "cpu s" "peak KiB" "$ROUNDS"
declare -A WALL PEAK
for name in halvoreen-get aria2c axel; do
  WALL[$name]=$(cut -d' ' -f1 "$WORK/$name.txt" | median)
  cpu=$(cut -d' ' -f2 "$WORK/$name.txt" | median)
  PEAK[$name]=$(cut -d' ' -f3 "$WORK/$name.txt" | median)
  printf "%-13s %10.2f %10.2f %12d\n" "$name" "${WALL[$name]}" "$cpu" "${PEAK[$name]}"
done
fastest=$(printf "%s\n%s\n" "${WALL[aria2c]}" "${WALL[axel]}" | sort -n | head -1)
ratio=$(echo "${WALL[halvoreen-get]} / $fastest" | bc -l)
printf "\nwall time: %.2f x the faster of aria2c and axel (goal <= 1.10): %s\n" "$ratio" \
  "$([ "$(echo "$ratio <= 1.1" | bc -l)" = 1 ] && echo met || echo missed)"
printf "peak memory: %d KiB (goal <= 32768 KiB): %s\n" "${PEAK[halvoreen-get]}" \
  "$([ "${PEAK[halvoreen-get]}" -le 32768 ] && echo met || echo missed)"
