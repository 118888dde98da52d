#!/bin/sh
# The whole test suite, from a fresh Debian 12 machine: installs what the tests need, builds,
# and runs every suite. Stops at the first failure.
set -eu
cd "$(dirname "$0")/.."

# Each step's heading, and the time the step before it took, so that the output says where the
# time goes.
# "step NAME" starts a step; a bare "step" only ends the one under way.
started=$(date +%s)
step_started=""
step() {
    now=$(date +%s)
    if [ -n "$step_started" ]; then
        printf '(step took %d s)\n' "$((now - step_started))"
    fi
    step_started=$now
    if [ "$#" -gt 0 ]; then
        printf '\n== %s\n' "$*"
    fi
}

# A test that fails is run once more before the suite fails (tools/ctest-with-rerun.sh). Both
# runs stay in the output, and the last line of the output, whatever step ended the run, names
# every test that passed only on its rerun: "FLAKY: name (preset) ...", or "no flaky tests". A
# test named there must be mended, not left to the rerun.
flaky_list=$(mktemp)
report_flaky() {
    step
    printf 'total: %d s\n' "$(($(date +%s) - started))"
    if [ -s "$flaky_list" ]; then
        printf '\nFLAKY: %s\n' "$(paste -s -d ' ' "$flaky_list")"
    else
        printf '\nno flaky tests\n'
    fi
    rm -f "$flaky_list"
}
trap report_flaky EXIT
trap 'exit 130' HUP INT TERM

step "installing packages"
tools/install-deps.sh --test

step "native build and tests (unit and end-to-end)"
cmake --preset default
cmake --build --preset default
tools/ctest-with-rerun.sh default "$flaky_list"

# Memory and thread faults that only a sanitizer sees; which tests each runs is in its presets
# (CMakePresets.json) and in tools/run-sanitizers.sh.
step "AddressSanitizer, LeakSanitizer and UBSan build and tests"
cmake --preset asan
cmake --build --preset asan
tools/ctest-with-rerun.sh asan "$flaky_list"

step "ThreadSanitizer build and tests"
cmake --preset tsan
cmake --build --preset tsan
tools/ctest-with-rerun.sh tsan "$flaky_list"

step "Windows x64 cross build, tests under Wine"
cmake --preset mingw
cmake --build --preset mingw
tools/ctest-with-rerun.sh mingw "$flaky_list"

step "fuzzing: each target for a bounded time on a copy of its seed corpus"
tools/run-fuzz.sh 30
