#!/usr/bin/env python3
"""Tells what the screen shows of a menu button centred at pixel (X, Y), read from the X display.

Usage: button_state.py X Y [W]
Prints one word:
  hovered  the button is drawn and its caption is yellow (the pointer is on it)
  shown    the button is drawn, its caption is not yellow
  none     no button there
A button is drawn when at least 80% of a band W x 17 pixels (W 340 unless given; narrower for a
narrow button) through its middle is the flat dark grey of a button face or the caption; the caption is yellow when 30 or more pixels of the
band are (high red and green, low blue). Reads the screen through the X library, which the game's
window system needs anyway.
"""
import ctypes
import sys

BAND_W, BAND_H = 340, 17
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


def grab(x, y, w, h):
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
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit('cannot open the X display')
    img = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), x, y, w, h, ALL_PLANES, Z_PIXMAP)
    if not img:
        sys.exit('cannot read the screen')
    pixels = []
    for j in range(h):
        for i in range(w):
            p = x11.XGetPixel(img, i, j)
            pixels.append(((p >> 16) & 255, (p >> 8) & 255, p & 255))
    x11.XCloseDisplay(dpy)
    return pixels


def state(pixels):
    yellow = sum(1 for r, g, b in pixels if r > 200 and g > 200 and b < 80)
    white = sum(1 for r, g, b in pixels if min(r, g, b) > 200)
    face = sum(1 for r, g, b in pixels if max(r, g, b) < 100 and max(r, g, b) - min(r, g, b) < 16)
    if face + yellow + white < 0.8 * len(pixels):
        return 'none'
    return 'hovered' if yellow >= 30 else 'shown'


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    w = int(sys.argv[3]) if len(sys.argv) > 3 else BAND_W
    print(state(grab(x - w // 2, y - BAND_H // 2, w, BAND_H)))


if __name__ == '__main__':
    main()
