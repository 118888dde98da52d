#!/bin/sh
# How fast the shell's supervisor notices a backend that has come up (median and 95th percentile
# over 20 starts, against one poll interval plus one probe), and the CPU time of a minute of
# steady monitoring, with the supervisor thread's CPU time per probe and the shell's wake-ups per
# minute. About 4 minutes on an idle machine, up to 8 on a busy one.
#   tools/bench-supervisor.sh [BUILD_DIR]   (default: build; STARTS=20 MINUTE_S=60 to change)
# Builds corvessa and corvessa-backend in BUILD_DIR first (a configured tree, e.g. by
# `cmake --preset default`). Needs xvfb and iproute2.
set -eu
cd "$(dirname "$0")/.."

build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "$0: $build is not a configured build tree; run: cmake --preset default" >&2
    exit 1
fi
cmake --build "$build" --target corvessa corvessa-backend

exec tools/bench-session.sh /usr/bin/python3 -B bench/supervisor/run.py \
    --corvessa "$build/corvessa" --starts "${STARTS:-20}" --minute "${MINUTE_S:-60}"
