#!/bin/sh
# Configures, builds and tests the sanitizer builds with the CMake presets of the same names:
#   asan   AddressSanitizer, LeakSanitizer and UBSan on every test but the end-to-end ones
#   tsan   ThreadSanitizer on the areas with threads of their own: the supervisor, the logger,
#          the backend's lock and the webshell's hand-off to the UI thread
# Which tests each runs and the sanitizer options are in the presets (CMakePresets.json). The
# end-to-end tests (label e2e) run under neither: they drive the shell as a separate program.
#
# asan: ASAN_OPTIONS has fast_unwind_on_malloc=0 because GTK, GLib, fontconfig and WebKit are
# built without frame pointers; only full stacks let the suppressions in
# tools/sanitizers/lsan.supp pick out the libraries' own process-wide memory and nothing of ours.
#
# tsan: only our code is instrumented. GLib, GTK and WebKit synchronise through their own atomics
# and futexes, which ThreadSanitizer cannot see, so their memory accesses through intercepted
# calls (free, memcpy, strlen from inside those libraries) are reported as races by the hundred.
# ignore_noninstrumented_modules=1 drops reports of accesses made from inside those libraries;
# accesses made by our code are still checked, and the hand-off of tasks to the UI thread through
# GLib's main loop is still seen as synchronisation (GLib wakes the loop through an eventfd).
#
#   tools/run-sanitizers.sh            both
#   tools/run-sanitizers.sh asan       one of them
set -eu
cd "$(dirname "$0")/.."

if [ "$#" -eq 0 ]; then
    set -- asan tsan
fi

for preset in "$@"; do
    case "$preset" in
        asan | tsan) ;;
        *)
            echo "usage: $0 [asan] [tsan]" >&2
            exit 2
            ;;
    esac
    echo "== $preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
