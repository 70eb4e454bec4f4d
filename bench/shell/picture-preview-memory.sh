#!/usr/bin/env bash
# The memory the preview of a large picture takes in the real program:
# xclip copies an 8000 x 8000 PNG, the program stores it, its peak resident
# memory (VmHWM) is reset, the main window is shown (the newest row is
# selected and its preview opens beside the window), and the peak is read
# again 6 s later. A screenshot of the preview stays in OUTDIR.
#
#   scripts/headless-session bench/shell/picture-preview-memory.sh [BINARY] [OUTDIR]
#
# Run by hand, never by CI.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
BIN="${1:-${KESTRIVON_BUILD_DIR:-$ROOT/build}/src/kestrivon}"
OUT="${2:-$(mktemp -d /tmp/kestrivon-picture-preview.XXXXXX)}"
mkdir -p "$OUT"
private_home
APP=""
trap '[[ -n $APP ]] && kill $APP 2>/dev/null; rm -rf "$H"' EXIT
convert -size 8000x8000 gradient:skyblue-navy "$H/big.png"
"$BIN" >"$OUT/log" 2>&1 & APP=$!
until grep -q " started" "$OUT/log"; do sleep 0.1; done
xclip -quiet -selection clipboard -t image/png "$H/big.png" >/dev/null 2>&1 &
rows() {
  python3 -c "import sqlite3, sys; print(sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True).execute('SELECT count(*) FROM log').fetchone()[0])" \
    "$DATA/tovel.db" 2>/dev/null || echo 0
}
for _ in $(seq 150); do (( $(rows) >= 1 )) && break; sleep 0.2; done
sleep 3
peak() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$APP/status"; }
stored_kb=$(peak)
echo 5 >"/proc/$APP/clear_refs" # resets VmHWM to the resident size now
show_main_window
sleep 6
import -window root "$OUT/preview.png"
printf '%s rows=%s peak_mb_until_stored=%d peak_mb_with_preview=%d screenshot=%s\n' "$BIN" "$(rows)" \
  $((stored_kb / 1024)) $(($(peak) / 1024)) "$OUT/preview.png"
