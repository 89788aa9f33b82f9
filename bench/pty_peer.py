#!/usr/bin/env python3
"""The instrument's end of a pseudo-terminal, for the figures in bench/.

Creates a pseudo-terminal, prints the path of the program's end on one line,
then takes commands on standard input, one a line, and answers each with one
line of key=value figures. Between commands it reads and drops whatever the
program sends, and writes nothing.

  feed PID BYTES burst      BYTES of mixed bytes, as fast as the program takes
                            them: a burst of at most BURST bytes each time the
                            program has shown everything and waits again, so
                            that its receive queue cannot overflow
  feed PID BYTES stream     BYTES as fast as the pseudo-terminal takes them
  feed PID BYTES paced RATE BYTES at RATE bytes a second, a little each
                            millisecond, as a serial line delivers them
  host PID COUNT silent     records the arrival of COUNT requests (STX ... CR)
  host PID COUNT answer     the same, answering each at once as a 3160 would
  quit

The program is PID: its CPU time (all threads, from schedstat, and utime+stime
from stat), its wake-ups (voluntary context switches) and the bytes it has read
(rchar) come from /proc. Every stream ends with MARKER, so that the screen can
be checked for the last bytes.
"""

import os
import random
import select
import sys
import termios
import time
import tty

MARKER = b"<FIGURES-END>"
BURST = 8000  # under the program's 8 KiB receive queue
TIMEOUT = 120.0


def now():
    return time.clock_gettime(time.CLOCK_MONOTONIC)


def read_proc(pid, name):
    with open(f"/proc/{pid}/{name}", "rb") as f:
        return f.read().decode("ascii", "replace")


def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        total += int(read_proc(pid, f"task/{task}/schedstat").split()[0])
    return total


def ticks(pid):
    fields = read_proc(pid, "stat").rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def wakeups(pid):
    for line in read_proc(pid, "status").splitlines():
        if line.startswith("voluntary_ctxt_switches:"):
            return int(line.split()[1])
    return 0


def rchar(pid):
    for line in read_proc(pid, "io").splitlines():
        if line.startswith("rchar:"):
            return int(line.split()[1])
    return 0


def waits_for_ever(pid):
    """True when the program sleeps in poll() with no time-out: it has taken
    and shown everything and waits for the next key or byte."""
    fields = read_proc(pid, "syscall").split()
    if len(fields) < 4:
        return False  # running
    number, timeout = int(fields[0]), int(fields[3], 16)
    if number == 7:  # poll(fds, n, -1)
        return timeout in (0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF)
    if number == 271:  # ppoll(fds, n, NULL, ...)
        return timeout == 0
    return False


class Usage:
    def __init__(self, pid):
        self.pid = pid
        self.start = (now(), cpu_ns(pid), ticks(pid), wakeups(pid))

    def figures(self):
        t, c, k, w = now(), cpu_ns(self.pid), ticks(self.pid), wakeups(self.pid)
        t0, c0, k0, w0 = self.start
        return (
            f"seconds={t - t0:.6f} cpu_ns={c - c0} ticks={k - k0} "
            f"hz={os.sysconf('SC_CLK_TCK')} wakeups={w - w0}"
        )


class Peer:
    def __init__(self):
        self.master, self.slave = os.openpty()
        # Raw before the program opens it: nothing is echoed back meanwhile.
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.path = os.ttyname(self.slave)

    def drop_input(self, timeout=0.0):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                return os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                return b""
        return b""

    def write_all(self, data):
        view = memoryview(data)
        while view:
            self.drop_input()
            _, ready, _ = select.select([], [self.master], [], 1.0)
            if not ready:
                continue
            try:
                n = os.write(self.master, view[:65536])
            except BlockingIOError:
                continue
            view = view[n:]

    def until(self, condition, what):
        end = now() + TIMEOUT
        while not condition():
            if now() > end:
                raise TimeoutError(what)
            self.drop_input()
            time.sleep(0.0001)

    def feed(self, pid, count, how, rate=0.0):
        rng = random.Random(1)
        data = rng.randbytes(count - len(MARKER)) + MARKER
        # Under PARMRK the line discipline doubles every 0xFF on its way to
        # the program, which counts in what it reads.
        iflag = termios.tcgetattr(self.slave)[0]
        doubled = iflag & termios.PARMRK and not iflag & termios.ISTRIP
        read0 = rchar(pid)
        usage = Usage(pid)

        def taken(n):
            raw = n + (data.count(0xFF, 0, n) if doubled else 0)
            return rchar(pid) - read0 >= raw
        if how == "burst":
            for start in range(0, count, BURST):
                self.until(lambda: taken(start) and waits_for_ever(pid), "program busy")
                self.write_all(data[start : start + BURST])
            self.until(lambda: taken(count) and waits_for_ever(pid), "program busy")
        elif how == "stream":
            self.write_all(data)
            self.until(lambda: taken(count), "bytes not taken")
        else:
            t0 = now()
            sent = 0
            while sent < count:
                due = min(count, int((now() - t0) * rate))
                if due > sent:
                    self.write_all(data[sent:due])
                    sent = due
                time.sleep(0.001)
            self.until(lambda: taken(count), "bytes not taken")
        return f"bytes={count} {usage.figures()}"

    def host(self, pid, count, answer):
        times = []
        request = None
        usage = None
        while len(times) < count:
            chunk = self.drop_input(TIMEOUT)
            arrived = now()
            if not chunk:
                raise TimeoutError("no request")
            for byte in chunk:
                if byte == 2:
                    request = bytearray()
                elif request is None:
                    continue
                elif byte == 13:
                    times.append(arrived)
                    if usage is None:
                        usage = Usage(pid)
                    if answer and len(request) >= 3:
                        self.write_all(self.response(bytes(request)))
                    request = None
                else:
                    request.append(byte)
            if len(times) >= count:
                break
        figures = usage.figures()
        nominal = 0.2 if answer else 1.0
        deviations = sorted(
            (b - a - nominal) * 1000.0 for a, b in zip(times, times[1:])
        )
        absolute = sorted(abs(d) for d in deviations)
        n = len(deviations)
        p99 = absolute[min(n - 1, max(0, -(-99 * n // 100) - 1))]
        return (
            f"intervals={n} nominal_ms={nominal * 1000:.0f} "
            f"median_ms={deviations[(n - 1) // 2]:.3f} p99_abs_ms={p99:.3f} "
            f"max_abs_ms={absolute[-1]:.3f} min_ms={deviations[0]:.3f} "
            f"max_ms={deviations[-1]:.3f} {figures}"
        )

    @staticmethod
    def response(request):
        # "2UB" -> "2 UB   12.34": address, blank, command, the value; the
        # status bytes of UI at the 5th and 6th characters.
        address, command = request[:1], request[1:3]
        value = b"\x40\x40" if command == b"UI" else b"   12.34"
        return address + b" " + command + value + b"\r"


def main():
    peer = Peer()
    print(peer.path, flush=True)
    os.set_blocking(sys.stdin.fileno(), True)
    while True:
        ready, _, _ = select.select([sys.stdin, peer.master], [], [])
        if peer.master in ready:
            peer.drop_input()
        if sys.stdin not in ready:
            continue
        line = sys.stdin.readline()
        if not line:
            return
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "quit":
                return
            if words[0] == "feed":
                rate = float(words[4]) if len(words) > 4 else 0.0
                answer = peer.feed(int(words[1]), int(words[2]), words[3], rate)
            elif words[0] == "host":
                answer = peer.host(int(words[1]), int(words[2]), words[3] == "answer")
            else:
                answer = f"error=unknown-command:{words[0]}"
        except (TimeoutError, OSError) as e:
            answer = f"error={type(e).__name__}:{str(e).replace(' ', '-')}"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
