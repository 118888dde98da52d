#!/bin/sh
# check_setup_names.sh CMAKE MAKENSIS SOURCE_DIR: makensis builds the setup script only with every
# name it needs. An empty IDENTIFIER would make the uninstaller's data folder
# %LOCALAPPDATA% itself (and its /REMOVEDATA clear %LOCALAPPDATA%\logs); an empty name of any
# kind stops the build with an error that names it, and writes no setup. Names that makensis
# would read as syntax (a ';', quotes, '$') build, from the include file that
# packaging/windows/setup_defines.cmake writes, as the build writes it.
set -eu
cmake=$1
makensis=$2
source=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "check_setup_names.sh: $*" >&2
    exit 1
}

backend="$scratch/backend"
mkdir -p "$backend/static"
printf 'MZ' >"$backend/server.exe"
echo '<!doctype html>' >"$backend/static/index.html"
setup="$scratch/notes-1.0.0-setup.exe"

# Writes the include file with the good names, NAME=VALUE arguments replacing them, and builds
# the setup; makensis's output in $scratch/out.
build() {
    set -- -DPRODUCT=notes '-DTITLE=Notes; "Tasks" $5' -DIDENTIFIER=com.example.notes \
        -DVERSION=1.0.0 -DSHELL_WINDOW_CLASS=NotesWindow -DBACKEND_PROGRAM=server "$@"
    rm -f "$setup"
    "$cmake" "-DOUTPUT=$scratch/app.nsh" "-DBACKEND_DIR=$backend" "$@" \
        -P "$source/packaging/windows/setup_defines.cmake" || fail "setup_defines.cmake failed"
    "$makensis" -V2 -WX "-DAPP_DEFINES=$scratch/app.nsh" "-DSHELL_EXE=$backend/server.exe" \
        "-DICON=$source/icons/icon.ico" "-DOUTFILE=$setup" "$source/packaging/windows/corvessa.nsi" \
        >"$scratch/out" 2>&1
}

build || fail "the good names do not build: $(cat "$scratch/out")"
[ -f "$setup" ] || fail "the good names wrote no setup"
echo "built with every name"

for name in IDENTIFIER PRODUCT TITLE VERSION SHELL_WINDOW_CLASS BACKEND_PROGRAM; do
    if build "-D$name="; then
        fail "built with an empty $name"
    fi
    grep -q "$name is empty" "$scratch/out" || fail "empty $name: the error does not name it: $(cat "$scratch/out")"
    [ ! -e "$setup" ] || fail "empty $name: a setup was written"
    echo "refused: empty $name"
done

# Without the include file there are no names at all.
if "$makensis" -V2 -WX "-DSHELL_EXE=$backend/server.exe" "-DICON=$source/icons/icon.ico" \
    "-DOUTFILE=$setup" "$source/packaging/windows/corvessa.nsi" >"$scratch/out" 2>&1; then
    fail "built without APP_DEFINES"
fi
grep -q "APP_DEFINES is not defined" "$scratch/out" || fail "no APP_DEFINES: $(cat "$scratch/out")"
echo "check_setup_names.sh: all passed"
