#!/usr/bin/env bash
# Enter -> text arrives in a GTK window of another program, Kestrivon against
# CopyQ in the same run. Each manager and setting runs in its own headless
# session (Xvfb, openbox, private D-Bus) with a private HOME; the measuring
# loop is bench/paste/paste_driver.py.
#
#   bench/paste-peers.sh [--managers "kestrivon copyq"] [--runs 20] [--no-install] [--no-build]
#                        [--baseline PROGRAM]
#
# --baseline adds another Kestrivon program (an earlier build, say) as the
# manager "baseline", at the same two settings.
#
# Kestrivon runs at its defaults (paste delay 200 ms) and with the paste
# delay 0. CopyQ (Debian `copyq`, installed with apt when missing) runs at its
# defaults, which paste into the previous window on Enter. Run by hand, never
# by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SELF="$ROOT/bench/paste-peers.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
KESTRIVON="$BUILD/src/kestrivon"
PEER="$BUILD/tests/text_peer"
DRIVER="$ROOT/bench/paste/paste_driver.py"

say() { printf '[paste-peers] %s\n' "$*" >&2; }
die() { printf '[paste-peers] error: %s\n' "$*" >&2; exit 1; }

wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    (( SECONDS < deadline )) || return 1
    sleep 0.05
  done
}

# One manager and setting, inside its own session.
one_run() {
  local manager=$1 setting=$2 runs=$3 work=$4 pid
  case $manager in
    kestrivon|baseline)
      [[ $manager == baseline ]] && KESTRIVON=$BASELINE
      local cfg_dir="$XDG_DATA_HOME/Kestrivon"
      mkdir -p "$cfg_dir" && chmod 0700 "$cfg_dir"
      {
        printf '[Options]\nConfigOK=1\n'
        [[ $setting == delay0 ]] && printf 'Sleep=0\n'
        printf '[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n'
      } >"$cfg_dir/kestrivon.cfg"
      "$KESTRIVON" >"$work/kestrivon.log" 2>&1 &
      pid=$!
      wait_for 60 grep -q " started" "$work/kestrivon.log" || { echo "kestrivon did not start"; kill "$pid"; return 0; }
      local db="$cfg_dir/tovel.db"
      python3 "$DRIVER" --manager "$manager ($setting)" --peer "$PEER" --runs "$runs" \
        --stored "sqlite3 -readonly -cmd '.timeout 2000' '$db' 'SELECT description FROM log ORDER BY id DESC LIMIT 1' 2>/dev/null" \
        --show "xdotool key ctrl+d"
      ;;
    copyq)
      QT_QPA_PLATFORM=xcb copyq >"$work/copyq.log" 2>&1 &
      pid=$!
      wait_for 30 timeout 5 copyq size || { echo "copyq did not start"; kill "$pid"; return 0; }
      python3 "$DRIVER" --manager "copyq ($setting)" --peer "$PEER" --runs "$runs" \
        --stored "timeout 5 copyq read 0" --show "copyq show"
      ;;
  esac
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

if [[ "${1:-}" == "--one-run" ]]; then
  shift
  one_run "$@"
  exit 0
fi

MANAGERS="kestrivon copyq"
RUNS=20
INSTALL=1
BUILD_IT=1
BASELINE=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --managers) MANAGERS=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --no-install) INSTALL=0; shift ;;
    --no-build) BUILD_IT=0; shift ;;
    --baseline) BASELINE=$(realpath "$2"); MANAGERS="$MANAGERS baseline"; shift 2 ;;
    -h|--help) sed -n '2,16p' "$SELF"; exit 0 ;;
    *) die "unknown argument $1" ;;
  esac
done
for tool in sqlite3 xclip xdotool python3; do
  command -v "$tool" >/dev/null || die "$tool is missing"
done
if [[ " $MANAGERS " == *" copyq "* ]] && ! command -v copyq >/dev/null && [[ $INSTALL -eq 1 ]]; then
  cmd=(apt-get); [[ $(id -u) -ne 0 ]] && cmd=(sudo -n apt-get)
  say "installing copyq"
  "${cmd[@]}" update -qq && DEBIAN_FRONTEND=noninteractive "${cmd[@]}" install -y -qq --no-install-recommends copyq \
    || say "copyq could not be installed"
fi
if [[ $BUILD_IT -eq 1 ]]; then
  KESTRIVON_JOBS="${KESTRIVON_JOBS:-2}" KESTRIVON_TARGETS="kestrivon text_peer" "$ROOT/scripts/bootstrap" \
    || die "build failed"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-paste-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
n=0
for m in $MANAGERS; do
  settings=defaults
  [[ $m == kestrivon || $m == baseline ]] && settings="defaults delay0"
  [[ $m == copyq ]] && ! command -v copyq >/dev/null && { say "copyq is not installed: skipped"; continue; }
  for s in $settings; do
    n=$((n + 1))
    run="$WORK/run$n"
    mkdir -p "$run/home/.config" "$run/home/.local/share" "$run/home/.cache"
    say "$m ($s): $RUNS pastes"
    BASELINE="$BASELINE" HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share" \
    XDG_CACHE_HOME="$run/home/.cache" timeout -k 10 $((RUNS * 20 + 120)) \
      "$ROOT/scripts/headless-session" bash "$SELF" --one-run "$m" "$s" "$RUNS" "$run" >>"$WORK/table" \
      || say "run ended with status $?"
  done
done
echo
{
  printf 'manager\tp50_ms\tp95_ms\tmin_ms\tmax_ms\tn\tnotes\n'
  cat "$WORK/table"
} | column -t -s $'\t'
