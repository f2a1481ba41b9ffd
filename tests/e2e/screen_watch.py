#!/usr/bin/env python3
"""Watches which screen the game shows, as a player sees the screens change: reads a few places
of the X screen about 25 times a second and prints each new screen on a line of its own (flushed
at once), "TIME NAME", until it is ended. TIME is the clock of the system (seconds since the
epoch, as bash's EPOCHREALTIME) taken after the look that found the screen: the screen was there
by then.

Usage: screen_watch.py title|world
  title  the title side, by the one button its screen has at these places: "title"
         (Singleplayer), "worlds" (the list's Back), "create" (its Cancel), "options" (Done),
         "multiplayer" (the LAN menu's Back)
  world  a running world: "pause" (Back to Game), "chest" (a container screen's grey panel
         between its slots and the inventory's) or "world" (neither)
A look that finds none or several of them names nothing (a frame between two screens).

It also prints each press of a mouse button as the X server dated it, "press MS BUTTON" (MS the
server's milliseconds, the time the game reads with the event), through the server's RECORD
extension; without it, no presses.
"""
import ctypes
import sys
import time

from button_state import Screen, state

TITLE_SIDE = {'title': (640, 317), 'worlds': (640, 648), 'create': (640, 605), 'options': (640, 677),
              'multiplayer': (640, 518)}
PAUSE = (640, 274)
PANEL = (600, 365, 80, 40)
BAND_W, BAND_H = 340, 17
BUTTON_PRESS = 4
RECORD_FROM_SERVER = 0
RECORD_ALL_CLIENTS = 3


class Range8(ctypes.Structure):
    _fields_ = [('first', ctypes.c_ubyte), ('last', ctypes.c_ubyte)]


class Range16(ctypes.Structure):
    _fields_ = [('first', ctypes.c_ushort), ('last', ctypes.c_ushort)]


class ExtRange(ctypes.Structure):
    _fields_ = [('ext_major', Range8), ('ext_minor', Range16)]


class RecordRange(ctypes.Structure):
    _fields_ = [('core_requests', Range8), ('core_replies', Range8), ('ext_requests', ExtRange),
                ('ext_replies', ExtRange), ('delivered_events', Range8), ('device_events', Range8),
                ('errors', Range8), ('client_started', ctypes.c_int), ('client_died', ctypes.c_int)]


class InterceptData(ctypes.Structure):
    _fields_ = [('id_base', ctypes.c_ulong), ('server_time', ctypes.c_ulong), ('client_seq', ctypes.c_ulong),
                ('category', ctypes.c_int), ('client_swapped', ctypes.c_int),
                ('data', ctypes.POINTER(ctypes.c_ubyte)), ('data_len', ctypes.c_ulong)]


CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(InterceptData))


class Presses:
    """The presses of mouse buttons the X server sees, as they come: `poll()` prints those since
    the last poll. Does nothing where the server has no RECORD extension."""

    def __init__(self):
        self.on = False
        try:
            x11 = ctypes.CDLL('libX11.so.6')
            tst = ctypes.CDLL('libXtst.so.6')
        except OSError:
            return
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        tst.XRecordQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        tst.XRecordAllocRange.restype = ctypes.POINTER(RecordRange)
        tst.XRecordCreateContext.restype = ctypes.c_ulong
        tst.XRecordCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int,
                                             ctypes.POINTER(ctypes.POINTER(RecordRange)), ctypes.c_int]
        tst.XRecordEnableContextAsync.argtypes = [ctypes.c_void_p, ctypes.c_ulong, CALLBACK, ctypes.c_void_p]
        tst.XRecordProcessReplies.argtypes = [ctypes.c_void_p]
        tst.XRecordFreeData.argtypes = [ctypes.POINTER(InterceptData)]
        self.tst = tst
        control = x11.XOpenDisplay(None)
        self.data = x11.XOpenDisplay(None)
        major, minor = ctypes.c_int(), ctypes.c_int()
        if not control or not self.data or not tst.XRecordQueryVersion(control, major, minor):
            return
        rng = tst.XRecordAllocRange()
        rng.contents.device_events.first = BUTTON_PRESS
        rng.contents.device_events.last = BUTTON_PRESS
        clients = ctypes.c_ulong(RECORD_ALL_CLIENTS)
        ctx = tst.XRecordCreateContext(control, 0, ctypes.byref(clients), 1, ctypes.byref(rng), 1)
        x11.XSync(control, 0)
        self.callback = CALLBACK(self.seen)  # kept, as the library calls it later
        self.on = bool(ctx) and bool(tst.XRecordEnableContextAsync(self.data, ctx, self.callback, None))

    def seen(self, _closure, data):
        d = data.contents
        if d.category == RECORD_FROM_SERVER and d.data_len >= 2 and (d.data[0] & 0x7F) == BUTTON_PRESS:
            raw = bytes(d.data[i] for i in range(8))
            print(f'press {int.from_bytes(raw[4:8], "little")} {raw[1]}', flush=True)
        self.tst.XRecordFreeData(data)

    def poll(self):
        if self.on:
            self.tst.XRecordProcessReplies(self.data)


def button_there(screen, x, y):
    """A button's face with a caption on it (a dark view of the world is no button)."""
    px = screen.grab(x - BAND_W // 2, y - BAND_H // 2, BAND_W, BAND_H, 2)
    caption = sum(1 for r, g, b in px if min(r, g, b) > 200 or (r > 200 and g > 200 and b < 80))
    return state(px, BAND_W) != 'none' and caption >= 15


def panel_there(screen):
    px = screen.grab(*PANEL, 2)
    return sum(1 for c in px if 185 <= min(c) and max(c) <= 210) >= 0.9 * len(px)


def look(screen, mode):
    if mode == 'world':
        if button_there(screen, *PAUSE):
            return 'pause'
        return 'chest' if panel_there(screen) else 'world'
    found = [name for name, (x, y) in TITLE_SIDE.items() if button_there(screen, x, y)]
    return found[0] if len(found) == 1 else None


def main(argv):
    mode = argv[1]
    screen = Screen()
    presses = Presses()
    last = None
    while True:
        presses.poll()
        now = look(screen, mode)
        if now is not None and now != last:
            print(f'{time.time():.3f} {now}', flush=True)
            last = now
        time.sleep(0.04)


if __name__ == '__main__':
    main(sys.argv)
