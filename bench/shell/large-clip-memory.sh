#!/usr/bin/env bash
# The memory the real program takes for large clips, and what it keeps of
# it: for each case a fresh start with a private HOME (the text size limit
# off), its resident memory once it settled, then xclip copies the case's
# clips one after the other (each waited for in the history), and the peak
# (VmHWM, reset just before the first copy) and the resident and anonymous
# memory once it settled again, 3 s after the last clip, in MB.
#
#   scripts/headless-session bench/shell/large-clip-memory.sh [--program PATH] [--cases "png1 png8 text10"]
#                                                            [--pictures DIR]
#
# Cases: png1 (one 8000 x 8000 PNG of 38 MiB), png8 (eight different ones),
# text10 (a 10 MB one-line text), png59 (an 8000 x 8000 PNG of 59 MiB, over
# the 40 MiB format limit: `rows` stays 0), png84 and text84 (a PNG and a
# one-line text of 84 MB, over it too; xclip says neither size). The pictures are made once per
# run (about 30 s each on a loaded machine), or kept in DIR for the next.
# A copy whose row does not come within 30 s is made again (an owner that
# answers late under load is given up on). Run by hand, never by CI.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
PROGRAM="${KESTRIVON_BUILD_DIR:-$ROOT/build}/src/kestrivon"
CASES="png1 png8 text10 png59"
PICTURES=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --program) PROGRAM=$2; shift 2 ;;
    --cases) CASES=$2; shift 2 ;;
    --pictures) PICTURES=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 1 ;;
  esac
done
WORK=$(mktemp -d /tmp/kestrivon-clip-memory.XXXXXX)
PICS=${PICTURES:-$WORK}
mkdir -p "$PICS"
APP="" OWNER=""
trap '[[ -n $OWNER ]] && kill $OWNER 2>/dev/null; [[ -n $APP ]] && kill $APP 2>/dev/null; rm -rf "$WORK" "${H:-}"' EXIT

# An RGB picture whose rows begin with `noise` of random bytes (the rest a
# pattern), so that its PNG has about that share of the raw size.
picture() { # file, noise, seed
  python3 - "$@" <<'PY'
import random, struct, sys, zlib
path, noise, seed = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
w = h = 8000
rnd = random.Random(seed)
n = int(w * 3 * noise)
base = bytes((i * 7 + seed) & 0xFF for i in range(w * 3 - n))
comp = zlib.compressobj(1)
idat = b"".join(comp.compress(b"\0" + rnd.randbytes(n) + base) for _ in range(h)) + comp.flush()
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", idat) + chunk(b"IEND", b""))
PY
}

mb() { awk -v key="$2" '$1 == key ":" { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
anon_mb() { awk '/^Anonymous:/ { s += $2 } END { printf "%.0f", s / 1024 }' "/proc/$1/smaps"; }
rows() {
  python3 -c "import sqlite3, sys; print(sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True).execute('SELECT count(*) FROM log').fetchone()[0])" \
    "$DATA/tovel.db" 2>/dev/null || echo 0
}

rows_at_least() { (( $(rows) >= $1 )); }

copy() { # file, target
  [[ -n $OWNER ]] && kill "$OWNER" 2>/dev/null && wait "$OWNER" 2>/dev/null || true
  xclip -quiet -selection clipboard -t "$2" "$1" >/dev/null 2>&1 &
  OWNER=$!
}

one_case() {
  local name=$1 files=() target=image/png
  case $name in
    png1) files=("$PICS/p1.png") ;;
    png8) for i in 1 2 3 4 5 6 7 8; do files+=("$PICS/p$i.png"); done ;;
    png59) files=("$PICS/p59.png") ;;
    png84) files=("$PICS/p84.png") ;;
    text10)
      files=("$WORK/text")
      target=UTF8_STRING ;;
    text84)
      files=("$WORK/text84")
      target=UTF8_STRING ;;
  esac
  private_home '[Options]\nFilterOutBigTextClips=0\n'
  "$PROGRAM" >"$WORK/log" 2>&1 & APP=$!
  wait_for 60 grep -q " started" "$WORK/log"
  settle "$APP"
  local base_rss base_anon
  base_rss=$(mb "$APP" VmRSS) base_anon=$(anon_mb "$APP")
  echo 5 >"/proc/$APP/clear_refs"
  local expected=0 f
  for f in "${files[@]}"; do
    expected=$((expected + 1))
    copy "$f" "$target"
    if [[ $name == png59 || $name == png84 || $name == text84 ]]; then
      # No row to wait for: the clip is refused once it is read.
      settle "$APP"
      expected=0
    else
      wait_for 30 rows_at_least "$expected" || { copy "$f" "$target"; wait_for 90 rows_at_least "$expected"; } ||
        echo "[clip-memory] $name: no row for $f" >&2
    fi
  done
  settle "$APP"
  sleep 3
  settle "$APP"
  printf '%s\trows=%s\tbase_rss=%s\tpeak_rss=%s\tsettled_rss=%s\tbase_anon=%s\tsettled_anon=%s\n' "$name" "$(rows)" \
    "$base_rss" "$(mb "$APP" VmHWM)" "$(mb "$APP" VmRSS)" "$base_anon" "$(anon_mb "$APP")"
  kill "$OWNER" 2>/dev/null || true
  wait "$OWNER" 2>/dev/null || true
  OWNER=""
  kill -TERM "$APP"
  wait "$APP" 2>/dev/null || true
  APP=""
  rm -rf "$H"
}

for c in $CASES; do
  case $c in
    png1) [[ -f $PICS/p1.png ]] || picture "$PICS/p1.png" 0.2 1 ;;
    png8) for i in 1 2 3 4 5 6 7 8; do [[ -f $PICS/p$i.png ]] || picture "$PICS/p$i.png" 0.2 "$i"; done ;;
    png59) [[ -f $PICS/p59.png ]] || picture "$PICS/p59.png" 0.31 59 ;;
    png84) [[ -f $PICS/p84.png ]] || picture "$PICS/p84.png" 0.46 84 ;;
    text84) { printf 'memory-%s ' "$RANDOM"; head -c 63000000 /dev/urandom | base64 -w0; } >"$WORK/text84" ;;
    text10) { printf 'memory-%s ' "$RANDOM"; head -c 7500000 /dev/urandom | base64 -w0; } >"$WORK/text" ;;
  esac
done
echo "program=$PROGRAM"
for c in $CASES; do one_case "$c"; done
