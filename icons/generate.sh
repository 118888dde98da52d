#!/bin/sh
# Regenerates every icon file from icon.svg. The results are committed; run this after editing
# the master. Tools (Debian): rsvg-convert (librsvg2-bin), convert (imagemagick),
# icotool (icoutils), png2icns (icnsutils).
set -eu

cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in rsvg-convert convert icotool png2icns; do
    command -v "$tool" >/dev/null || { echo "generate.sh: $tool is missing" >&2; exit 1; }
done

# One rendering per size, straight from the vector master. The square fills the canvas, so
# every pixel is opaque, and rsvg-convert then writes plain RGB; PNG32 forces 8-bit RGBA so that
# the .ico records 32 bits a pixel. -strip drops the time stamps: same master, same bytes.
render() {
    rsvg-convert --width "$1" --height "$1" --format png --output "$work/plain.png" icon.svg
    convert "$work/plain.png" -strip "PNG32:$2"
}

for size in 16 24 32 48 64 128 256 512; do
    render "$size" "$work/$size.png"
done

cp "$work/32.png" 32x32.png
cp "$work/128.png" 128x128.png
cp "$work/256.png" 128x128@2x.png

# Windows: six PNG-compressed images; the 32 px one comes first because it is the image the
# window icon is taken from.
# icotool's -r applies to the one file after it.
icotool -c -o icon.ico -r "$work/32.png" -r "$work/16.png" -r "$work/24.png" \
    -r "$work/48.png" -r "$work/64.png" -r "$work/256.png"

# macOS.
png2icns icon.icns "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" \
    "$work/256.png" "$work/512.png" >/dev/null

# The default window icon is compiled in as decoded pixels: the ico's first image, 32 x 32,
# 8-bit red, green, blue, alpha, rows from the top.
convert "$work/32.png" -depth 8 rgba:window-icon-32x32.rgba

size=$(wc -c <window-icon-32x32.rgba)
if [ "$size" -ne 4096 ]; then
    echo "generate.sh: window-icon-32x32.rgba has $size bytes, expected 4096" >&2
    exit 1
fi
