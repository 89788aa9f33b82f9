#!/usr/bin/env python3
"""Request to the new value on screen, for the 3160 host actions and the monitor.

Runs the program on a pseudo-terminal of its own (80x25) whose output this
script reads and timestamps, with COM1 on a second pseudo-terminal whose other
end plays the instrument: every request (STX ... CR) is answered at once, each
answer with a value different from the one before, so that each answer changes
the screen. For every answer that the screen shows, the figure is the time
from the arrival of its request at the instrument's end to the arrival of the
first bytes the program writes to its terminal after the answer (before the
next request: an answer that changes nothing on screen, as the first two of
Read Weight/Status, counts for nothing).

  bench/screen_latency.py PROGRAM ROUNDS

Read Weight draws its table after the host pause that follows its last
answer: its figure is the time beyond that pause. The actions that ask for a
value to send (tare, setpoints, control bytes) are left out: their answers
come back after keys typed. Prints one line per action: `action=NAME answers=N median_ms=.. p99_ms=..
max_ms=..`. ROUNDS is how many times each one-shot action is chosen, and the
number of monitor cycles. Nothing here opens a serial port of the machine.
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
import tty

TIMEOUT = 20.0
DOWN = b"\x1b[B"
ENTER = b"\r"
ESC = b"\x1b"
# The host menu's items, as the program lists them.
# (item, name, ms the action waits by design before it draws the answers:
# Read Weight draws its table after the host pause that follows the last one).
ACTIONS = [
    (1, "read weight", 200.0),
    (5, "read setpoints", 0.0),
    (4, "read status bytes", 0.0),
]
MONITOR = 7
HOST_ITEMS = 7


def now():
    return time.clock_gettime(time.CLOCK_MONOTONIC)


class Rig:
    def __init__(self, program):
        self.inst, inst_slave = os.openpty()
        tty.setraw(inst_slave)
        os.set_blocking(self.inst, False)
        path = os.ttyname(inst_slave)
        self.pid, self.term = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
            os.execve(program, [program, "--com1", path], env)
        os.close(inst_slave)
        os.set_blocking(self.term, False)
        self.screen = bytearray()  # everything written to the terminal
        self.outputs = []  # (time, bytes) of every read of the terminal
        self.requests = []  # (arrival, answer sent, its value's digits) of every request answered
        self.request = None
        self.counter = 0
        self.answering = True

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        end = now() + 5
        while now() < end:
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
            self.pump(0.02)
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.term)
        os.close(self.inst)

    def answer(self, request):
        # "2UB" -> "2 UB   12.34": address, blank, command, a value that is
        # new each time; the status bytes of UI at the 5th and 6th characters.
        self.counter += 1
        address, command = request[:1], request[1:3]
        if command == b"UI":
            value = b"\x40\x40" if self.counter % 2 else b"\x41\x40"
            return address + b" " + command + value + b"\r", b""
        # Every digit differs from the answer before and from those of the
        # answers of the same action before (three apart): each is redrawn.
        digits = b"%d" % (self.counter % 9 + 1) * 4
        return address + b" " + command + b" " + digits + b".00\r", digits

    def pump(self, timeout):
        ready, _, _ = select.select([self.term, self.inst], [], [], timeout)
        if self.term in ready:
            try:
                data = os.read(self.term, 65536)
            except OSError:
                data = b""
            if data:
                self.outputs.append((now(), data))
                self.screen += data
        if self.inst in ready:
            try:
                chunk = os.read(self.inst, 65536)
            except OSError:
                chunk = b""
            arrived = now()
            for byte in chunk:
                if byte == 2:
                    self.request = bytearray()
                elif self.request is None:
                    continue
                elif byte == 13:
                    if self.answering and len(self.request) >= 3:
                        answer, digits = self.answer(bytes(self.request))
                        os.write(self.inst, answer)
                        self.requests.append((arrived, now(), digits))
                    self.request = None
                else:
                    self.request.append(byte)

    def until(self, condition, what):
        end = now() + TIMEOUT
        while not condition():
            if now() > end:
                raise TimeoutError(what)
            self.pump(0.01)

    def wait_text(self, text, since):
        self.until(lambda: text in self.screen[since:], f"no {text!r} on screen")

    def keys(self, *keys):
        for key in keys:
            os.write(self.term, key)
            # Each key on its own: an escape sequence is never cut or merged.
            self.pump(0.01)

    def quiet(self, seconds):
        end = now() + seconds
        while now() < end:
            self.pump(max(0.0, end - now()))


def latencies(rig, first_request):
    """Request arrival to the first terminal output after its answer that
    shows it (its value's digits; a status answer: any output), before the
    next request arrives."""
    out = []
    reqs = rig.requests[first_request:]
    for i, (arrived, sent, digits) in enumerate(reqs):
        limit = reqs[i + 1][0] if i + 1 < len(reqs) else float("inf")
        shown = next(
            (t for t, data in rig.outputs if sent <= t < limit and digits in data), None
        )
        if shown is not None:
            out.append((shown - arrived) * 1000.0)
    return out


def summary(name, values):
    values = sorted(values)
    n = len(values)
    if n == 0:
        return f"action={name.replace(' ', '-')} answers=0"
    p99 = values[min(n - 1, max(0, -(-99 * n // 100) - 1))]
    return (
        f"action={name.replace(' ', '-')} answers={n} median_ms={values[(n - 1) // 2]:.3f} "
        f"p99_ms={p99:.3f} max_ms={values[-1]:.3f}"
    )


def main():
    program, rounds = sys.argv[1], int(sys.argv[2])
    rig = Rig(program)
    try:
        rig.wait_text(b"COM1", 0)
        rig.quiet(0.3)
        mark = len(rig.screen)
        rig.keys(*([DOWN] * 4), ENTER)  # the main menu's fifth item: the host demo
        rig.wait_text(b"Read Weight/Status", mark)
        at = 1
        for item, name, nominal in ACTIONS + [(MONITOR, "monitor", 0.0)]:
            values = []
            for _ in range(1 if item == MONITOR else rounds):
                rig.quiet(0.3)
                first = len(rig.requests)
                rig.keys(*([DOWN] * ((item - at) % HOST_ITEMS)), ENTER)
                at = item
                if item == MONITOR:
                    rig.until(lambda: len(rig.requests) - first >= 2 * rounds, "monitor requests")
                    mark = len(rig.screen)
                    rig.keys(ESC)
                    rig.quiet(0.3)
                else:
                    # The action is over once the requests have stopped.
                    rig.until(lambda: len(rig.requests) > first, f"no request for {name}")
                    while True:
                        count = len(rig.requests)
                        rig.quiet(0.5)
                        if len(rig.requests) == count:
                            break
                values += [v - nominal for v in latencies(rig, first)]
            print(summary(name, values), flush=True)
    finally:
        rig.close()


if __name__ == "__main__":
    main()
