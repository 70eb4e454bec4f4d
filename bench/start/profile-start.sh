#!/usr/bin/env bash
# Instruction profile of one start: callgrind from exec until a few seconds
# after the "started" line (the event loop), then SIGTERM, which ends the
# program through its normal exit. Instruction counts do not depend on the
# machine's load, so two builds compare on a busy machine too.
#
#   bench/start/profile-start.sh [--clips 100000] [--out FILE] [--program PATH]
#
# Run inside scripts/headless-session. Prints the inclusive counts of the
# start's main parts; `callgrind_annotate --inclusive=yes --tree=calling FILE`
# shows the rest.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
CLIPS=100000 OUT="" PROGRAM="$BUILD/src/kestrivon"
while [[ $# -gt 0 ]]; do
  case $1 in
    --clips) CLIPS=$2; shift 2 ;;
    --out) OUT=$2; shift 2 ;;
    --program) PROGRAM=$(realpath "$2"); shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "profile-start: unknown argument $1" >&2; exit 1 ;;
  esac
done
command -v valgrind >/dev/null || { echo "profile-start: valgrind is not installed" >&2; exit 1; }
[[ -x "$PROGRAM" && -x "$BUILD/bench/bench_disk_bench" ]] ||
  { echo "profile-start: build the targets kestrivon and bench_disk_bench first" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-profile-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
[[ -n "$OUT" ]] || OUT="$WORK/callgrind.out"
store="$WORK/data/Kestrivon"
mkdir -p "$store" "$WORK/config" "$WORK/cache" && chmod 0700 "$store"
# One short line per clip is enough for the start: it reads the newest rows
# and the counts, never every text.
python3 -c 'import sys
for i in range(int(sys.argv[1])): print("clip %d of the start profile" % i)' "$CLIPS" >"$WORK/texts"
"$BUILD/bench/bench_disk_bench" "$store/history.db" --texts "$WORK/texts" >/dev/null
printf '[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nCountStoredItems=1000000\nDBPath=%s\n' \
  "$store/history.db" >"$store/kestrivon.cfg"

log="$WORK/program.log"
XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" \
  valgrind --tool=callgrind --callgrind-out-file="$OUT" "$PROGRAM" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 1800); do
  grep -q " started" "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q " started" "$log" || { echo "profile-start: no \"started\" line" >&2; tail -n 20 "$log" >&2; kill "$pid" 2>/dev/null; exit 1; }
# What the loop does right after the start counts too.
sleep 3
kill -TERM "$pid"
wait "$pid" || true
grep -E "Collected" "$log" || true
callgrind_annotate --inclusive=yes "$OUT" 2>/dev/null |
  grep -E "PROGRAM TOTALS|rtld.c:_dl_start |wxEntryStart|MyApp::OnInit\(\) \[|ApplyUiThemeAtStartup\(\) \[|CLocalizationHelper::Load\(bool\) \[|MainFrame::CreateLayout\(\) \[|wxAppConsoleBase::MainLoop\(\) \[|wxUninitialize" |
  sed -E 's/ \[[^]]*\]$//; s|[^ ]*/src/|src/|'
[[ "$OUT" == "$WORK/"* ]] || echo "profile: $OUT"
