#!/usr/bin/env bash
# Builds the Debian package in build-deb/ (release build with Debian's hardening flags, CPack,
# lintian), then checks it on this machine: installs it with apt-get, downloads a file from a
# local nginx with the installed halvoreen-get and compares its SHA-256, starts the installed
# desktop program under Xvfb and takes a screenshot (build-deb/installed-halvoreen.png), removes
# the package and checks that none of its files is left.
#   --build-only    stop after building and checking the package (no install)
#   --clean-debian  also install it into a fresh minimal Debian 12 (debootstrap into a tmpfs:
#                   memory, not disk; packages fetched from the network), download with it
#                   there and start the desktop program offscreen, then remove it
# Needs root (or sudo) for apt-get; the machine is left as it was found.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" nginx xvfb xauth imagemagick \
  x11-utils curl

BUILD_ONLY=0
CLEAN_DEBIAN=0
for arg in "$@"; do
  case "$arg" in
    --build-only) BUILD_ONLY=1 ;;
    --clean-debian) CLEAN_DEBIAN=1 ;;
    *) echo "unknown option $arg" >&2; exit 2 ;;
  esac
done
OUT="$ROOT/build-deb"
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"

# Debian's flags for packages (fortify, stack protector, relro, now); the programs alone, without
# tests or benchmarks and without their packages.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$OUT" -j "$(nproc)"
rm -f "$OUT"/halvoreen_*.deb
(cd "$OUT" && cpack -G DEB >cpack.log) || { cat "$OUT/cpack.log"; exit 1; }
DEB="$(ls "$OUT"/halvoreen_*.deb)"
echo "== $(basename "$DEB")"
dpkg-deb --field "$DEB" Package Version Architecture Depends Recommends Installed-Size

echo "== lintian"
# --no-tag-display-limit: every instance; warnings are allowed (explained in the project's
# notes), errors are not.
lintian --no-tag-display-limit --display-info "$DEB" | tee "$OUT/lintian.txt" || true
if grep -q '^E:' "$OUT/lintian.txt"; then
  echo "lintian reports errors" >&2
  exit 1
fi
((BUILD_ONLY)) && exit 0

WORK="$(mktemp -d /tmp/halvoreen-package.XXXXXX)"
NGINX_PID=""
XVFB_PID=""
APP_PID=""
CLEAN_ROOT=""
INSTALLED=0
cleanup() {
  if ((INSTALLED)); then
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq halvoreen >/dev/null 2>&1
  fi
  if [[ -n "$CLEAN_ROOT" ]]; then
    umount -l "$CLEAN_ROOT/proc" 2>/dev/null
    umount -l "$CLEAN_ROOT" 2>/dev/null
    rmdir "$CLEAN_ROOT"
  fi
  [[ -n "$APP_PID" ]] && kill "$APP_PID" 2>/dev/null
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  [[ -n "$NGINX_PID" ]] && kill "$NGINX_PID" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A fresh minimal Debian 12 in a tmpfs: apt-get install pulls what the package needs, the
# installed halvoreen-get downloads from the nginx above, the desktop program runs offscreen.
clean_debian_check() {
  echo "== clean Debian 12"
  ensure_packages debootstrap
  CLEAN_ROOT="$(mktemp -d /tmp/halvoreen-clean.XXXXXX)"
  [[ "$CLEAN_ROOT" == /tmp/halvoreen-clean.* && -d "$CLEAN_ROOT" ]] || exit 1
  mount -t tmpfs -o size=1500m tmpfs "$CLEAN_ROOT"
  debootstrap --variant=minbase bookworm "$CLEAN_ROOT" http://deb.debian.org/debian \
    >"$WORK/debootstrap.log" 2>&1 || { tail -20 "$WORK/debootstrap.log"; exit 1; }
  printf '%s\n' "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main" \
    >"$CLEAN_ROOT/etc/apt/sources.list"
  cp -L /etc/resolv.conf "$CLEAN_ROOT/etc/resolv.conf"
  mount -t proc proc "$CLEAN_ROOT/proc"
  cp "$DEB" "$CLEAN_ROOT/tmp/"
  local in_root=(chroot "$CLEAN_ROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin
    DEBIAN_FRONTEND=noninteractive HOME=/root LANG=C)
  { "${in_root[@]}" apt-get update -qq &&
    "${in_root[@]}" apt-get install -y --no-install-recommends "/tmp/$(basename "$DEB")"; } \
    >"$WORK/clean-apt.log" 2>&1 || { tail -30 "$WORK/clean-apt.log"; exit 1; }
  echo "packages set up in the clean system: $(grep -c '^Setting up ' "$WORK/clean-apt.log")"
  "${in_root[@]}" halvoreen-get -q -d /root/t "http://127.0.0.1:$PORT/payload.bin"
  [[ "$(sha256sum <"$CLEAN_ROOT/root/t/payload.bin")" == "$want" ]] ||
    { echo "SHA-256 differs in the clean system" >&2; exit 1; }
  echo "clean system: halvoreen-get downloaded payload.bin, SHA-256 matches"
  mkdir -p -m 700 "$CLEAN_ROOT/tmp/run"
  local status=0
  "${in_root[@]}" XDG_RUNTIME_DIR=/tmp/run QT_QPA_PLATFORM=offscreen timeout 8 halvoreen \
    >"$WORK/clean-halvoreen.log" 2>&1 || status=$?
  # 124: still running when timeout stopped it.
  [[ $status -eq 124 ]] ||
    { cat "$WORK/clean-halvoreen.log"; echo "halvoreen ended ($status)" >&2; exit 1; }
  [[ -d "$CLEAN_ROOT/root/.local/share/halvoreen" ]] || { echo "no data folder" >&2; exit 1; }
  echo "clean system: halvoreen ran offscreen until stopped"
  "${in_root[@]}" apt-get purge -y -qq halvoreen >>"$WORK/clean-apt.log" 2>&1
  [[ -z "$(find "$CLEAN_ROOT/usr" -iname '*halvoreen*')" ]] ||
    { echo "left after removal in the clean system" >&2; exit 1; }
  umount "$CLEAN_ROOT/proc"
  umount "$CLEAN_ROOT"
  rmdir "$CLEAN_ROOT"
  CLEAN_ROOT=""
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

echo "== install"
dpkg-deb --contents "$DEB" | awk '{print $6}' | sed 's|^\.||; s| ->.*||' | grep -v '/$' >"$WORK/files"
INSTALLED=1
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB" >"$WORK/apt-install.log" 2>&1 ||
  { cat "$WORK/apt-install.log"; exit 1; }
while read -r f; do
  if [[ ! -e "$f" ]]; then echo "not installed: $f" >&2; exit 1; fi
done <"$WORK/files"
# The desktop database learnt the qvd:// handler (a trigger of desktop-file-utils).
if [[ -f /usr/share/applications/mimeinfo.cache ]]; then
  grep -q '^x-scheme-handler/qvd=.*halvoreen.desktop' /usr/share/applications/mimeinfo.cache ||
    { echo "the qvd:// handler is not in mimeinfo.cache" >&2; exit 1; }
fi

# Run as a user would: a home of its own, no HALVOREEN_HOME, nothing from build/ on any path.
USER_HOME="$WORK/home"
mkdir -p "$USER_HOME" "$WORK/run" && chmod 700 "$WORK/run"
as_user() {
  env -i PATH=/usr/bin:/bin HOME="$USER_HOME" LANG=C XDG_RUNTIME_DIR="$WORK/run" \
    ${DISPLAY:+DISPLAY="$DISPLAY"} "$@"
}
unset DISPLAY

# German, from the sample language file the package installs beside the program: the
# screenshot shows that the installed program found it.
mkdir -p "$USER_HOME/.local/share/halvoreen"
printf '[BaseOption]\nlanguage=German_CHARSET\n' >"$USER_HOME/.local/share/halvoreen/Halvoreen.ini"

echo "== halvoreen-get against nginx on 127.0.0.1"
mkdir -p "$WORK/www" "$WORK/nginx" "$WORK/target"
head -c 3000000 /dev/urandom >"$WORK/www/payload.bin"
PORT="$(free_port)"
cat >"$WORK/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid "$WORK/nginx/nginx.pid";
error_log "$WORK/nginx/error.log" info;
events { worker_connections 64; }
http {
  access_log "$WORK/nginx/access.log";
  client_body_temp_path "$WORK/nginx/cb";
  proxy_temp_path "$WORK/nginx/p";
  fastcgi_temp_path "$WORK/nginx/f";
  uwsgi_temp_path "$WORK/nginx/u";
  scgi_temp_path "$WORK/nginx/s";
  default_type application/octet-stream;
  server { listen 127.0.0.1:$PORT; root "$WORK/www"; location / { } }
}
EOF
nginx -p "$WORK/nginx/" -c "$WORK/nginx/nginx.conf" &
NGINX_PID=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break; sleep 0.1; done
as_user sh -c 'command -v halvoreen-get'
as_user halvoreen-get -q -n 4 -d "$WORK/target" "http://127.0.0.1:$PORT/payload.bin"
want="$(sha256sum <"$WORK/www/payload.bin")"
got="$(sha256sum <"$WORK/target/payload.bin")"
[[ "$want" == "$got" ]] || { echo "SHA-256 differs: $got, expected $want" >&2; exit 1; }
echo "SHA-256 ${got%% *} matches"
[[ -f "$USER_HOME/.local/share/halvoreen/Halvoreen.job" ]] ||
  { echo "no job file in ~/.local/share/halvoreen" >&2; exit 1; }
ls /usr/bin | grep -i '^halvoreen\.' && { echo "data written beside the program" >&2; exit 1; }
[[ "$(grep -c "GET /payload.bin" "$WORK/nginx/access.log")" -ge 2 ]] ||
  { echo "expected several range requests" >&2; exit 1; }

echo "== halvoreen under Xvfb"
DISPLAY_NO=""
for n in $(seq 60 99); do [[ -e "/tmp/.X$n-lock" ]] || { DISPLAY_NO=$n; break; }; done
Xvfb ":$DISPLAY_NO" -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NO"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
as_user halvoreen >"$WORK/halvoreen.log" 2>&1 &
APP_PID=$!
for _ in $(seq 150); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Halvoreen Beta 0.30C"' && break
  sleep 0.2
done
sleep 2
kill -0 "$APP_PID" || { cat "$WORK/halvoreen.log"; echo "halvoreen ended" >&2; exit 1; }
import -window root "$OUT/installed-halvoreen.png"
echo "screenshot: $OUT/installed-halvoreen.png"
kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""
kill "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null || true; XVFB_PID=""
unset DISPLAY
((CLEAN_DEBIAN)) && clean_debian_check
kill "$NGINX_PID"; wait "$NGINX_PID" 2>/dev/null || true; NGINX_PID=""

echo "== remove"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq halvoreen >"$WORK/apt-remove.log" 2>&1 ||
  { cat "$WORK/apt-remove.log"; exit 1; }
INSTALLED=0
left=0
while read -r f; do
  if [[ -e "$f" ]]; then echo "left after removal: $f" >&2; left=1; fi
done <"$WORK/files"
leftovers="$(find /usr /etc /opt /var/lib/dpkg/info \( -iname '*halvoreen*' -o -iname '*.qvd' \) \
  2>/dev/null)"
[[ -z "$leftovers" ]] || { echo "left after removal: $leftovers" >&2; left=1; }
grep -qs 'halvoreen' /usr/share/applications/mimeinfo.cache &&
  { echo "the qvd:// handler is still in mimeinfo.cache" >&2; left=1; }
((left == 0)) || exit 1
echo "removed cleanly; the user's data stays in ~/.local/share/halvoreen"
