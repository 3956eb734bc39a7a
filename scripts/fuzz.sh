#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz/ with clang-14 and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/, then runs each for a bounded time.
#   scripts/fuzz.sh [TARGET...]     (default: every target; FUZZ_SECONDS per target, default 60)
# New inputs go to build-fuzz/corpus/<name>, seeded from tests/fuzz/corpus/<name>. An input that
# makes a target fail is copied to tests/fuzz/regressions/<name>/, which the ordinary test suite
# replays (fuzz_replay_<name>); commit it with the fix.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev
FUZZ_BUILD="$ROOT/build-fuzz"
SECONDS_EACH="${FUZZ_SECONDS:-60}"
if [[ ! -f "$FUZZ_BUILD/build.ninja" ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DHALVOREEN_FUZZ=ON \
    -DBUILD_TESTING=OFF >/dev/null
fi
mapfile -t all < <(cd "$ROOT/tests/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
cmake --build "$FUZZ_BUILD" -j "$(nproc)" $(printf -- '--target fuzz_%s ' "${targets[@]}")
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for t in "${targets[@]}"; do
  corpus="$FUZZ_BUILD/corpus/$t"
  crashes="$FUZZ_BUILD/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  echo "== fuzz_$t for ${SECONDS_EACH} s"
  start=$(date +%s)
  if ! "$FUZZ_BUILD/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len=4096 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" \
      "$corpus" "$ROOT/tests/fuzz/corpus/$t" 2>"$FUZZ_BUILD/fuzz_$t.log"; then
    failed+=("$t")
    mkdir -p "$ROOT/tests/fuzz/regressions/$t"
    cp "$crashes"/* "$ROOT/tests/fuzz/regressions/$t/" 2>/dev/null || true
    tail -40 "$FUZZ_BUILD/fuzz_$t.log"
  fi
  echo "   $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$FUZZ_BUILD/fuzz_$t.log" || true)" \
       "in $(($(date +%s) - start)) s"
done
if ((${#failed[@]})); then
  echo "failing targets: ${failed[*]} (inputs copied to tests/fuzz/regressions/)"
  exit 1
fi
echo "every target ran clean"
