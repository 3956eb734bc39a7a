#!/usr/bin/env bash
# Runs the checks of .clang-tidy on the C++ files changed since a base (default: where this
# branch left main, or the last commit on main itself), and on new files not yet committed.
#   scripts/tidy.sh [BASE]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_BUILD_PACKAGES[@]}" clang-tidy
build_all  # compile_commands.json and the generated headers (tests included)
cd "$ROOT"
base="${1:-$(git merge-base HEAD main 2>/dev/null || true)}"
[[ -z "$base" || "$base" == "$(git rev-parse HEAD)" ]] && base="HEAD~1"
mapfile -t files < <({ git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp'
                       git ls-files --others --exclude-standard -- '*.cpp'; } | sort -u)
if ((${#files[@]} == 0)); then
  echo "No changed C++ files since $base."
  exit 0
fi
echo "clang-tidy on ${#files[@]} file(s) changed since $base"
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$BUILD" --quiet
