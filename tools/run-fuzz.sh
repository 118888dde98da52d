#!/bin/sh
# Builds the libFuzzer targets (preset "fuzz": clang, AddressSanitizer and UBSan) and runs each
# for a bounded time on a copy of its seed corpus, so the corpus in the repository never changes.
# A finding stops the run of that target, is saved under build-fuzz/artifacts/<target>/ and makes
# the script fail once every target has run.
#
#   tools/run-fuzz.sh [SECONDS_PER_TARGET]     default 60
#
# Reproduce a finding: build-fuzz/fuzz/<target>_fuzz build-fuzz/artifacts/<target>/crash-...
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-60}
# A cap on executions as well as on time, so a fast target cannot run unbounded on a fast machine.
max_runs=20000000

cmake --preset fuzz
cmake --build --preset fuzz

# The sanitizers symbolise stack traces with llvm-symbolizer; clang-16 ships none of its own.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
    for symbolizer in llvm-symbolizer-16 llvm-symbolizer; do
        if command -v "$symbolizer" >/dev/null; then
            ASAN_SYMBOLIZER_PATH=$(command -v "$symbolizer")
            export ASAN_SYMBOLIZER_PATH
            break
        fi
    done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

failed=""
for target in navigation_filter permission_check page_call log_line; do
    binary=build-fuzz/fuzz/${target}_fuzz
    artifacts=build-fuzz/artifacts/$target/
    mkdir -p "$artifacts" "$work/$target"
    cp fuzz/corpus/"$target"/* "$work/$target"/
    set -- "$work/$target" -max_total_time="$seconds" -runs="$max_runs" -timeout=10 \
        -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts"
    if [ -f "fuzz/$target.dict" ]; then
        set -- "$@" -dict="fuzz/$target.dict"
    fi
    echo "== $target: ${seconds}s"
    if ! "$binary" "$@"; then
        failed="$failed $target"
    fi
done

if [ -n "$failed" ]; then
    echo "fuzz findings in:$failed (inputs under build-fuzz/artifacts/)" >&2
    exit 1
fi
echo "no fuzz findings"
