#!/usr/bin/env bash
# Disk syncs of the running program by thread: Kestrivon (this build and,
# with --before BINARY, another build) runs under strace in a headless
# session with a private HOME while xclip makes N copies 300 ms apart; the
# fsync and fdatasync calls made while the copies are captured are counted
# on the main (GUI) thread and on the others; `at_exit_gui` counts those of
# the main thread once it was asked to quit.
#
#   scripts/headless-session bench/capture-fsync.sh [--copies N] [--before BINARY]
#
# Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KESTRIVON="${KESTRIVON_BUILD_DIR:-$ROOT/build}/src/kestrivon"
COPIES=50
BEFORE=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --copies) COPIES=$2; shift 2 ;;
    --before) BEFORE=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

WORK=$(mktemp -d /tmp/kestrivon-fsync.XXXXXX)
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

run() { # name binary
  local name=$1 home="$WORK/$1" pid main i
  mkdir -p "$home/share/Kestrivon" && chmod 0700 "$home/share/Kestrivon"
  printf '[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n' \
    >"$home/share/Kestrivon/kestrivon.cfg"
  HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
    strace -f -qq -e trace=fsync,fdatasync -o "$home/trace" "$2" >"$home/log" 2>&1 &
  pid=$!
  PIDS+=("$pid")
  until grep -q " started" "$home/log"; do sleep 0.1; done
  main=$(pgrep -P "$pid" | head -1)
  local before_lines end_lines
  before_lines=$(wc -l <"$home/trace")
  for ((i = 0; i < COPIES; i++)); do
    printf 'fsync %s %d %d' "$name" "$i" "$$" >"$WORK/clip"
    xclip -quiet -selection clipboard -t UTF8_STRING "$WORK/clip" >/dev/null 2>&1 &
    PIDS+=($!)
    sleep 0.3
  done
  sleep 1
  end_lines=$(wc -l <"$home/trace")
  kill -TERM "$main" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v main="$main" -v name="$name" -v copies="$COPIES" -v from="$before_lines" -v to="$end_lines" '
    /fsync|fdatasync/ && !/resumed/ && NR > from {
      if (NR > to) { if ($1 == main) x++ } else if ($1 == main) g++; else o++
    }
    END { printf "%-18s copies=%d fsync_gui=%d fsync_other=%d at_exit_gui=%d\n", name, copies, g + 0, o + 0, x + 0 }
  ' "$home/trace"
}

[[ -n $BEFORE ]] && run kestrivon-before "$BEFORE"
run kestrivon "$KESTRIVON"
