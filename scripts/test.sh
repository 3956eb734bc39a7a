#!/usr/bin/env bash
# Installs what is missing (build tools, libraries, test peers), builds, runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# Warnings are errors here, so that none lands.
build_all -DHALVOREEN_WERROR=ON
cd "$BUILD"
export LANG=C LC_ALL=C QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
