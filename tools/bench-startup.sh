#!/bin/sh
# Start-up time and memory footprint of Corvessa beside Chromium in app mode, on the demo
# backend; prints one table. About 15 minutes (each timed run with a backend that already
# listens stays a minute on the page).
#   tools/bench-startup.sh [BUILD_DIR]      (default: build; RUNS=5 WAIT_S=60 to change)
# BASELINE=PATH adds a series with another build of the shell's executable (a copy of an older
# build/corvessa, say), run the same way, for a before/after comparison.
# Builds corvessa and corvessa-backend in BUILD_DIR first (a configured tree, e.g. by
# `cmake --preset default`). Needs Debian's chromium, xvfb, iproute2 and binutils (strip).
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
cmake --build "$build" --target corvessa corvessa-backend

exec tools/bench-session.sh /usr/bin/python3 -B bench/startup/run.py \
    --corvessa "$build/corvessa" --backend "$build/backend/corvessa-backend" \
    --runs "${RUNS:-5}" --wait "${WAIT_S:-60}" ${BASELINE:+--baseline "$BASELINE"}
