#!/usr/bin/env python3
"""Writes setup.exe's default icon as a Windows .ico file.

The icon is drawn from code, so the same bytes come out on every run: a blue
rounded square, as the splash picture's title band, with a white box and a
downward arrow into it (something being installed). Each size is stored as
a PNG image inside the .ico, which Windows reads from Vista on; that keeps
the icon to a few kilobytes. Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)
BLUE = (0x1F, 0x4E, 0x79)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y, size):
    """Whether pixel centre (x, y) lies in the background square, corners rounded."""
    radius = size * 0.18
    px, py = x + 0.5, y + 0.5
    cx = min(max(px, radius), size - radius)
    cy = min(max(py, radius), size - radius)
    return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius


def in_white(x, y, size):
    """Whether pixel (x, y), in units of the icon, is part of the white drawing."""
    u, v = (x + 0.5) / size, (y + 0.5) / size
    line = max(1.0 / size, 0.07)
    # An open box: two sides and a floor.
    box = 0.22 <= u <= 0.78 and 0.55 <= v <= 0.82
    box_inner = 0.22 + line <= u <= 0.78 - line and v <= 0.82 - line
    if box and not box_inner:
        return True
    # The arrow: a shaft and a head pointing down into the box.
    if abs(u - 0.5) <= line * 0.75 and 0.14 <= v <= 0.52:
        return True
    head = 0.40 <= v <= 0.62 and abs(u - 0.5) <= (0.62 - v) * 0.9
    return head


def pixels(size):
    rows = []
    for y in range(size):
        row = bytearray([0])  # PNG filter: none
        for x in range(size):
            if not inside_rounded_square(x, y, size):
                row += bytes((0, 0, 0, 0))
            elif in_white(x, y, size):
                row += bytes(WHITE + (0xFF,))
            else:
                row += bytes(BLUE + (0xFF,))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels(size), 9))
            + chunk(b"IEND", b""))


def icon():
    images = [png(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        dimension = 0 if size == 256 else size  # 0 stands for 256
        out += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as out:
        out.write(icon())


if __name__ == "__main__":
    main()
