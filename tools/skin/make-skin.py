#!/usr/bin/env python3
"""Writes the terminal's skin: the menu bar's bitmaps and skin.ini, into default/.

The pictures are drawn here from plain shapes; run it again after changing them."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "default")


def write_bmp(name, width, height, pixel):
    """A 24-bit bottom-up BMP; pixel(x, y) gives (r, g, b) with y counted from the top."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - width * 3)
        rows.append(bytes(row))
    body = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(header + info + body)


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


DEEP = (22, 44, 92)
LIGHT = (92, 128, 184)
HEIGHT = 25


def left_top(x, y):
    # A darker band at the top edge, a round mark in the close zone of the left end. The bar
    # between the bitmaps runs from the brighter end colour to the darker one, so this one
    # ends bright and the right one starts dark.
    base = mix(DEEP, LIGHT, x / 239)
    if y == 0:
        return (10, 20, 50)
    dx, dy = x - 10, y - 12
    if dx * dx + dy * dy <= 49:
        return (250, 200, 60) if dx * dx + dy * dy > 16 else (200, 40, 40)
    return base


def right_top(x, y):
    if y == 0:
        return (10, 20, 50)
    return mix((40, 70, 130), DEEP, x / 89)


def button(kind):
    def pixel(x, y):
        w, h = 22, 18
        if x in (0, w - 1) or y in (0, h - 1):
            return (30, 50, 90)
        glyph = (245, 245, 245)
        face = (200, 60, 50) if kind == "close" else (70, 100, 160)
        if kind == "min" and y in (12, 13) and 6 <= x <= 15:
            return glyph
        if kind == "max" and 5 <= x <= 16 and 4 <= y <= 13 and (x in (5, 16) or y in (4, 5, 13)):
            return glyph
        if kind == "restore":
            back = 8 <= x <= 16 and 3 <= y <= 10 and (x in (8, 16) or y in (3, 4, 10))
            front = 5 <= x <= 13 and 7 <= y <= 14 and (x in (5, 13) or y in (7, 8, 14))
            if back or front:
                return glyph
        if kind == "close" and 5 <= x <= 16 and 4 <= y <= 13 and (abs((x - 5) - (y - 4) * 11 / 9) < 1.2 or abs((16 - x) - (y - 4) * 11 / 9) < 1.2):
            return glyph
        return face
    return pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    write_bmp("lefttop.bmp", 240, HEIGHT, left_top)
    write_bmp("righttop.bmp", 90, HEIGHT, right_top)
    for kind in ("min", "max", "restore", "close"):
        write_bmp(kind + "normal.bmp", 22, 18, button(kind))
    # Colours are 0xBBGGRR values, written in decimal.
    def cr(r, g, b):
        return str(r | g << 8 | b << 16)
    ini = [
        "[Color]",
        "Background=" + cr(255, 255, 255),
        "HotBackground=" + cr(176, 208, 246),
        "Border=" + cr(191, 191, 191),
        "CtrlBorder=" + cr(16, 32, 72),
        "MenuText=" + cr(255, 255, 255),
        "CaptionText=" + cr(255, 215, 0),
        "[Font]",
        "Size=12",
        "[CaptionFont]",
        "Size=16",
        "Style=1",
        "",
    ]
    with open(os.path.join(OUT, "skin.ini"), "w", newline="\r\n") as f:
        f.write("\n".join(ini))


if __name__ == "__main__":
    main()
