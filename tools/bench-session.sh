#!/bin/sh
# Runs a command with a private X server (Xvfb, 1920x1080, 24-bit) as DISPLAY and in a network
# namespace of its own whose loopback is up, so that port 8000 belongs to the command alone.
#   tools/bench-session.sh COMMAND [ARGUMENT...]
# Needs root (or user namespaces: then it runs as root mapped into one).
set -eu

if [ "$#" -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi
for tool in Xvfb unshare ip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: $tool is missing (apt-get install xvfb util-linux iproute2)" >&2
        exit 1
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvessa-bench-x.XXXXXX")
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it to descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
tries=0
while [ ! -s "$scratch/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "$0: Xvfb did not start:" >&2
        cat "$scratch/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=:$(cat "$scratch/display")
export DISPLAY

if [ "$(id -u)" -eq 0 ]; then
    namespace="unshare -n"
else
    namespace="unshare -r -n"
fi
# shellcheck disable=SC2016  # "$@" is expanded by the inner shell
$namespace sh -c 'ip link set lo up && exec "$@"' bench-session "$@"
