#!/bin/sh
# check_install.sh CMAKE BUILD_DIR: cmake --install on its own, into a scratch prefix, lays out
# exactly what the Debian package holds, and the link in bin leads to the program.
set -eu
cmake=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$cmake" --install "$build" --prefix "$root/usr" >/dev/null

(cd "$root" && find ./usr \( -type d -printf '%p/\n' \) -o \( -printf '%p\n' \)) | sort >"$root/actual"
sed 's/^[^ ]* //; s/ -> .*//' "$here/deb-contents.txt" | sort >"$root/expected"
diff -u "$root/expected" "$root/actual" ||
    { echo "check_install.sh: the installed files differ (- expected, + actual)" >&2; exit 1; }

program=$(readlink -f "$root/usr/bin/corvessa")
[ "$program" = "$root/usr/lib/corvessa/corvessa" ] ||
    { echo "check_install.sh: usr/bin/corvessa leads to $program" >&2; exit 1; }
[ -x "$root/usr/lib/corvessa/backend/corvessa-backend" ] ||
    { echo "check_install.sh: no backend beside the program" >&2; exit 1; }
echo "check_install.sh: the layout is the package's"
