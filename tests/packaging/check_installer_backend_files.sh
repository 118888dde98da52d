#!/bin/sh
# check_installer_backend_files.sh CMAKE MAKENSIS WINE SOURCE_DIR STANDIN.exe: the setup installs
# a backend folder file by file, and its uninstaller removes those files and nothing else, under
# Wine. The setup is built from corvessa.nsi with the include file that the build writes
# (packaging/windows/setup_defines.cmake), for a backend folder with subfolders, a '$' in a file's
# name and a quote and a '$' in the folder's path; STANDIN.exe (running_instance_standin.cpp)
# stands in for the shell and for the backend's entry, and holds a file open.
#   1. Before the install, the installation folder holds the user's own files, some in a backend\
#      folder of the user's. The silent install puts every file of the backend in place.
#   2. A silent uninstall while another program holds one of the backend's files (not its entry)
#      exits 2, keeps the Uninstall key and the uninstaller it runs; once the file is free, the
#      uninstaller run again exits 0 and removes the key.
#   3. Every file the setup installed is gone, its folders too, and every file of the user's is
#      still there.
# The uninstaller is run as it runs itself, from a copy outside the installation folder with _?=,
# so that its exit code is the one of the uninstall.
set -eu
cmake=$1
makensis=$2
wine=$3
source=$4
standin=$5

fail() {
    echo "check_installer_backend_files.sh: $*" >&2
    exit 1
}

[ -f "$standin" ] || fail "$standin is missing"
server=/usr/lib/wine/wineserver64
[ -x "$server" ] || server=$(command -v wineserver) || fail "wineserver is missing"

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
cleanup() {
    "$server" -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# The backend: its entry, a library, pages in subfolders.
backend="$scratch/the \"notes\" \$app/backend"
mkdir -p "$backend/lib" "$backend/static/css"
cp "$standin" "$backend/server.exe"
echo 'helper' >"$backend/lib/helper.dll"
echo '<!doctype html>' >"$backend/static/index.html"
echo 'body {}' >"$backend/static/css/price \$5.css"
installed="server.exe lib/helper.dll static/index.html static/css/price_\$5.css"

echo "== building the setup"
setup="$scratch/notes-1.0.0-setup.exe"
"$cmake" "-DOUTPUT=$scratch/app.nsh" -DPRODUCT=notes '-DTITLE=Notes; Tasks' \
    -DIDENTIFIER=com.example.notes -DVERSION=1.0.0 -DSHELL_WINDOW_CLASS=NotesWindow \
    -DBACKEND_PROGRAM=server "-DBACKEND_DIR=$backend" \
    -P "$source/packaging/windows/setup_defines.cmake"
"$makensis" -V2 -WX "-DAPP_DEFINES=$scratch/app.nsh" "-DSHELL_EXE=$standin" \
    "-DICON=$source/icons/icon.ico" "-DOUTFILE=$setup" "$source/packaging/windows/corvessa.nsi" ||
    fail "makensis failed"

echo "== creating the scratch prefix"
"$wine" wineboot --init >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null 2>&1
# The WebView2 runtime registered for the user: the setup downloads nothing.
"$wine" reg add 'HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
    /v pv /t REG_SZ /d 131.0.2903.70 /f >/dev/null 2>&1
"$server" -w
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
[ -n "$user" ] || fail "the scratch prefix has no user profile"
app_dir="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/notes"
windows_dir='C:\users\'"$user"'\AppData\Local\Programs\notes'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\notes'
ready="$scratch/ready"
ready_windows="Z:$(printf '%s' "$ready" | tr / '\\')"

key_exists() {
    "$wine" reg query "$uninstall_key" >/dev/null 2>&1
}

# Runs a program of the prefix; its exit code in $status.
run() {
    status=0
    "$wine" "$@" >/dev/null 2>&1 || status=$?
}

uninstall() {
    cp "$app_dir/uninstall.exe" "$scratch/uninstall-copy.exe"
    run "$scratch/uninstall-copy.exe" /S "_?=$windows_dir"
}

# The installed name of a file of the list ('_' stands for the space in it).
installed_path() {
    printf '%s/backend/%s' "$app_dir" "$(printf '%s' "$1" | tr _ ' ')"
}

echo "== 1. silent install into a folder with the user's own files"
user_files="backend/notes.txt backend/mine/draft.txt backend/static/css/user.css extras/keep.txt"
for file in $user_files; do
    mkdir -p "$(dirname "$app_dir/$file")"
    echo "the user's $file" >"$app_dir/$file"
done
run "$setup" /S
[ "$status" -eq 0 ] || fail "the installer exited with $status"
"$server" -w
for file in $installed; do
    cmp -s "$(printf '%s/%s' "$backend" "$(printf '%s' "$file" | tr _ ' ')")" "$(installed_path "$file")" ||
        fail "the backend's $file was not installed as it is"
done
key_exists || fail "the install wrote no Uninstall key"

echo "== 2. silent uninstall while a file of the backend's (not its entry) is held open"
held='static\index.html'
rm -rf "$ready"
mkdir -p "$ready"
cp "$standin" "$scratch/holder.exe"
"$wine" "$scratch/holder.exe" hold "$windows_dir\\backend\\$held" "$ready_windows" >/dev/null 2>&1 &
waited=0
while [ ! -e "$ready/hold" ]; do
    [ "$waited" -lt 300 ] || fail "the holder did not start"
    sleep 0.1
    waited=$((waited + 1))
done
uninstall
[ "$status" -eq 2 ] || fail "uninstall with a held file: the uninstaller exited with $status, not 2"
[ -f "$app_dir/backend/static/index.html" ] ||
    fail "uninstall with a held file: the held file is gone (the check proves nothing)"
[ ! -e "$app_dir/backend/server.exe" ] || fail "uninstall with a held file: the entry was not removed"
[ -f "$app_dir/uninstall.exe" ] ||
    fail "uninstall with a held file: the uninstaller is gone, so the entry that stays cannot run it"
key_exists || fail "uninstall with a held file: the Uninstall key was removed"
"$server" -k 2>/dev/null || true
"$server" -w
uninstall
[ "$status" -eq 0 ] || fail "uninstall once the file is free: the uninstaller exited with $status"
! key_exists || fail "uninstall once the file is free: the Uninstall key is left behind"

echo "== 3. what the setup installed is gone; the user's files stay"
for file in $installed; do
    [ ! -e "$(installed_path "$file")" ] || fail "left behind: backend/$file"
done
[ ! -e "$app_dir/backend/lib" ] || fail "left behind: the folder backend/lib"
[ ! -e "$app_dir/notes.exe" ] || fail "left behind: notes.exe"
[ ! -e "$app_dir/uninstall.exe" ] || fail "left behind: uninstall.exe"
for file in $user_files; do
    [ "$(cat "$app_dir/$file" 2>/dev/null)" = "the user's $file" ] ||
        fail "the user's $file is gone or changed"
done
echo "check_installer_backend_files.sh: all passed"
