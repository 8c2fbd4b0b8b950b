#!/usr/bin/env python3
"""Draws Quorvel's icon and writes it as Quorvel.ico (16, 24, 32, 48, 256 px).

The picture: a monitor whose screen holds a short report of "label: value"
lines, with a network node below it linked to two more. Drawn from shapes
with 4x4 supersampling, so every size is crisp and the script needs nothing
but Python. Run it again after changing the drawing; commit both files.
"""
import os
import struct
import sys
import zlib

SAMPLES = 4

# Colours (R, G, B, A).
BEZEL = (52, 58, 70, 255)
BEZEL_LIGHT = (96, 104, 120, 255)
SCREEN_TOP = (40, 110, 200, 255)
SCREEN_BOTTOM = (20, 60, 140, 255)
LINE = (235, 242, 255, 255)
VALUE = (255, 196, 64, 255)
STAND = (80, 86, 98, 255)
LINK = (255, 150, 30, 255)
NODE = (255, 170, 40, 255)
NODE_EDGE = (150, 70, 0, 255)


def rect(x0, y0, x1, y1, r=0.0):
    """Inside test of a rounded rectangle in unit coordinates."""
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1e-12
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, w):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return inside


def screen_colour(_x, y):
    t = min(max((y - 0.12) / 0.48, 0.0), 1.0)
    return tuple(round(a + (b - a) * t) for a, b in zip(SCREEN_TOP, SCREEN_BOTTOM))


def layers(size):
    """(shape, colour) pairs from back to front; colour may be a function."""
    small = size <= 24
    out = [
        (rect(0.04, 0.06, 0.96, 0.70, 0.06), BEZEL),
        (rect(0.06, 0.08, 0.94, 0.20, 0.04), BEZEL_LIGHT),
        (rect(0.10, 0.12, 0.90, 0.62, 0.02), screen_colour),
        (rect(0.40, 0.70, 0.60, 0.78), STAND),
        (rect(0.26, 0.76, 0.74, 0.81, 0.02), STAND),
    ]
    # Report lines: a label part and a value part each.
    rows = (0.22, 0.36, 0.50) if small else (0.20, 0.30, 0.40, 0.50)
    h = 0.07 if small else 0.05
    for i, y in enumerate(rows):
        label_end = 0.42 if i % 2 == 0 else 0.36
        out.append((rect(0.16, y, label_end, y + h), LINE))
        out.append((rect(label_end + 0.06, y, 0.84 - 0.08 * (i % 3), y + h), VALUE))
    # The network: one node under the stand, linked to two.
    w = 0.07 if small else 0.05
    out += [
        (segment(0.50, 0.81, 0.50, 0.90, w), LINK),
        (segment(0.16, 0.90, 0.84, 0.90, w), LINK),
        (circle(0.16, 0.90, 0.085), NODE_EDGE),
        (circle(0.16, 0.90, 0.06), NODE),
        (circle(0.84, 0.90, 0.085), NODE_EDGE),
        (circle(0.84, 0.90, 0.06), NODE),
        (circle(0.50, 0.90, 0.095), NODE_EDGE),
        (circle(0.50, 0.90, 0.07), NODE),
    ]
    return out


def render(size):
    """Rows of (R, G, B, A) from the top, premultiplied-free."""
    shapes = layers(size)
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = None
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c(x, y) if callable(c) else c
                    if colour:
                        a = colour[3] / 255.0
                        for k in range(3):
                            acc[k] += colour[k] * a
                        acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(acc[k] / acc[3]) for k in range(3)]
            else:
                rgb = [0, 0, 0]
            row.append((rgb[0], rgb[1], rgb[2], round(alpha * 255)))
        pixels.append(row)
    return pixels


def bmp_entry(pixels):
    """A 32-bit DIB with an AND mask, as icon resources hold them."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(xor) + bytes(mask)


def png_entry(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "Quorvel.ico")
    sizes = (16, 24, 32, 48, 256)
    images = []
    for size in sizes:
        pixels = render(size)
        images.append(png_entry(pixels) if size >= 256 else bmp_entry(pixels))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        dim = 0 if size >= 256 else size
        data += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)
    print(f"{out}: {len(data)} bytes, sizes {', '.join(map(str, sizes))}")


if __name__ == "__main__":
    main()
