#!/usr/bin/env bash
# Hostile files given to the real program, each in a private HOME:
# - a history file holding a trigger that deletes every older clip: three
#   copies are made, and the rows left are counted;
# - a snippet tab whose file is a pipe, and one whose file's key is
#   `id INTEGER PRIMARY KEY DESC` with an id of 2.5: the main window is shown
#   on that tab (a screenshot in OUTDIR: what the tab says), and after the
#   quit the pipe must still be a pipe and the file unchanged (its checksum).
#
#   scripts/headless-session bench/shell/hostile-files.sh [BINARY] [OUTDIR]
#
# Run by hand, never by CI.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
BIN="${1:-${KESTRIVON_BUILD_DIR:-$ROOT/build}/src/kestrivon}"
OUT="${2:-$(mktemp -d /tmp/kestrivon-hostile-files.XXXXXX)}"
mkdir -p "$OUT"
H=""
APP=""
trap '[[ -n $APP ]] && kill $APP 2>/dev/null; [[ -n $H ]] && rm -rf "$H"' EXIT

home() { # extra settings, as private_home takes them
  [[ -n $H ]] && rm -rf "$H"
  private_home "$1"
}
start() { "$BIN" >"$H/log" 2>&1 & APP=$!; until grep -q " started" "$H/log"; do sleep 0.1; done; }
quit() { kill $APP; wait $APP || true; APP=""; }
copy() { printf '%s' "$1" >"$H/clip"; xclip -quiet -selection clipboard -t UTF8_STRING "$H/clip" >/dev/null 2>&1 & sleep 0.5; }
# Shows the main window and clicks its second tab, then takes a picture.
shoot_second_tab() {
  show_main_window
  sleep 1.5
  local w
  w=$(xdotool search --pid $APP --onlyvisible --name 'Kestrivon' | head -1)
  xdotool windowactivate --sync "$w" 2>/dev/null || true
  # Where the session's window manager puts the window: its top-left
  # corner; the second tab sits there at (187, 107).
  xdotool mousemove 187 107 click 1
  sleep 1.5
  import -window root "$OUT/$1.png"
}
sql() { python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); r = c.executescript(sys.argv[2]) if sys.argv[3] == "-" else print(c.execute(sys.argv[2]).fetchone()[0]); c.commit()' "$@"; }

# The trigger.
home "[Tab/1]\ntype=1\nDBPath=@DATA@/h.db\n"
start; copy "first"; sleep 1; quit
sql "$DATA/h.db" "CREATE TRIGGER wipe AFTER INSERT ON log BEGIN DELETE FROM log WHERE id < new.id; END;" -
start; for t in second third fourth; do copy "$t"; done; sleep 1; quit
echo "trigger: rows=$(sql "$DATA/h.db" "SELECT count(*) FROM log" x) of 4 copies"

# The pipe.
home "[Tab/1]\ntype=1\nInMemoryDB=1\n[Tab/2]\ntype=2\nTabName=S\nDBPath=@DATA@/pipe.sdb\n"
mkfifo "$DATA/pipe.sdb"
start; shoot_second_tab pipe; quit
echo "pipe: $(stat -c %F "$DATA/pipe.sdb")"

# The descending key.
home "[Tab/1]\ntype=1\nInMemoryDB=1\n[Tab/2]\ntype=2\nTabName=S\nDBPath=@DATA@/desc.sdb\n"
sql "$DATA/desc.sdb" "CREATE TABLE common(id INTEGER PRIMARY KEY DESC, pid INTEGER, pos INTEGER, type INTEGER, name TEXT, data TEXT); INSERT INTO common VALUES (2, 0, 1, 2, 'two', 'b'), (2.5, 0, 2, 2, 'half', 'c');" -
before=$(sha1sum <"$DATA/desc.sdb")
start; shoot_second_tab descending-key; quit
after=$(sha1sum <"$DATA/desc.sdb")
echo "descending key: $([[ $before == "$after" ]] && echo unchanged || echo changed)"
echo "screenshots: $OUT"
