#!/usr/bin/env bash
# The capture's rule over many generated schedules: runs the seeded schedule
# test once per seed and prints each seed that breaks the rule, with what
# broke and the line that replays it, then how many schedules ran and the
# failures by kind.
#
#   bench/capture-schedules.sh [--seeds FROM-TO|LIST] [--busy N] [--for MINUTES] [--keep]
#
# --seeds: the seeds, as KESTRIVON_SCHEDULE_SEEDS takes them (default
# 1-200); --busy: busy loops added to each schedule's own; --for: start no
# seed after so many minutes (the summary then counts the seeds that ran);
# --keep: keep every seed's output, not only the failing ones'. The test program is
# build/tests/test_gui_HistoryCaptureScheduleTest (KESTRIVON_BUILD_DIR for
# another build folder); each seed runs in a process of its own inside one
# headless session, with a bound of ten minutes. docs/capture-rule.md says
# what a schedule holds and how it is judged. Run by hand, never by CI; as
# root, the read-only folder is a real remount.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
TEST="$BUILD/tests/test_gui_HistoryCaptureScheduleTest"
SEEDS=1-200 BUSY=0 KEEP=0 MINUTES=0

say() { printf '[capture-schedules] %s\n' "$*" >&2; }
die() { printf '[capture-schedules] error: %s\n' "$*" >&2; exit 1; }

args=("$@")
while [[ $# -gt 0 ]]; do
  case $1 in
    --seeds) SEEDS=$2; shift 2 ;;
    --busy) BUSY=$2; shift 2 ;;
    --for) MINUTES=$2; shift 2 ;;
    --keep) KEEP=1; shift ;;
    *) die "unknown option $1" ;;
  esac
done
[[ -x "$TEST" ]] || die "no test program at $TEST (build the target test_gui)"
command -v xclip >/dev/null || die "xclip is missing"

if [[ -z ${DISPLAY:-} ]]; then
  exec "$ROOT/scripts/headless-session" "$0" "${args[@]}"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-capture-schedules-XXXXXX")
say "output of each run in $WORK"

# The seeds one by one, from "1-5,9".
seeds=()
IFS=, read -ra parts <<<"$SEEDS"
for part in "${parts[@]}"; do
  if [[ $part == *-* ]]; then
    for ((s = ${part%-*}; s <= ${part#*-}; s++)); do seeds+=("$s"); done
  else
    seeds+=("$part")
  fi
done

declare -A kinds=()
ran=0 failed=0 broken=0
start=$SECONDS
for seed in "${seeds[@]}"; do
  [[ $MINUTES -gt 0 && $((SECONDS - start)) -ge $((MINUTES * 60)) ]] && break
  log="$WORK/seed-$seed.log"
  rc=0
  KESTRIVON_SCHEDULE_SEEDS=$seed KESTRIVON_SCHEDULE_BUSY=$BUSY timeout -k 10 600 \
    "$TEST" --gtest_filter='*SeededSchedules*' >"$log" 2>&1 || rc=$?
  ran=$((ran + 1))
  result=$(grep -a '^\[schedule\] ' "$log" | tail -n 1 || true)
  if [[ $rc -eq 0 && $result == *"result=pass"* ]]; then
    [[ $KEEP -eq 1 ]] || rm -f "$log"
    continue
  fi
  failed=$((failed + 1))
  if [[ $result == *"kinds="* ]]; then
    found=${result##*kinds=}
    IFS=, read -ra each <<<"$found"
    for k in "${each[@]}"; do kinds[$k]=$((${kinds[$k]:-0} + 1)); done
  else
    # Ended before its judgement: a bound, a crash of the test, a step that failed.
    found="no judgement (status $rc)"
    broken=$((broken + 1))
  fi
  printf 'seed %s: %s\n' "$seed" "$found"
  # Each breach of the rule, or else what stopped the run.
  if ! grep -a '^\[[a-z][a-z-]*\] ' "$log" | grep -v '^\[schedule\]' | sed 's/^/  /'; then
    grep -a -m1 -A3 'Failure' "$log" | sed 's/^/  /' || true
  fi
  printf '  replay: KESTRIVON_SCHEDULE_SEEDS=%s%s scripts/headless-session %s --gtest_filter='"'"'*SeededSchedules*'"'"'\n' \
    "$seed" "$([[ $BUSY != 0 ]] && echo " KESTRIVON_SCHEDULE_BUSY=$BUSY")" "${TEST#"$ROOT"/}"
  printf '  output: %s\n' "$log"
done

printf '\n%s schedules in %s s (%s busy loops added to each): %s passed, %s failed' \
  "$ran" $((SECONDS - start)) "$BUSY" $((ran - failed)) "$failed"
[[ $broken -gt 0 ]] && printf ' (%s without a judgement)' "$broken"
printf '\n'
for k in "${!kinds[@]}"; do printf '  %-20s %s schedules\n' "$k" "${kinds[$k]}"; done | sort
