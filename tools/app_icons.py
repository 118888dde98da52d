#!/usr/bin/env python3
"""app_icons.py SOURCE OUT_DIR: the application's icon files from one square PNG or SVG picture.

Writes into OUT_DIR:
  32x32.png, 128x128.png, 128x128@2x.png (256 px)   the PNG sizes the packages install
  512x512.png                                       the largest size, for the menu's theme
  icon.svg                                          the source itself, when it is an SVG picture
  icon.ico                                          Windows: 32, 16, 24, 48, 64 and 256 px,
                                                    PNG-compressed, 32 px first
  window-icon-32x32.rgba                            the window icon's raw 32 x 32 RGBA pixels
A PNG may be of any kind PNG allows (palette, grey or colour, 1 to 16 bits, interlaced or not);
it must be square and at least 512 px a side. An SVG picture must be square; it is rendered at
512 px by rsvg-convert (Debian: librsvg2-bin). Pillow (Debian: python3-pil) does the rest. Any
other input exits with status 1 and one line on standard error.
"""
import io
import os
import shutil
import struct
import subprocess
import sys

try:
    from PIL import Image
except ImportError:
    Image = None

MIN_SIZE = 512
ICO_SIZES = (32, 16, 24, 48, 64, 256)
SVG_SNIFF_BYTES = 1024


class IconError(Exception):
    pass


def is_svg(path, head):
    if path.lower().endswith((".svg", ".svgz")):
        return True
    text = head.lstrip().lower()
    return text.startswith(b"<svg") or (text.startswith(b"<?xml") and b"<svg" in head.lower())


def render_svg(path, size=None):
    """The SVG picture as an RGBA image, at its own size or `size` pixels a side."""
    if shutil.which("rsvg-convert") is None:
        raise IconError("is an SVG picture, and rendering it needs rsvg-convert "
                        "(Debian: librsvg2-bin), which was not found")
    command = ["rsvg-convert", "--format", "png"]
    if size is not None:
        command += ["--width", str(size), "--height", str(size), "--keep-aspect-ratio"]
    result = subprocess.run(command + [path], capture_output=True, check=False)
    if result.returncode != 0 or not result.stdout:
        reason = result.stderr.decode(errors="replace").strip().splitlines()
        raise IconError("is an SVG picture that rsvg-convert cannot render" +
                        (f" ({reason[-1]})" if reason else ""))
    return Image.open(io.BytesIO(result.stdout))


def to_rgba(picture):
    """8-bit RGBA pixels of any PNG mode; 16-bit grey is scaled down, not clipped."""
    if picture.mode in ("I", "I;16", "I;16B", "I;16L"):
        picture = picture.convert("I").point(lambda value: value / 257).convert("L")
    return picture.convert("RGBA")


def load(path):
    """The source as a square RGBA image of at least MIN_SIZE px, and whether it is an SVG."""
    with open(path, "rb") as source:
        head = source.read(SVG_SNIFF_BYTES)
    if is_svg(path, head):
        natural = render_svg(path)
        if natural.width != natural.height:
            raise IconError(f"is an SVG picture of {natural.width} x {natural.height}, "
                            "not square")
        return to_rgba(render_svg(path, MIN_SIZE)), True
    try:
        picture = Image.open(path)
        if picture.format != "PNG":
            raise IconError("is not a PNG file or an SVG picture")
        picture.load()
    except (OSError, SyntaxError, ValueError) as error:
        raise IconError(f"is not a PNG file or an SVG picture, or a damaged one ({error})")
    if picture.width != picture.height:
        raise IconError(f"is {picture.width} x {picture.height} pixels, not square")
    if picture.width < MIN_SIZE:
        raise IconError(f"is {picture.width} x {picture.height} pixels; it must be at least "
                        f"{MIN_SIZE} x {MIN_SIZE}")
    return to_rgba(picture), False


def png_bytes(picture):
    out = io.BytesIO()
    picture.save(out, format="PNG", optimize=True)
    return out.getvalue()


def encode_ico(images):
    """An .ico of PNG-compressed images: (size, png bytes) pairs, in order."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, png in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return header + entries + b"".join(png for _, png in images)


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def main(argv):
    if len(argv) != 3:
        print("usage: app_icons.py SOURCE OUT_DIR", file=sys.stderr)
        return 2
    source, out_dir = argv[1], argv[2]
    if Image is None:
        print(f"{source}: deriving the icon files needs Pillow (Debian: python3-pil) for "
              f"{sys.executable}", file=sys.stderr)
        return 1
    try:
        picture, svg = load(source)
    except OSError as error:
        print(str(error), file=sys.stderr)
        return 1
    except IconError as error:
        print(f"{source} {error}", file=sys.stderr)
        return 1
    # One step down to 512 px, and every smaller size from that; Pillow weights the colours by
    # their alpha, so transparent pixels do not darken the edges.
    resample = Image.Resampling.LANCZOS
    base = picture if picture.width == MIN_SIZE else picture.resize((MIN_SIZE, MIN_SIZE), resample)
    pictures = {s: base.resize((s, s), resample) for s in {32, 128, 256, *ICO_SIZES}}
    pngs = {s: png_bytes(p) for s, p in pictures.items()}
    os.makedirs(out_dir, exist_ok=True)
    write(os.path.join(out_dir, "32x32.png"), pngs[32])
    write(os.path.join(out_dir, "128x128.png"), pngs[128])
    write(os.path.join(out_dir, "128x128@2x.png"), pngs[256])
    write(os.path.join(out_dir, "512x512.png"), png_bytes(base))
    write(os.path.join(out_dir, "icon.ico"), encode_ico([(s, pngs[s]) for s in ICO_SIZES]))
    write(os.path.join(out_dir, "window-icon-32x32.rgba"), pictures[32].tobytes())
    svg_copy = os.path.join(out_dir, "icon.svg")
    if svg:
        shutil.copyfile(source, svg_copy)
    elif os.path.exists(svg_copy):
        # Left by an earlier SVG source: the packages would install it as the scalable icon.
        os.remove(svg_copy)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
