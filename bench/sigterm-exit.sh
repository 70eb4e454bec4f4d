#!/usr/bin/env bash
# How long a SIGTERM takes to end the program, and how it ends, right after
# pictures were copied; and whether the next start tells the clips it lost.
#
#   bench/sigterm-exit.sh [--program PATH] [--mb N] [--copies C] [--after MS[,MS...]] [--runs R]
#                         [--writable | --lock] [--busy B] [--alone] [--keep]
#
# Each run starts the program in a headless session and a mount namespace
# of its own with a private HOME, and beside it (unless --alone) a second
# copy of the program with another data folder on the same display. Once
# both have started, the first copy's data folder is turned read-only by a
# remount (unless --writable or --lock; --lock: another program holds the
# history file, tests/peers/LockPeer.cpp, until the program has ended). Then
# xclip copies C PNG pictures of noise of about N MB each (default 1 of 34),
# each after the one before was read to its end, and MS milliseconds after
# the last copy began (each of the list, the default 200,500,1000,3000) the
# first copy gets SIGTERM; B busy loops (default none) run meanwhile. Per
# run it prints the time from the signal to the end of the process
# (exit_ms), its exit status (rc; 139 is SIGSEGV), the rows of the history
# file (stored), the clips the next start tells lost (told) and the last
# lines the program wrote; at the end exit_ms's minimum, median and maximum
# per MS and over all runs. Needs root for the remount. Run by hand, never
# by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
SELF="$ROOT/bench/sigterm-exit.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD/src/kestrivon"
LOCK_PEER="$BUILD/tests/lock_peer"
MB=34 COPIES=1 AFTER=200,500,1000,3000 RUNS=1 HOLD=readonly BUSY=0 ALONE=0 KEEP=0

say() { printf '[sigterm-exit] %s\n' "$*" >&2; }
die() { printf '[sigterm-exit] error: %s\n' "$*" >&2; exit 1; }

settings() { # data folder
  mkdir -p "$1" && chmod 0700 "$1"
  printf '[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n' >"$1/kestrivon.cfg"
}

# Inside a headless session and a mount namespace: one run.
one_run() { # work pictures-folder after_ms
  local work=$1 pictures=$2 after=$3
  local first="$work/first" second="$work/second" pid secondpid="" lockpid="" clippids=() busypids=()
  mkdir -p "$first/run" "$second/run" && chmod 0700 "$first/run" "$second/run"
  settings "$first/share/Kestrivon"
  settings "$second/share/Kestrivon"
  trap 'kill $pid $secondpid $lockpid ${clippids[*]} ${busypids[*]} 2>/dev/null || true' EXIT
  local i
  for ((i = 0; i < BUSY; i++)); do
    yes >/dev/null &
    busypids+=($!)
  done
  local env=(XDG_DATA_HOME="$first/share" XDG_STATE_HOME="$first/state" XDG_RUNTIME_DIR="$first/run")
  env "${env[@]}" "$PROGRAM" >"$work/first.log" 2>&1 &
  pid=$!
  if [[ $ALONE == 0 ]]; then
    XDG_DATA_HOME="$second/share" XDG_STATE_HOME="$second/state" XDG_RUNTIME_DIR="$second/run" \
      "$PROGRAM" >"$work/second.log" 2>&1 &
    secondpid=$!
    wait_for 60 grep -q " started" "$work/second.log" || die "the second copy did not start"
  fi
  wait_for 60 grep -q " started" "$work/first.log" || die "the program did not start"
  local data="$first/share/Kestrivon" db="$first/share/Kestrivon/tovel.db"
  wait_for 30 test -s "$db" || die "no history file"
  settle "$pid"
  case $HOLD in
    readonly) mount --bind "$data" "$data" && mount -o remount,bind,ro "$data" || die "the remount failed" ;;
    lock)
      "$LOCK_PEER" "$db" "" signal 2>"$work/lock.log" &
      lockpid=$!
      wait_for 30 grep -q held "$work/lock.log" || die "the lock was not taken"
      ;;
  esac
  for ((i = 1; i <= COPIES; i++)); do
    xclip -verbose -quiet -sel c -t image/png -i "$pictures/picture$i.png" >/dev/null 2>"$work/xclip$i.log" &
    clippids+=($!)
    # The copy before the last one is read to its end before the next, and
    # taken in from its transfer: a copy that comes while the program still
    # takes one in is a loss of another kind than this bench measures.
    if ((i < COPIES)); then
      wait_for 60 grep -q "request number 2" "$work/xclip$i.log" || say "copy $i was not read"
      sleep 0.5
    fi
  done
  sleep "$(awk -v ms="$after" 'BEGIN { printf "%.3f", ms / 1000 }')"
  local t0 t1 rc=0
  t0=$(date +%s%3N)
  kill -TERM "$pid"
  wait "$pid" || rc=$?
  t1=$(date +%s%3N)
  pid=""
  if [[ -n $secondpid ]]; then
    kill -TERM "$secondpid"
    wait "$secondpid" || say "the second copy ended with status $?"
    secondpid=""
  fi
  kill "${clippids[@]}" "${busypids[@]}" 2>/dev/null || true
  wait "${clippids[@]}" "${busypids[@]}" 2>/dev/null || true
  clippids=() busypids=()
  if [[ -n $lockpid ]]; then
    kill -TERM "$lockpid"
    wait "$lockpid" || true
    lockpid=""
  fi
  local stored
  stored=$(sqlite3 -readonly "$db" "SELECT count(*) FROM log" 2>/dev/null || echo "?")
  # The next start, with nothing on the clipboard, tells what was lost.
  env "${env[@]}" "$PROGRAM" >"$work/next.log" 2>&1 &
  pid=$!
  wait_for 60 grep -q " started" "$work/next.log" || say "the next start did not start"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
  trap - EXIT
  local told
  told=$({ grep -oE '[0-9]+ copied clips? (was|were|could)[^.]* ended last time' "$work/next.log" || true; } |
    awk '{ n += $1 } END { print n + 0 }')
  printf 'after_ms=%s\texit_ms=%s\trc=%s\tcopies=%s\tstored=%s\ttold=%s\n' "$after" $((t1 - t0)) "$rc" "$COPIES" \
    "$stored" "$told"
  tail -n 3 "$work/first.log" | sed 's/^/  /'
}

if [[ "${1:-}" == "--one-run" ]]; then
  PROGRAM=$5 HOLD=$6 ALONE=$7 COPIES=$8 BUSY=$9 LOCK_PEER=${10}
  one_run "$2" "$3" "$4"
  exit 0
fi

while [[ $# -gt 0 ]]; do
  case $1 in
    --program) PROGRAM=$2; shift 2 ;;
    --mb) MB=$2; shift 2 ;;
    --copies) COPIES=$2; shift 2 ;;
    --after) AFTER=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --writable) HOLD=none; shift ;;
    --lock) HOLD=lock; shift ;;
    --busy) BUSY=$2; shift 2 ;;
    --alone) ALONE=1; shift ;;
    --keep) KEEP=1; shift ;;
    *) die "unknown option $1" ;;
  esac
done
[[ -x "$PROGRAM" ]] || die "no program at $PROGRAM"
[[ $HOLD != lock || -x "$LOCK_PEER" ]] || die "no lock_peer at $LOCK_PEER (build the tests)"
command -v xclip >/dev/null || die "xclip is missing"
command -v sqlite3 >/dev/null || die "sqlite3 is missing"
[[ $HOLD != readonly || $(id -u) == 0 ]] || die "the remount needs root (or --writable, --lock)"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-sigterm-exit-XXXXXX")
cleanup() { [[ $KEEP -eq 1 ]] && say "kept $WORK" || rm -rf "$WORK"; }
trap cleanup EXIT
mkdir -p "$WORK/pictures"
for ((c = 1; c <= COPIES; c++)); do
  python3 - "$WORK/pictures/picture$c.png" "$MB" <<'PY'
import os, struct, sys, zlib
path, mb = sys.argv[1], int(sys.argv[2])
w = 2000
h = max(1, mb * 1024 * 1024 // (w * 3))
raw = b"".join(b"\0" + os.urandom(w * 3) for _ in range(h))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))
PY
done

held=$([[ $HOLD == none ]] && echo writable || ([[ $HOLD == lock ]] && echo "under another program's lock" || echo read-only))
say "folder $held, $([[ $ALONE == 1 ]] && echo alone || echo beside a second copy)," \
    "$COPIES picture(s) of $MB MB, $BUSY busy loop(s)"
for r in $(seq 1 "$RUNS"); do
  for after in ${AFTER//,/ }; do
    run="$WORK/run$r-$after"
    mkdir -p "$run/home"
    HOME="$run/home" timeout -k 10 300 "$ROOT/scripts/headless-session" \
      unshare --mount --propagation private bash "$SELF" --one-run "$run" "$WORK/pictures" "$after" \
      "$PROGRAM" "$HOLD" "$ALONE" "$COPIES" "$BUSY" "$LOCK_PEER" | tee -a "$WORK/results" ||
      say "run ended with status $?"
  done
done
# exit_ms: minimum, median and maximum per MS, then over all runs; runs
# whose next start told another count than the copies the file lacks.
python3 - "$WORK/results" <<'PY'
import re, statistics, sys
runs = [dict(kv.split("=", 1) for kv in line.split("\t")) for line in open(sys.argv[1]) if line.startswith("after_ms=")]
def line(name, rows):
    ms = sorted(int(r["exit_ms"]) for r in rows)
    bad = sum(1 for r in rows if r["rc"] != "0")
    off = sum(1 for r in rows if r["stored"] != "?" and int(r["copies"]) - int(r["stored"]) != int(r["told"]))
    print(f"{name}\truns={len(ms)}\tmin_ms={ms[0]}\tmedian_ms={statistics.median(ms):.0f}\tmax_ms={ms[-1]}"
          f"\trc_not_0={bad}\ttold_not_lost={off}")
for after in sorted({r["after_ms"] for r in runs}, key=int):
    line(f"after_ms={after}", [r for r in runs if r["after_ms"] == after])
if runs:
    line("all", runs)
PY
