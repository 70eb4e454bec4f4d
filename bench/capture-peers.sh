#!/usr/bin/env bash
# Capture against peers: a generator takes CLIPBOARD ownership N times at a
# fixed interval, each time with a distinct text, and we count what a
# clipboard manager stored. Each manager, setting and case runs in a fresh
# headless session (Xvfb, openbox, private D-Bus) with a private HOME.
#
#   bench/capture-peers.sh [--managers "kestrivon copyq gpaste"]
#                          [--cases "1000@60 100@30 100@10 100@5 100@200"]
#                          [--no-install] [--no-build] [--keep]
#
# --keep leaves each run's folder (logs, generator output, the managers'
# files) in place and prints where it is.
#
# Kestrivon runs at its defaults and with "capture everything"
# (CatchBufferDelayCompensator 500, CatchSleep 0). CopyQ and GPaste run at
# their defaults, with only their history size raised so that 1000 items fit;
# they are installed with apt when missing. Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SELF="$ROOT/bench/capture-peers.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
GEN="$BUILD/bench/bench_clipboard_gen"
KESTRIVON="$BUILD/src/kestrivon"
GPASTE_DAEMON=/usr/libexec/gpaste/gpaste-daemon

say() { printf '[capture-peers] %s\n' "$*" >&2; }
die() { printf '[capture-peers] error: %s\n' "$*" >&2; exit 1; }

# True when the process has ended (a zombie child counts as ended).
gone() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
  [[ $state == Z* ]]
}

# Polls a command until it succeeds; false at the deadline (seconds).
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    (( SECONDS < deadline )) || return 1
    sleep 0.05
  done
}

# A process's descendants, deepest first.
descendants() {
  local p c
  for p in "$@"; do
    for c in $(pgrep -P "$p" 2>/dev/null); do
      descendants "$c"
      echo "$c"
    done
  done
}

# Ends our processes and everything they started, by PID: TERM, a short
# grace, then KILL.
stop_pids() {
  local all=() more=() p deadline
  for p in "$@"; do
    mapfile -t more < <(descendants "$p")
    all+=("${more[@]}" "$p")
  done
  [[ ${#all[@]} -eq 0 ]] && return 0
  kill "${all[@]}" 2>/dev/null || true
  deadline=$((SECONDS + 10))
  for p in "${all[@]}"; do
    until gone "$p" || (( SECONDS >= deadline )); do sleep 0.05; done
    gone "$p" || kill -9 "$p" 2>/dev/null || true
  done
  for p in "$@"; do wait "$p" 2>/dev/null || true; done
}

# ---------------------------------------------------------------------------
# One run, inside its own headless session (started by the outer part below).
# Arguments: manager setting count interval run-id result-file work-dir.
# ---------------------------------------------------------------------------
one_run() {
  local manager=$1 setting=$2 count=$3 interval=$4 runid=$5 result=$6 work=$7
  local prefix="kestrivon-bench $runid"
  local manager_pid="" gen_pid=""
  # Global: the EXIT trap reads it after this function has returned.
  PIDS=()

  cleanup_run() { stop_pids "${PIDS[@]}"; }
  trap cleanup_run EXIT
  trap 'exit 130' INT TERM

  note() { printf '%s\n' "$*" >>"$work/notes"; }
  finish() { # sent distinct duplicates
    local notes
    notes=$(paste -sd';' "$work/notes" 2>/dev/null || true)
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$manager" "$setting" "$interval" "$1" "$2" "$3" \
      "${notes:--}" >"$result"
  }

  # What the manager holds, one stored item a line (extra text is fine: only
  # our own texts are counted).
  dump_items() {
    case $manager in
      copyq)
        local n
        n=$(timeout 20 copyq size) || return 1
        [[ "$n" =~ ^[0-9]+$ ]] || return 1
        (( n == 0 )) && return 0
        # Rows are newest first; read prints them separated by new lines.
        timeout 60 copyq read $(seq 0 $((n - 1)))
        echo
        ;;
      gpaste)
        timeout 30 gpaste-client --oneline history
        ;;
      kestrivon)
        local db="$XDG_DATA_HOME/Kestrivon/tovel.db"
        [[ -f "$db" ]] || return 0
        # The history keeps the full text of a text clip in `description`.
        timeout 30 sqlite3 -readonly -cmd '.timeout 5000' "$db" \
          "SELECT description FROM log WHERE description LIKE 'kestrivon-bench %';"
        ;;
    esac
  }
  has_probe() { dump_items 2>/dev/null | grep -qE "kestrivon-bench ${runid}-probe [0-9]+"; }
  count_ours() { # stdin: items; stdout: "total distinct"
    { grep -oE "kestrivon-bench ${runid} [0-9]+" || true; } | awk '{ n++; seen[$0]++ } END { d = 0; for (k in seen) d++; print n + 0, d }'
  }

  case $manager in
    copyq)
      QT_QPA_PLATFORM=xcb copyq >"$work/copyq.log" 2>&1 &
      manager_pid=$!; PIDS+=("$manager_pid")
      wait_for 30 timeout 5 copyq size || { note "copyq did not start"; finish 0 0 0; return 0; }
      timeout 10 copyq config maxitems 10000 >/dev/null || note "maxitems not set"
      ;;
    gpaste)
      # Set before the daemon reads it; dconf runs on this session's bus and
      # keeps the value under the private HOME.
      timeout 10 gsettings set org.gnome.GPaste max-history-size 10000 || note "max-history-size not set"
      "$GPASTE_DAEMON" >"$work/gpaste.log" 2>&1 &
      manager_pid=$!; PIDS+=("$manager_pid")
      wait_for 30 sh -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:org.gnome.GPaste | grep -q "boolean true"' \
        || { note "gpaste-daemon did not start"; finish 0 0 0; return 0; }
      ;;
    kestrivon)
      local cfg_dir="$XDG_DATA_HOME/Kestrivon"
      mkdir -p "$cfg_dir" && chmod 0700 "$cfg_dir"
      {
        printf '[Options]\nConfigOK=1\n'
        if [[ $setting == everything ]]; then
          printf 'CatchBufferDelayCompensator=500\nCatchSleep=0\n'
        fi
        printf '[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n'
      } >"$cfg_dir/kestrivon.cfg"
      "$KESTRIVON" >"$work/kestrivon.log" 2>&1 &
      manager_pid=$!; PIDS+=("$manager_pid")
      # It logs "started" when its event loop runs; the history is open by then.
      wait_for 60 grep -q " started" "$work/kestrivon.log" \
        || { note "kestrivon did not start"; finish 0 0 0; return 0; }
      ;;
  esac

  # Ready means capturing: a probe text must reach the manager's store
  # before the measured run starts (a program that answers its CLI may still
  # be starting its clipboard monitor, and a monitor that starts late does
  # not see a change made before it). The probe changes every 500 ms.
  local probe_pid probe_deadline=30
  [[ $manager == kestrivon ]] && probe_deadline=20
  "$GEN" --count $((probe_deadline * 2)) --interval-ms 500 --prefix "$prefix-probe" --linger-s 120 \
    >"$work/probe.out" 2>&1 &
  probe_pid=$!; PIDS+=("$probe_pid")
  if ! wait_for "$probe_deadline" has_probe; then
    note "not capturing: the probe text was not stored within ${probe_deadline} s"
    finish 0 0 0
    return 0
  fi
  stop_pids "$probe_pid"

  "$GEN" --count "$count" --interval-ms "$interval" --prefix "$prefix" --linger-s 600 >"$work/gen.out" 2>&1 &
  gen_pid=$!; PIDS+=("$gen_pid")
  local run_s=$(( count * interval / 1000 + 30 ))
  wait_for "$run_s" grep -q '^done' "$work/gen.out" || { note "generator did not finish"; finish 0 0 0; return 0; }
  local gen_line sent
  gen_line=$(grep '^done' "$work/gen.out")
  sent=$(sed -E 's/.*sent=([0-9]+).*/\1/' <<<"$gen_line")
  note "gen: ${gen_line#done }"

  # Let the manager catch up: poll its count until it stops moving for 2 s.
  local last=-1 now stable_since=$SECONDS settle_deadline=$((SECONDS + 30))
  while (( SECONDS < settle_deadline )); do
    now=$(dump_items 2>/dev/null | count_ours | cut -d' ' -f1) || now=-1
    if [[ "$now" != "$last" ]]; then last=$now; stable_since=$SECONDS; fi
    (( SECONDS - stable_since >= 2 )) && break
    sleep 0.25
  done

  if [[ $manager == kestrivon ]]; then
    # Count only what it committed and kept after an orderly end.
    kill -TERM "$manager_pid" 2>/dev/null || true
    wait_for 20 gone "$manager_pid" || note "kestrivon ignored SIGTERM"
    [[ -f "$XDG_DATA_HOME/Kestrivon/tovel.db" ]] || note "no history database"
  fi
  local items counts
  items=$(dump_items) || note "could not read the stored items"
  printf '%s\n' "$items" >"$work/items.txt"
  counts=$(count_ours <<<"$items")
  local total=${counts% *} distinct=${counts#* }
  finish "$sent" "$distinct" $((total - distinct))
}

if [[ "${1:-}" == "--one-run" ]]; then
  shift
  one_run "$@"
  exit 0
fi

# ---------------------------------------------------------------------------
# The outer part: install, build, run every case, print the table.
# ---------------------------------------------------------------------------
MANAGERS="kestrivon copyq gpaste"
CASES="1000@60 100@30 100@10 100@5 100@200"
INSTALL=1
BUILD_IT=1
KEEP=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --managers) MANAGERS=$2; shift 2 ;;
    --cases) CASES=$2; shift 2 ;;
    --no-install) INSTALL=0; shift ;;
    --no-build) BUILD_IT=0; shift ;;
    --keep) KEEP=1; shift ;;
    -h|--help) sed -n '2,17p' "$SELF"; exit 0 ;;
    *) die "unknown argument $1" ;;
  esac
done

for tool in timeout sqlite3 pgrep awk; do
  command -v "$tool" >/dev/null || die "$tool is missing (sqlite3: apt-get install sqlite3)"
done

apt_install() {
  local cmd=(apt-get)
  [[ $(id -u) -ne 0 ]] && cmd=(sudo -n apt-get)
  say "installing $*"
  "${cmd[@]}" update -qq && DEBIAN_FRONTEND=noninteractive "${cmd[@]}" install -y -qq --no-install-recommends "$@"
}

WANTED=()
for m in $MANAGERS; do
  case $m in
    copyq)
      if ! command -v copyq >/dev/null && [[ $INSTALL -eq 1 ]]; then apt_install copyq || true; fi
      if command -v copyq >/dev/null; then WANTED+=(copyq); else say "copyq is not installed: skipped"; fi
      ;;
    gpaste)
      if ! [[ -x $GPASTE_DAEMON ]] && [[ $INSTALL -eq 1 ]]; then apt_install gpaste-2 || true; fi
      if [[ -x $GPASTE_DAEMON ]] && command -v gpaste-client >/dev/null; then WANTED+=(gpaste)
      else say "gpaste-2 is not installed: skipped"; fi
      ;;
    kestrivon) WANTED+=(kestrivon) ;;
    *) die "unknown manager $m (kestrivon, copyq, gpaste)" ;;
  esac
done

if [[ $BUILD_IT -eq 1 ]]; then
  KESTRIVON_JOBS="${KESTRIVON_JOBS:-2}" KESTRIVON_TARGETS="bench_clipboard_gen kestrivon" \
    "$ROOT/scripts/bootstrap" || die "build failed"
fi
[[ -x "$GEN" ]] || die "no generator at $GEN (build the target bench_clipboard_gen)"
[[ " ${WANTED[*]} " != *" kestrivon "* || -x "$KESTRIVON" ]] || die "no program at $KESTRIVON"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-capture-XXXXXX")
RUN_PID=""
cleanup() {
  if [[ -n "$RUN_PID" ]]; then kill "$RUN_PID" 2>/dev/null || true; wait "$RUN_PID" 2>/dev/null || true; fi
  if [[ $KEEP -eq 1 ]]; then say "run folders kept in $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

stamp=$(date +%H%M%S)
n=0
for m in "${WANTED[@]}"; do
  settings=defaults
  [[ $m == kestrivon ]] && settings="defaults everything"
  for s in $settings; do
    for c in $CASES; do
      count=${c%@*} interval=${c#*@}
      [[ "$count" =~ ^[0-9]+$ && "$interval" =~ ^[0-9]+$ ]] || die "bad case $c (COUNT@MS)"
      n=$((n + 1))
      run="$WORK/run$n"
      mkdir -p "$run/home/.config" "$run/home/.local/share" "$run/home/.cache" "$run/home/.local/state"
      say "$m ($s): $count changes every $interval ms"
      # The private HOME reaches the session's bus too, so that services it
      # starts (dconf) keep their files there.
      HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share" \
      XDG_CACHE_HOME="$run/home/.cache" XDG_STATE_HOME="$run/home/.local/state" \
        timeout -k 10 $((count * interval / 1000 + 300)) \
        "$ROOT/scripts/headless-session" bash "$SELF" --one-run "$m" "$s" "$count" "$interval" \
        "$stamp-$n" "$run/result" "$run" &
      RUN_PID=$!
      wait "$RUN_PID" || say "run ended with status $?"
      RUN_PID=""
      if [[ ! -s "$run/result" ]]; then
        printf '%s\t%s\t%s\t-\t-\t-\t%s\n' "$m" "$s" "$interval" "no result" >"$run/result"
      fi
      cat "$run/result" >>"$WORK/table"
    done
  done
done

echo
{
  printf 'manager\tsetting\tinterval_ms\tsent\tstored_distinct\tduplicates\tnotes\n'
  cat "$WORK/table"
} | column -t -s $'\t'
