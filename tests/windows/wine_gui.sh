#!/bin/sh
# Runs a Windows test program that opens windows, under Wine on an X server of its own:
#   wine_gui.sh PREFIX WINE PROGRAM [ARGUMENTS...]
# Wine's desktop process belongs to the Wine server of the prefix and draws on the display it
# was started with; a server kept from a run without a display (test discovery, the programs
# that open no window) or with another X server would leave these windows nowhere. So this run
# gets a server of its own, ended with it before its X server goes. Its tests are therefore
# registered to run alone (RUN_SERIAL). Listing the tests needs no display and no new server.
set -eu
prefix=$1
wine=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

for arg in "$@"; do
    if [ "$arg" = "--gtest_list_tests" ]; then
        exec "$here/../../cmake/mingw/wine-run.sh" "$prefix" "$wine" "$@"
    fi
done

export WINEPREFIX="$prefix" WINEDEBUG=-all
server=/usr/lib/wine/wineserver64
if [ ! -x "$server" ]; then
    server=$(command -v wineserver)
fi
"$server" -k >/dev/null 2>&1 || true
"$server" -w >/dev/null 2>&1 || true

export CORVESSA_WINE="$wine" CORVESSA_WINESERVER="$server"
exec "$here/../webshell/with_xvfb.sh" sh -c '
    status=0
    "$CORVESSA_WINE" "$@" || status=$?
    "$CORVESSA_WINESERVER" -k >/dev/null 2>&1 || true
    "$CORVESSA_WINESERVER" -w >/dev/null 2>&1 || true
    exit "$status"' wine_gui "$@"
