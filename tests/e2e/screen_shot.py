#!/usr/bin/env python3
"""Saves what the X display shows now as a PNG (24-bit colour), for looking at a scene that a
script has driven the real window into.

Usage: screen_shot.py FILE
Reads the screen through the X library, like button_state.py.
"""
import ctypes
import struct
import sys
import zlib

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the ones read here.
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


def grab():
    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit('cannot open the X display')
    w, h = x11.XDisplayWidth(dpy, 0), x11.XDisplayHeight(dpy, 0)
    img = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), 0, 0, w, h, ALL_PLANES, Z_PIXMAP)
    if not img or img.contents.bits_per_pixel != 32:
        sys.exit('cannot read the screen as 32-bit pixels')
    im = img.contents
    raw = ctypes.string_at(im.data, im.bytes_per_line * h)
    x11.XCloseDisplay(dpy)
    rows = []
    for j in range(h):
        line = raw[j * im.bytes_per_line: j * im.bytes_per_line + 4 * w]
        rgb = bytearray(3 * w)
        rgb[0::3] = line[2::4]  # the pixels are blue, green, red, unused
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(b'\0' + bytes(rgb))
    return w, h, b''.join(rows)


def write_png(path, w, h, data):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(data, 6)))
        f.write(chunk(b'IEND', b''))


def main():
    w, h, data = grab()
    write_png(sys.argv[1], w, h, data)


if __name__ == '__main__':
    main()
