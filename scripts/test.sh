#!/usr/bin/env bash
# Installs what is missing (build tools, libraries, test peers), builds, runs every test.
#   scripts/test.sh [CTEST ARGS]       warnings as errors, in build/; every test but the stress
#                                      runs (label "stress")
#   scripts/test.sh --stress [ARGS]    the same build, then only the stress runs (the kill test
#                                      with twenty kills; HALVOREEN_STRESS_SEED=N repeats a run)
#   scripts/test.sh --sanitize [ARGS]  AddressSanitizer and UndefinedBehaviorSanitizer, the whole
#                                      suite, in build-asan/
#   scripts/test.sh --tsan [ARGS]      ThreadSanitizer, the engine's tests, in build-tsan/
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
export LANG=C LC_ALL=C QT_QPA_PLATFORM=offscreen
# Every test build checks the standard library's containers and strings: an index out of range
# or a front() of an empty vector aborts with a message instead of reading past the end.
CHECKED="-D_GLIBCXX_ASSERTIONS"

# The engine's test programs (no Qt); the ThreadSanitizer run is limited to them.
ENGINE_TESTS=(test_store test_workers test_control test_views test_app_get)

sanitized_build() {  # folder flags [targets...]
  local folder=$1 flags=$2
  shift 2
  # Configured on every run, so that a change of the flags here reaches an existing folder.
  cmake -S "$ROOT" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DBUILD_TESTING=ON \
    "-DCMAKE_CXX_FLAGS=$flags $CHECKED -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags" >/dev/null
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$folder" -j "$(nproc)" "${targets[@]}"
}

case "${1:-}" in
  --sanitize)
    shift
    sanitized_build "$ROOT/build-asan" "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    cd "$ROOT/build-asan"
    # fontconfig keeps its caches for the life of the process; those are not the program's leaks.
    # The fault-injection tests preload a shim ahead of the runtime. No strict string checks: the
    # X keyboard library's strndup reads past its buffer by that rule, not by its own.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:verify_asan_link_order=0"
    export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --output-on-failure -j "$(nproc)" --timeout 900 -LE stress "$@"
    ;;
  --tsan)
    shift
    sanitized_build "$ROOT/build-tsan" "-fsanitize=thread" "${ENGINE_TESTS[@]}" halvoreen-get
    cd "$ROOT/build-tsan"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/sanitizers/tsan.supp"
    labels=$(IFS='|'; echo "${ENGINE_TESTS[*]}")
    ctest --output-on-failure -j "$(nproc)" --timeout 900 -L "^($labels)\$" "$@"
    ;;
  *)
    # The stress runs repeat what the everyday tests prove many more times; asked for by name.
    selection=(-LE stress)
    if [[ "${1:-}" == --stress ]]; then
      shift
      selection=(-L stress)
    fi
    # Formatting drift fails the run before anything is built (the fix is printed).
    bash "$ROOT/scripts/format.sh" --check
    # Warnings are errors here, so that none lands.
    build_all -DHALVOREEN_WERROR=ON -DBUILD_TESTING=ON "-DCMAKE_CXX_FLAGS=$CHECKED"
    cd "$BUILD"
    ctest --output-on-failure -j "$(nproc)" --timeout 600 "${selection[@]}" "$@"
    ;;
esac
