#!/usr/bin/env python3
"""Compares two screenshots of the game pixel by pixel.

Usage: png_diff.py A.png B.png [--ignore x0,y0,x1,y1]... [--max-pixels N] [--count]
Prints how many pixels differ (outside the ignored boxes, corners inclusive), the largest
channel difference, and every differing pixel with both colours when there are at most 50;
with --count only the number of differing pixels. Exits 1 when more than N pixels differ
(default 0) or the sizes differ.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
from png_check import load_png  # noqa: E402


def main(argv):
    a_path, b_path = argv[1], argv[2]
    ignore, limit, count_only, i = [], 0, False, 3
    while i < len(argv):
        if argv[i] == '--count':
            count_only = True
            i += 1
            continue
        if argv[i] == '--ignore':
            ignore.append(tuple(int(v) for v in argv[i + 1].split(',')))
        elif argv[i] == '--max-pixels':
            limit = int(argv[i + 1])
        else:
            raise SystemExit(f'unknown argument {argv[i]}')
        i += 2
    wa, ha, ca, ra = load_png(a_path)
    wb, hb, cb, rb = load_png(b_path)
    if (wa, ha) != (wb, hb):
        print(f'sizes differ: {wa}x{ha} and {wb}x{hb}')
        return 1
    found, worst = [], 0
    for y in range(ha):
        row_a, row_b = ra[y], rb[y]
        if ca == cb and row_a == row_b:
            continue
        for x in range(wa):
            pa = tuple(row_a[x * ca:x * ca + 3])
            pb = tuple(row_b[x * cb:x * cb + 3])
            if pa == pb or any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in ignore):
                continue
            found.append((x, y, pa, pb))
            worst = max(worst, max(abs(p - q) for p, q in zip(pa, pb)))
    if count_only:
        print(len(found))
        return 0 if len(found) <= limit else 1
    print(f'{len(found)} of {wa * ha} pixels differ, largest channel difference {worst}')
    if len(found) <= 50:
        for x, y, pa, pb in found:
            print(f'  ({x}, {y}): {pa} -> {pb}')
    return 0 if len(found) <= limit else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
