#!/usr/bin/env bash
# How long the window freezes while a large one-line text (or picture) is
# captured.
#
#   bench/large-clip-stall.sh [--program PATH] [--mb N] [--copies C] [--runs R] [--png [--deep]] [--hidden]
#                             [--keep] [--perf]
#
# Each run starts the program in a headless session of its own with a
# private HOME, the text size limit off, its main window shown, and a probe
# (bench/capture/gui_stall_probe.cpp) that pings the window every 10 ms.
# Then xclip copies C texts of N MB (default 10 MB, 2 copies; one line of
# base64, each text new), each once the program has settled after the one
# before. Per run it prints the longest answer of the window (stall_max_ms),
# answers over 50 and 100 ms, the program's peak resident memory (VmHWM) and
# how many of the texts reached the history with all their bytes.
# --png copies PNG pictures of about N MB of noise (image/png) instead, and
# counts their rows; --deep makes them 16-bit RGBA (8 bytes a pixel: 30 MB
# stay under 4 megapixels, which the capture checks by decoding). --hidden closes the main window (it hides) before the
# copies: the probe's pings are answered by the hidden window as well.
# --perf also records the GUI thread with perf (call graphs) into the kept
# run folder's perf.data. Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
SELF="$ROOT/bench/large-clip-stall.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD/src/kestrivon"
MB=10 COPIES=2 RUNS=1 KEEP=0 PERF=0 PNG=0 HIDDEN=0 DEEP=0

say() { printf '[large-clip] %s\n' "$*" >&2; }
die() { printf '[large-clip] error: %s\n' "$*" >&2; exit 1; }

# Inside a headless session: one run.
one_run() {
  local work=$1 probe=$2
  local data="$XDG_DATA_HOME/Kestrivon"
  mkdir -p "$data" && chmod 0700 "$data"
  printf '[Options]\nConfigOK=1\nFilterOutBigTextClips=0\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n' \
    >"$data/kestrivon.cfg"
  "$PROGRAM" >"$work/program.log" 2>&1 &
  local pid=$! probepid="" clippid=""
  trap 'kill $pid $probepid $clippid 2>/dev/null || true' EXIT
  wait_for 120 grep -q " started" "$work/program.log" || die "the program did not start"
  "$PROGRAM" >"$work/second.log" 2>&1 || true
  wait_for 30 sh -c "xdotool search --onlyvisible --pid $pid" || die "the window did not show"
  local window
  window=$(xdotool search --onlyvisible --pid "$pid" | head -n1)
  settle "$pid"
  if [[ $HIDDEN == 1 ]]; then
    local tries
    for tries in 1 2 3 4 5; do
      xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 || break
      xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
      sleep 0.3
      xdotool key alt+F4
      sleep 1
    done
    ! xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 || die "the window did not hide"
  fi

  "$probe" "$window" --interval-ms 10 --seconds 600 --stop-file "$work/stop" >"$work/probe.log" 2>&1 &
  probepid=$!
  wait_for 30 grep -q ready "$work/probe.log" || die "the window does not answer pings"
  local t0 marks="" perfpid=""
  if [[ $PERF == 1 ]]; then
    # The GUI (main) thread only.
    perf record -q -F 2000 --call-graph dwarf,16384 -t "$pid" -o "$work/perf.data" >"$work/perf.log" 2>&1 &
    perfpid=$!
    sleep 1
  fi
  t0=$(date +%s%3N)

  local i rows
  rows=$(sqlite3 "$data/tovel.db" 'SELECT count(*) FROM log' 2>/dev/null || echo 0)
  for i in $(seq 1 "$COPIES"); do
    # One line, a new text each time.
    if [[ $PNG == 1 ]]; then
      python3 - "$work/text$i" "$MB" "$DEEP" <<'PY'
import os, struct, sys, zlib
path, mb, deep = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
w, px = 2000, (8 if deep else 3)
h = max(1, mb * 1024 * 1024 // (w * px))
raw = b"".join(b"\0" + os.urandom(w * px) for _ in range(h))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16 if deep else 8, 6 if deep else 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))
PY
    else
      { printf 'copy%d-%s ' "$i" "$RANDOM"; head -c $((MB * 1024 * 1024 * 3 / 4)) /dev/urandom | base64 -w0; } \
        | head -c $((MB * 1024 * 1024)) >"$work/text$i"
    fi
    marks+=" copy$i@$(( $(date +%s%3N) - t0 ))ms"
    if [[ $PNG == 1 ]]; then
      xclip -quiet -sel c -t image/png -i "$work/text$i" >/dev/null 2>&1 &
    else
      xclip -quiet -sel c -i "$work/text$i" >/dev/null 2>&1 &
    fi
    clippid=$!
    # Until its row is in the history, then a moment for the list and the
    # preview (CPU use does not settle: the probe wakes the loop).
    wait_for 60 sh -c "[ \$(sqlite3 '$data/tovel.db' 'SELECT count(*) FROM log' 2>/dev/null || echo 0) -ge $((rows + i)) ]" \
      || say "copy $i: no row within 60 s"
    sleep 2
  done
  touch "$work/stop"
  if [[ -n $perfpid ]]; then kill -INT "$perfpid"; wait "$perfpid" || true; fi
  wait "$probepid" || true
  probepid=""
  local hwm rss
  hwm=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
  rss=$(awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  kill "$clippid" 2>/dev/null || true
  wait "$clippid" 2>/dev/null || true
  clippid=""
  trap - EXIT
  local stored=0 db="$data/tovel.db"
  for i in $(seq 1 "$COPIES"); do
    if [[ $PNG == 1 ]]; then
      # One picture row per copy.
      [[ -f $db ]] && [[ $(sqlite3 "$db" "SELECT count(*) FROM log WHERE type != 1" 2>/dev/null || echo 0) -ge $i ]] \
        && stored=$((stored + 1))
      continue
    fi
    # The description holds the whole text.
    if [[ -f $db ]] && python3 - "$db" "$work/text$i" <<'PY'
import sqlite3, sys
text = open(sys.argv[2], "rb").read().decode()
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
sys.exit(0 if db.execute("SELECT 1 FROM log WHERE description = ?", (text,)).fetchone() else 1)
PY
    then stored=$((stored + 1)); fi
  done
  printf '%s\t%s\n' "$(grep '^pings' "$work/probe.log")" "vmhwm_mb=$hwm vmrss_mb=$rss stored=$stored/$COPIES"
  printf '  probe started at 0 ms;%s\n' "$marks"
  grep '^stall' "$work/probe.log" | sed 's/^/  /' || true
}

if [[ "${1:-}" == "--one-run" ]]; then
  PROGRAM=$4 MB=$5 COPIES=$6 PERF=$7 PNG=$8 HIDDEN=$9 DEEP=${10}
  one_run "$2" "$3"
  exit 0
fi

while [[ $# -gt 0 ]]; do
  case $1 in
    --program) PROGRAM=$2; shift 2 ;;
    --mb) MB=$2; shift 2 ;;
    --copies) COPIES=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --keep) KEEP=1; shift ;;
    --perf) PERF=1; KEEP=1; shift ;;
    --png) PNG=1; shift ;;
    --hidden) HIDDEN=1; shift ;;
    --deep) DEEP=1; shift ;;
    *) die "unknown option $1" ;;
  esac
done
[[ -x "$PROGRAM" ]] || die "no program at $PROGRAM"
command -v xclip >/dev/null || die "xclip is missing"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-large-clip-XXXXXX")
cleanup() { [[ $KEEP -eq 1 ]] && say "kept $WORK" || rm -rf "$WORK"; }
trap cleanup EXIT
g++ -O2 -std=c++20 -o "$WORK/probe" "$ROOT/bench/capture/gui_stall_probe.cpp" -lX11 || die "the probe did not build"

for r in $(seq 1 "$RUNS"); do
  run="$WORK/run$r"
  mkdir -p "$run/home/.config" "$run/home/.local/share" "$run/home/.cache" "$run/home/.local/state"
  say "run $r of $RUNS: $COPIES copies of $MB MB"
  HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share" \
  XDG_CACHE_HOME="$run/home/.cache" XDG_STATE_HOME="$run/home/.local/state" \
    timeout -k 10 900 "$ROOT/scripts/headless-session" bash "$SELF" --one-run "$run" "$WORK/probe" \
      "$PROGRAM" "$MB" "$COPIES" "$PERF" "$PNG" "$HIDDEN" "$DEEP" || say "run ended with status $?"
done
