#!/bin/sh
# Takes the README's screenshots from a real run: the built shell and its demo backend under a
# private Xvfb, in private network and process namespaces (so port 8000 is the run's own and
# everything started here ends with it).
#   tools/screenshots.sh [BUILD_DIR]     default build; writes docs/screenshots/*.png
# Needs Xvfb, ImageMagick's import, xwininfo, curl and unshare (tools/install-deps.sh --test);
# as a normal user, unprivileged user namespaces too. Takes about a minute.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs/screenshots

fail() {
    echo "screenshots.sh: $*" >&2
    exit 1
}

# Outside: build, start the X server, then run the rest of this script inside the namespaces.
if [ "${CORVESSA_SCREENSHOTS_INSIDE:-}" != 1 ]; then
    cmake --build "$build" --target corvessa corvessa-backend
    work=$(mktemp -d)
    xvfb=""
    trap '[ -z "$xvfb" ] || kill "$xvfb"; rm -rf "$work"' EXIT
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb=$!
    tries=150
    until [ -s "$work/display" ]; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "Xvfb did not start"
        sleep 0.2
    done
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
    if [ "$(id -u)" -eq 0 ]; then user_ns=""; else user_ns="--map-root-user"; fi
    # shellcheck disable=SC2086
    CORVESSA_SCREENSHOTS_INSIDE=1 unshare --net --pid --fork --mount-proc $user_ns -- "$0" "$@"
    exit
fi

# Inside: this script is the first process of its own process namespace, so when it ends the
# kernel ends every process it started. The X server outside is reached through its socket file.
ip link set lo up
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo backend waits this long before it listens, at the first start and at the restart, so
# that the loading page and the reconnecting notice stay on screen long enough to be taken.
start_delay_ms=8000
# Time for the web view to paint what it was given.
paint_s=3
timeout_s=90

fail() {
    echo "screenshots.sh: $*" >&2
    sed 's/^/  shell: /' "$work/shell.out" >&2
    exit 1
}

# Waits until `condition` (a command) succeeds, for at most timeout_s seconds.
wait_for() {
    what=$1
    shift
    tries=$((timeout_s * 5))
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "timed out waiting for $what"
        sleep 0.2
    done
}

shell_printed() {
    grep -q -e "$1" "$work/shell.out"
}

shot() {
    import -window "$window" -strip "png:$out/$1.png"
    echo "screenshots.sh: $out/$1.png"
}

: >"$work/shell.out"

mkdir -p "$work/home" "$work/data" "$work/runtime" "$out"
chmod 700 "$work/runtime"
env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    GDK_BACKEND=x11 NO_AT_BRIDGE=1 CORVESSA_DEMO_START_DELAY_MS=$start_delay_ms \
    "$build/corvessa" >"$work/shell.out" 2>&1 &

find_window() {
    window=$(xwininfo -root -children | awk '$2 == "\"Corvessa\":" { print $1; exit }')
    [ -n "$window" ]
}
wait_for "the window" find_window
sleep "$paint_s"
shot loading

wait_for "the backend's page" shell_printed '^demo-backend: GET /$'
sleep "$paint_s"
shot main-window

curl --silent --noproxy '*' --max-time 5 --request POST --data-binary '' \
    http://127.0.0.1:8000/api/hang >/dev/null
wait_for "the restart" shell_printed 'restarting backend process$'
sleep "$paint_s"
shot reconnecting
