#!/usr/bin/env bash
# Builds everything (plug-in, tests, benchmark) and runs every test under CTest; then builds the
# unit and host tests a second time with AddressSanitizer and UndefinedBehaviorSanitizer
# (build/asan) and runs them again under CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"

# The host tests and JUCE's message manager want a display; give them a virtual one when none is set.
run_ctest() {
    local dir="$1"
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "${VESK_JOBS:-$(nproc)}")
    else
        (cd "$dir" && ctest --output-on-failure -j "${VESK_JOBS:-$(nproc)}")
    fi
}

"$root/scripts/build.sh" "$root/build/test"
status=0
run_ctest "$root/build/test" || status=$?

# GCC's flow analysis on sanitizer-instrumented code reports uninitialised uses that are not there.
"$root/scripts/build.sh" "$root/build/asan" -DVESK_SANITIZE=ON -DVESK_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized" -- vesk_unit_tests vesk_host_tests
# The instrumented code runs several times slower: shorter soak and fewer fuzzed blocks keep CI
# inside its time while still reaching every path.
export VESK_SOAK_SECONDS="${VESK_SOAK_SECONDS:-30}"
export VESK_FUZZ_ITERATIONS="${VESK_FUZZ_ITERATIONS:-1500}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=0:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_ctest "$root/build/asan" || status=$?
exit "$status"
