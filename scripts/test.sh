#!/usr/bin/env bash
# Checks the sources' format, builds everything (plug-in, tests, benchmark) and runs every test under
# CTest; then builds the unit, editor and thread tests a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/asan) and runs them again under CTest; then the thread tests a
# third time under ThreadSanitizer (build/tsan).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"

# Sources keep the repository's format (.clang-format); a file that does not fails the run, after
# the tests have had their say.
status=0
"$root/scripts/format.sh" --check || status=$?

# Every test tree runs on its own virtual display. Without a window manager the X atoms JUCE only
# looks up do not exist, so a helper interns them first; -noreset keeps them when it disconnects.
# Arguments after the build tree go to CTest.
run_ctest() {
    local dir="$1"; shift
    (cd "$dir" && xvfb-run -a -s "-screen 0 2400x1600x24 -noreset" \
        sh -c 'atoms="$1" jobs="$2"; shift 2; "$atoms" && exec ctest --output-on-failure -j "$jobs" "$@"' sh \
        "$dir/tests/vesk_intern_atoms" "${VESK_JOBS:-$(nproc)}" "$@")
}

"$root/scripts/build.sh" "$root/build/test"
run_ctest "$root/build/test" || status=$?

# GCC's flow analysis on sanitizer-instrumented code reports uninitialised uses that are not there.
"$root/scripts/build.sh" "$root/build/asan" -DVESK_SANITIZE=ON -DVESK_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized" -- vesk_unit_tests vesk_gui_tests vesk_thread_tests
# The instrumented code runs several times slower: shorter soak and fewer fuzzed blocks keep CI
# inside its time while still reaching every path.
export VESK_SOAK_SECONDS="${VESK_SOAK_SECONDS:-30}"
export VESK_FUZZ_ITERATIONS="${VESK_FUZZ_ITERATIONS:-1500}"
export VESK_OPEN_CLOSE_CYCLES="${VESK_OPEN_CLOSE_CYCLES:-60}"
export VESK_PREPARE_CYCLES="${VESK_PREPARE_CYCLES:-300}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=0:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp}"
run_ctest "$root/build/asan" || status=$?

# The tests that start threads once more under ThreadSanitizer, which stops at its first report;
# the shorter stress settings above hold here too.
"$root/scripts/build.sh" "$root/build/tsan" -DVESK_TSAN=ON -DVESK_BUILD_BENCH=OFF \
    -- vesk_thread_tests vesk_intern_atoms
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
run_ctest "$root/build/tsan" -L threads || status=$?
exit "$status"
