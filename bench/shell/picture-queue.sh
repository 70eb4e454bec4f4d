#!/usr/bin/env bash
# Large pictures copied faster than the history stores them: how many of
# them the real program stores, in the order copied, and how many it told
# as not saved (on stderr; the same texts go above the list).
#
#   scripts/headless-session bench/shell/picture-queue.sh [--program PATH] [--count N] [--every SECONDS]
#                                                        [--busy LOOPS] [--runs R] [--pictures DIR] [--perf]
#                                                        [--compressible] [--pace BYTES:MILLIS]
#
# Each run starts the program afresh with a private HOME at its defaults
# (window hidden), then xclip copies N different PNG pictures of noise,
# 33 to 38 MB each (2000 px wide, each of its own height, so that its row
# says which it is), one every SECONDS on a fixed schedule (default: 6 every
# 1.6 s). --busy starts that many busy loops (`sh -c 'while :; do :; done'`,
# pinned to the last cores) for the run. After the last copy the history is
# read until every picture is a row or nothing changed for 20 s. Prints per
# run: the load average at its start, `stored` (picture rows), `in_order`
# (the rows are all the copies, in order, none twice), `told` (copied clips
# the program's stderr said were dropped or never read), `told_other`
# (other stderr lines about a copy not saved: an owner that stopped
# answering, a copy too large) and `pace_ms` (from the first copy to the
# last row). The pictures take a while to make: keep them
# with --pictures. --compressible makes pictures whose pixels the history
# must compress (random bytes of 16 values, written into the PNG without
# compression: about 2 s of deflate each) instead of noise, which it stores
# as it is. --perf records every thread of the program (perf.data in the
# kept work folder). --pace serves each picture from the test peer
# (`clip_peer pace`, built with the tests) instead of xclip: in chunks of
# BYTES, each MILLIS after it was asked for, announcing no size, as a
# desktop program does (1048576:50 is about 20 MB/s; a 36 MB picture takes
# about 1.8 s to read, so the next copy comes while it is read); like xclip
# it goes on serving a transfer it began after it lost the clipboard.
# Run by hand, never by CI.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
PROGRAM="${KESTRIVON_BUILD_DIR:-$ROOT/build}/src/kestrivon"
PEER="${KESTRIVON_BUILD_DIR:-$ROOT/build}/tests/clip_peer"
COUNT=6 EVERY=1.6 BUSY=0 RUNS=1 PICTURES="" PERF=0 KIND=p PACE=
while [[ $# -gt 0 ]]; do
  case $1 in
    --program) PROGRAM=$2; shift 2 ;;
    --count) COUNT=$2; shift 2 ;;
    --every) EVERY=$2; shift 2 ;;
    --busy) BUSY=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --pictures) PICTURES=$2; shift 2 ;;
    --perf) PERF=1; shift ;;
    --compressible) KIND=c; shift ;;
    --pace) PACE=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 1 ;;
  esac
done
[[ -x $PROGRAM ]] || { echo "no program at $PROGRAM" >&2; exit 1; }
[[ -z $PACE || -x $PEER ]] || { echo "no clip_peer at $PEER (build the tests)" >&2; exit 1; }
OWNER_NAME=xclip
[[ -n $PACE ]] && OWNER_NAME=clip_peer
WORK=$(mktemp -d /tmp/kestrivon-picture-queue.XXXXXX)
PICS=${PICTURES:-$WORK/pictures}
mkdir -p "$PICS"
APP="" OWNERS=() LOOPS=() PERFPID=""
cleanup() {
  local p
  [[ -n $PERFPID ]] && kill -INT "$PERFPID" 2>/dev/null && wait "$PERFPID" 2>/dev/null
  for p in "${LOOPS[@]}" "${OWNERS[@]}" $APP; do kill "$p" 2>/dev/null || true; done
  [[ $PERF == 1 ]] && echo "[picture-queue] kept $WORK" >&2 || rm -rf "$WORK"
  rm -rf "${H:-}"
}
trap cleanup EXIT

# Picture i: 2000 px wide, 5500 + (i mod 6) * 170 + i rows of noise (3 bytes
# a pixel, which zlib leaves as large): 33 to 38 MB as i goes round.
picture() { # file, i, kind
  python3 - "$@" <<'PY'
import random, struct, sys, zlib
path, i, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
w, h = 2000, 5500 + (i % 6) * 170 + i
rnd = random.Random(i)
mask = bytes(b & 0x0F for b in range(256))
comp = zlib.compressobj(1 if kind == "p" else 0)
idat = b"".join(comp.compress(b"\0" + (rnd.randbytes(w * 3) if kind == "p" else rnd.randbytes(w * 3).translate(mask)))
                for _ in range(h)) + comp.flush()
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", idat) + chunk(b"IEND", b""))
PY
}
height() { echo $((5500 + ($1 % 6) * 170 + $1)); }

for i in $(seq 1 "$COUNT"); do
  [[ -f $PICS/$KIND$i.png ]] || picture "$PICS/$KIND$i.png" "$i" "$KIND"
done

titles() {
  python3 -c "
import sqlite3, sys
rows = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True).execute(
    'SELECT title FROM log WHERE type != 1 ORDER BY id').fetchall()
print('\n'.join(r[0] for r in rows))" "$DATA/tovel.db" 2>/dev/null || true
}

echo "program=$PROGRAM count=$COUNT every=${EVERY}s busy=$BUSY pictures=$([[ $KIND == c ]] && echo compressible || echo noise) owner=$OWNER_NAME${PACE:+ pace=$PACE}"
for r in $(seq 1 "$RUNS"); do
  private_home
  "$PROGRAM" >"$WORK/log" 2>&1 & APP=$!
  wait_for 60 grep -q " started" "$WORK/log"
  settle "$APP"
  if [[ $PERF == 1 ]]; then
    perf record -q -F 999 -g -p "$APP" -o "$WORK/perf.data" >"$WORK/perf.log" 2>&1 & PERFPID=$!
    sleep 1
  fi
  cores=$(nproc)
  for b in $(seq 1 "$BUSY"); do
    taskset -c $(( (cores - b) % cores )) sh -c 'while :; do :; done' & LOOPS+=($!)
  done
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  t0=$(date +%s%N)
  for i in $(seq 1 "$COUNT"); do
    # On a fixed schedule: slot i - 1 after the first copy.
    now=$(date +%s%N)
    wait_ns=$(python3 -c "print(max(0, int($t0 + ($i - 1) * $EVERY * 1e9) - $now))")
    (( wait_ns > 0 )) && sleep "$(python3 -c "print($wait_ns / 1e9)")"
    if [[ -n $PACE ]]; then
      "$PEER" pace "${PACE%%:*}" "${PACE##*:}" "image/png=$PICS/$KIND$i.png" >/dev/null 2>&1 & OWNERS+=($!)
    else
      xclip -quiet -selection clipboard -t image/png "$PICS/$KIND$i.png" >/dev/null 2>&1 & OWNERS+=($!)
    fi
  done
  last="" still=$SECONDS
  while (( SECONDS - still < 20 )); do
    now=$(titles | wc -l)
    [[ $now != "$last" ]] && { last=$now; still=$SECONDS; t_last=$(date +%s%N); }
    (( now >= COUNT )) && break
    sleep 0.2
  done
  for p in "${LOOPS[@]}"; do kill "$p" 2>/dev/null || true; done
  LOOPS=()
  if [[ -n $PERFPID ]]; then kill -INT "$PERFPID"; wait "$PERFPID" 2>/dev/null || true; PERFPID=""; fi
  expected=""
  for i in $(seq 1 "$COUNT"); do expected+="Image 2000x$(height "$i") copied from $OWNER_NAME"$'\n'; done
  got=$(titles)
  in_order=no
  [[ "$got"$'\n' == "$expected" ]] && in_order=yes
  # Clips told as dropped or never read (a number each), and other copies
  # told as not saved (an owner that stopped answering, a copy too large).
  told=$({ grep -oE "[0-9]+ copied clips? (was|were) not saved" "$WORK/log" || true; } | awk '{ n += $1 } END { print n + 0 }')
  other=$({ grep -vE "[0-9]+ copied clips? (was|were) not saved" "$WORK/log" || true; } | grep -ciE "not saved|dropped" || true)
  kill -TERM "$APP"; wait "$APP" 2>/dev/null || true; APP=""
  for p in "${OWNERS[@]}"; do kill "$p" 2>/dev/null || true; done
  OWNERS=()
  printf 'run %s\tload=%s\tstored=%s/%s\tin_order=%s\ttold=%s\ttold_other=%s\tpace_ms=%s\n' "$r" "$load" \
    "$(printf '%s' "$got" | grep -c . || true)" "$COUNT" "$in_order" "$told" "$other" "$(( (${t_last:-$t0} - t0) / 1000000 ))"
  grep -iE "not saved|dropped|could not be saved" "$WORK/log" | sed 's/^/  /' || true
  rm -rf "$H"; H=""
done
