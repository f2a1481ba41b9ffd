#!/usr/bin/env python3
"""Checks a screenshot of the game: its size, and which parts of it show sky and terrain.

Usage: png_check.py FILE WIDTH HEIGHT [--sky] [--terrain] [--not-flat] [--crack]
  --sky      at least 5% of the pixels have the day sky's colour (120, 167, 255), within 12
  --terrain  at least 20% of the pixels are far from it (ground, trees, water)
  --not-flat the picture holds more than one colour
  --crack    at least 0.5% of the pixels have the crack overlay's colour (12, 12, 12), within 1:
             the overlay is drawn unlit, and nothing else in the game has that flat dark grey
Prints what it measured; exits 1 when a check fails.
"""
import struct
import sys
import zlib

SKY = (120, 167, 255)
CRACK = (12, 12, 12)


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


def main(argv):
    path, want_w, want_h = argv[1], int(argv[2]), int(argv[3])
    flags = set(argv[4:])
    w, h, ch, rows = load_png(path)
    ok = True
    print(f'size {w}x{h}')
    if (w, h) != (want_w, want_h):
        print(f'FAIL: size is not {want_w}x{want_h}')
        ok = False
    sky = other = crack = 0
    colours = set()
    for y in range(0, h, 4):
        row = rows[y]
        for x in range(0, w, 4):
            r, g, b = row[x * ch], row[x * ch + 1], row[x * ch + 2]
            if len(colours) < 2:
                colours.add((r, g, b))
            if abs(r - CRACK[0]) <= 1 and abs(g - CRACK[1]) <= 1 and abs(b - CRACK[2]) <= 1:
                crack += 1
            if abs(r - SKY[0]) <= 12 and abs(g - SKY[1]) <= 12 and abs(b - SKY[2]) <= 12:
                sky += 1
            else:
                other += 1
    total = sky + other
    print(f'sky {100.0 * sky / total:.1f}% other {100.0 * other / total:.1f}% crack {100.0 * crack / total:.2f}%')
    if '--sky' in flags and sky < 0.05 * total:
        print('FAIL: too little sky')
        ok = False
    if '--terrain' in flags and other < 0.20 * total:
        print('FAIL: too little terrain')
        ok = False
    if '--crack' in flags and crack < 0.005 * total:
        print('FAIL: no crack overlay')
        ok = False
    if '--not-flat' in flags and len(colours) < 2:
        print('FAIL: one flat colour')
        ok = False
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
