#!/usr/bin/env bash
# Copy to stored row: the time from a program taking the clipboard (xclip
# started) until a clipboard manager's store holds the text, for Kestrivon
# (this build and, with --before BINARY, another build) and CopyQ, one after
# another in one headless session with a private HOME. Every store is
# polled with its own client (the sqlite3 CLI on Kestrivon's file, `copyq
# read 0`) as fast as the client answers; the median time of one poll when
# idle is printed too, as the resolution of that manager's figures.
#
#   scripts/headless-session bench/capture-latency.sh [--copies N] [--before BINARY] [--flood]
#
# --flood runs a process that writes and syncs 64 KB blocks in the data
# folder during the measured copies. Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KESTRIVON="${KESTRIVON_BUILD_DIR:-$ROOT/build}/src/kestrivon"
COPIES=30
BEFORE=""
FLOOD=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --copies) COPIES=$2; shift 2 ;;
    --before) BEFORE=$2; shift 2 ;;
    --flood) FLOOD=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

WORK=$(mktemp -d /tmp/kestrivon-latency.XXXXXX)
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

now_ms() { local t=$EPOCHREALTIME; echo $(( ${t%.*} * 1000 + 10#${t#*.} / 1000 )); }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

run() { # name binary|copyq
  local name=$1 what=$2 home="$WORK/$1" pid stored poll lat=() idle=() i text t0 t1 xpid=""
  mkdir -p "$home"
  export HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
  if [[ $what == copyq ]]; then
    QT_QPA_PLATFORM=xcb copyq >"$home/log" 2>&1 & pid=$!
    until timeout 5 copyq size >/dev/null 2>&1; do sleep 0.1; done
    stored() { [[ "$(copyq read 0 2>/dev/null)" == "$1" ]]; }
  else
    mkdir -p "$XDG_DATA_HOME/Kestrivon" && chmod 0700 "$XDG_DATA_HOME/Kestrivon"
    printf '[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n' \
      >"$XDG_DATA_HOME/Kestrivon/kestrivon.cfg"
    "$what" >"$home/log" 2>&1 & pid=$!
    until grep -q " started" "$home/log"; do sleep 0.1; done
    local db="$XDG_DATA_HOME/Kestrivon/tovel.db"
    stored() { [[ "$(sqlite3 -cmd '.timeout 100' "file:$db?mode=ro" "SELECT count(*) FROM log WHERE description = '$1';" 2>/dev/null)" == 1 ]]; }
  fi
  PIDS+=("$pid")
  local flooder=""
  if (( FLOOD )); then
    ( while :; do dd if=/dev/zero of="$home/flood.bin" bs=64k count=16 oflag=sync conv=notrunc status=none; done ) &
    flooder=$!; PIDS+=("$flooder")
  fi
  for ((i = 0; i < 10; i++)); do
    t0=$(now_ms); stored "nothing $i" || true; t1=$(now_ms); idle+=($((t1 - t0)))
  done
  for ((i = 0; i < COPIES; i++)); do
    text="latency $name $i $$"
    sleep 0.3 # a user copies more slowly than the burst window
    printf '%s' "$text" >"$WORK/clip"
    t0=$(now_ms)
    xclip -quiet -selection clipboard -t UTF8_STRING "$WORK/clip" >/dev/null 2>&1 &
    PIDS+=($!)
    until stored "$text"; do
      (( $(now_ms) - t0 < 10000 )) || break
    done
    t1=$(now_ms)
    lat+=($((t1 - t0)))
  done
  [[ -n $flooder ]] && kill "$flooder" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  printf '%-18s copies=%d latency_ms_p50=%s latency_ms_max=%s poll_ms_p50=%s\n' "$name" "$COPIES" \
    "$(printf '%s\n' "${lat[@]}" | median)" "$(printf '%s\n' "${lat[@]}" | sort -n | tail -1)" \
    "$(printf '%s\n' "${idle[@]}" | median)"
}

[[ -n $BEFORE ]] && run kestrivon-before "$BEFORE"
run kestrivon "$KESTRIVON"
run copyq copyq
