#!/usr/bin/env python3
"""A flood of show requests on the single-instance socket, against the real
program: how many requests a local process gets through in the flood, how
late the next copy is stored afterwards, and how long SIGTERM takes after a
longer flood. Each request waits only for its receipt, as a program that
asks the running copy to show itself does.

    scripts/headless-session bench/shell/instance-flood.py BINARY [BINARY ...]

Prints per binary: requests_1s, copy_after_ms (from xclip's start to the
stored row), requests_5s, sigterm_ms (from the signal to the exit).
Run by hand, never by CI.
"""
import os, signal, socket, sqlite3, subprocess, sys, tempfile, time

SETTLED = "[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n"
REQUEST = b"Kestrivon\texecute\t\n"


def flood(path, seconds):
    n, end = 0, time.monotonic() + seconds
    while time.monotonic() < end:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            s.sendall(REQUEST)
            s.recv(1)
            n += 1
        except OSError:
            pass
        finally:
            s.close()
    return n


def stored(db, text, deadline):
    while time.monotonic() < deadline:
        try:
            c = sqlite3.connect("file:" + db + "?mode=ro", uri=True, timeout=0.1)
            try:
                if c.execute("SELECT 1 FROM log WHERE description = ?", (text,)).fetchone():
                    return True
            finally:
                c.close()
        except sqlite3.Error:
            pass
        time.sleep(0.005)
    return False


def run(binary):
    home = tempfile.mkdtemp(prefix="kestrivon-flood.")
    data = os.path.join(home, "share", "Kestrivon")
    os.makedirs(data, mode=0o700)
    with open(os.path.join(data, "kestrivon.cfg"), "w") as f:
        f.write(SETTLED)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_RUNTIME_DIR=home)
    log = open(os.path.join(home, "log"), "w+")
    app = subprocess.Popen([binary], env=env, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        with open(log.name) as f:
            if " started" in f.read():
                break
        time.sleep(0.05)
    sock = os.path.join(data, "kestrivon.sock")
    db = os.path.join(data, "tovel.db")
    time.sleep(1)
    n1 = flood(sock, 1.0)
    text = "copied after the flood %d" % os.getpid()
    clip = os.path.join(home, "clip")
    with open(clip, "w") as f:
        f.write(text)
    t0 = time.monotonic()
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", clip],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ok = stored(db, text, t0 + 120)
    copy_ms = int((time.monotonic() - t0) * 1000) if ok else None
    n5 = flood(sock, 5.0)
    t1 = time.monotonic()
    app.send_signal(signal.SIGTERM)
    try:
        app.wait(180)
        term_ms = int((time.monotonic() - t1) * 1000)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()
        term_ms = None
    owner.kill()
    print("%s requests_1s=%d copy_after_ms=%s requests_5s=%d sigterm_ms=%s" %
          (binary, n1, copy_ms, n5, term_ms), flush=True)


for b in sys.argv[1:]:
    run(b)
