#!/usr/bin/env python3
"""Draws the photo list's action icons and the print condition's marks as small PNG files.

Each icon is a function from a pixel (x, y) to a colour or None (clear).
Run from this folder: python3 generate.py
"""
import struct
import zlib

GREEN = (46, 160, 67, 255)
RED = (210, 60, 60, 255)
BLUE = (40, 110, 200, 255)
GREY = (150, 150, 150, 255)


def write_png(name, size, colour_at):
    rows = []
    for y in range(size):
        row = bytearray(b"\x00")
        for x in range(size):
            row += bytes(colour_at(x, y) or (0, 0, 0, 0))
        rows.append(bytes(row))
    packed = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                 + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + packed(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                + packed(b"IDAT", zlib.compress(b"".join(rows), 9))
                + packed(b"IEND", b""))


def centred(shape):
    """An icon maker from a test on the offset (cx, cy) of a pixel's centre from the icon's."""
    def make(size, colour):
        mid = size / 2.0
        return lambda x, y: colour if shape(x + 0.5 - mid, y + 0.5 - mid, size) else None
    return make


@centred
def plus(cx, cy, size):
    arm, half = size * 0.35, 3 if size > 50 else 1
    return (abs(cx) <= half and abs(cy) <= arm) or (abs(cy) <= half and abs(cx) <= arm)


@centred
def cross(cx, cy, size):
    return max(abs(cx), abs(cy)) <= size * 0.32 and (abs(cx - cy) <= 1.2 or abs(cx + cy) <= 1.2)


@centred
def down_arrow(cx, cy, size):
    stem = abs(cx) <= 1.5 and -6 <= cy <= 2
    head = 0 <= cy <= 6 and abs(cx) <= 6 - cy
    base = 6.5 <= cy <= 7.5 and abs(cx) <= 6
    return stem or head or base


@centred
def circular_arrow(cx, cy, size):
    r = (cx * cx + cy * cy) ** 0.5
    ring = 4.5 <= r <= 6.5 and not (cx > 0 and cy < 0 and abs(cy) > cx * 0.3)
    tip = 0 <= cx <= 4 and -7 <= cy <= -3 and cx - cy >= 5
    return ring or tip


def near_segment(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return ((px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2) ** 0.5 <= width


@centred
def tick(cx, cy, size):
    s, w = size, size * 0.08
    return (near_segment(cx, cy, -0.32 * s, 0.0, -0.1 * s, 0.24 * s, w)
            or near_segment(cx, cy, -0.1 * s, 0.24 * s, 0.34 * s, -0.26 * s, w))


@centred
def bold_cross(cx, cy, size):
    s, w = size, size * 0.08
    return (near_segment(cx, cy, -0.3 * s, -0.3 * s, 0.3 * s, 0.3 * s, w)
            or near_segment(cx, cy, -0.3 * s, 0.3 * s, 0.3 * s, -0.3 * s, w))


def framed(size, inner):
    def at(x, y):
        if x in (2, size - 3) and 2 <= y <= size - 3 or y in (2, size - 3) and 2 <= x <= size - 3:
            return GREY
        return inner(x, y)
    return at


write_png("add.png", 100, framed(100, plus(100, GREY)))
write_png("add_s.png", 16, plus(16, GREEN))
write_png("del_s.png", 16, cross(16, RED))
write_png("down.png", 16, down_arrow(16, BLUE))
write_png("refresh.png", 16, circular_arrow(16, BLUE))
write_png("right.png", 25, tick(25, GREEN))
write_png("error.png", 25, bold_cross(25, RED))
