#!/usr/bin/env python3
"""Times one start of a program, the same way for every clipboard manager.

    start_watch.py [--marker TEXT] [--quiet-ms 300] [--timeout-s 30] -- PROGRAM ARGS...

Prints one line: "marker_ms settle_ms cpu_ms rss_kb" (marker_ms is - when no
marker was asked for or none came).

- marker_ms: exec to the first output line (stdout or stderr) holding TEXT.
- settle_ms: exec to the end of the last stretch in which the program's main
  thread ran for at least 30 % of the time, followed by --quiet-ms in which it
  ran for less than 5 %: its event loop has nothing left to do. It counts work
  a program puts off until after its loop has started, which the marker
  does not. The main thread's run time is read from /proc every millisecond
  (schedstat, nanoseconds).
- cpu_ms: the main thread's run time up to settle_ms.
- rss_kb: resident memory of the process at the end.

The program is then ended by PID with its descendants: SIGTERM, then SIGKILL
after 5 s.
"""

import argparse
import os
import select
import signal
import subprocess
import sys
import time


def runtime_ns(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children_of():
    """Parent PID -> child PIDs of every process we may read."""
    tree = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: fields follow the last ')'.
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        tree.setdefault(ppid, []).append(int(name))
    return tree


def descendants(pid):
    tree, out, todo = children_of(), [], [pid]
    while todo:
        for child in tree.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def stop(proc):
    pids = descendants(proc.pid) + [proc.pid]
    for p in pids:
        try:
            os.kill(p, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass
    for p in pids:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marker")
    parser.add_argument("--quiet-ms", type=float, default=300)
    parser.add_argument("--timeout-s", type=float, default=30)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no program given")

    t0 = time.monotonic()
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    os.set_blocking(proc.stdout.fileno(), False)
    marker = args.marker.encode() if args.marker else None
    marker_at = None
    output = b""
    samples = []  # (seconds since exec, main-thread run time in ns)
    quiet = args.quiet_ms / 1000.0
    settle_at = None
    cpu_at = 0
    output_open = True
    while time.monotonic() - t0 < args.timeout_s:
        if output_open:
            ready, _, _ = select.select([proc.stdout], [], [], 0.001)
            if ready:
                chunk = proc.stdout.read(65536)
                if chunk == b"":
                    output_open = False
                elif chunk:
                    output = (output + chunk)[-65536:]
                    if marker and marker_at is None and marker in output:
                        marker_at = time.monotonic() - t0
        else:
            time.sleep(0.001)
        now = time.monotonic() - t0
        ns = runtime_ns(proc.pid)
        if ns is None or proc.poll() is not None:
            break
        samples.append((now, ns))
        if marker and marker_at is None:
            continue
        # Quiet for the whole window at the end?
        start = now - quiet
        if start <= 0:
            continue
        i = len(samples) - 1
        while i > 0 and samples[i - 1][0] >= start:
            i -= 1
        if samples[i][0] - start > 0.01 or i == 0:
            continue
        if (samples[-1][1] - samples[i][1]) / 1e9 >= 0.05 * (samples[-1][0] - samples[i][0]):
            continue
        # The last busy sample before the quiet window ends the start.
        for j in range(len(samples) - 1, 0, -1):
            dt = samples[j][0] - samples[j - 1][0]
            if (samples[j][1] - samples[j - 1][1]) / 1e9 >= 0.3 * dt:
                settle_at, cpu_at = samples[j][0], samples[j][1]
                break
        if settle_at is None:
            settle_at, cpu_at = samples[0][0], samples[0][1]
        break
    rss = rss_kb(proc.pid)
    ended = proc.poll() is not None
    stop(proc)
    if settle_at is None:
        sys.stderr.write("start_watch: %s\n" % ("the program ended" if ended else "no settled start within the time"))
        sys.stderr.write(output[-2000:].decode(errors="replace"))
        return 1
    fmt = lambda s: "-" if s is None else "%.1f" % (s * 1000)
    print(fmt(marker_at), fmt(settle_at), "%.1f" % (cpu_at / 1e6), rss)
    return 0


if __name__ == "__main__":
    sys.exit(main())
