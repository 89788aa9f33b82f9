#!/usr/bin/env python3
"""The instrument's end of a pseudo-terminal, for the figures in bench/.

Creates a pseudo-terminal, prints the path of the program's end on one line,
then takes commands on standard input, one a line, and answers each with one
line of key=value figures. Between commands it reads and drops whatever the
program sends, and writes nothing.

  feed PID BYTES fair [TMUX] [frames]
                            BYTES of mixed bytes (or of continuous-output
                            frames, each weight another), as fast as the reader takes them but never
                            more than AHEAD bytes written beyond what it has
                            read: every reader is fed the same way
  feed PID BYTES paced RATE [TMUX] [frames]
                            BYTES at RATE bytes a second, a piece each
                            millisecond, as a serial line delivers them
  host PID COUNT silent     records the arrival of COUNT requests (STX ... CR)
  host PID COUNT answer     the same, answering each at once as a 3160 would
  quit

The reader is PID: its CPU time (all threads, from schedstat, and utime+stime
from stat), its wake-ups (voluntary context switches), the bytes it has read
(rchar) and written (wchar), its write calls (syscw) come from /proc; TMUX (0: none) is the tmux server
that draws its terminal, whose CPU time is reported beside it. Every stream
ends with MARKER, so that the screen can be checked for the last bytes.
"""

import os
import random
import select
import sys
import termios
import time
import tty

MARKER = b"<FIGURES-END>"
AHEAD = 2048  # bytes written beyond what the reader has read, at most
FRAME = b"\x024! 001234000050\r"  # a continuous-output frame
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


def io_count(pid, name):
    for line in read_proc(pid, "io").splitlines():
        if line.startswith(name + ":"):
            return int(line.split()[1])
    return 0


def rchar(pid):
    return io_count(pid, "rchar")


class Usage:
    def __init__(self, pid, tmux=0):
        self.pid = pid
        self.tmux = tmux
        self.start = self.sample()

    def sample(self):
        p = self.pid
        t = self.tmux
        return (now(), cpu_ns(p), ticks(p), wakeups(p), io_count(p, "wchar"),
                cpu_ns(t) if t else 0, wakeups(t) if t else 0, io_count(p, "syscw"))

    def figures(self):
        t, c, k, w, o, tc, tw, wc = self.sample()
        t0, c0, k0, w0, o0, tc0, tw0, wc0 = self.start
        return (
            f"seconds={t - t0:.6f} cpu_ns={c - c0} ticks={k - k0} "
            f"hz={os.sysconf('SC_CLK_TCK')} wakeups={w - w0} written={o - o0} "
            f"tmux_cpu_ns={tc - tc0} tmux_wakeups={tw - tw0} writes={wc - wc0}"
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

    def feed(self, pid, count, how, rate=0.0, tmux=0, content="mixed"):
        rng = random.Random(1)
        if content == "frames":
            # Each frame's weight differs from the one before, so that each
            # one changes the screen; the last one is FRAME.
            n = (count - len(MARKER)) // len(FRAME)
            body = b"".join(
                b"\x024! %06d000050\r" % (k * 7919 % 1000000) for k in range(n - 1)
            ) + FRAME
            data = body + b"\x00" * (count - len(MARKER) - len(body)) + MARKER
        else:
            data = rng.randbytes(count - len(MARKER)) + MARKER
        # Under PARMRK the line discipline doubles every 0xFF on its way to
        # the reader, which counts in what it reads.
        iflag = termios.tcgetattr(self.slave)[0]
        doubled = iflag & termios.PARMRK and not iflag & termios.ISTRIP
        read0 = rchar(pid)

        def taken(n):
            return rchar(pid) - read0 >= n + (data.count(0xFF, 0, n) if doubled else 0)
        usage = Usage(pid, tmux)
        if how == "fair":
            sent = 0
            raw_sent = 0  # as the reader reads them: 0xFF doubled under PARMRK
            end = now() + TIMEOUT
            while sent < count:
                room = AHEAD - (raw_sent - (rchar(pid) - read0))
                if room > 0:
                    try:
                        n = os.write(self.master, data[sent : min(count, sent + room)])
                    except BlockingIOError:
                        n = 0
                    raw_sent += n + (data.count(0xFF, sent, sent + n) if doubled else 0)
                    sent += n
                    if n:
                        continue
                if now() > end:
                    raise TimeoutError("bytes not taken")
                self.drop_input()
                time.sleep(0.00005)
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
        # Nothing answers: the 1.0 s time-out, then the 0.2 s host pause.
        nominal = 0.2 if answer else 1.2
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
                pid, count, how = int(words[1]), int(words[2]), words[3]
                rest = words[4:]
                rate = float(rest.pop(0)) if how == "paced" else 0.0
                tmux = int(rest.pop(0)) if rest else 0
                content = rest.pop(0) if rest else "mixed"
                answer = peer.feed(pid, count, how, rate, tmux, content)
            elif words[0] == "host":
                answer = peer.host(int(words[1]), int(words[2]), words[3] == "answer")
            else:
                answer = f"error=unknown-command:{words[0]}"
        except (TimeoutError, OSError) as e:
            answer = f"error={type(e).__name__}:{str(e).replace(' ', '-')}"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
