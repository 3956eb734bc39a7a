#!/usr/bin/env bash
# Makes the manual's screenshots (images/*.png) from the real program: a private X server
# (Xvfb), a private data folder, nginx on 127.0.0.1 serving files at a limited rate so that a
# download is under way, the program driven with xdotool, every picture taken with ImageMagick's
# import. Run it again after a change of the windows; commit the pictures it writes.
#   --preview   also render the manual's first pages with headless Chromium into build/
set -euo pipefail
MANUAL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$MANUAL/../../scripts/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${DOC_PACKAGES[@]}"
if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DBUILD_TESTING=OFF
fi
cmake --build "$BUILD" --target halvoreen halvoreen-get

PREVIEW=0
[[ "${1:-}" == "--preview" ]] && PREVIEW=1
IMAGES="$MANUAL/images"
WORK="$(mktemp -d /tmp/halvoreen-manual.XXXXXX)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- a private X server with a plain desktop -----------------------------------------------
for n in $(seq 50 99); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
  if [[ -e /tmp/.X11-unix/X$n ]]; then export DISPLAY=":$n"; break; fi
done
[[ -n "${DISPLAY:-}" ]] || { echo "no free X display between :50 and :99" >&2; exit 1; }
convert -size 1280x800 gradient:'#7f9fc2'-'#34577d' "$WORK/desktop.png"
# The root window keeps its picture only while the server does not reset (-noreset).
display -window root "$WORK/desktop.png" || true

# --- files to download, served at 120 KB/s per connection under /slow/ ---------------------
mkdir -p "$WORK/www/slow" "$WORK/www/pub" "$WORK/nginx" "$WORK/home" "$WORK/Downloads"
head -c $((48 * 1024 * 1024)) /dev/urandom >"$WORK/www/slow/debian-live-12-amd64.iso"
head -c $((6 * 1024 * 1024)) /dev/urandom >"$WORK/www/slow/photos-2024.zip"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$WORK/www/pub/handbook.pdf"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$WORK/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid "$WORK/nginx/nginx.pid";
error_log "$WORK/nginx/error.log";
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path "$WORK/nginx/body";
  proxy_temp_path "$WORK/nginx/proxy";
  fastcgi_temp_path "$WORK/nginx/fastcgi";
  uwsgi_temp_path "$WORK/nginx/uwsgi";
  scgi_temp_path "$WORK/nginx/scgi";
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$PORT;
    root "$WORK/www";
    location /slow/ { limit_rate 120k; }
  }
}
CONF
nginx -p "$WORK/nginx/" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
PIDS+=($!)
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$PORT/pub/handbook.pdf" && break; sleep 0.1; done
URL="http://127.0.0.1:$PORT"

# --- a data folder with a finished and a half-done job -------------------------------------
export HALVOREEN_HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" LANG=C.UTF-8
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
printf '%s\r\n' '[BaseOption]' "DownloadDir=$WORK/Downloads/" 'MaxSplit=5' 'DropBasket=1' \
  'ClipMonitor=1' 'Bandwidth=800' 'Samplingevery=1' '[MainForm]' 'Left=40' 'Top=30' 'Width=900' \
  'Height=620' '[DropForm]' 'Left=1100' 'Top=640' '[JobListWidth]' 'COLWIDTHS0=80' \
  'COLWIDTHS1=390' 'COLWIDTHS2=100' 'COLWIDTHS3=60' 'COLWIDTHS4=90' 'COLWIDTHS5=90' \
  >"$HALVOREEN_HOME/Halvoreen.ini"
"$BUILD/halvoreen-get" -q "$URL/pub/handbook.pdf"
timeout -s INT 4 "$BUILD/halvoreen-get" -q -n 3 "$URL/slow/photos-2024.zip" || true

# --- the program, opened with an address as the browser hands it over ----------------------
# addurl takes address, comment and referring page separated by vertical tabs.
"$BUILD/halvoreen" addurl "$URL/slow/debian-live-12-amd64.iso"$'\v'"Debian live image"$'\v' \
  >"$WORK/halvoreen.log" 2>&1 &
PIDS+=($!)
window() {  # the visible window whose title is exactly $1
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1) && [[ -n "$id" ]] && break
    sleep 0.1
  done
  [[ -n "$id" ]] || { echo "no window \"$1\"" >&2; cat "$WORK/halvoreen.log" >&2; exit 1; }
  echo "$id"
}
shot() {  # window id, picture name
  sleep 0.5
  import -window "$1" "$WORK/shot.png"
  convert "$WORK/shot.png" -strip -define png:compression-level=9 "$IMAGES/$2"
  echo "made images/$2"
}
shot_root() {  # geometry WxH+X+Y, picture name
  sleep 0.5
  import -window root -crop "$1" +repage "$WORK/shot.png"
  convert "$WORK/shot.png" -strip -define png:compression-level=9 "$IMAGES/$2"
  echo "made images/$2"
}

ADD=$(window "Add Job")
shot "$ADD" add-dialog.png
xdotool windowfocus --sync "$ADD" key Return
MAIN=$(window "Halvoreen")
# Let the download run for a while: log lines, blocks and histogram bars.
sleep 12
HEIGHT=$(xdotool getwindowgeometry "$MAIN" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
TABS_Y=$((HEIGHT - 37))
shot "$MAIN" main-window.png
xdotool mousemove --window "$MAIN" 28 "$TABS_Y" click 1
shot "$MAIN" block-map.png
xdotool mousemove --window "$MAIN" 126 "$TABS_Y" click 1
shot "$MAIN" info-pane.png

# The basket over the desktop, and the tray menu it opens.
xdotool mousemove 1000 750
shot_root 320x200+960+560 drop-basket.png
xdotool mousemove 1118 658 click 3
sleep 0.5
shot_root 360x200+960+560 tray-menu.png
xdotool key Escape

# The about box, from the Help menu.
xdotool windowfocus --sync "$MAIN" key alt+h
sleep 0.3
xdotool key a
ABOUT=$(window "Halvoreen Beta 0.30C")
shot "$ABOUT" about.png
xdotool windowfocus --sync "$ABOUT" key Return

if ((PREVIEW)); then
  for page in index clipboard-and-basket; do
    chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync --user-data-dir="$WORK/chromium" \
      --window-size=1100,1400 --screenshot="$BUILD/manual-$page.png" "file://$MANUAL/$page.html" \
      >"$WORK/chromium.log" 2>&1
    echo "rendered $BUILD/manual-$page.png"
  done
fi
