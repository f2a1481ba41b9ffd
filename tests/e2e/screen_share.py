#!/usr/bin/env python3
"""Tells what share of a region of the X screen is of one of png_check.py's pixel classes.

Usage: screen_share.py X0,Y0,X1,Y1 CLASS LIMIT [STEP]
  (x1 and y1 excluded; LIMIT ">=90" or "<=5"; with STEP, every STEP-th pixel of every STEP-th
  row only, as png_check.py's --sky and --terrain read a whole picture)
Prints the share in percent; exits 0 when it meets LIMIT, 1 when not. Lets a script wait until
the game has drawn something (the day sky of a world's first frame, say) instead of for a while.
"""
import sys

from button_state import grab
from png_check import CLASSES


def main(argv):
    x0, y0, x1, y1 = (int(v) for v in argv[1].split(','))
    test, op, limit = CLASSES[argv[2]], argv[3][:2], float(argv[3][2:])
    step = int(argv[4]) if len(argv) > 4 else 1
    pixels = grab(x0, y0, x1 - x0, y1 - y0, step)
    share = 100.0 * sum(1 for c in pixels if test(c)) / len(pixels)
    print(f'{share:.1f}')
    return 0 if (share >= limit if op == '>=' else share <= limit) else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
