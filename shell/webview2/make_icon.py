#!/usr/bin/env python3
"""Writes velocis.ico: the accent square with a lightning bolt, 16, 32 and 48 pixels."""
import struct
import sys

ACCENT, ACCENT2, BOLT = (0xFF, 0x6A, 0x1A), (0xFF, 0xB0, 0x20), (0xFF, 0xFF, 0xFF)
# The bolt as a polygon in a 0..1 square.
SHAPE = [(0.58, 0.10), (0.26, 0.56), (0.47, 0.56), (0.40, 0.90), (0.74, 0.42), (0.53, 0.42), (0.62, 0.10)]


def inside(x, y, poly):
    hit = False
    for (x1, y1), (x2, y2) in zip(poly, poly[1:] + poly[:1]):
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            hit = not hit
    return hit


def image(n):
    radius = n * 0.22
    rows = []
    for row in range(n - 1, -1, -1):  # bitmaps run bottom-up
        line = b""
        for col in range(n):
            x, y = col + 0.5, row + 0.5
            dx = max(radius - x, 0, x - (n - radius))
            dy = max(radius - y, 0, y - (n - radius))
            if dx * dx + dy * dy > radius * radius:
                line += bytes((0, 0, 0, 0))
                continue
            t = (x + y) / (2 * n)  # the gradient runs at 135 degrees
            r, g, b = (round(a + (c - a) * t) for a, c in zip(ACCENT, ACCENT2))
            if inside(x / n, y / n, SHAPE):
                r, g, b = BOLT
            line += bytes((b, g, r, 255))
        rows.append(line)
    pixels = b"".join(rows)
    mask = b"\0" * (((n + 31) // 32) * 4 * n)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


sizes = [16, 32, 48]
images = [image(n) for n in sizes]
out = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for n, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(sys.argv[1] if len(sys.argv) > 1 else "velocis.ico", "wb").write(out + b"".join(images))
