#!/usr/bin/env python3
"""Draws the grid's cursors (8000-8008 panning, 8010-8012 header selection) and the pan origin marks
INTLI1-INTLI3 (both directions, horizontal, vertical). Run in this folder; writes the .cur and .bmp files."""
import struct

BLACK, WHITE, CLEAR = (0, 0, 0, 255), (255, 255, 255, 255), (0, 0, 0, 0)


def canvas(size=32):
    return [[CLEAR] * size for _ in range(size)]


def put(img, x, y, c):
    if 0 <= y < len(img) and 0 <= x < len(img[0]):
        img[y][x] = c


def triangle(img, cx, cy, dx, dy, length, colour):
    """A filled arrow head at (cx, cy) pointing along (dx, dy), each of -1, 0, 1."""
    for i in range(length):
        half = i
        for j in range(-half, half + 1):
            if dx and not dy:
                put(img, cx - dx * i, cy + j, colour)
            elif dy and not dx:
                put(img, cx + j, cy - dy * i, colour)
    if dx and dy:  # diagonal: a right-angled corner at the tip
        for i in range(length + 2):
            for j in range(length + 2 - i):
                put(img, cx - dx * i, cy - dy * j, colour)


def outlined(img, draw):
    """Draws in black, then a white rim around it."""
    draw(img, BLACK)
    size = len(img)
    rim = [(x, y) for y in range(size) for x in range(size) if img[y][x] == CLEAR and any(
        0 <= x + a < size and 0 <= y + b < size and img[y + b][x + a] == BLACK
        for a in (-1, 0, 1) for b in (-1, 0, 1))]
    for x, y in rim:
        img[y][x] = WHITE


def dot(img, colour, cx=15, cy=15):
    for y in range(cy - 2, cy + 3):
        for x in range(cx - 2, cx + 3):
            if (x - cx) ** 2 + (y - cy) ** 2 <= 5:
                put(img, x, y, colour)


def pan_cursor(directions):
    img = canvas()

    def draw(img, colour):
        dot(img, colour)
        for dx, dy in directions:
            triangle(img, 15 + dx * 12, 15 + dy * 12, dx, dy, 6, colour)
    outlined(img, draw)
    return img


def select_arrow(dx, dy):
    """A short thick arrow pointing along (dx, dy), its tip at the hot spot (15, 15)."""
    img = canvas()

    def draw(img, colour):
        triangle(img, 15, 15, dx, dy, 6, colour)
        for i in range(5, 13):
            for w in (-1, 0, 1):
                if dx and dy:
                    put(img, 15 - dx * i + w, 15 - dy * i, colour)
                elif dx:
                    put(img, 15 - dx * i, 15 + w, colour)
                else:
                    put(img, 15 + w, 15 - dy * i, colour)
    outlined(img, draw)
    return img


def write_cur(name, img, hot=(15, 15)):
    size = len(img)
    xor = b''.join(struct.pack('<BBBB', b, g, r, a) for row in reversed(img) for (r, g, b, a) in row)
    mask_row = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(img):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    data = header + xor + bytes(mask)
    with open(name, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 2, 1))
        f.write(struct.pack('<BBBBHHII', size, size, 0, 0, hot[0], hot[1], len(data), 22))
        f.write(data)


def write_bmp(name, img, background=(255, 0, 255)):
    """24-bit; the clear pixels (the top-left one among them) take the background colour."""
    h, w = len(img), len(img[0])
    stride = (w * 3 + 3) // 4 * 4
    pixels = bytearray()
    for row in reversed(img):
        line = bytearray()
        for (r, g, b, a) in row:
            r, g, b = (r, g, b) if a else background
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    with open(name, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54))
        f.write(struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0))
        f.write(pixels)


def pan_mark(directions):
    img = canvas(32)

    def draw(img, colour):
        for y in range(32):
            for x in range(32):
                if 12 <= ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5 <= 13.2:
                    put(img, x, y, colour)
        dot(img, colour)
        for dx, dy in directions:
            triangle(img, 15 + dx * 9, 15 + dy * 9, dx, dy, 4, colour)
    outlined(img, draw)
    return img


AROUND = [(0, -1), (0, 1), (-1, 0), (1, 0)]
if __name__ == '__main__':
    write_cur('8000.cur', pan_cursor(AROUND))
    for name, d in {8001: (0, 1), 8002: (-1, 0), 8003: (1, 0), 8004: (0, -1), 8005: (1, -1), 8006: (-1, -1),
                    8007: (1, 1), 8008: (-1, 1)}.items():
        write_cur('%d.cur' % name, pan_cursor([d]))
    write_cur('8010.cur', select_arrow(1, 0))   # row header: pointing right
    write_cur('8011.cur', select_arrow(0, 1))   # header cell: pointing down
    write_cur('8012.cur', select_arrow(1, 1))   # select all: pointing down-right
    write_bmp('INTLI1.bmp', pan_mark(AROUND))
    write_bmp('INTLI2.bmp', pan_mark([(-1, 0), (1, 0)]))
    write_bmp('INTLI3.bmp', pan_mark([(0, -1), (0, 1)]))
