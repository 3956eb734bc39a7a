# Shared by run.sh and test.sh: install what is missing, then configure and build in build/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

# What the programs need to build (scripts/run.sh, and -DBUILD_TESTING=OFF).
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev libminizip-dev zlib1g-dev
  libssl-dev qt6-base-dev qt6-svg-dev libgl-dev ca-certificates ccache)
# What the tests and benchmarks add to the build (python3 and zip make the tests' zip archives),
# and the format check scripts/test.sh runs.
TEST_BUILD_PACKAGES=(libxcb1-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-format python3 zip)
# The local peers and tools the tests run.
TEST_PACKAGES=(nginx squid dante-server microsocks python3-pyftpdlib vsftpd ftp-proxy openssl
  xvfb xauth imagemagick x11-utils xclip curl procps chromium unzip desktop-file-utils appstream
  man-db groff-base dbus-daemon)
# scripts/package.sh: the Debian package, its dependencies and its check.
PACKAGE_PACKAGES=(dpkg-dev fakeroot file lintian)
# bench/scale.sh and bench/wan.sh (with the peers they compare against), and the profiler that
# shows where the time goes (perf record).
BENCH_PACKAGES=(nginx xvfb xdotool time bc linux-perf aria2 axel curl wget openssl)
# The manual's screenshot script (docs/manual/make-screenshots.sh) also renders a page with it.
DOC_PACKAGES=(xvfb xauth imagemagick x11-utils xdotool xclip nginx chromium)

# Installs the named Debian packages that are not installed yet; apt-get update runs once, and
# only when something is missing.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    # Package scripts must not start system-wide services: tests start their own peers.
    $sudo env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Compiler cache: paths below the checkout are stored relative to it, so clean clones and
# other work trees of the project share the cache.
export CCACHE_BASEDIR="$ROOT"

# Configures build/ on first use, or again when cache options are given (-DNAME=VALUE), then
# builds everything.
build_all() {
  if [[ ! -f "$BUILD/build.ninja" ]] || (($#)); then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
  fi
  cmake --build "$BUILD" -j "$(nproc)"
}
