#!/usr/bin/env python3
"""Watches which screen the game shows, as a player sees the screens change: reads a few button
places of the X screen about 25 times a second and prints the name of each new screen on a line
of its own (flushed at once) until it is ended.

Usage: screen_watch.py title|world
  title  the title side, by the one button its screen has at these places: "title"
         (Singleplayer), "worlds" (the list's Back), "create" (its Cancel), "options" (Done),
         "multiplayer" (the LAN menu's Back)
  world  a running world: "pause" (Back to Game) or "world" (no pause menu)
A look that finds none or several of them names nothing (a frame between two screens).
"""
import sys
import time

from button_state import Screen, state

TITLE_SIDE = {'title': (640, 317), 'worlds': (640, 648), 'create': (640, 605), 'options': (640, 677),
              'multiplayer': (640, 518)}
PAUSE = (640, 274)
BAND_W, BAND_H = 340, 17


def button_there(screen, x, y):
    return state(screen.grab(x - BAND_W // 2, y - BAND_H // 2, BAND_W, BAND_H, 2), BAND_W) != 'none'


def look(screen, mode):
    if mode == 'world':
        return 'pause' if button_there(screen, *PAUSE) else 'world'
    found = [name for name, (x, y) in TITLE_SIDE.items() if button_there(screen, x, y)]
    return found[0] if len(found) == 1 else None


def main(argv):
    mode = argv[1]
    screen = Screen()
    last = None
    while True:
        now = look(screen, mode)
        if now is not None and now != last:
            print(now, flush=True)
            last = now
        time.sleep(0.04)


if __name__ == '__main__':
    main(sys.argv)
