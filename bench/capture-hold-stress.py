#!/usr/bin/env python3
"""Clips copied while another program holds the history file, end to end.

The real program (build/src/kestrivon, private HOME and data folder) runs
with its defaults; another process (tests' lock_peer) takes the history
file with an exclusive lock again and again, each time for a different span
around the writer's own wait for a lock (2 s, then every 0.5 s), and lets go
either by committing or by being killed. Real owners (xclip) copy a distinct
text before the hold is taken, at every moment of the hold, and just before,
at and after its release. After each hold the history file is read (sqlite3
CLI) until every copy of the hold is there or 20 s pass.

Prints one line per hold that lost, doubled or reordered a clip, and at the
end: holds, copies, stored, lost, doubled, reordered. Exits 1 on any loss.
Run by hand inside the headless session (it needs a display):

    scripts/headless-session python3 bench/capture-hold-stress.py [--holds N] [--seed S]
        [--spans 25 --every 1]   # as a user saw it: 25 s holds, a copy every second
        [--shown]                # the main window shown throughout
        [--strace]               # the GUI thread's system calls, timed (main-thread.strace)
        [--control]              # the same copies, nobody holding the file: to compare
"""

import argparse
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("KESTRIVON_BUILD_DIR", os.path.join(ROOT, "build"))
PROGRAM = os.path.join(BUILD, "src", "kestrivon")
LOCK_PEER = os.path.join(BUILD, "tests", "lock_peer")

# Spans around the writer's 2 s wait and its 0.5 s retries, and a long one.
HOLDS = [0.4, 1.2, 1.95, 2.05, 2.3, 2.55, 2.62, 3.05, 4.4, 7.0]
# Changes closer than this are one burst (its end replaces its first clip).
GAP = 0.23


def now():
    return time.monotonic()


class Run:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="kestrivon-hold-")
        self.data = os.path.join(self.home, "share", "Kestrivon")
        os.makedirs(self.data, mode=0o700)
        with open(os.path.join(self.data, "kestrivon.cfg"), "w") as cfg:
            cfg.write("[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n")
        self.db = os.path.join(self.data, "tovel.db")
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "share"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"), XDG_RUNTIME_DIR=self.home)
        self.log = open(os.path.join(self.home, "kestrivon.log"), "w")
        self.program = None
        self.last_copy = 0.0
        self.started = now()
        # When each copy owned the clipboard, for a hold that went wrong.
        self.trace = open(os.path.join(self.home, "copies.txt"), "w")

    def start(self):
        # strace without -f follows the main (GUI) thread alone: its waits.
        wrap = ["strace", "-tt", "-T", "-o", os.path.join(self.home, "main-thread.strace")] if self.args.strace else []
        self.program = subprocess.Popen(wrap + [PROGRAM], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = now() + 60
        while now() < deadline:
            with open(self.log.name) as f:
                if " started" in f.read():
                    break
            time.sleep(0.1)
        else:
            sys.exit("the program did not start")
        if self.args.shown:
            # As a second start asks it to: the window in front, its list
            # read and painted while the file is held.
            import socket
            with socket.socket(socket.AF_UNIX) as ask:
                ask.connect(os.path.join(self.data, "kestrivon.sock"))
                ask.sendall(b"Kestrivon\texecute\t\n")
                ask.recv(1)
        # Capturing once a probe copy is stored.
        for i in range(60):
            self.copy("hold-stress probe %d" % i)
            time.sleep(0.5)
            if any(t.startswith("hold-stress probe") for t in self.rows()):
                return
        sys.exit("the program stored no probe copy")

    def copy(self, text):
        wait = self.last_copy + GAP - now()
        if wait > 0:
            time.sleep(wait)
        # xclip serves in the background until another copy takes over. Its
        # parent exits before the child it forks has even asked for the
        # selection: the copy is made once the clipboard gives its text.
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE, env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        owner.communicate(text.encode())
        deadline = now() + 10
        while now() < deadline:
            try:
                got = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env, capture_output=True,
                                     timeout=5).stdout
            except subprocess.TimeoutExpired:
                got = b""
            if got == text.encode():
                break
            time.sleep(0.002)
        else:
            sys.exit("the copy of %r never owned the clipboard" % text)
        self.last_copy = now()
        self.trace.write("%.3f %s\n" % (self.last_copy - self.started, text))

    def rows(self):
        for _ in range(50):
            try:
                conn = sqlite3.connect("file:%s?mode=ro" % self.db, uri=True, timeout=5)
                try:
                    return [r[0] for r in conn.execute("SELECT description FROM log ORDER BY id")]
                finally:
                    conn.close()
            except sqlite3.OperationalError:
                time.sleep(0.1)
        return []

    def sleep_until(self, t):
        if t > now():
            time.sleep(t - now())

    def hold(self, number, span, kill, rng):
        texts = []

        def copy_at(t):
            self.sleep_until(t)
            text = "hold-stress %d.%d" % (number, len(texts))
            texts.append(text)
            self.copy(text)

        # A copy just before the other program asks for the lock.
        copy_at(now() + rng.uniform(0, 0.05))
        time.sleep(rng.uniform(0, 0.12))
        peer = None
        if not self.args.control:
            peer = subprocess.Popen([LOCK_PEER, self.db, "", "signal"],
                                    stderr=subprocess.PIPE, text=True)
            line = peer.stderr.readline()
            if "held" not in line:
                sys.exit("lock_peer: %s" % line)
        held = now()
        release = held + span
        self.trace.write("%.3f held %s %.2f s\n" % (held - self.started, "kill" if kill else "commit", span))
        # The hold: copies at random phases, the last one just before, at or
        # just after the release.
        every = self.args.every
        t = held + rng.uniform(0, every if every > 0 else 0.3)
        while t < release - GAP:
            copy_at(t)
            t = max(self.last_copy + GAP, t + (every if every > 0 else rng.uniform(GAP, 0.75)))
        around = release + rng.uniform(-0.12, 0.12)
        if around < release:
            copy_at(around)
        self.sleep_until(release)
        # Killed, or let go with a commit when told.
        if peer:
            peer.send_signal(signal.SIGKILL if kill else signal.SIGTERM)
        if around >= release:
            copy_at(around)
        if peer:
            peer.wait()
            peer.stderr.close()
        else:
            self.sleep_until(release)
        self.trace.write("%.3f released\n" % (now() - self.started))
        self.trace.flush()
        # Copies as the kept clips go in.
        for _ in range(2):
            copy_at(now() + rng.uniform(0, 0.2))
        # Every copy of this hold stored, or 20 s passed.
        deadline = now() + 20
        while True:
            ours = [r for r in self.rows() if r and r.startswith("hold-stress %d." % number)]
            if set(ours) >= set(texts) or now() > deadline:
                break
            time.sleep(0.2)
        lost = [x for x in texts if x not in ours]
        doubled = len(ours) - len(set(ours))
        reordered = [x for x in ours if x in texts] != [x for x in texts if x in ours]
        return texts, lost, doubled, reordered

    def stop(self):
        if self.program:
            self.program.send_signal(signal.SIGTERM)
            try:
                self.program.wait(30)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        self.log.close()
        self.trace.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--holds", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--spans", default=",".join(str(h) for h in HOLDS),
                        help="seconds of the holds, taken in turn")
    parser.add_argument("--strace", action="store_true", help="the main thread's system calls, timed, into the HOME")
    parser.add_argument("--control", action="store_true",
                        help="the same copies with no other program holding the file, to compare")
    parser.add_argument("--shown", action="store_true", help="the main window shown throughout")
    parser.add_argument("--every", type=float, default=0, help="seconds between copies (0: at random)")
    parser.add_argument("--keep", action="store_true", help="keep the private HOME (log, history)")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    run = Run(args)
    copies = lost_total = doubled_total = reordered_total = 0
    started = now()
    try:
        run.start()
        spans = [float(x) for x in args.spans.split(",")]
        for number in range(args.holds):
            span = spans[number % len(spans)]
            kill = number // len(spans) % 2 == 1
            texts, lost, doubled, reordered = run.hold(number, span, kill, rng)
            copies += len(texts)
            lost_total += len(lost)
            doubled_total += doubled
            reordered_total += reordered
            if lost or doubled or reordered:
                print("hold %d (%.2f s, %s): %d copies, lost %s, doubled %d, reordered %s" %
                      (number, span, "killed" if kill else "commit", len(texts), lost, doubled, reordered),
                      flush=True)
    finally:
        run.stop()
    print("holds=%d copies=%d stored=%d lost=%d doubled=%d reordered=%d seconds=%.0f" %
          (args.holds, copies, copies - lost_total, lost_total, doubled_total, reordered_total, now() - started))
    if args.keep or lost_total or doubled_total or reordered_total:
        print("kept: %s" % run.home)
    else:
        shutil.rmtree(run.home, ignore_errors=True)
    return 1 if lost_total or doubled_total or reordered_total else 0


if __name__ == "__main__":
    sys.exit(main())
