#!/usr/bin/env python3
"""Draws the three text-drag cursors as 32 x 32 PNG pictures with 16 colours.

Each picture is an arrow with its tip on the hot spot and, below it, a sign for the drag's
effect: a text page with a plus (copy), a text page (move), a barred circle (no drop). The
hot spot goes into the text keys "HotSpotX" and "HotSpotY". Run from this folder.
"""
import struct
import zlib

SIZE = 32
HOT_SPOT = (1, 1)

# Palette entries: 0 is see-through.
CLEAR, BLACK, WHITE, RED = 0, 1, 2, 3
PALETTE = [(0, 0, 0), (0, 0, 0), (255, 255, 255), (204, 0, 0)] + [(128, 128, 128)] * 12

# The arrow's outline, tip first; its first pixel row holds only the tip, the hot spot.
ARROW = [(1, 0), (1, 17), (5, 13), (8, 20), (11, 19), (8, 12), (13, 12)]


def inside(polygon, x, y):
    """Whether the pixel centre (x + .5, y + .5) lies inside polygon (even-odd rule)."""
    px, py = x + 0.5, y + 0.5
    result = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > py) != (y2 > py):
            if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                result = not result
    return result


def blank():
    return [[CLEAR] * SIZE for _ in range(SIZE)]


def draw_arrow(grid):
    shape = {(x, y) for y in range(SIZE) for x in range(SIZE) if inside(ARROW, x, y)}
    for x, y in shape:
        edge = any((x + dx, y + dy) not in shape for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        grid[y][x] = BLACK if edge else WHITE


def draw_box(grid, left, top, right, bottom):
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            border = x in (left, right) or y in (top, bottom)
            grid[y][x] = BLACK if border else WHITE


def draw_page(grid):
    draw_box(grid, 13, 16, 24, 29)
    for y in (19, 22, 25):
        for x in range(15, 23):
            grid[y][x] = BLACK


def draw_plus(grid):
    draw_box(grid, 21, 23, 29, 31)
    for i in range(23, 28):
        grid[27][i] = BLACK
        grid[i + 2][25] = BLACK


def draw_no_entry(grid):
    cx, cy, outer, inner = 21.5, 22.5, 8.5, 5.5
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            distance = (dx * dx + dy * dy) ** 0.5
            if inner <= distance <= outer or (distance < inner and abs(dx - dy) <= 1.5):
                grid[y][x] = RED
            elif distance < inner:
                grid[y][x] = WHITE


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(name, grid):
    rows = b"".join(b"\x00" + bytes(row) for row in grid)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0)
    palette = b"".join(struct.pack("BBB", *rgb) for rgb in PALETTE)
    alpha = bytes([0] + [255] * (len(PALETTE) - 1))
    text = [chunk(b"tEXt", key + b"\x00" + str(value).encode())
            for key, value in ((b"HotSpotX", HOT_SPOT[0]), (b"HotSpotY", HOT_SPOT[1]))]
    with open(name, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette)
                  + chunk(b"tRNS", alpha) + b"".join(text)
                  + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def cursor(*signs):
    grid = blank()
    for sign in signs:
        sign(grid)
    draw_arrow(grid)
    return grid


if __name__ == "__main__":
    write_png("CUR_DRAG_COPY_TEXT.png", cursor(draw_page, draw_plus))
    write_png("CUR_DRAG_MOVE_TEXT.png", cursor(draw_page))
    write_png("CUR_DRAG_NOACCEPT_TEXT.png", cursor(draw_no_entry))
