#!/usr/bin/env bash
# How long a SIGTERM takes to end the program, and how it ends, right after
# a picture was copied.
#
#   bench/sigterm-exit.sh [--program PATH] [--mb N] [--after MS[,MS...]] [--runs R] [--writable] [--alone]
#                         [--keep]
#
# Each run starts the program in a headless session and a mount namespace
# of its own with a private HOME, and beside it (unless --alone) a second
# copy of the program with another data folder on the same display. Once
# both have started, the first copy's data folder is turned read-only by a
# remount (unless --writable); then xclip copies a PNG picture of noise of
# about N MB (default 34) and MS milliseconds later (each of the list, the
# default 200,500,1000,3000) the first copy gets SIGTERM. Per run it prints
# the time from the signal to the end of the process (exit_ms), its exit
# status (rc; 139 is SIGSEGV) and the last lines the program wrote. Needs
# root for the remount. Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
SELF="$ROOT/bench/sigterm-exit.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD/src/kestrivon"
MB=34 AFTER=200,500,1000,3000 RUNS=1 WRITABLE=0 ALONE=0 KEEP=0

say() { printf '[sigterm-exit] %s\n' "$*" >&2; }
die() { printf '[sigterm-exit] error: %s\n' "$*" >&2; exit 1; }

settings() { # data folder
  mkdir -p "$1" && chmod 0700 "$1"
  printf '[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n' >"$1/kestrivon.cfg"
}

# Inside a headless session and a mount namespace: one run.
one_run() { # work picture after_ms
  local work=$1 picture=$2 after=$3
  local first="$work/first" second="$work/second" pid secondpid="" clippid=""
  mkdir -p "$first/run" "$second/run" && chmod 0700 "$first/run" "$second/run"
  settings "$first/share/Kestrivon"
  settings "$second/share/Kestrivon"
  trap 'kill $pid $secondpid $clippid 2>/dev/null || true' EXIT
  XDG_DATA_HOME="$first/share" XDG_STATE_HOME="$first/state" XDG_RUNTIME_DIR="$first/run" \
    "$PROGRAM" >"$work/first.log" 2>&1 &
  pid=$!
  if [[ $ALONE == 0 ]]; then
    XDG_DATA_HOME="$second/share" XDG_STATE_HOME="$second/state" XDG_RUNTIME_DIR="$second/run" \
      "$PROGRAM" >"$work/second.log" 2>&1 &
    secondpid=$!
    wait_for 60 grep -q " started" "$work/second.log" || die "the second copy did not start"
  fi
  wait_for 60 grep -q " started" "$work/first.log" || die "the program did not start"
  settle "$pid"
  local data="$first/share/Kestrivon"
  if [[ $WRITABLE == 0 ]]; then
    mount --bind "$data" "$data" && mount -o remount,bind,ro "$data" || die "the remount failed"
  fi
  xclip -quiet -sel c -t image/png -i "$picture" >/dev/null 2>&1 &
  clippid=$!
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
  kill "$clippid" 2>/dev/null || true
  wait "$clippid" 2>/dev/null || true
  clippid=""
  trap - EXIT
  printf 'after_ms=%s\texit_ms=%s\trc=%s\n' "$after" $((t1 - t0)) "$rc"
  tail -n 3 "$work/first.log" | sed 's/^/  /'
}

if [[ "${1:-}" == "--one-run" ]]; then
  PROGRAM=$5 WRITABLE=$6 ALONE=$7
  one_run "$2" "$3" "$4"
  exit 0
fi

while [[ $# -gt 0 ]]; do
  case $1 in
    --program) PROGRAM=$2; shift 2 ;;
    --mb) MB=$2; shift 2 ;;
    --after) AFTER=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --writable) WRITABLE=1; shift ;;
    --alone) ALONE=1; shift ;;
    --keep) KEEP=1; shift ;;
    *) die "unknown option $1" ;;
  esac
done
[[ -x "$PROGRAM" ]] || die "no program at $PROGRAM"
command -v xclip >/dev/null || die "xclip is missing"
[[ $WRITABLE == 1 || $(id -u) == 0 ]] || die "the remount needs root (or --writable)"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-sigterm-exit-XXXXXX")
cleanup() { [[ $KEEP -eq 1 ]] && say "kept $WORK" || rm -rf "$WORK"; }
trap cleanup EXIT
python3 - "$WORK/picture.png" "$MB" <<'PY'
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

say "folder $([[ $WRITABLE == 1 ]] && echo writable || echo read-only)," \
    "$([[ $ALONE == 1 ]] && echo alone || echo beside a second copy), a picture of $MB MB"
for r in $(seq 1 "$RUNS"); do
  for after in ${AFTER//,/ }; do
    run="$WORK/run$r-$after"
    mkdir -p "$run/home"
    HOME="$run/home" timeout -k 10 300 "$ROOT/scripts/headless-session" \
      unshare --mount --propagation private bash "$SELF" --one-run "$run" "$WORK/picture.png" "$after" \
      "$PROGRAM" "$WRITABLE" "$ALONE" || say "run ended with status $?"
  done
done
