#!/usr/bin/env python3
"""A scripted LAN host for the end-to-end checks: listens on PORT of this machine and answers each
connection, in turn, with the next of the welcomes named on the command line, then holds the
connection open until the game hangs up (and lets it go when the game ends).

Usage: fake_host.py PORT WELCOME...
  bad:<MiB>  a welcome of about that many MiB that would be good JSON but for one control
             character at the end of a long string
Prints "LISTENING port=<PORT>" once it listens and "SENT <welcome> <bytes>" after each one.
"""
import socket
import struct
import sys


def bad_welcome(mib):
    head = b'{"t":"welcome","pid":2,"seed":7,"spawn":[0.5,70,0.5],"edits":[],"players":{},"note":"'
    return head + b"a" * (int(mib * (1 << 20)) - len(head) - 3) + b'\x01"}'


def main():
    port, plans = int(sys.argv[1]), sys.argv[2:]
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", port))
    srv.listen(4)
    print("LISTENING port=%d" % port, flush=True)
    for plan in plans:
        conn, _ = srv.accept()
        kind, _, size = plan.partition(":")
        if kind != "bad":
            raise SystemExit("unknown welcome " + plan)
        body = bad_welcome(float(size))
        try:
            conn.sendall(struct.pack(">I", len(body)) + body)
            print("SENT", plan, len(body), flush=True)
            while conn.recv(65536):
                pass
        except OSError:
            pass
        conn.close()


if __name__ == "__main__":
    main()
