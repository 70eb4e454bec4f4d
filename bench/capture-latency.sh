#!/usr/bin/env bash
# Copy to stored row: the time from a program taking the clipboard (xclip
# started) until a clipboard manager's store holds the text, for Kestrivon
# (this build and, with --before BINARY, another build) and CopyQ, one after
# another in one headless session with a private HOME. A watcher started
# before each copy polls the store every 5 ms from inside (Python's sqlite3
# on Kestrivon's file; a `copyq eval` loop that reads item 0 inside CopyQ)
# and prints the wall-clock time at which it saw the text; the figure is
# that time minus the moment xclip was started.
#
#   scripts/headless-session bench/capture-latency.sh [--copies N] [--before BINARY] [--flood] [--busy N]
#
# --flood runs a process that writes and syncs 64 KB blocks in the data
# folder during the measured copies; --busy N runs N busy loops
# (`sh -c 'while :; do :; done'`) for the whole run. CopyQ is left out when
# it is not installed. Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KESTRIVON="${KESTRIVON_BUILD_DIR:-$ROOT/build}/src/kestrivon"
COPIES=30
BEFORE=""
FLOOD=0
BUSY=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --copies) COPIES=$2; shift 2 ;;
    --before) BEFORE=$2; shift 2 ;;
    --flood) FLOOD=1; shift ;;
    --busy) BUSY=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

WORK=$(mktemp -d /tmp/kestrivon-latency.XXXXXX)
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

# Wall-clock milliseconds, as the watchers print them.
now_ms() { local t=$EPOCHREALTIME; echo $(( ${t%.*} * 1000 + 10#${t#*.} / 1000 )); }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

run() { # name binary|copyq
  local name=$1 what=$2 home="$WORK/$1" pid lat=() i text t0 t1
  mkdir -p "$home"
  export HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
  if [[ $what == copyq ]]; then
    QT_QPA_PLATFORM=xcb copyq >"$home/log" 2>&1 & pid=$!
    until timeout 5 copyq size >/dev/null 2>&1; do sleep 0.1; done
    watch() { # text: prints the wall-clock ms at which item 0 holds it
      copyq eval "var t = '$1'; while (str(read(0)) != t) sleep(5); print(String(Date.now()))" 2>/dev/null
    }
  else
    mkdir -p "$XDG_DATA_HOME/Kestrivon" && chmod 0700 "$XDG_DATA_HOME/Kestrivon"
    printf '[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n' \
      >"$XDG_DATA_HOME/Kestrivon/kestrivon.cfg"
    "$what" >"$home/log" 2>&1 & pid=$!
    until grep -q " started" "$home/log"; do sleep 0.1; done
    local db="$XDG_DATA_HOME/Kestrivon/tovel.db"
    watch() {
      python3 -c '
import sqlite3, sys, time
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True, timeout=0.1)
while True:
    try:
        if db.execute("SELECT 1 FROM log WHERE description = ?", (sys.argv[2],)).fetchone():
            break
    except sqlite3.OperationalError:
        pass
    time.sleep(0.005)
print(int(time.time() * 1000))' "$db" "$1"
    }
  fi
  PIDS+=("$pid")
  local flooder=""
  if (( FLOOD )); then
    ( while :; do dd if=/dev/zero of="$home/flood.bin" bs=64k count=16 oflag=sync conv=notrunc status=none; done ) &
    flooder=$!; PIDS+=("$flooder")
  fi
  for ((i = 0; i < COPIES; i++)); do
    text="latency $name $i $$"
    watch "$text" >"$WORK/seen" &
    local watcher=$!
    sleep 0.4 # the watcher is polling; a user copies more slowly than the burst window
    printf '%s' "$text" >"$WORK/clip"
    t0=$(now_ms)
    xclip -quiet -selection clipboard -t UTF8_STRING "$WORK/clip" >/dev/null 2>&1 &
    PIDS+=($!)
    if timeout 10 tail --pid="$watcher" -f /dev/null && wait "$watcher" && [[ -s "$WORK/seen" ]]; then
      t1=$(<"$WORK/seen")
      lat+=($((t1 - t0)))
    else
      kill "$watcher" 2>/dev/null || true
      lat+=(10000)
    fi
  done
  [[ -n $flooder ]] && kill "$flooder" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  printf '%-18s copies=%d latency_ms_p50=%s latency_ms_max=%s\n' "$name" "$COPIES" \
    "$(printf '%s\n' "${lat[@]}" | median)" "$(printf '%s\n' "${lat[@]}" | sort -n | tail -1)"
}

for ((i = 0; i < BUSY; i++)); do
  sh -c 'while :; do :; done' &
  PIDS+=($!)
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
[[ -n $BEFORE ]] && run kestrivon-before "$BEFORE"
run kestrivon "$KESTRIVON"
if command -v copyq >/dev/null; then run copyq copyq; fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
