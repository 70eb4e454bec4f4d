#!/usr/bin/env bash
# How long the program takes to start with long lines in its settings file,
# and to end again (the end writes the file).
#
#   bench/settings-long-line.sh [--program PATH] [--mb "1 2 8"] [--lines "258x65000"] [--runs R]
#
# --mb gives files of one line of N MB, --lines files of COUNT lines of
# BYTES bytes each (the key included). All run in one headless session,
# each file in a private data folder. Three starts a file: the file as a
# user wrote it (no backup, not sealed); the file the first run wrote
# (sealed, with its backup), and the same with a Latin-1 comment. Per start
# it prints the seconds from exec to the "started" line on stderr, and from
# SIGTERM to the exit. Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD/src/kestrivon"
SIZES="1 2 8" LINES="" RUNS=1

while (($#)); do
  case "$1" in
    --program) PROGRAM="$2"; shift 2 ;;
    --mb) SIZES="$2"; shift 2 ;;
    --lines) LINES="$2"; shift 2 ;;
    --runs) RUNS="$2"; shift 2 ;;
    --inside) shift; INSIDE=1 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

now() { date +%s.%N; }

# One start in the current session: prints "start_s end_s".
one_start() { # data home
  local home="$1" log="$1/stderr.log" t0 t1 t2 pid
  : >"$log"
  t0=$(now)
  XDG_DATA_HOME="$home" XDG_RUNTIME_DIR="$home/run" "$PROGRAM" 2>"$log" &
  pid=$!
  until grep -q " started" "$log"; do
    kill -0 "$pid" 2>/dev/null || { echo "ended before it started:" >&2; cat "$log" >&2; return 1; }
    sleep 0.02
  done
  t1=$(now)
  kill -TERM "$pid"
  wait "$pid" || true
  t2=$(now)
  printf '%.2f %.2f' "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1" | bc)"
}

# COUNT lines "LongLineN=xxx..." of BYTES bytes each, between the usual
# settings.
write_settings() { # file count bytes
  local cfg="$1" count="$2" bytes="$3" i key
  {
    printf '[Options]\nConfigOK=1\n'
    for ((i = 1; i <= count; i++)); do
      key="LongLine$i="
      printf '%s' "$key"
      head -c $((bytes - ${#key})) /dev/zero | tr '\0' 'x'
      printf '\n'
    done
    printf '[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n'
  } >"$cfg"
}

if [[ "${INSIDE:-0}" == 1 ]]; then
  shapes=()
  for mb in $SIZES; do shapes+=("1x$((mb * 1024 * 1024))"); done
  for shape in $LINES; do shapes+=("$shape"); done
  printf '%-14s %-4s %-22s %8s %8s\n' lines run file start_s end_s
  for shape in "${shapes[@]}"; do
    count=${shape%x*} bytes=${shape#*x}
    for ((r = 1; r <= RUNS; r++)); do
      home=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-long-line-XXXXXX")
      mkdir -p "$home/Kestrivon" "$home/run"
      chmod 700 "$home/run"
      cfg="$home/Kestrivon/kestrivon.cfg"
      write_settings "$cfg" "$count" "$bytes"
      printf '%-14s %-4s %-22s %s\n' "$shape" "$r" "hand-written" "$(one_start "$home" | awk '{printf "%8s %8s", $1, $2}')"
      printf '%-14s %-4s %-22s %s\n' "$shape" "$r" "sealed, with backup" "$(one_start "$home" | awk '{printf "%8s %8s", $1, $2}')"
      printf '; caf\xe9\n' | cat - "$cfg" >"$cfg.new" && mv "$cfg.new" "$cfg"
      printf '%-14s %-4s %-22s %s\n' "$shape" "$r" "with a Latin-1 line" "$(one_start "$home" | awk '{printf "%8s %8s", $1, $2}')"
      rm -rf "$home"
    done
  done
  exit 0
fi

exec "$ROOT/scripts/headless-session" "$ROOT/bench/settings-long-line.sh" --inside --program "$PROGRAM" \
  --mb "$SIZES" --lines "$LINES" --runs "$RUNS"
