#!/usr/bin/env python3
"""The read command's running costs, each beside cat reading the same line.

Usage: bench/read_figures.py SCALEDEMO [--quick]

Every reader reads the slave end of a pseudo-terminal of its own whose master
this script holds; cat's is raw, so it passes each frame on as it comes.

  latency   a frame written to the pseudo-terminal, and the moment its record
            (scaledemo read, a whole line) or the frame itself (cat) arrives
            on the reader's stdout pipe; frames 10 ms apart, the first ones
            dropped; median ratio to cat's, p50/p99/max in ms
  cpu       BYTES of continuous-output frames fed as fast as the reader takes
            them, never more than 2 KiB written beyond what it has read
            (rchar), its stdout on /dev/null: CPU (the scheduler's run time of
            every thread) per MB of frames, beside cat's, the two fed in turn
            five times: the medians, and the median of the ratios within a
            turn; the same frame again and again (a scale at rest), and every
            frame another weight (a load settling)
  memory    VmRSS and VmHWM of one scaledemo read after each of several
            streams of an hour of frames at 10 a second (36,000 frames each)

Prints one line per figure. Nothing here opens a serial port of the machine.
"""

import os
import select
import statistics
import subprocess
import sys
import time
import tty

AHEAD = 2048
FRAME = b"\x024! 001234000050\r"


def now():
    return time.clock_gettime(time.CLOCK_MONOTONIC)


def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total


def rchar(pid):
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def memory(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key = line.split(":")[0]
            if key in ("VmRSS", "VmHWM"):
                figures[key] = int(line.split()[1])
    return figures


class Line:
    """A pseudo-terminal: the reader gets the slave's path."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)  # cat's line passes every byte on at once
        self.path = os.ttyname(self.slave)

    def close(self):
        os.close(self.master)
        os.close(self.slave)

    def drain(self):
        # What the reader sends back (nothing, for these readers).
        while select.select([self.master], [], [], 0)[0]:
            try:
                if not os.read(self.master, 65536):
                    return
            except OSError:
                return


def start(command, stdout):
    return subprocess.Popen(command, stdout=stdout, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL)


def stop(reader):
    reader.terminate()
    try:
        reader.wait(5)
    except subprocess.TimeoutExpired:
        reader.kill()
        reader.wait()


def latency(command, whole_line, frames):
    line = Line()
    reader = start(command(line.path), subprocess.PIPE)
    out = reader.stdout.fileno()
    pending = b""

    def arrival(deadline):
        # Blocks until the frame's output is whole on the pipe.
        nonlocal pending
        while True:
            if whole_line and b"\n" in pending:
                pending = pending[pending.index(b"\n") + 1:]
                return now()
            if not whole_line and len(pending) >= len(FRAME):
                pending = pending[len(FRAME):]
                return now()
            left = deadline - now()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                return None
            chunk = os.read(out, 65536)
            if not chunk:
                return None
            pending += chunk

    # The reader is up once a frame comes through.
    end = now() + 10
    while now() < end:
        os.write(line.master, FRAME)
        if arrival(now() + 0.1) is not None:
            break
    time.sleep(0.05)
    while select.select([out], [], [], 0)[0] and os.read(out, 65536):
        pass
    pending = b""
    delays = []
    for _ in range(frames):
        line.drain()
        t0 = now()
        os.write(line.master, FRAME)
        t1 = arrival(t0 + 5)
        if t1 is None:
            raise TimeoutError("no output for a frame")
        delays.append((t1 - t0) * 1000.0)
        time.sleep(0.01)
    stop(reader)
    line.close()
    return delays


def frames_of(count, changing):
    if not changing:
        return FRAME * (count // len(FRAME))
    # Every frame another weight, as while a load settles.
    return b"".join(b"\x024( %06d000050\r" % (i % 1000000) for i in range(count // len(FRAME)))


def feed_fairly(line, pid, data):
    """Writes `data` to the line as fast as the reader `pid` takes it, never
    more than AHEAD bytes beyond what it has read, and waits until it has
    read it all."""
    read0 = rchar(pid)
    sent = 0
    while sent < len(data):
        room = AHEAD - (sent - (rchar(pid) - read0))
        if room > 0:
            try:
                sent += os.write(line.master, data[sent:sent + room])
                continue
            except BlockingIOError:
                pass
        line.drain()
        time.sleep(0.00005)
    while rchar(pid) - read0 < len(data):
        time.sleep(0.0005)


def feed(command, count, changing=False):
    line = Line()
    reader = start(command(line.path), subprocess.DEVNULL)
    # Up once it has opened the line and read a first frame.
    time.sleep(0.2)
    base = rchar(reader.pid)
    os.write(line.master, FRAME)
    end = now() + 10
    while rchar(reader.pid) - base < len(FRAME):
        if now() > end:
            raise TimeoutError("the reader reads nothing")
        time.sleep(0.001)
    data = frames_of(count, changing)
    os.set_blocking(line.master, False)
    cpu0 = cpu_ns(reader.pid)
    t0 = now()
    feed_fairly(line, reader.pid, data)
    cpu = cpu_ns(reader.pid) - cpu0
    seconds = now() - t0
    stop(reader)
    line.close()
    megabytes = len(data) / 1e6
    return cpu / 1e9 / megabytes, len(data) / seconds


def memory_over_hours(command, hours):
    line = Line()
    reader = start(command(line.path), subprocess.DEVNULL)
    time.sleep(0.3)
    samples = [memory(reader.pid)]
    hour = FRAME * 36000
    os.set_blocking(line.master, False)
    for _ in range(hours):
        feed_fairly(line, reader.pid, hour)
        samples.append(memory(reader.pid))
    stop(reader)
    line.close()
    return samples


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, -(-p * len(ordered) // 100) - 1))]


def main():
    scaledemo = sys.argv[1]
    quick = "--quick" in sys.argv[2:]
    frames = 100 if quick else 500
    count = 400000 if quick else 4000000
    hours = 2 if quick else 6
    # The line as cat reads it, 8 data bits without parity: with parity the
    # line discipline checks and marks every byte, at a cost to any reader.
    read = lambda path: [scaledemo, "read", path, "--line", "9600,N,8,1", "--timeout", "60"]  # noqa: E731
    cat = lambda path: ["cat", path]  # noqa: E731

    ours = latency(read, True, frames)
    theirs = latency(cat, False, frames)
    ratio = statistics.median(ours) / statistics.median(theirs)
    print(f"latency  read: p50 {statistics.median(ours):.3f} ms, p99 {percentile(ours, 99):.3f} ms, "
          f"max {max(ours):.3f} ms (n={frames}); cat: p50 {statistics.median(theirs):.3f} ms, "
          f"p99 {percentile(theirs, 99):.3f} ms; median ratio {ratio:.2f} x cat")

    # The read command and cat fed in turn, five turns: each figure the
    # median of the five, the ratio the median of the ratios within a turn,
    # so that the load of the machine at any moment weighs on both alike.
    for changing, what in ((False, "at rest"), (True, "settling")):
        turns = [(feed(read, count, changing), feed(cat, count, changing)) for _ in range(5)]
        ours_cpu = statistics.median(ours[0] for ours, _ in turns)
        cat_cpu = statistics.median(theirs[0] for _, theirs in turns)
        ratio = statistics.median(ours[0] / theirs[0] for ours, theirs in turns)
        print(f"cpu      read, {what}: {ours_cpu:.4f} s/MB "
              f"({statistics.median(ours[1] for ours, _ in turns):.0f} bytes/s); "
              f"cat: {cat_cpu:.4f} s/MB "
              f"({statistics.median(theirs[1] for _, theirs in turns):.0f} bytes/s); "
              f"{ratio:.2f} x cat (paired, in turn)")

    samples = memory_over_hours(read, hours)
    print("memory   read: " + ", ".join(
        f"{i} h VmRSS {s['VmRSS']} kB VmHWM {s['VmHWM']} kB" for i, s in enumerate(samples)))


if __name__ == "__main__":
    main()
