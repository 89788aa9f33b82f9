#!/usr/bin/env python3
"""The publish rate of scaledemo read --mqtt, and its CPU per record beside
mosquitto_pub's for the same payloads, in one run.

Usage: bench/mqtt_figures.py SCALEDEMO [--records N]

A mosquitto of this script's own runs on 127.0.0.1 and a free port, with its
own configuration in a temporary folder (found in /usr/sbin, where Debian puts
it). A subscriber (mosquitto_sub, QoS 1) takes every message of both topics.

  scaledemo   continuous-output frames, the weight counting up, written to
              the master of a pseudo-terminal as fast as the reader takes
              them; `scaledemo read PTY --count N --mqtt URL` ends once the
              broker has acknowledged all N records. The rate is N over its
              time from start to end (connect and the last acknowledgement
              included); its CPU is user + system time from wait4.
  stdout      the same command without --mqtt, its records to /dev/null:
              what reading and decoding the frames cost, so that the
              difference is what publishing them costs.
  mosquitto_pub
              the same N records, the payloads the subscriber received from
              scaledemo, one a line: `mosquitto_pub -q 1 -l` publishes each
              line as a message, at QoS 1 as well. Its CPU the same way.

Both are checked: the subscriber must receive every record of each. Prints
one line per figure. Nothing here opens a serial port of the machine.
"""

import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty


def now():
    return time.clock_gettime(time.CLOCK_MONOTONIC)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with open("/proc/net/tcp") as f:
        return any(f"0100007F:{port:04X} 00000000:0000 0A" in line for line in f)


def until(condition, bound=20.0):
    end = now() + bound
    while not condition():
        if now() > end:
            return False
        time.sleep(0.01)
    return True


def find_broker():
    for path in ("/usr/sbin/mosquitto", "/usr/local/sbin/mosquitto", shutil.which("mosquitto")):
        if path and os.access(path, os.X_OK):
            return path
    sys.exit("mqtt_figures: mosquitto is not installed")


def run_measured(argv, stdin=None):
    """Runs argv to its end: (status, seconds, CPU seconds user + system)."""
    start = now()
    child = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = now() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    errors = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if child.returncode != 0:
        sys.exit(f"mqtt_figures: {argv[0]} ended with {child.returncode}: {errors}")
    return elapsed, usage.ru_utime + usage.ru_stime


class Feeder(threading.Thread):
    """Frames written to a pseudo-terminal's master as fast as it takes them."""

    def __init__(self):
        super().__init__(daemon=True)
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.path = os.ttyname(self.slave)
        self.stop = False

    def run(self):
        n = 0
        chunk = []
        while not self.stop:
            for _ in range(64):
                n = n % 999999 + 1
                chunk.append(b"\x024! %06d000050\r" % n)
            data = b"".join(chunk)
            chunk.clear()
            while data and not self.stop:
                # Non-blocking, so that the feeder stops once nobody reads.
                if not select.select([], [self.master], [], 0.1)[1]:
                    continue
                try:
                    data = data[os.write(self.master, data):]
                except BlockingIOError:
                    continue
                except OSError:
                    return


def main():
    # A SIGTERM ends the run through its clean-up, as Ctrl+C does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("mqtt_figures: ended by SIGTERM"))
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.realpath(sys.argv[1])
    records = int(sys.argv[sys.argv.index("--records") + 1]) if "--records" in sys.argv else 20000
    broker_path = find_broker()
    folder = tempfile.mkdtemp(prefix="mqtt-figures-")
    port = free_port()
    with open(f"{folder}/mosquitto.conf", "w") as conf:
        conf.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\n"
                   "max_queued_messages 0\n")
        if os.geteuid() == 0:
            conf.write("user root\n")
    processes = []
    try:
        broker = subprocess.Popen([broker_path, "-c", f"{folder}/mosquitto.conf"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(broker)
        if not until(lambda: listening(port)):
            sys.exit("mqtt_figures: mosquitto does not listen")
        received = open(f"{folder}/received", "w")
        subscriber = subprocess.Popen(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-v",
             "-t", "bench/scaledemo", "-t", "bench/pub"], stdout=received)
        processes.append(subscriber)
        # The subscription stands once a retained marker comes back.
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-r",
                        "-t", "bench/pub", "-m", "ready"], check=True)

        def lines():
            with open(f"{folder}/received") as f:
                return f.read().splitlines()
        if not until(lambda: "bench/pub ready" in lines()):
            sys.exit("mqtt_figures: the subscriber is not subscribed")
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-r", "-n",
                        "-t", "bench/pub"], check=True)  # the marker goes

        feeder = Feeder()
        feeder.start()
        elapsed, cpu = run_measured(
            [program, "read", feeder.path, "--count", str(records), "--timeout", "30",
             "--mqtt", f"mqtt://127.0.0.1:{port}/bench/scaledemo"])
        local_elapsed, local_cpu = run_measured(
            [program, "read", feeder.path, "--count", str(records)])
        feeder.stop = True
        feeder.join()
        os.close(feeder.slave)
        os.close(feeder.master)
        if not until(lambda: sum(1 for l in lines() if l.startswith("bench/scaledemo {"))
                     >= records):
            sys.exit("mqtt_figures: the subscriber did not get every record of scaledemo")
        payloads = [l.split(" ", 1)[1] for l in lines() if l.startswith("bench/scaledemo {")]
        with open(f"{folder}/payloads", "w") as f:
            f.write("\n".join(payloads[:records]) + "\n")
        with open(f"{folder}/payloads") as f:
            pub_elapsed, pub_cpu = run_measured(
                ["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-l",
                 "-t", "bench/pub"], stdin=f)
        if not until(lambda: sum(1 for l in lines() if l.startswith("bench/pub {")) >= records):
            sys.exit("mqtt_figures: the subscriber did not get every record of mosquitto_pub")
        size = sum(len(p) for p in payloads[:records]) / records
        print(f"records={records} payload_bytes={size:.0f}")
        print(f"scaledemo_rate={records / elapsed:.0f}/s elapsed={elapsed:.2f}s "
              f"cpu_per_record={cpu / records * 1e6:.1f}us")
        print(f"stdout_rate={records / local_elapsed:.0f}/s elapsed={local_elapsed:.2f}s "
              f"cpu_per_record={local_cpu / records * 1e6:.1f}us")
        print(f"publishing_cpu_per_record={(cpu - local_cpu) / records * 1e6:.1f}us "
              f"(scaledemo with --mqtt less without)")
        print(f"mosquitto_pub_rate={records / pub_elapsed:.0f}/s elapsed={pub_elapsed:.2f}s "
              f"cpu_per_record={pub_cpu / records * 1e6:.1f}us")
        print(f"cpu_ratio={cpu / pub_cpu:.2f} (scaledemo read --mqtt, which also reads and "
              f"decodes the frames, to mosquitto_pub)")
        print(f"publishing_cpu_ratio={(cpu - local_cpu) / pub_cpu:.2f} (what publishing costs "
              f"scaledemo, to mosquitto_pub)")
    finally:
        for process in reversed(processes):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
