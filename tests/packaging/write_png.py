#!/usr/bin/env python3
"""write_png.py FILE WIDTH HEIGHT RRGGBB [KIND]: a PNG of one opaque colour, for tests.

KIND is how the pixels are stored, as picture tools write them:
  rgba8       8-bit RGBA (the default)
  palette1    a palette of the one colour, 1-bit indices
  rgb16       16-bit RGB
  interlaced  8-bit RGBA, Adam7-interlaced
"""
import struct
import sys
import zlib

# Adam7's passes: first column, first row, column step, row step.
ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(
        ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def rows(width, height, pixel_bytes):
    """Unfiltered rows (filter byte 0) of `width` x `height` pixels."""
    return (b"\0" + pixel_bytes(width)) * height


def main(path, width, height, colour, kind="rgba8"):
    width, height = int(width), int(height)
    rgb = bytes.fromhex(colour)
    extra = b""
    interlace = 0
    if kind == "rgba8" or kind == "interlaced":
        depth, colour_type = 8, 6
        pixel = rgb + b"\xff"

        def line(count):
            return pixel * count

        if kind == "interlaced":
            interlace = 1
            raw = b"".join(
                rows((width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy, line)
                for x0, y0, dx, dy in ADAM7 if x0 < width and y0 < height)
        else:
            raw = rows(width, height, line)
    elif kind == "palette1":
        depth, colour_type = 1, 3
        extra = chunk(b"PLTE", rgb)
        raw = rows(width, height, lambda count: bytes((count + 7) // 8))
    elif kind == "rgb16":
        depth, colour_type = 16, 2
        wide = bytes(b for c in rgb for b in (c, c))
        raw = rows(width, height, lambda count: wide * count)
    else:
        raise SystemExit(f"write_png.py: unknown kind {kind}")
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(
            b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)) +
                  extra + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main(*sys.argv[1:])
