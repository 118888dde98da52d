#!/bin/sh
# check_deb.sh CHECK PACKAGE.deb: one check of the Debian package, on a scratch copy of its
# contents.
#   contents       exactly the expected files, links and modes; dependencies found by
#                  dpkg-shlibdeps
#   desktop_entry  desktop-file-validate on the menu entry
#   metainfo       appstreamcli validate on the AppStream file
#   lintian        lintian finds no error and no warning
set -eu
check=$1
deb=$2
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "check_deb.sh: $*" >&2
    exit 1
}

[ -f "$deb" ] || fail "$deb is missing; build the target 'package'"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

case "$check" in
contents)
    # Mode and path of every entry (and a link's target), sorted.
    dpkg-deb -c "$deb" | awk '{ line = $1 " " $6; if ($7 == "->") line = line " -> " $8; print line }' |
        sort >"$root/actual"
    sort "$here/deb-contents.txt" >"$root/expected"
    diff -u "$root/expected" "$root/actual" || fail "the package's contents differ (- expected, + actual)"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4; do
        case ", $depends" in
        *", $library "* | *", $library,"* | *", $library") ;;
        *) fail "Depends lacks $library" ;;
        esac
    done
    ;;
desktop_entry)
    desktop-file-validate "$root/usr/share/applications/com.corvessa.app.desktop"
    echo "desktop-file-validate: no problems"
    ;;
metainfo)
    appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/com.corvessa.app.metainfo.xml"
    ;;
lintian)
    lintian --allow-root --tag-display-limit 0 --fail-on error,warning "$deb"
    echo "lintian: no errors, no warnings"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
