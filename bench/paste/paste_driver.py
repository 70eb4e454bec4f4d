#!/usr/bin/env python3
"""Enter -> text arrives: runs inside a headless session where a clipboard
manager is already running. Starts the GTK text peer, then N times: copies a
fresh text, waits until the manager has it, puts the peer in front, calls the
manager's window up, types a word only that text has (both managers filter
their list as one types), presses Enter (xdotool) and takes the time until the
peer reports the text (its own CLOCK_MONOTONIC stamp; Python's monotonic
clock is the same clock). Prints one line: manager p50 p95 min max n."""

import argparse
import binascii
import queue
import subprocess
import sys
import threading
import time


def run(cmd, timeout=10):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)


def wait_for(pred, seconds, step=0.02):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(step)
    return pred()


def active_window():
    r = run(["xdotool", "getactivewindow"])
    return int(r.stdout.strip()) if r.returncode == 0 and r.stdout.strip() else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--manager", required=True)
    ap.add_argument("--peer", required=True)
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--stored", required=True, help="shell command printing the newest stored text")
    ap.add_argument("--show", required=True, help="shell command calling the manager's window up")
    args = ap.parse_args()

    peer = subprocess.Popen([args.peer, "paste target"], stderr=subprocess.PIPE, text=True)
    ready = queue.Queue()
    changes = queue.Queue()

    def reader():
        text = None
        for line in peer.stderr:
            if line.startswith("READY "):
                ready.put(int(line.split()[1]))
            elif line.startswith("TEXT "):
                text = binascii.unhexlify(line[5:].strip()).decode("utf-8", "replace")
            elif line.startswith("AT "):
                changes.put((int(line.split()[1]), text))

    threading.Thread(target=reader, daemon=True).start()
    xid = ready.get(timeout=20)
    results = []
    failures = 0
    try:
        for i in range(args.runs):
            token = f"qz{i}x{time.monotonic_ns() % 100000}"
            text = f"paste-bench {token} end"
            # Away from the previous paste's own clipboard writes, which a
            # manager may count as the same burst.
            time.sleep(0.3)
            clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-loops", "0"], stdin=subprocess.PIPE,
                                    text=True)
            clip.stdin.write(text)
            clip.stdin.close()
            if not wait_for(lambda: text in subprocess.run(args.stored, shell=True, capture_output=True,
                                                           text=True).stdout, 15, 0.05):
                failures += 1
                print(f"run {i}: the manager did not store the copy", file=sys.stderr)
                continue
            run(["xdotool", "windowactivate", "--sync", str(xid)])
            if not wait_for(lambda: active_window() == xid, 5):
                failures += 1
                continue
            subprocess.run(args.show, shell=True, capture_output=True, timeout=10)
            if not wait_for(lambda: active_window() not in (0, xid), 5):
                failures += 1
                print(f"run {i}: the manager's window did not come up", file=sys.stderr)
                continue
            run(["xdotool", "type", "--delay", "40", token])
            # Both managers get the same time to finish filtering.
            time.sleep(0.8)
            while not changes.empty():
                changes.get_nowait()
            t0 = time.monotonic_ns()
            run(["xdotool", "key", "Return"])
            arrived = None
            end = time.monotonic() + 5
            while time.monotonic() < end:
                try:
                    at, now_text = changes.get(timeout=0.1)
                except queue.Empty:
                    continue
                if now_text and now_text.endswith(text):
                    arrived = at
                    break
            if arrived is None:
                failures += 1
                print(f"run {i}: the text did not arrive", file=sys.stderr)
                continue
            results.append((arrived - t0) / 1e6)
    finally:
        peer.terminate()
    results.sort()
    if not results:
        print(f"{args.manager}\t-\t-\t-\t-\t0\tfailed {failures}")
        return
    p = lambda q: results[min(len(results) - 1, int(q * len(results)))]
    print(f"{args.manager}\t{p(0.5):.1f}\t{p(0.95):.1f}\t{results[0]:.1f}\t{results[-1]:.1f}\t{len(results)}"
          f"\tfailed {failures}")


if __name__ == "__main__":
    main()
