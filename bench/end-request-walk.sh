#!/usr/bin/env bash
# Every end request ends the program from whatever a user has open: the
# walk of EndRequestWalk (tests/gui/EndRequestWalkAppTest.cpp) over many
# seeds instead of the few CI runs.
#
#   bench/end-request-walk.sh [--seeds LIST] [--program PATH] [--keep]
#
# LIST is a comma-separated list of seeds and ranges (default 1-300). Each
# seed draws its own walk (a tray host or not, a clip held or not, up to six
# steps into menus, dialogs, the toolkit's choosers, a drag, and an end
# request) and runs it in a test process of its own inside one headless
# session. PATH runs another build of the program (an older one, say) under
# the same walks. Per failing seed it prints the walk, why it failed and the
# line that replays it; at the end the seeds run, the states tried (the
# places a walk passed through, its start included), and how many walks
# ended the program normally within 2 s (ok), did not (failed), or could not
# take one of their steps (stuck: the walk, not the end, went wrong). Run by
# hand, never by CI; needs a build with tests (./test.sh or
# KESTRIVON_TARGETS="kestrivon test_gui" scripts/bootstrap).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SELF="$ROOT/bench/end-request-walk.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
TESTS="$BUILD/tests/test_gui"
SEEDS=1-300 PROGRAM="" KEEP=0

say() { printf '[end-request-walk] %s\n' "$*" >&2; }
die() { printf '[end-request-walk] error: %s\n' "$*" >&2; exit 1; }

# "7,10-12" as one seed a line.
expand() {
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}

# Inside the headless session: every seed, one test process each.
walks() { # work
  local work=$1 seed log line states result
  local runs=0 tried=0 ok=0 failed=0 stuck=0
  for seed in $(expand "$SEEDS"); do
    log="$work/seed-$seed.log"
    KESTRIVON_WALK_SEEDS=$seed KESTRIVON_WALK_PROGRAM=$PROGRAM timeout -k 10 120 \
      "$TESTS" --gtest_filter='Seeds/EndRequestWalk.*' >"$log" 2>&1 || true
    runs=$((runs + 1))
    line=$(grep -m1 -E "^walk seed=$seed states=" "$log" || true)
    states=$(sed -n 's/.* states=\([0-9]*\).*/\1/p' <<<"$line")
    result=$(sed -n 's/.* result=\([a-z]*\).*/\1/p' <<<"$line")
    tried=$((tried + ${states:-0}))
    case $result in
      ok) ok=$((ok + 1)); continue ;;
      stuck) stuck=$((stuck + 1)) ;;
      *) failed=$((failed + 1)); result=${result:-failed (no result: the test process ended early)} ;;
    esac
    printf 'seed %s: %s\n' "$seed" "$result"
    grep -m1 -E "^walk seed=$seed:" "$log" | sed 's/^walk /  /' || true
    grep -E "still running|Actual: false \(|could not take the step|toolkit warning" "$log" | head -n 4 | sed 's/^/  /' || true
    printf '  replay: KESTRIVON_WALK_SEEDS=%s%s scripts/headless-session %s --gtest_filter='"'"'Seeds/EndRequestWalk.*'"'"'\n' \
      "$seed" "${PROGRAM:+ KESTRIVON_WALK_PROGRAM=$PROGRAM}" "$TESTS"
  done
  printf 'seeds=%s states_tried=%s ok=%s failed=%s stuck=%s\n' "$runs" "$tried" "$ok" "$failed" "$stuck"
}

if [[ "${1:-}" == "--walks" ]]; then
  SEEDS=$3 PROGRAM=$4
  walks "$2"
  exit 0
fi

while [[ $# -gt 0 ]]; do
  case $1 in
    --seeds) SEEDS=$2; shift 2 ;;
    --program) PROGRAM=$2; shift 2 ;;
    --keep) KEEP=1; shift ;;
    *) die "unknown option $1" ;;
  esac
done
[[ -x "$TESTS" ]] || die "no test program at $TESTS"
[[ -z "$PROGRAM" || -x "$PROGRAM" ]] || die "no program at $PROGRAM"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-end-request-walk-XXXXXX")
cleanup() { [[ $KEEP -eq 1 ]] && say "kept $WORK" || rm -rf "$WORK"; }
trap cleanup EXIT
say "seeds $SEEDS, program ${PROGRAM:-$BUILD/src/kestrivon}"
"$ROOT/scripts/headless-session" bash "$SELF" --walks "$WORK" "$SEEDS" "$PROGRAM"
