#!/usr/bin/env python3
"""Tells what the screen shows of a menu button centred at pixel (X, Y), read from the X display.

Usage: button_state.py X Y [WIDTH]
Prints one word:
  hovered  the button is drawn and its caption is yellow (the pointer is on it)
  shown    the button is drawn, its caption is not yellow
  none     no button there
A button is drawn when at least 80% of a band WIDTH x 17 pixels (340 wide unless given: a menu
button; a small "+" button is 72) through its middle is the flat dark grey of a button face or
the caption; the caption is yellow when 30 or more pixels of a 340-wide band are (high red and
green, low blue), proportionally fewer of a narrower one. Reads the screen through the X library,
which the game's window system needs anyway.
"""
import ctypes
import sys

BAND_W, BAND_H = 340, 17
Z_PIXMAP = 2
LSB_FIRST = 0
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


class XImageHead(ctypes.Structure):
    """The leading fields of Xlib's XImage."""
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int),
                ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int),
                ('bits_per_pixel', ctypes.c_int)]


class Screen:
    """One connection to the X display, for reading its screen often."""

    def __init__(self):
        x11 = ctypes.CDLL('libX11.so.6')
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(None)
        if not self.dpy:
            sys.exit('cannot open the X display')
        self.root = x11.XDefaultRootWindow(self.dpy)

    def grab(self, x, y, w, h, step=1):
        """The (r, g, b) pixels of the screen's region, row by row; with `step` every step-th
        pixel of every step-th row only (a large region read quickly)."""
        x11 = self.x11
        img = x11.XGetImage(self.dpy, self.root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
        if not img:
            sys.exit('cannot read the screen')
        pixels = []
        head = ctypes.cast(img, ctypes.POINTER(XImageHead)).contents
        if head.bits_per_pixel == 32 and head.byte_order == LSB_FIRST:
            # The usual layout (blue, green, red, pad): read straight from the image's bytes.
            raw = ctypes.string_at(head.data, head.bytes_per_line * h)
            for j in range(0, h, step):
                row = j * head.bytes_per_line
                for i in range(0, w, step):
                    p = row + 4 * i
                    pixels.append((raw[p + 2], raw[p + 1], raw[p]))
        else:
            for j in range(0, h, step):
                for i in range(0, w, step):
                    p = x11.XGetPixel(img, i, j)
                    pixels.append(((p >> 16) & 255, (p >> 8) & 255, p & 255))
        x11.XFree(head.data)  # what destroying an image read from the screen frees
        x11.XFree(img)
        return pixels

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def grab(x, y, w, h, step=1):
    """Screen.grab, through a connection of its own."""
    screen = Screen()
    try:
        return screen.grab(x, y, w, h, step)
    finally:
        screen.close()


def state(pixels, width=BAND_W):
    yellow = sum(1 for r, g, b in pixels if r > 200 and g > 200 and b < 80)
    white = sum(1 for r, g, b in pixels if min(r, g, b) > 200)
    face = sum(1 for r, g, b in pixels if max(r, g, b) < 100 and max(r, g, b) - min(r, g, b) < 16)
    if face + yellow + white < 0.8 * len(pixels):
        return 'none'
    return 'hovered' if yellow >= 30 * width / BAND_W else 'shown'


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    w = int(sys.argv[3]) if len(sys.argv) > 3 else BAND_W
    print(state(grab(x - w // 2, y - BAND_H // 2, w, BAND_H), w))


if __name__ == '__main__':
    main()
