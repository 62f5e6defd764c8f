#!/usr/bin/env python3
"""Draws Casora's title-bar, toolbar and tab images as small PNG files.

Run from this folder: python3 generate.py

The buttons with a caption (service, pelk, brov, scan_download) are drawn
by captions.cpp, which sets their words in a CJK font.
"""
import math
import struct
import zlib


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def put(self, x, y, c):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=False):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if fill or y in (y0, y1) or x in (x0, x1):
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for dx in range(width):
                for dy in range(width):
                    self.put(x + dx - width // 2, y + dy - width // 2, c)

    def circle(self, cx, cy, r, c, fill=False):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x - cx, y - cy)
                if (fill and d <= r) or (not fill and abs(d - r) < 0.7):
                    self.put(x, y, c)

    def save(self, name):
        raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            out = struct.pack(">I", len(data)) + kind + data
            return out + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9))
        png += chunk(b"IEND", b"")
        with open(name, "wb") as f:
            f.write(png)


GREY = (120, 120, 120, 255)
DARK = (60, 60, 60, 255)
LIGHT = (190, 190, 190, 255)
BLUE = (40, 110, 200, 255)
WHITE = (255, 255, 255, 255)


def states(name, w, h, draw, disabled=False):
    for state, colour in (("normal", GREY), ("hover", BLUE)) + ((("disable", LIGHT),) if disabled else ()):
        c = Canvas(w, h)
        draw(c, colour)
        c.save("%s_%s.png" % (name, state))


def arrow_left(c, col):
    cx, cy = c.w // 2, c.h // 2
    c.line(cx + 5, cy, cx - 5, cy, col, 2)
    c.line(cx - 5, cy, cx - 1, cy - 4, col, 2)
    c.line(cx - 5, cy, cx - 1, cy + 4, col, 2)


def arrow_right(c, col):
    cx, cy = c.w // 2, c.h // 2
    c.line(cx - 5, cy, cx + 5, cy, col, 2)
    c.line(cx + 5, cy, cx + 1, cy - 4, col, 2)
    c.line(cx + 5, cy, cx + 1, cy + 4, col, 2)


def refresh(c, col):
    cx, cy = c.w / 2, c.h / 2
    for a in range(30, 330, 4):
        r = math.radians(a)
        c.put(cx + 6 * math.cos(r), cy - 6 * math.sin(r), col)
        c.put(cx + 5 * math.cos(r), cy - 5 * math.sin(r), col)
    c.line(cx + 5, cy - 3, cx + 8, cy - 6, col)
    c.line(cx + 5, cy - 3, cx + 1, cy - 4, col)


def house(c, col):
    cx, cy = c.w // 2, c.h // 2
    c.line(cx - 7, cy, cx, cy - 7, col, 2)
    c.line(cx, cy - 7, cx + 7, cy, col, 2)
    c.rect(cx - 5, cy, cx + 5, cy + 6, col)
    c.rect(cx - 1, cy + 3, cx + 1, cy + 6, col, True)


def minimize(c, col):
    c.line(c.w // 2 - 5, c.h // 2 + 3, c.w // 2 + 5, c.h // 2 + 3, col, 2)


def maximize(c, col):
    c.rect(c.w // 2 - 5, c.h // 2 - 5, c.w // 2 + 5, c.h // 2 + 5, col)
    c.line(c.w // 2 - 5, c.h // 2 - 4, c.w // 2 + 5, c.h // 2 - 4, col)


def normalize(c, col):
    c.rect(c.w // 2 - 6, c.h // 2 - 2, c.w // 2 + 2, c.h // 2 + 6, col)
    c.line(c.w // 2 - 2, c.h // 2 - 6, c.w // 2 + 6, c.h // 2 - 6, col)
    c.line(c.w // 2 + 6, c.h // 2 - 6, c.w // 2 + 6, c.h // 2 + 2, col)


def close(c, col):
    c.line(c.w // 2 - 5, c.h // 2 - 5, c.w // 2 + 5, c.h // 2 + 5, col, 2)
    c.line(c.w // 2 - 5, c.h // 2 + 5, c.w // 2 + 5, c.h // 2 - 5, col, 2)


def question(c, col):
    cx, cy = c.w / 2, c.h / 2
    c.circle(cx, cy, 8, col)
    c.line(cx - 2, cy - 3, cx, cy - 5, col)
    c.line(cx, cy - 5, cx + 2, cy - 3, col)
    c.line(cx + 2, cy - 3, cx, cy, col)
    c.line(cx, cy, cx, cy + 2, col)
    c.put(cx, cy + 4, col)


def mail(c, col):
    x0, y0, x1, y1 = c.w // 2 - 8, c.h // 2 - 5, c.w // 2 + 8, c.h // 2 + 5
    c.rect(x0, y0, x1, y1, col)
    c.line(x0, y0, c.w // 2, c.h // 2 + 1, col)
    c.line(x1, y0, c.w // 2, c.h // 2 + 1, col)


def disk(c, col):
    x0, y0, x1, y1 = c.w // 2 - 7, c.h // 2 - 7, c.w // 2 + 7, c.h // 2 + 7
    c.rect(x0, y0, x1, y1, col)
    c.rect(x0 + 3, y0, x1 - 3, y0 + 4, col)
    c.rect(x0 + 3, y1 - 5, x1 - 3, y1, col)


states("goback", 28, 27, arrow_left, disabled=True)
states("forward", 28, 27, arrow_right, disabled=True)
states("refresh", 28, 27, refresh)
states("home", 28, 27, house)
states("minimize", 31, 25, minimize)
states("maximize", 33, 25, maximize)
states("normalize", 33, 25, normalize)
states("close", 32, 25, close)
states("help", 36, 25, question)
states("mail", 39, 25, mail)
states("backup", 46, 25, disk)

c = Canvas(16, 16)
house(c, DARK)
c.save("home.png")

c = Canvas(12, 12)
c.line(3, 3, 8, 8, DARK)
c.line(3, 8, 8, 3, DARK)
c.save("tabClose.png")

# The window shadow: a 15 x 15 image whose 5-pixel border fades out.
c = Canvas(15, 15)
for y in range(15):
    for x in range(15):
        d = min(x, y, 14 - x, 14 - y)
        alpha = 255 if d >= 5 else int(10 + d * 12)
        c.px[y][x] = (0, 0, 0, alpha) if d < 5 else (237, 237, 237, 255)
c.save("shadow.png")
