#!/usr/bin/env python3
"""Draws Tivolen's tool bar and menu icons (24 x 24 PNG) into images/.

The print front end's images (":/images/cancel.png", ":/images/out.png",
":/report/images/print.png", ":/report/images/edit.png",
":/report/images/del.png", ...) come from report/ui, which Tivolen links: each
resource path has one image in the program.

Each icon is a set of shapes given as functions of a pixel centre; a pixel is
sampled 4 x 4 times, so edges come out smooth. Run: python3 generate.py
"""
import math
import os
import struct
import zlib

SIZE = 24
HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, pixels):
    rows = b"".join(b"\0" + bytes(v for px in row for v in px) for row in pixels)
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def render(name, layers):
    """layers: list of (colour, inside(x, y) -> bool), later layers on top."""
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            r = g = b = a = 0.0
            for colour, inside in layers:
                hits = sum(inside(px + (i + 0.5) / 4, py + (j + 0.5) / 4) for i in range(4) for j in range(4))
                cover = hits / 16.0
                if cover:
                    r = r * (1 - cover) + colour[0] * cover
                    g = g * (1 - cover) + colour[1] * cover
                    b = b * (1 - cover) + colour[2] * cover
                    a = a * (1 - cover) + 255 * cover
            row.append((int(r), int(g), int(b), int(a)))
        pixels.append(row)
    write_png(os.path.join(HERE, "images", name + ".png"), pixels)


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def stroke(x0, y0, x1, y1, w):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= w / 2
    return inside


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


BLUE = (40, 110, 200)
GREEN = (40, 150, 70)
RED = (200, 50, 50)
GREY = (90, 90, 90)
LIGHT = (235, 235, 235)
ORANGE = (230, 140, 30)

render("left", [(BLUE, polygon([(3, 12), (12, 3), (12, 8), (21, 8), (21, 16), (12, 16), (12, 21)]))])
render("right", [(BLUE, polygon([(21, 12), (12, 3), (12, 8), (3, 8), (3, 16), (12, 16), (12, 21)]))])
render("up", [(GREEN, polygon([(12, 3), (21, 12), (16, 12), (16, 21), (8, 21), (8, 12), (3, 12)]))])
render("refresh", [(GREEN, minus(ring(12, 12, 7.5, 3), box(12, 0, 24, 11))),
                   (GREEN, polygon([(13, 1), (20, 5), (13, 9)]))])
render("home", [(ORANGE, polygon([(2, 12), (12, 3), (22, 12)])), (ORANGE, box(5, 11, 19, 21)),
                (LIGHT, box(10, 14, 14, 21))])
render("save", [(BLUE, box(3, 3, 21, 21)), (LIGHT, box(7, 3, 17, 10)), (LIGHT, box(6, 14, 18, 21)),
                (BLUE, box(13, 4, 15, 9))])
render("search", [(GREY, ring(10, 10, 6, 2.5)), (GREY, stroke(14.5, 14.5, 21, 21, 3.5))])
render("goto", [(BLUE, minus(box(3, 5, 21, 21), box(5, 10, 19, 19))), (RED, box(8, 13, 12, 17)),
                (BLUE, box(7, 2, 9, 7)), (BLUE, box(15, 2, 17, 7))])
render("edit_s", [(ORANGE, stroke(5, 19, 18, 6, 4)), (GREY, polygon([(3, 21), (4, 16), (8, 20)]))])
render("ok", [(GREEN, polygon([(3, 12), (6, 9), (10, 14), (18, 4), (21, 7), (10, 20)]))])
render("question", [(BLUE, disc(12, 12, 10)),
                    (LIGHT, minus(ring(12, 9.5, 3.5, 2.5), box(0, 9.5, 11, 24))),
                    (LIGHT, box(11, 12, 13.5, 15)), (LIGHT, disc(12.2, 18, 1.5))])
render("worker", [(BLUE, disc(12, 7.5, 4.5)), (BLUE, minus(disc(12, 24, 10), box(0, 22, 24, 24)))])
render("add_s", [(GREEN, box(10, 4, 14, 20)), (GREEN, box(4, 10, 20, 14))])
render("del_row", [(GREY, minus(box(3, 5, 21, 19), box(5, 7, 19, 17))), (GREY, box(3, 11, 21, 13)),
                   (RED, stroke(13, 13, 21, 21, 2.5)), (RED, stroke(21, 13, 13, 21, 2.5))])
render("upload", [(BLUE, polygon([(12, 2), (20, 10), (15, 10), (15, 16), (9, 16), (9, 10), (4, 10)])),
                  (GREY, box(3, 19, 21, 21))])
render("download", [(GREEN, polygon([(12, 17), (20, 9), (15, 9), (15, 3), (9, 3), (9, 9), (4, 9)])),
                    (GREY, box(3, 19, 21, 21))])
render("del_s", [(RED, disc(12, 12, 10)), (LIGHT, box(6, 10.5, 18, 13.5))])
render("fax", [(GREY, box(2, 10, 22, 20)), (LIGHT, box(6, 3, 16, 10)), (GREY, box(6, 3, 7, 10)),
               (LIGHT, box(4, 12, 11, 18)), (GREEN, disc(17, 13.5, 1.2)), (GREY, box(14, 16, 20, 17.5))])
