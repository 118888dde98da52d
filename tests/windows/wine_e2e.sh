#!/bin/sh
# Runs a Windows end-to-end test program under Wine in a network namespace of its own, where
# 127.0.0.1:8000 belongs to the backend of this run alone (root needed):
#   wine_e2e.sh PREFIX WINE PROGRAM [ARGUMENTS...]
# Wine's sockets are made by the Wine server, not by the program that asks for them, so the
# server must start inside the namespace: wine_gui.sh ends the prefix's server before the run and
# after it (its tests run alone), and gives the run an X server of its own.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$here/wine_gui.sh" "$@"
