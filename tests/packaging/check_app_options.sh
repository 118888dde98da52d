#!/bin/sh
# check_app_options.sh CMAKE SOURCE_DIR: the configure step refuses every bad value of the
# CORVESSA_APP_* build options with a message that names the option and what is wrong, and
# generates nothing for the build. One table row a case: the options, then the message expected
# on standard error (an extended regular expression). The last row has only good values and
# must configure.
set -eu
cmake=$1
source=$2
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build="$scratch/build"
fail() {
    echo "check_app_options.sh: $*" >&2
    exit 1
}

# What the cases point at.
python3 "$here/write_png.py" "$scratch/square.png" 512 512 336699
python3 "$here/write_png.py" "$scratch/wide.png" 640 512 336699
python3 "$here/write_png.py" "$scratch/small.png" 256 256 336699
echo "not a picture" >"$scratch/text.png"
printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32">' \
    '<rect width="64" height="32" fill="#336699"/></svg>' >"$scratch/wide.svg"
printf '#!/bin/sh\n' >"$scratch/server"
chmod +x "$scratch/server"
printf 'data\n' >"$scratch/plain-file"
mkdir -p "$scratch/backend-folder/bin" "$scratch/empty-folder" "$scratch/page"
printf '#!/bin/sh\n' >"$scratch/backend-folder/bin/server"
chmod +x "$scratch/backend-folder/bin/server"
echo '<!doctype html><title>Starting</title>' >"$scratch/page/index.html"

# Every case starts from the defaults: the previous case's values are dropped from the cache.
configure() {
    "$cmake" -S "$source" -B "$build" -G Ninja -DCORVESSA_BUILD_TESTS=OFF \
        -U 'CORVESSA_APP_*' "$@" >"$scratch/out" 2>"$scratch/err"
}

cases=0
expect_error() {
    message=$1
    shift
    cases=$((cases + 1))
    if configure "$@"; then
        fail "configured with $* (expected: $message)"
    fi
    # CMake wraps a long message over indented lines; read it as one line.
    tr '\n' ' ' <"$scratch/err" | tr -s ' ' >"$scratch/err-line"
    grep -Eq -- "$message" "$scratch/err-line" ||
        fail "with $*: the error does not say /$message/:
$(cat "$scratch/err")"
    [ ! -e "$build/generated/config/app_identity.hpp" ] ||
        fail "with $*: the header was generated"
    [ ! -e "$build/build.ninja" ] || fail "with $*: build files were written"
    echo "refused: $*"
}

expect_error 'CORVESSA_APP_NAME: "Corvessa" is not a lower-case word' -DCORVESSA_APP_NAME=Corvessa
expect_error 'CORVESSA_APP_NAME: "my app" is not a lower-case word' "-DCORVESSA_APP_NAME=my app"
expect_error 'CORVESSA_APP_NAME: "a/b" is not a lower-case word' -DCORVESSA_APP_NAME=a/b
expect_error 'CORVESSA_APP_NAME: "x" is not a lower-case word' -DCORVESSA_APP_NAME=x
expect_error 'CORVESSA_APP_NAME: "backend" is the name of the backend' -DCORVESSA_APP_NAME=backend
expect_error 'CORVESSA_APP_IDENTIFIER: "com/example/app" is not a reverse-domain identifier' \
    -DCORVESSA_APP_IDENTIFIER=com/example/app
expect_error 'CORVESSA_APP_IDENTIFIER: "exampleapp" is not a reverse-domain identifier' \
    -DCORVESSA_APP_IDENTIFIER=exampleapp
expect_error 'CORVESSA_APP_IDENTIFIER: "com.ex:ample.app" is not a reverse-domain identifier' \
    -DCORVESSA_APP_IDENTIFIER=com.ex:ample.app
expect_error 'CORVESSA_APP_IDENTIFIER: "com..app" is not a reverse-domain identifier' \
    -DCORVESSA_APP_IDENTIFIER=com..app
expect_error 'CORVESSA_APP_VERSION: "2.4" is not a semantic version' -DCORVESSA_APP_VERSION=2.4
expect_error 'CORVESSA_APP_VERSION: "v1.0.0" is not a semantic version' -DCORVESSA_APP_VERSION=v1.0.0
expect_error 'CORVESSA_APP_VERSION: "01.2.3" is not a semantic version' -DCORVESSA_APP_VERSION=01.2.3
expect_error 'CORVESSA_APP_VERSION: "1.2.3-" is not a semantic version' -DCORVESSA_APP_VERSION=1.2.3-
# The program refuses these at every start (status 101); configure refuses them first.
expect_error 'CORVESSA_APP_VERSION: "1.0.0-01" is not a semantic version .*leading zero' \
    -DCORVESSA_APP_VERSION=1.0.0-01
expect_error 'CORVESSA_APP_VERSION: "1.0.0-rc.01" is not a semantic version .*leading zero' \
    -DCORVESSA_APP_VERSION=1.0.0-rc.01
expect_error 'CORVESSA_APP_VERSION: "1.0.0-rc.1.007\+b" is not a semantic version .*leading zero' \
    -DCORVESSA_APP_VERSION=1.0.0-rc.1.007+b
expect_error 'CORVESSA_APP_VERSION: "18446744073709551616.0.0" is not a semantic version .*64 bits' \
    -DCORVESSA_APP_VERSION=18446744073709551616.0.0
expect_error 'CORVESSA_APP_VERSION: "1.0.100000000000000000000" is not a semantic version .*64 bits' \
    -DCORVESSA_APP_VERSION=1.0.100000000000000000000
expect_error 'CORVESSA_APP_TITLE: is empty' -DCORVESSA_APP_TITLE=
expect_error 'CORVESSA_APP_TITLE: .* the generated files cannot carry' '-DCORVESSA_APP_TITLE=Say "hi"'
expect_error 'CORVESSA_APP_AUTHOR: .* the generated files cannot carry' '-DCORVESSA_APP_AUTHOR=A & B'
expect_error 'CORVESSA_APP_DESCRIPTION: .* the generated files cannot carry' \
    '-DCORVESSA_APP_DESCRIPTION=costs $5'
expect_error "CORVESSA_APP_BACKEND: $scratch/missing does not exist" \
    "-DCORVESSA_APP_BACKEND=$scratch/missing"
expect_error "CORVESSA_APP_BACKEND: $scratch/plain-file is not executable" \
    "-DCORVESSA_APP_BACKEND=$scratch/plain-file"
expect_error "CORVESSA_APP_BACKEND_ENTRY: is empty, but CORVESSA_APP_BACKEND is the folder" \
    "-DCORVESSA_APP_BACKEND=$scratch/backend-folder"
expect_error "CORVESSA_APP_BACKEND_ENTRY: the backend folder .* has no file bin/missing" \
    "-DCORVESSA_APP_BACKEND=$scratch/backend-folder" -DCORVESSA_APP_BACKEND_ENTRY=bin/missing
expect_error "CORVESSA_APP_BACKEND_ENTRY: \"../server\" must be a path inside the backend folder" \
    "-DCORVESSA_APP_BACKEND=$scratch/backend-folder" -DCORVESSA_APP_BACKEND_ENTRY=../server
expect_error "CORVESSA_APP_BACKEND_ENTRY: is set, but CORVESSA_APP_BACKEND names no backend folder" \
    -DCORVESSA_APP_BACKEND_ENTRY=server
expect_error "CORVESSA_APP_BACKEND_ENTRY: is set, but CORVESSA_APP_BACKEND is a file" \
    "-DCORVESSA_APP_BACKEND=$scratch/server" -DCORVESSA_APP_BACKEND_ENTRY=server
expect_error "CORVESSA_APP_ICON: $scratch/missing.png does not exist" \
    "-DCORVESSA_APP_ICON=$scratch/missing.png"
expect_error "CORVESSA_APP_ICON: .*wide.png is 640 x 512 pixels, not square" \
    "-DCORVESSA_APP_ICON=$scratch/wide.png"
expect_error "CORVESSA_APP_ICON: .*small.png is 256 x 256 pixels; it must be at least 512 x 512" \
    "-DCORVESSA_APP_ICON=$scratch/small.png"
expect_error "CORVESSA_APP_ICON: .*text.png is not a PNG file" "-DCORVESSA_APP_ICON=$scratch/text.png"
expect_error "CORVESSA_APP_ICON: .*wide.svg is an SVG picture of 64 x 32, not square" \
    "-DCORVESSA_APP_ICON=$scratch/wide.svg"
# CMake reads a backslash in a path option as a folder separator; given as a plain string, the
# option's check refuses it.
expect_error "CORVESSA_APP_LOADING_PAGE: $scratch/back/slash is not a folder" \
    "-DCORVESSA_APP_LOADING_PAGE=$scratch/back\\slash"
expect_error "CORVESSA_APP_LOADING_PAGE: .* holds a ';', a line break or a backslash" \
    "-DCORVESSA_APP_LOADING_PAGE:STRING=$scratch/back\\slash"
expect_error "CORVESSA_APP_BACKEND: .* holds a ';', a line break or a backslash" \
    "-DCORVESSA_APP_BACKEND=$scratch/semi;colon"
expect_error "CORVESSA_APP_LOADING_PAGE: $scratch/missing is not a folder" \
    "-DCORVESSA_APP_LOADING_PAGE=$scratch/missing"
expect_error "CORVESSA_APP_LOADING_PAGE: the folder $scratch/empty-folder has no index.html" \
    "-DCORVESSA_APP_LOADING_PAGE=$scratch/empty-folder"

# Good values of every option configure, and the header carries them.
configure -DCORVESSA_APP_NAME=acme-notes "-DCORVESSA_APP_TITLE=Acme Notes" \
    -DCORVESSA_APP_IDENTIFIER=com.acme.notes -DCORVESSA_APP_VERSION=1.0.0-rc.1+build.7 \
    "-DCORVESSA_APP_DESCRIPTION=Notes that stay on your machine" "-DCORVESSA_APP_AUTHOR=Acme Ltd." \
    "-DCORVESSA_APP_BACKEND=$scratch/backend-folder" -DCORVESSA_APP_BACKEND_ENTRY=bin/server \
    "-DCORVESSA_APP_ICON=$scratch/square.png" "-DCORVESSA_APP_LOADING_PAGE=$scratch/page" ||
    fail "good values were refused: $(cat "$scratch/err")"
header="$build/generated/config/app_identity.hpp"
for line in '#define CORVESSA_APP_NAME_TEXT "acme-notes"' '#define CORVESSA_APP_TITLE_TEXT "Acme Notes"' \
    '#define CORVESSA_APP_VERSION_TEXT "1.0.0-rc.1+build.7"' '#define CORVESSA_APP_VERSION_MAJOR 1' \
    '#define CORVESSA_APP_BACKEND_PROGRAM_TEXT "bin/server"'; do
    grep -qxF "$line" "$header" || fail "the header lacks: $line"
done

# What the build carries as it is: a ';' in the title, a quote and a '$' in the loading page's and
# the backend's folders, and the edges of the version rule. The header, compiled, gives back the
# exact texts.
odd="$scratch/it's \"odd\" \$HOME"
mkdir -p "$odd/page" "$odd/backend"
echo '<!doctype html><title>Starting</title>' >"$odd/page/index.html"
printf '#!/bin/sh\n' >"$odd/backend/server"
chmod +x "$odd/backend/server"
title='Notes; Tasks'
version=18446744073709551615.0.0-0.rc-01+007
configure "-DCORVESSA_APP_TITLE=$title" "-DCORVESSA_APP_VERSION=$version" \
    "-DCORVESSA_APP_LOADING_PAGE=$odd/page" "-DCORVESSA_APP_BACKEND=$odd/backend" \
    -DCORVESSA_APP_BACKEND_ENTRY=server || fail "a quoted path was refused: $(cat "$scratch/err")"
printf '#include <cstdio>\n#include "config/app_identity.hpp"\nint main() {
    std::puts(CORVESSA_APP_TITLE_TEXT); std::puts(CORVESSA_APP_VERSION_TEXT);
    std::puts(CORVESSA_APP_FRONTEND_DIST_TEXT); }\n' >"$scratch/texts.cpp"
"${CXX:-c++}" -std=c++20 -I"$build/generated" -o "$scratch/texts" "$scratch/texts.cpp" ||
    fail "the generated header does not compile: $(cat "$build/generated/config/app_identity.hpp")"
printf '%s\n%s\n%s\n' "$title" "$version" "$odd/page" >"$scratch/texts-expected"
"$scratch/texts" >"$scratch/texts-actual"
cmp -s "$scratch/texts-expected" "$scratch/texts-actual" ||
    fail "the header does not carry the exact texts: $(cat "$scratch/texts-actual")"
# The menu entry and the metainfo carry the title as it is.
grep -qxF "Name=$title" "$build/packaging/linux/com.corvessa.app.desktop" ||
    fail "the menu entry lacks Name=$title"
grep -qF "<name>$title</name>" "$build/packaging/linux/com.corvessa.app.metainfo.xml" ||
    fail "the metainfo lacks <name>$title</name>"
# The build reads the loading page from that folder.
"$cmake" --build "$build" --target app_embedded >"$scratch/out" 2>&1 ||
    fail "the loading page in $odd/page does not build: $(tail -5 "$scratch/out")"
echo "carried: $title, $version, $odd/page"

# Icons as picture tools write them: each gives every icon file, at its size.
python3 "$here/write_png.py" "$scratch/palette.png" 512 512 336699 palette1
python3 "$here/write_png.py" "$scratch/deep.png" 600 600 336699 rgb16
python3 "$here/write_png.py" "$scratch/interlaced.png" 1024 1024 336699 interlaced
printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48">' \
    '<rect width="48" height="48" fill="#336699"/></svg>' >"$scratch/vector.svg"
icons="$build/generated/icons"
# The width and height a PNG's header gives.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%d x %d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
for picture in vector.svg palette.png deep.png interlaced.png; do
    configure "-DCORVESSA_APP_ICON=$scratch/$picture" ||
        fail "the icon $picture was refused: $(cat "$scratch/err")"
    for file in 32x32.png:32 128x128.png:128 128x128@2x.png:256 512x512.png:512; do
        [ "$(png_size "$icons/${file%:*}")" = "${file#*:} x ${file#*:}" ] ||
            fail "$picture: ${file%:*} is $(png_size "$icons/${file%:*}")"
    done
    [ "$(wc -c <"$icons/window-icon-32x32.rgba")" -eq 4096 ] || fail "$picture: the window icon is not 32 x 32 RGBA"
    # The window icon is the source's colour, opaque.
    [ "$(od -An -tx1 -N4 "$icons/window-icon-32x32.rgba" | tr -d ' ')" = 336699ff ] ||
        fail "$picture: the window icon's first pixel is $(od -An -tx1 -N4 "$icons/window-icon-32x32.rgba")"
    [ "$(od -An -tu2 -N6 "$icons/icon.ico" | tr -s ' ')" = " 0 1 6" ] || fail "$picture: icon.ico is not an icon of six images"
    # An SVG source is also installed as the scalable icon, and only an SVG source.
    install_rules="$build/packaging/linux/cmake_install.cmake"
    case $picture in
    *.svg)
        cmp -s "$scratch/$picture" "$icons/icon.svg" || fail "$picture: icon.svg is not the source"
        grep 'hicolor/scalable/apps' "$install_rules" | grep -q "$icons/icon.svg" ||
            fail "$picture: icon.svg is not installed as the scalable icon"
        ;;
    *)
        [ ! -e "$icons/icon.svg" ] || fail "$picture: an icon.svg was left from an earlier source"
        ! grep -q 'scalable/apps' "$install_rules" || fail "$picture: a scalable icon is installed"
        ;;
    esac
    echo "icon from $picture"
done
echo "check_app_options.sh: $cases bad values refused, good values configured"
