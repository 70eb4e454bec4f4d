#!/usr/bin/env bash
# Memory of the running program: resident and private memory (smaps) after
# start, after the main window was shown and after 1,000 clipboard changes
# were captured, for each history given.
#
#   bench/memory.sh [--history FILE]... [--runs R] [--captures N]
#                   [--interval-ms MS] [--program PATH] [--keep]
#
# Each history file (a history database, e.g. made by bench_disk_bench
# --texts, or /work/benchdata/kestrivon-history-*.db) is copied and opened as
# the program's only history tab, in a headless session of its own with a
# private HOME. --program measures another build (e.g. a copy of the one
# before a change) with the same steps. Each history runs R times (default
# 3); the table shows the median of each figure. Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
SELF="$ROOT/bench/memory.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD/src/kestrivon"
GEN="$BUILD/bench/bench_clipboard_gen"
HISTORIES=() RUNS=3 CAPTURES=1000 INTERVAL=60 KEEP=0

say() { printf '[memory] %s\n' "$*" >&2; }
die() { printf '[memory] error: %s\n' "$*" >&2; exit 1; }

# One line, in MB: step, resident, private (clean + dirty), private dirty,
# anonymous memory (heap, stacks, relocated data) and the program file's own
# pages. Clean pages of a shared library count as private while no other
# process maps that library, so "private" depends on what else runs; private
# dirty and the program file's pages are the program's own in any case.
measure() {
  local pid=$1 step=$2 exe
  exe=$(readlink "/proc/$pid/exe")
  awk -v step="$step" -v exe="$exe" '
    /^[0-9a-f]+-[0-9a-f]+ / { path = (NF >= 6) ? $6 : ""; next }
    /^Rss:/ { rss += $2 }
    /^Private_(Clean|Dirty):/ { priv += $2; if (path == exe) own += $2 }
    /^Private_Dirty:/ { dirty += $2 }
    /^Anonymous:/ { anon += $2 }
    END {
      printf "%s\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n", step, rss / 1024, priv / 1024, dirty / 1024, anon / 1024,
        own / 1024
    }
  ' "/proc/$pid/smaps"
}

# Inside a headless session: one history, every step.
one_run() {
  local history=$1 work=$2 result=$3
  local data="$XDG_DATA_HOME/Kestrivon"
  mkdir -p "$data" && chmod 0700 "$data"
  cp --reflink=auto "$history" "$data/history.db"
  # Keep every clip: the default limit would delete some of them.
  printf '[Options]\nConfigOK=1\nCatchBufferDelayCompensator=500\nCatchSleep=0\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nCountStoredItems=100000000\nDBPath=%s\n' \
    "$data/history.db" >"$data/kestrivon.cfg"
  "$PROGRAM" >"$work/program.log" 2>&1 &
  local pid=$!
  trap 'kill $pid 2>/dev/null || true' EXIT
  wait_for 120 grep -q " started" "$work/program.log" || die "the program did not start"
  settle "$pid"
  measure "$pid" start >>"$result"

  # A second start hands over to the first, which shows its window.
  "$PROGRAM" >"$work/second.log" 2>&1 || true
  wait_for 30 sh -c "xdotool search --onlyvisible --pid $pid" || die "the window did not show"
  settle "$pid"
  measure "$pid" shown >>"$result"

  "$GEN" --count "$CAPTURES" --interval-ms "$INTERVAL" --prefix "kestrivon-memory" --linger-s 5 \
    >"$work/gen.log" 2>&1
  settle "$pid"
  measure "$pid" "captured" >>"$result"

  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  trap - EXIT
  local stored
  stored=$(sqlite3 "$data/history.db" "SELECT count(*) FROM log WHERE description LIKE 'kestrivon-memory %';")
  printf 'stored\t%s\n' "$stored" >>"$result"
}

if [[ "${1:-}" == "--one-run" ]]; then
  shift
  CAPTURES=$4 INTERVAL=$5 PROGRAM=$6 GEN=$7
  one_run "$1" "$2" "$3"
  exit 0
fi

while [[ $# -gt 0 ]]; do
  case $1 in
    --history) HISTORIES+=("$2"); shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --captures) CAPTURES=$2; shift 2 ;;
    --interval-ms) INTERVAL=$2; shift 2 ;;
    --program) PROGRAM=$2; shift 2 ;;
    --keep) KEEP=1; shift ;;
    *) die "unknown option $1" ;;
  esac
done
if [[ ${#HISTORIES[@]} -eq 0 ]]; then
  for n in 1000 10000 100000; do
    f=$(ls /work/benchdata/kestrivon-history-$n-*.db 2>/dev/null | head -n1 || true)
    [[ -n "$f" ]] && HISTORIES+=("$f")
  done
fi
[[ ${#HISTORIES[@]} -gt 0 ]] || die "name a history database with --history"
[[ -x "$PROGRAM" ]] || die "no program at $PROGRAM"
if [[ ! -x "$GEN" ]]; then
  KESTRIVON_JOBS="${KESTRIVON_JOBS:-2}" KESTRIVON_TARGETS="bench_clipboard_gen" "$ROOT/scripts/bootstrap" --test
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-memory-XXXXXX")
cleanup() { [[ $KEEP -eq 1 ]] && say "kept $WORK" || rm -rf "$WORK"; }
trap cleanup EXIT

printf 'history\tstep\tresident_MB\tprivate_MB\tprivate_dirty_MB\tanonymous_MB\tprogram_file_MB\n'
n=0
for h in "${HISTORIES[@]}"; do
  for r in $(seq 1 "$RUNS"); do
    n=$((n + 1))
    run="$WORK/run$n"
    mkdir -p "$run/home/.config" "$run/home/.local/share" "$run/home/.cache" "$run/home/.local/state"
    say "$(basename "$h"), run $r of $RUNS"
    HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share" \
    XDG_CACHE_HOME="$run/home/.cache" XDG_STATE_HOME="$run/home/.local/state" \
      timeout -k 10 900 "$ROOT/scripts/headless-session" bash "$SELF" --one-run "$h" "$run" "$run/result" \
        "$CAPTURES" "$INTERVAL" "$PROGRAM" "$GEN" || say "run ended with status $?"
    # Only this run's copy of the history is deleted: histories are large.
    rm -f "$run/home/.local/share/Kestrivon/history.db"*
    [[ -s "$run/result" ]] && sed "s|^|$(basename "$h")\t|" "$run/result" >>"$WORK/all"
  done
done
[[ -s "$WORK/all" ]] || die "no run gave a result"
# Medians per history and step, in the order measured.
python3 - "$WORK/all" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    f = line.rstrip("\n").split("\t")
    rows.setdefault((f[0], f[1]), []).append([float(x) for x in f[2:]])
for (history, step), runs in rows.items():
    med = [statistics.median(col) for col in zip(*runs)]
    print("\t".join([history, step] + [("%d" if step == "stored" else "%.1f") % m for m in med]))
PY
