#!/usr/bin/env bash
# Copies made while a history waits behind the lock panel for the password
# just set: the real program, driven with xdotool as a user drives it. 20
# texts are copied, the main window is shown, File > Set password... gets a
# new password, then 60 texts are copied at 4 a second while the tab is
# locked, and the password is typed into the lock panel. Prints how many of
# each were stored (read with the new password). Screenshots of each step
# stay in OUTDIR.
#
#   scripts/headless-session bench/shell/new-password-copies.sh [BINARY] [OUTDIR]
#
# Run by hand, never by CI.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
BIN="${1:-$BUILD/src/kestrivon}"
OUT="${2:-$(mktemp -d /tmp/kestrivon-password-copies.XXXXXX)}"
mkdir -p "$OUT"
private_home
APP=""
trap '[[ -n $APP ]] && kill $APP 2>/dev/null; rm -rf "$H"' EXIT

# A reader of the encrypted history, linked with the build's cipher library.
SQLITE_DIR=$(sed -n 's/^KESTRIVON_SQLITE3MC_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
cat >"$H/count.c" <<'C'
#include <stdio.h>
#include <string.h>
#include "sqlite3.h"
int main(int argc, char** argv)
{
    sqlite3* db;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, 0) != SQLITE_OK)
        return 1;
    sqlite3_key(db, argv[2], (int)strlen(argv[2]));
    for (int i = 3; i < argc; ++i) {
        sqlite3_stmt* st;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM log WHERE description LIKE ?1 || ' %'", -1, &st, 0))
            return 1;
        sqlite3_bind_text(st, 1, argv[i], -1, SQLITE_STATIC);
        sqlite3_step(st);
        printf("%s=%d ", argv[i], sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
    }
    puts("");
    return 0;
}
C
gcc -O1 -I"$SQLITE_DIR" -DSQLITE_HAS_CODEC "$H/count.c" "$BUILD/libsqlite3mc.a" -lm -lpthread -ldl -o "$H/count"

"$BIN" >"$OUT/log" 2>&1 & APP=$!
until grep -q " started" "$OUT/log"; do sleep 0.1; done
copy() { printf '%s' "$1" >"$H/clip"; xclip -quiet -selection clipboard -t UTF8_STRING "$H/clip" >/dev/null 2>&1 & }
for i in $(seq 1 20); do copy "before $i"; sleep 0.25; done
sleep 1
show_main_window
sleep 1.5
W=$(xdotool search --pid $APP --onlyvisible --name . | head -1)
xdotool windowactivate --sync "$W" 2>/dev/null || true
sleep 0.5
import -window root "$OUT/1-main.png"
xdotool key alt+f; sleep 0.7
xdotool key p; sleep 1.5
xdotool type --delay 30 'secret1'; xdotool key Tab; xdotool type --delay 30 'secret1'; sleep 0.3
import -window root "$OUT/2-set-password.png"
xdotool key Return
for i in $(seq 1 60); do copy "during $i"; sleep 0.25; done
import -window root "$OUT/3-locked.png"
xdotool type --delay 30 'secret1'; xdotool key Return
sleep 4
import -window root "$OUT/4-unlocked.png"
kill $APP; wait $APP || true; APP=""
printf '%s ' "$BIN"; "$H/count" "$DATA/tovel.db" secret1 before during
echo "screenshots: $OUT"
