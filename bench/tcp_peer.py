#!/usr/bin/env python3
"""The instrument's end of a raw TCP port, for bench/net_figure.sh.

Listens on a free port of 127.0.0.1, prints the program's URL for it
(tcp://127.0.0.1:PORT) on one line, then takes commands on standard input as
bench/pty_peer.py does and answers each with one line of key=value figures:

  feed PID BYTES fair    BYTES of mixed bytes as fast as the program takes
                         them, never more than AHEAD bytes written beyond what
                         it has read (its rchar), as bench/pty_peer.py feeds
  quit

The connection the program makes when a mode opens its channel is taken at
the first command. Between commands what the program sends is dropped.
"""

import os
import random
import select
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_peer import AHEAD, MARKER, TIMEOUT, Usage, now, rchar  # noqa: E402


class TcpPeer:
    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.url = "tcp://127.0.0.1:%d" % self.listener.getsockname()[1]
        self.conn = None

    def connection(self):
        if self.conn is None:
            ready, _, _ = select.select([self.listener], [], [], TIMEOUT)
            if not ready:
                raise TimeoutError("the program did not connect")
            self.conn, _ = self.listener.accept()
            self.conn.setblocking(False)
        return self.conn

    def drop_input(self, timeout=0.0):
        if self.conn is None:
            return
        ready, _, _ = select.select([self.conn], [], [], timeout)
        if ready:
            try:
                self.conn.recv(65536)
            except (BlockingIOError, OSError):
                pass

    def write_all(self, data):
        view = memoryview(data)
        while view:
            self.drop_input()
            _, ready, _ = select.select([], [self.conn], [], 1.0)
            if not ready:
                continue
            try:
                view = view[self.conn.send(view[:65536]):]
            except BlockingIOError:
                continue

    def until(self, condition, what):
        end = now() + TIMEOUT
        while not condition():
            if now() > end:
                raise TimeoutError(what)
            self.drop_input(0.0001)

    def feed(self, pid, count):
        conn = self.connection()
        data = random.Random(1).randbytes(count - len(MARKER)) + MARKER
        read0 = rchar(pid)
        usage = Usage(pid)

        def taken(n):
            return rchar(pid) - read0 >= n

        sent = 0
        end = now() + TIMEOUT
        while sent < count:
            room = AHEAD - (sent - (rchar(pid) - read0))
            if room > 0:
                try:
                    n = conn.send(data[sent : min(count, sent + room)])
                except BlockingIOError:
                    n = 0
                sent += n
                if n:
                    continue
            if now() > end:
                raise TimeoutError("bytes not taken")
            self.drop_input(0.00005)
        self.until(lambda: taken(count), "bytes not taken")
        return f"bytes={count} {usage.figures()}"


def main():
    peer = TcpPeer()
    print(peer.url, flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            return
        try:
            if words[0] == "feed" and len(words) >= 4 and words[3] == "fair":
                answer = peer.feed(int(words[1]), int(words[2]))
            else:
                answer = f"error=unknown-command:{words[0]}"
        except (TimeoutError, OSError) as e:
            answer = f"error={type(e).__name__}:{str(e).replace(' ', '-')}"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
