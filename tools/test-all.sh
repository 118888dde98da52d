#!/bin/sh
# The whole test suite, from a fresh Debian 12 machine: installs what the tests need, builds,
# and runs every suite. Stops at the first failure.
set -eu
cd "$(dirname "$0")/.."

step() { printf '\n== %s\n' "$*"; }

step "installing packages"
tools/install-deps.sh --test

# A test that fails is run once more before the suite fails. Both runs stay in the output, so a
# test that fails only now and then still shows there; it must be mended, not left to the rerun.
step "native build and tests (unit and end-to-end)"
cmake --preset default
cmake --build --preset default
ctest --preset default --repeat until-pass:2

step "Windows x64 cross build, tests under Wine"
cmake --preset mingw
cmake --build --preset mingw
ctest --preset mingw --repeat until-pass:2

step "fuzzing: each target for a bounded time on a copy of its seed corpus"
tools/run-fuzz.sh 30
