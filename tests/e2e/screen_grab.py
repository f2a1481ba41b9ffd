#!/usr/bin/env python3
"""Writes what the X screen shows in its top-left 1280 x 720 pixels (the game's window, which
opens there) to a PNG file, for png_check.py and for looking at.

Usage: screen_grab.py FILE
"""
import ctypes
import struct
import sys
import zlib

WIDTH, HEIGHT = 1280, 720
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the pixel layout.
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int), ('format', ctypes.c_int),
                ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int), ('red_mask', ctypes.c_ulong),
                ('green_mask', ctypes.c_ulong), ('blue_mask', ctypes.c_ulong)]


def grab_rgb():
    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit('cannot open the X display')
    img = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), 0, 0, WIDTH, HEIGHT, ALL_PLANES, Z_PIXMAP)
    if not img:
        sys.exit('cannot read the screen')
    im = img.contents
    if im.bits_per_pixel != 32 or im.byte_order != 0:
        sys.exit('only 32-bit least-significant-byte-first screens are read')
    data = ctypes.string_at(im.data, im.bytes_per_line * HEIGHT)
    rows = []
    for y in range(HEIGHT):
        line = data[y * im.bytes_per_line:y * im.bytes_per_line + 4 * WIDTH]
        rgb = bytearray(3 * WIDTH)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]  # BGRX to RGB
        rows.append(bytes(rgb))
    x11.XCloseDisplay(dpy)
    return rows


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)


def main():
    raw = b''.join(b'\x00' + row for row in grab_rgb())
    with open(sys.argv[1], 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n')
        out.write(chunk(b'IHDR', struct.pack('>IIBBBBB', WIDTH, HEIGHT, 8, 2, 0, 0, 0)))
        out.write(chunk(b'IDAT', zlib.compress(raw, 6)))
        out.write(chunk(b'IEND', b''))


if __name__ == '__main__':
    main()
