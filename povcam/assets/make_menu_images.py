#!/usr/bin/env python3
"""Draws the settings menu's images and writes them as Windows BMP files.

Usage: make_menu_images.py OUTPUT_FOLDER

Fourteen files, all uncompressed, bottom-up, with a 40-byte info header:
8-bit images with a 256-colour palette (pixels at offset 1078), the cursor
pair 24-bit (pixels at offset 54). Each image comes with a mask whose
brightness is the image's coverage (white opaque, black clear); the font
sheet is its own mask and the hot knob shares the knob's mask.

The artwork is drawn here, from shapes: a pixel font of our own (5 x 7 cells
scaled four times), an eye emblem for the logo, and flat controls in the
menu's pink. The output is the same on every run.
"""
import math
import os
import struct
import sys

PINK = (253, 170, 238)

# ---------------------------------------------------------------- the font

# Printable ASCII, 5 x 7 cells, '#' set. Drawn for this menu.
GLYPHS = {
    ' ': ['.....'] * 7,
    '!': ['..#..', '..#..', '..#..', '..#..', '..#..', '.....', '..#..'],
    '"': ['.#.#.', '.#.#.', '.....', '.....', '.....', '.....', '.....'],
    '#': ['.#.#.', '#####', '.#.#.', '.#.#.', '.#.#.', '#####', '.#.#.'],
    '$': ['..#..', '.####', '#.#..', '.###.', '..#.#', '####.', '..#..'],
    '%': ['##..#', '##.#.', '...#.', '..#..', '.#...', '.#.##', '#..##'],
    '&': ['.##..', '#..#.', '.##..', '.#...', '#.#.#', '#..#.', '.##.#'],
    "'": ['..#..', '..#..', '.....', '.....', '.....', '.....', '.....'],
    '(': ['...#.', '..#..', '.#...', '.#...', '.#...', '..#..', '...#.'],
    ')': ['.#...', '..#..', '...#.', '...#.', '...#.', '..#..', '.#...'],
    '*': ['.....', '..#..', '#.#.#', '.###.', '#.#.#', '..#..', '.....'],
    '+': ['.....', '..#..', '..#..', '#####', '..#..', '..#..', '.....'],
    ',': ['.....', '.....', '.....', '.....', '..##.', '..#..', '.#...'],
    '-': ['.....', '.....', '.....', '#####', '.....', '.....', '.....'],
    '.': ['.....', '.....', '.....', '.....', '.....', '.##..', '.##..'],
    '/': ['....#', '....#', '...#.', '..#..', '.#...', '#....', '#....'],
    '0': ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
    '1': ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    '2': ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
    '3': ['####.', '....#', '....#', '.###.', '....#', '....#', '####.'],
    '4': ['...#.', '..##.', '.#.#.', '#..#.', '#####', '...#.', '...#.'],
    '5': ['#####', '#....', '####.', '....#', '....#', '#...#', '.###.'],
    '6': ['..##.', '.#...', '#....', '####.', '#...#', '#...#', '.###.'],
    '7': ['#####', '....#', '...#.', '..#..', '.#...', '.#...', '.#...'],
    '8': ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
    '9': ['.###.', '#...#', '#...#', '.####', '....#', '...#.', '.##..'],
    ':': ['.....', '.##..', '.##..', '.....', '.##..', '.##..', '.....'],
    ';': ['.....', '.##..', '.##..', '.....', '.##..', '..#..', '.#...'],
    '<': ['...#.', '..#..', '.#...', '#....', '.#...', '..#..', '...#.'],
    '=': ['.....', '.....', '#####', '.....', '#####', '.....', '.....'],
    '>': ['.#...', '..#..', '...#.', '....#', '...#.', '..#..', '.#...'],
    '?': ['.###.', '#...#', '....#', '...#.', '..#..', '.....', '..#..'],
    '@': ['.###.', '#...#', '#.###', '#.#.#', '#.###', '#....', '.###.'],
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'B': ['####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'],
    'C': ['.###.', '#...#', '#....', '#....', '#....', '#...#', '.###.'],
    'D': ['###..', '#..#.', '#...#', '#...#', '#...#', '#..#.', '###..'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'F': ['#####', '#....', '#....', '####.', '#....', '#....', '#....'],
    'G': ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.####'],
    'H': ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'I': ['.###.', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'J': ['..###', '...#.', '...#.', '...#.', '...#.', '#..#.', '.##..'],
    'K': ['#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'],
    'L': ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
    'M': ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
    'N': ['#...#', '#...#', '##..#', '#.#.#', '#..##', '#...#', '#...#'],
    'O': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'P': ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
    'Q': ['.###.', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#'],
    'R': ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
    'S': ['.####', '#....', '#....', '.###.', '....#', '....#', '####.'],
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'U': ['#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'V': ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'W': ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '#.#.#', '.#.#.'],
    'X': ['#...#', '#...#', '.#.#.', '..#..', '.#.#.', '#...#', '#...#'],
    'Y': ['#...#', '#...#', '.#.#.', '..#..', '..#..', '..#..', '..#..'],
    'Z': ['#####', '....#', '...#.', '..#..', '.#...', '#....', '#####'],
    '[': ['.###.', '.#...', '.#...', '.#...', '.#...', '.#...', '.###.'],
    '\\': ['#....', '#....', '.#...', '..#..', '...#.', '....#', '....#'],
    ']': ['.###.', '...#.', '...#.', '...#.', '...#.', '...#.', '.###.'],
    '^': ['..#..', '.#.#.', '#...#', '.....', '.....', '.....', '.....'],
    '_': ['.....', '.....', '.....', '.....', '.....', '.....', '#####'],
    '`': ['.#...', '..#..', '.....', '.....', '.....', '.....', '.....'],
    'a': ['.....', '.....', '.###.', '....#', '.####', '#...#', '.####'],
    'b': ['#....', '#....', '####.', '#...#', '#...#', '#...#', '####.'],
    'c': ['.....', '.....', '.###.', '#....', '#....', '#...#', '.###.'],
    'd': ['....#', '....#', '.####', '#...#', '#...#', '#...#', '.####'],
    'e': ['.....', '.....', '.###.', '#...#', '#####', '#....', '.###.'],
    'f': ['..##.', '.#..#', '.#...', '###..', '.#...', '.#...', '.#...'],
    'g': ['.....', '.####', '#...#', '#...#', '.####', '....#', '.###.'],
    'h': ['#....', '#....', '#.##.', '##..#', '#...#', '#...#', '#...#'],
    'i': ['..#..', '.....', '.##..', '..#..', '..#..', '..#..', '.###.'],
    'j': ['...#.', '.....', '..##.', '...#.', '...#.', '#..#.', '.##..'],
    'k': ['#....', '#....', '#..#.', '#.#..', '##...', '#.#..', '#..#.'],
    'l': ['.##..', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'm': ['.....', '.....', '##.#.', '#.#.#', '#.#.#', '#...#', '#...#'],
    'n': ['.....', '.....', '#.##.', '##..#', '#...#', '#...#', '#...#'],
    'o': ['.....', '.....', '.###.', '#...#', '#...#', '#...#', '.###.'],
    'p': ['.....', '.....', '####.', '#...#', '####.', '#....', '#....'],
    'q': ['.....', '.....', '.####', '#...#', '.####', '....#', '....#'],
    'r': ['.....', '.....', '#.##.', '##..#', '#....', '#....', '#....'],
    's': ['.....', '.....', '.####', '#....', '.###.', '....#', '####.'],
    't': ['.#...', '.#...', '###..', '.#...', '.#...', '.#..#', '..##.'],
    'u': ['.....', '.....', '#...#', '#...#', '#...#', '#..##', '.##.#'],
    'v': ['.....', '.....', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'w': ['.....', '.....', '#...#', '#...#', '#.#.#', '#.#.#', '.#.#.'],
    'x': ['.....', '.....', '#...#', '.#.#.', '..#..', '.#.#.', '#...#'],
    'y': ['.....', '.....', '#...#', '#...#', '.####', '....#', '.###.'],
    'z': ['.....', '.....', '#####', '...#.', '..#..', '.#...', '#####'],
    '{': ['...#.', '..#..', '..#..', '.#...', '..#..', '..#..', '...#.'],
    '|': ['..#..', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    '}': ['.#...', '..#..', '..#..', '...#.', '..#..', '..#..', '.#...'],
    '~': ['.....', '.....', '.#...', '#.#.#', '...#.', '.....', '.....'],
}

CELL = 32      # the sheet is 16 x 16 cells of 32 x 32 pixels; character c sits in cell c - 32
PIXEL = 4      # each font dot is 4 x 4 pixels, so a glyph covers 20 x 28


class Canvas:
    """A grey-level (0..255) or RGB canvas, top row first."""

    def __init__(self, width, height, value=0):
        self.width = width
        self.height = height
        self.pixels = [[value] * width for _ in range(height)]

    def put(self, x, y, value):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = value

    def fill_rect(self, x0, y0, x1, y1, value):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.pixels[y][x] = value

    def shade(self, coverage):
        """Sets every pixel from coverage(x + 0.5, y + 0.5)."""
        for y in range(self.height):
            row = self.pixels[y]
            for x in range(self.width):
                row[x] = coverage(x + 0.5, y + 0.5)


def smooth(distance, width=1.0):
    """Coverage 0..1 of a pixel at signed distance (negative inside) from an edge."""
    return max(0.0, min(1.0, 0.5 - distance / width))


def grey(level):
    return max(0, min(255, int(round(level * 255))))


def font_sheet():
    sheet = Canvas(512, 512)
    for code in range(32, 127):
        glyph = GLYPHS[chr(code)]
        cell = code - 32
        left = (cell % 16) * CELL + (CELL - 5 * PIXEL) // 2
        top = (cell // 16) * CELL + (CELL - 7 * PIXEL) // 2
        for row, line in enumerate(glyph):
            for column, dot in enumerate(line):
                if dot == '#':
                    sheet.fill_rect(left + column * PIXEL, top + row * PIXEL,
                                    left + (column + 1) * PIXEL, top + (row + 1) * PIXEL, 255)
    return sheet


# ---------------------------------------------------------------- shapes

def rounded_box_distance(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) - radius


def logo():
    """An eye in a ring: the head camera's emblem, on a pink palette."""
    size = 512
    centre = size / 2
    image = Canvas(size, size)
    mask = Canvas(size, size)

    def level(x, y):
        r = math.hypot(x - centre, y - centre)
        ring = smooth(abs(r - 230) - 14, 2.0)
        # Almond-shaped eye: two arcs of a large circle meeting at the corners.
        upper = math.hypot(x - centre, y - (centre + 170)) - 260
        lower = math.hypot(x - centre, y - (centre - 170)) - 260
        eye = smooth(max(upper, lower), 2.0)
        iris = smooth(r - 78, 2.0)
        pupil = smooth(r - 34, 2.0)
        glint = smooth(math.hypot(x - (centre + 30), y - (centre - 32)) - 14, 2.0)
        value = 0.55 * ring
        value = max(value, 0.18 * eye)
        value = value * (1 - iris) + iris * (0.35 + 0.45 * (r / 78))
        value = value * (1 - pupil) + pupil * 0.02
        value = max(value, glint)
        return grey(value)

    def cover(x, y):
        r = math.hypot(x - centre, y - centre)
        return grey(smooth(r - 246, 2.0))

    image.shade(level)
    mask.shade(cover)
    return image, mask


def box_pair():
    image, mask = Canvas(64, 64), Canvas(64, 64)
    image.shade(lambda x, y: grey(0.85 * smooth(abs(rounded_box_distance(x, y, 4, 4, 60, 60, 10)) - 3, 1.5)
                                  + 0.12 * smooth(rounded_box_distance(x, y, 4, 4, 60, 60, 10))))
    mask.shade(lambda x, y: grey(smooth(rounded_box_distance(x, y, 2, 2, 62, 62, 12), 1.5)))
    return image, mask


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def tick_pair():
    def stroke(x, y):
        return min(segment_distance(x, y, 14, 34, 27, 47), segment_distance(x, y, 27, 47, 51, 15)) - 6
    image, mask = Canvas(64, 64), Canvas(64, 64)
    image.shade(lambda x, y: grey(smooth(stroke(x, y), 1.5) * (0.75 + 0.25 * (1 - y / 64))))
    mask.shade(lambda x, y: grey(smooth(stroke(x, y) - 1, 1.5)))
    return image, mask


def track_pair():
    image, mask = Canvas(512, 32), Canvas(512, 32)

    def groove(x, y):
        edge = rounded_box_distance(x, y, 6, 11, 506, 21, 5)
        rim = smooth(abs(edge) - 1.5, 1.2)
        inside = smooth(edge, 1.2)
        notch = 0.0
        for step in range(11):  # a mark every tenth of the track
            nx = 16 + step * 48
            if abs(x - nx) < 1.5 and (5 <= y <= 9 or 23 <= y <= 27):
                notch = 0.6
        return grey(max(0.75 * rim + 0.15 * inside, notch))

    image.shade(groove)
    mask.shade(lambda x, y: grey(max(smooth(rounded_box_distance(x, y, 4, 9, 508, 23, 6), 1.2),
                                     0.8 if any(abs(x - (16 + s * 48)) < 1.5 and (5 <= y <= 9 or 23 <= y <= 27)
                                                for s in range(11)) else 0.0)))
    return image, mask


def knob(hot):
    image = Canvas(32, 32)

    def shade(x, y):
        r = math.hypot(x - 16, y - 16)
        body = smooth(r - 13, 1.2)
        light = max(0.0, 1 - math.hypot(x - 12, y - 11) / 14)
        rim = smooth(abs(r - 12.5) - 1, 1.0)
        base = 0.45 + 0.45 * light if not hot else 0.7 + 0.3 * light
        return grey(body * (base * (1 - 0.3 * rim)))

    image.shade(shade)
    return image


def knob_mask():
    mask = Canvas(32, 32)
    mask.shade(lambda x, y: grey(smooth(math.hypot(x - 16, y - 16) - 13.5, 1.2)))
    return mask


# The cursor: an arrow with its tip at the top-left corner, outlined.
ARROW = [(1, 1), (1, 25), (7, 19), (11, 29), (15, 27), (11, 18), (19, 18)]


def inside_polygon(x, y, points):
    inside = False
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return inside


def polygon_distance(x, y, points):
    edge = min(segment_distance(x, y, ax, ay, bx, by)
               for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]))
    return -edge if inside_polygon(x, y, points) else edge


def cursor_pair():
    image = Canvas(32, 32, (0, 0, 0))
    mask = Canvas(32, 32, (0, 0, 0))
    for y in range(32):
        for x in range(32):
            d = polygon_distance(x + 0.5, y + 0.5, ARROW)
            fill = smooth(d + 1.2, 1.0)        # the inside, one pixel in from the outline
            cover = smooth(d - 0.8, 1.0)       # the arrow and its outline
            colour = tuple(grey(fill * c / 255) for c in (255, 240, 250))
            image.pixels[y][x] = colour
            mask.pixels[y][x] = (grey(cover),) * 3
    return image, mask


# ---------------------------------------------------------------- BMP files

def bmp_8bit(canvas, palette):
    stride = (canvas.width + 3) // 4 * 4
    rows = []
    for y in reversed(range(canvas.height)):
        row = bytes(canvas.pixels[y]) + bytes(stride - canvas.width)
        rows.append(row)
    pixels = b''.join(rows)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(table)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.width, canvas.height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    return header + info + table + pixels


def bmp_24bit(canvas):
    stride = (canvas.width * 3 + 3) // 4 * 4
    rows = []
    for y in reversed(range(canvas.height)):
        row = b''.join(struct.pack('<BBB', b, g, r) for (r, g, b) in canvas.pixels[y])
        rows.append(row + bytes(stride - canvas.width * 3))
    pixels = b''.join(rows)
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.width, canvas.height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


GREYS = [(i, i, i) for i in range(256)]
# Colour ramp from black through the menu's pink to white.
PINKS = [tuple(int(round(c * min(1.0, 2 * i / 255))) + int(round((255 - c) * max(0.0, 2 * i / 255 - 1)))
               for c in PINK) for i in range(256)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    logo_image, logo_mask = logo()
    box_image, box_mask = box_pair()
    tick_image, tick_mask = tick_pair()
    track_image, track_mask = track_pair()
    cursor_image, cursor_mask = cursor_pair()
    files = {
        'font.bmp': bmp_8bit(font_sheet(), GREYS),
        'logo.bmp': bmp_8bit(logo_image, PINKS),
        'logo_mask.bmp': bmp_8bit(logo_mask, GREYS),
        'box.bmp': bmp_8bit(box_image, GREYS),
        'box_mask.bmp': bmp_8bit(box_mask, GREYS),
        'tick.bmp': bmp_8bit(tick_image, PINKS),
        'tick_mask.bmp': bmp_8bit(tick_mask, GREYS),
        'track.bmp': bmp_8bit(track_image, GREYS),
        'track_mask.bmp': bmp_8bit(track_mask, GREYS),
        'knob.bmp': bmp_8bit(knob(False), GREYS),
        'knob_mask.bmp': bmp_8bit(knob_mask(), GREYS),
        'knob_hot.bmp': bmp_8bit(knob(True), PINKS),
        'cursor.bmp': bmp_24bit(cursor_image),
        'cursor_mask.bmp': bmp_24bit(cursor_mask),
    }
    for name, data in files.items():
        path = os.path.join(folder, name)
        temporary = path + '.tmp'
        with open(temporary, 'wb') as out:
            out.write(data)
        os.replace(temporary, path)


if __name__ == '__main__':
    main()
