#!/bin/sh
# Runs a program of the Windows cross build under Wine, for tests and test discovery:
#   wine-run.sh PREFIX WINE PROGRAM [ARGUMENTS...]
# Wine stays quiet and uses PREFIX (the build tree's own) instead of ~/.wine.
#
# The Wine server, and Wine's own services with it, start with the first program and stay up
# while programs run. Started from a test, they would hold that test's output pipe open, and
# CTest (or Ninja, at test discovery) would wait for them. So the first caller starts them
# here, away from its output, and keeps the server for 15 s after the last program ends, so
# that a run of many short test processes does not start it anew for each. A lock keeps a
# parallel caller from starting its program before the services are up.
set -eu
prefix=$1
wine=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all

server=/usr/lib/wine/wineserver64
if [ ! -x "$server" ]; then
    server=$(command -v wineserver || true)
fi

# A missing prefix is created by the program's own run (the build's first step does that).
if [ -d "$prefix" ] && [ -n "$server" ] && command -v flock >/dev/null; then
    (
        flock 9
        # Fails, harmlessly, when the server of this prefix is already up. Neither the server
        # nor the services may inherit the lock (descriptor 9): they would hold it while they run.
        if "$server" -p15 </dev/null >/dev/null 2>&1 9>&-; then
            "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 9>&- || true
        fi
    ) 9>"$prefix/.corvessa-start.lock"
fi
exec "$wine" "$@"
