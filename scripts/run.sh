#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program (arguments are passed on).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
# A first build is of the programs alone; a build folder that scripts/test.sh configured keeps
# its tests (their packages are installed then).
if [[ -f "$BUILD/build.ninja" ]]; then
  build_all
else
  build_all -DBUILD_TESTING=OFF
fi
# A sample translation, so that the language menu has something to show.
DATA="${HALVOREEN_HOME:-$BUILD}"
mkdir -p "$DATA"
[[ -e "$DATA/Halvoreen.lan" ]] || cp "$ROOT/app/lang/Halvoreen.lan" "$DATA/"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found. Built programs:"
  echo "  $BUILD/halvoreen          the desktop program (needs a display)"
  echo "  $BUILD/halvoreen-get URL  the command-line downloader"
  exit 0
fi
exec "$BUILD/halvoreen" "$@"
