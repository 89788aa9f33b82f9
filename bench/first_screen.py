#!/usr/bin/env python3
"""Time from exec of the program to its first full screen on the terminal.

The program runs on a pseudo-terminal of 80x25 that this script holds; the
clock starts just before the fork that execs it and stops when the terminal
has received the status line (the last text of the first screen). Nothing
else stands between the two: no terminal emulator, no shell, no polling.

Usage: bench/first_screen.py PROGRAM [RUNS]
Prints: "exec to first full screen over N runs: min A ms, median B ms, max C ms".
"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

STATUS = b"Host Port Address:2 <CR>"


def one_run(program):
    start = time.monotonic_ns()
    pid, master = pty.fork()
    if pid == 0:
        # The child: an 80x25 terminal of a type every machine here has.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ["TERM"] = "xterm-256color"
        os.environ["LANG"] = "C.UTF-8"
        os.execv(program, [program])
    seen = b""
    end = None
    deadline = start + 10_000_000_000
    while end is None:
        left = (deadline - time.monotonic_ns()) / 1e9
        if left <= 0:
            break
        ready, _, _ = select.select([master], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen = seen[-len(STATUS):] + chunk
        if STATUS in seen:
            end = time.monotonic_ns()
    os.kill(pid, signal.SIGTERM)
    # Keep reading so that the program's restore of the terminal can finish.
    while True:
        ready, _, _ = select.select([master], [], [], 2)
        if not ready:
            break
        try:
            if not os.read(master, 65536):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    os.close(master)
    if end is None:
        sys.exit("no full screen within 10 s")
    return (end - start) / 1e6


def main():
    program = os.path.realpath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    times = sorted(one_run(program) for _ in range(runs))
    print(
        f"exec to first full screen over {runs} runs: min {times[0]:.1f} ms, "
        f"median {times[(runs - 1) // 2]:.1f} ms, max {times[-1]:.1f} ms"
    )


if __name__ == "__main__":
    main()
