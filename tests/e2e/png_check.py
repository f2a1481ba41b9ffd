#!/usr/bin/env python3
"""Checks a screenshot of the game: its size, which parts of it show sky and terrain, and what
given regions of it hold.

Usage: png_check.py FILE WIDTH HEIGHT [--sky] [--terrain] [--not-flat] [--in REGION CLASS LIMIT]...
  --sky      at least 5% of the pixels have the day sky's colour (120, 167, 255), within 12
  --terrain  at least 20% of the pixels are far from it (ground, trees, water)
  --not-flat the picture holds more than one colour
  --in       the share of the pixels of REGION ("x0,y0,x1,y1", x1 and y1 excluded) that are of
             CLASS meets LIMIT (">=30" or "<=0.5", in percent); the classes:
               sky      the day sky's colour, within 12
               night    the night sky's colour (8, 10, 28), within 4
               terrain  far from the day sky's colour
               crack    the crack overlay's colour (12, 12, 12), within 1: the overlay is drawn
                        unlit, and nothing else in the game has that flat dark grey
               nongrass anything but grass-like green (green above both red and blue by 20)
               notice   the main menu's notice text (255, 150, 130), within 12
               echo     the chat bar's echo line (235, 230, 150), within 12
               white    white text, within 8
Prints what it measured; exits 1 when a check fails.
"""
import struct
import sys
import zlib

SKY = (120, 167, 255)
NIGHT = (8, 10, 28)
CRACK = (12, 12, 12)
NOTICE = (255, 150, 130)
ECHO = (235, 230, 150)  # the chat bar's answer line
WARNING = (255, 130, 110)  # a warning's text across the top of a world
STRIP = (24, 24, 28)  # the dark strip behind it


def near(rgb, ref, tol):
    return all(abs(a - b) <= tol for a, b in zip(rgb, ref))


CLASSES = {
    'sky': lambda c: near(c, SKY, 12),
    'night': lambda c: near(c, NIGHT, 4),
    'terrain': lambda c: not near(c, SKY, 12),
    'crack': lambda c: near(c, CRACK, 1),
    'nongrass': lambda c: not (c[1] >= c[0] + 20 and c[1] >= c[2] + 20),
    'notice': lambda c: near(c, NOTICE, 12),
    'echo': lambda c: near(c, ECHO, 12),
    'white': lambda c: near(c, (255, 255, 255), 8),
    'warning': lambda c: near(c, WARNING, 12),
    'strip': lambda c: near(c, STRIP, 6),
}


def load_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file')
    pos, idat, width, height, channels = 8, b'', 0, 0, 0
    while pos < len(data):
        (n,) = struct.unpack('>I', data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError('only 8-bit RGB and RGBA are read')
            channels = 4 if colour == 6 else 3
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, p = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[p]
        line = bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def region_share(rows, ch, box, test):
    x0, y0, x1, y1 = box
    hits = total = 0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            total += 1
            hits += test((row[x * ch], row[x * ch + 1], row[x * ch + 2]))
    return 100.0 * hits / total


def parse_region(text, w, h):
    box = tuple(int(v) for v in text.split(','))
    if len(box) != 4 or not (0 <= box[0] < box[2] <= w and 0 <= box[1] < box[3] <= h):
        raise ValueError(f'region {text} is not inside the picture')
    return box


def main(argv):
    path, want_w, want_h = argv[1], int(argv[2]), int(argv[3])
    args = argv[4:]
    flags, regions = set(), []
    while args:
        if args[0] == '--in':
            if len(args) < 4 or args[2] not in CLASSES or args[3][:2] not in ('>=', '<='):
                raise ValueError('--in needs REGION CLASS LIMIT')
            regions.append((args[1], args[2], args[3][:2], float(args[3][2:])))
            args = args[4:]
        else:
            flags.add(args[0])
            args = args[1:]
    w, h, ch, rows = load_png(path)
    ok = True
    print(f'size {w}x{h}')
    if (w, h) != (want_w, want_h):
        print(f'FAIL: size is not {want_w}x{want_h}')
        return 1
    sky = other = 0
    colours = set()
    for y in range(0, h, 4):
        row = rows[y]
        for x in range(0, w, 4):
            c = (row[x * ch], row[x * ch + 1], row[x * ch + 2])
            if len(colours) < 2:
                colours.add(c)
            if CLASSES['sky'](c):
                sky += 1
            else:
                other += 1
    total = sky + other
    print(f'sky {100.0 * sky / total:.1f}% other {100.0 * other / total:.1f}%')
    if '--sky' in flags and sky < 0.05 * total:
        print('FAIL: too little sky')
        ok = False
    if '--terrain' in flags and other < 0.20 * total:
        print('FAIL: too little terrain')
        ok = False
    if '--not-flat' in flags and len(colours) < 2:
        print('FAIL: one flat colour')
        ok = False
    for text, name, op, limit in regions:
        share = region_share(rows, ch, parse_region(text, w, h), CLASSES[name])
        met = share >= limit if op == '>=' else share <= limit
        print(f'{"ok" if met else "FAIL"}: {name} {share:.1f}% of {text}, want {op}{limit:g}')
        ok = ok and met
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
