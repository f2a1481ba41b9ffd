#!/usr/bin/env python3
"""Makes a process's frames take 50 to 100 ms, as a busy machine does: it lets the process run
for 15 ms at a time and stops it for 40 to 85 ms in between, until it is ended (and then lets the
process go on).

Usage: slow_frames.py PID
"""
import os
import random
import signal
import sys
import time


def main(argv):
    pid = int(argv[1])

    def let_go(*_):
        try:
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass
        sys.exit(0)

    signal.signal(signal.SIGTERM, let_go)
    signal.signal(signal.SIGINT, let_go)
    rng = random.Random(7)
    try:
        while True:
            os.kill(pid, signal.SIGSTOP)
            time.sleep(rng.uniform(0.04, 0.085))
            os.kill(pid, signal.SIGCONT)
            time.sleep(0.015)
    except ProcessLookupError:
        pass


if __name__ == '__main__':
    main(sys.argv)
