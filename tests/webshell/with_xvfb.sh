#!/bin/bash
# Runs a command on an X server of its own. Xvfb picks a free display number itself and writes it
# to a descriptor (-displayfd), so tests running in parallel never race for a number. Listing the
# tests of a GoogleTest binary needs no display, so it runs without one.
set -u

for arg in "$@"; do
    if [ "$arg" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

workdir=$(mktemp -d) || exit 1
mkfifo "$workdir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$workdir/display" \
    >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!

child_pid=
cleanup() {
    # The command's whole process group, helpers it started (web processes) included.
    [ -n "$child_pid" ] && kill -KILL -- "-$child_pid" 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

if ! read -r -t 30 display <"$workdir/display" || [ -z "$display" ]; then
    echo "with_xvfb: Xvfb did not start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi

# In the background, so a TERM from the test runner is handled at once, not after the command;
# in a process group of its own, so its helpers can be waited for before the display goes.
DISPLAY=":$display" setsid "$@" &
child_pid=$!
wait "$child_pid"
status=$?
for _ in $(seq 30); do
    pgrep -g "$child_pid" >/dev/null || break
    sleep 0.1
done
exit "$status"
