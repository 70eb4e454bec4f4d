#!/usr/bin/env bash
# The real program over a large history (a copy of the one
# bench_history_search_bench makes): each round clears the search
# (Ctrl+F9), picks another clip, types a text no clip holds, applies it with
# Enter and, 0 to 30 ms later, stars the clip with Alt+1, all as one user
# would. The round counts as stored when the file holds one more starred
# clip once the program is idle again, and as told when the program logged
# another program's lock. Run it in the headless session, beside busy loops
# for load:
#   scripts/headless-session bench/history-writes-program.sh [rounds] [program]
# KESTRIVON_BENCH_DIR holds the generated history (as for the benchmarks).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
rounds=${1:-30}
program=${2:-$here/../build/src/kestrivon}
dir=${KESTRIVON_BENCH_DIR:-${TMPDIR:-/tmp}}
source_db=$(ls "$dir"/kestrivon-history-100000-*.db 2>/dev/null | grep -v '\.db\..*' | head -1 || true)
[[ -n $source_db ]] || { echo "no generated history in $dir: run bench_history_search_bench once" >&2; exit 1; }

private_home
db=$H/history.db
cp "$source_db" "$db"
cat >>"$DATA/kestrivon.cfg" <<EOF
[Tab/1]
type=1
DBPath=$db
CountStoredItems=10000000
EOF
# The show hotkey (Ctrl+D) and no capture, tray or preview.
sed -i 's/^\[Options\]$/[Options]\nHotKeysList=1,2,68;\nMonitorClipBoard=0\nShowIconInSystray=0\nShowTooltipInMainWindow=0/' \
  "$DATA/kestrivon.cfg"

starred() { sqlite3 -readonly -cmd ".timeout 5000" "file:$db?mode=ro" "SELECT count(*) FROM log WHERE starred = 1;"; }

"$program" 2>"$H/stderr" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$H"' EXIT
wait_for 60 grep -q "started" "$H/stderr"
settle $pid
xdotool key ctrl+d
wait_for 20 xdotool search --onlyvisible --pid $pid
settle $pid

stored=0 lost=0 told=0
for ((round = 0; round < rounds; round++)); do
  xdotool key ctrl+F9
  settle $pid
  # Another clip each round, from the newest up.
  for ((i = 0; i <= round; i++)); do xdotool key Up; done
  before=$(starred)
  held_before=$(grep -c "held by another program" "$H/stderr" || true)
  xdotool type qqzzx
  xdotool key Return sleep "0.0$(printf '%02d' $((RANDOM % 31)))" key alt+1
  settle $pid
  after=$(starred)
  if ((after == before + 1)); then stored=$((stored + 1)); else lost=$((lost + 1)); fi
  if (($(grep -c "held by another program" "$H/stderr" || true) > held_before)); then told=$((told + 1)); fi
done
echo "rounds $rounds: stored $stored, lost $lost, told as another program's lock $told (load: $(cut -d' ' -f1-3 /proc/loadavg))"
