#!/usr/bin/env bash
# Formats every C++ file of the repository with .clang-format; with --check, changes nothing
# and fails when a file differs from its formatted form.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [[ "${1:-}" == "--check" ]]; then
  if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/halvoreen-format.$$; then
    grep -E '^[^ ].*(warning|error):' /tmp/halvoreen-format.$$ | cut -d: -f1 | sort -u | sed 's/^/  /'
    rm -f /tmp/halvoreen-format.$$
    echo "These files are not formatted as .clang-format says. Fix with: scripts/format.sh" >&2
    exit 1
  fi
  rm -f /tmp/halvoreen-format.$$
  exit 0
fi
clang-format -i "${files[@]}"
