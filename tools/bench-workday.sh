#!/bin/sh
# A working day's footprint of Corvessa beside Chromium in app mode: each program runs the same
# self-driving app (about 2 MB of script, a table of 5000 rows rebuilt, a few hundred KB of
# images, 150 in-app route changes and 30 full navigations or reloads), then stays idle on the
# page, then minimised under a window manager; prints one table, then one per role of process.
# About 40 minutes with the defaults: 13 for each run of both series.
#   tools/bench-workday.sh [BUILD_DIR]   (default: build; RUNS=3 WORKLOAD_S=180 IDLE_S=120
#                                         MINIMISED_S=60 to change)
# BASELINE adds a third series on the same app: another build of the shell's executable (a copy
# of an older build/corvessa, say), run the same way, or a browser's command line, given the
# app's address (BASELINE=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser: the engine's
# own browser). ONLY=corvessa,baseline runs only the series it names.
# Builds corvessa in BUILD_DIR first (a configured tree, e.g. by `cmake --preset default`).
# Needs Debian's chromium, openbox, xvfb and iproute2.
set -eu
cd "$(dirname "$0")/.."

build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "$0: $build is not a configured build tree; run: cmake --preset default" >&2
    exit 1
fi
if [ ! -x /usr/lib/chromium/chromium ]; then
    echo "$0: Chromium is missing; run: apt-get install -y chromium" >&2
    exit 1
fi
if ! command -v openbox >/dev/null 2>&1; then
    echo "$0: openbox is missing; run: apt-get install -y openbox" >&2
    exit 1
fi
cmake --build "$build" --target corvessa

exec tools/bench-session.sh /usr/bin/python3 -B bench/workday/run.py \
    --corvessa "$build/corvessa" --runs "${RUNS:-3}" --workload "${WORKLOAD_S:-180}" \
    --idle "${IDLE_S:-120}" --minimised "${MINIMISED_S:-60}" \
    ${BASELINE:+--baseline "$BASELINE"} ${ONLY:+--only "$ONLY"}
