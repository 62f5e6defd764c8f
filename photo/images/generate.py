#!/usr/bin/env python3
"""Draws the photo list's action icons as small PNG files.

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


def plus(size, colour, thickness):
    mid, arm = size / 2.0, size * 0.35
    def at(x, y):
        cx, cy = x + 0.5 - mid, y + 0.5 - mid
        if (abs(cx) <= thickness and abs(cy) <= arm) or (abs(cy) <= thickness and abs(cx) <= arm):
            return colour
        return None
    return at


def cross(size, colour):
    mid, arm = size / 2.0, size * 0.32
    def at(x, y):
        cx, cy = x + 0.5 - mid, y + 0.5 - mid
        if max(abs(cx), abs(cy)) <= arm and (abs(cx - cy) <= 1.2 or abs(cx + cy) <= 1.2):
            return colour
        return None
    return at


def down_arrow(size, colour):
    mid = size / 2.0
    def at(x, y):
        cx, cy = x + 0.5 - mid, y + 0.5 - mid
        if abs(cx) <= 1.5 and -6 <= cy <= 2:
            return colour
        if 0 <= cy <= 6 and abs(cx) <= 6 - cy:
            return colour
        if cy >= 6.5 and cy <= 7.5 and abs(cx) <= 6:
            return colour
        return None
    return at


def circular_arrow(size, colour):
    mid = size / 2.0
    def at(x, y):
        cx, cy = x + 0.5 - mid, y + 0.5 - mid
        r = (cx * cx + cy * cy) ** 0.5
        if 4.5 <= r <= 6.5 and not (cx > 0 and cy < 0 and abs(cy) > cx * 0.3):
            return colour
        if 0 <= cx <= 4 and -7 <= cy <= -3 and cx - cy >= 5:
            return colour
        return None
    return at


def framed(size, inner):
    def at(x, y):
        if x in (2, size - 3) and 2 <= y <= size - 3 or y in (2, size - 3) and 2 <= x <= size - 3:
            return GREY
        return inner(x, y)
    return at


write_png("add.png", 100, framed(100, plus(100, GREY, 3)))
write_png("add_s.png", 16, plus(16, GREEN, 1))
write_png("del_s.png", 16, cross(16, RED))
write_png("down.png", 16, down_arrow(16, BLUE))
write_png("refresh.png", 16, circular_arrow(16, BLUE))
