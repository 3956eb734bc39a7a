#!/usr/bin/env bash
# Installs what is missing (build tools, libraries, test peers), builds, runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all
cd "$BUILD"
export LANG=C LC_ALL=C QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
