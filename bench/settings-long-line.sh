#!/usr/bin/env bash
# How long the program takes to start with one long line in its settings
# file, and to end again (the end writes the file).
#
#   bench/settings-long-line.sh [--program PATH] [--mb "1 2 8"] [--runs R]
#
# Each size runs in a headless session of its own with a private data
# folder. Three starts a size: the file as a user wrote it (no backup, not
# sealed); the file the first run wrote (sealed, with its backup), and the
# same with a Latin-1 comment. Per start it prints the seconds from exec to
# the "started" line on stderr, and from SIGTERM to the exit. Run by hand,
# never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD/src/kestrivon"
SIZES="1 2 8" RUNS=1

while (($#)); do
  case "$1" in
    --program) PROGRAM="$2"; shift 2 ;;
    --mb) SIZES="$2"; shift 2 ;;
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

if [[ "${INSIDE:-0}" == 1 ]]; then
  printf '%-6s %-4s %-22s %8s %8s\n' MB run file start_s end_s
  for mb in $SIZES; do
    for ((r = 1; r <= RUNS; r++)); do
      home=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-long-line-XXXXXX")
      mkdir -p "$home/Kestrivon" "$home/run"
      chmod 700 "$home/run"
      cfg="$home/Kestrivon/kestrivon.cfg"
      {
        printf '[Options]\nConfigOK=1\nLongLine='
        head -c $((mb * 1024 * 1024)) /dev/zero | tr '\0' 'x'
        printf '\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n'
      } >"$cfg"
      printf '%-6s %-4s %-22s %s\n' "$mb" "$r" "hand-written" "$(one_start "$home" | awk '{printf "%8s %8s", $1, $2}')"
      printf '%-6s %-4s %-22s %s\n' "$mb" "$r" "sealed, with backup" "$(one_start "$home" | awk '{printf "%8s %8s", $1, $2}')"
      printf '; caf\xe9\n' | cat - "$cfg" >"$cfg.new" && mv "$cfg.new" "$cfg"
      printf '%-6s %-4s %-22s %s\n' "$mb" "$r" "with a Latin-1 line" "$(one_start "$home" | awk '{printf "%8s %8s", $1, $2}')"
      rm -rf "$home"
    done
  done
  exit 0
fi

exec "$ROOT/scripts/headless-session" "$ROOT/bench/settings-long-line.sh" --inside --program "$PROGRAM" \
  --mb "$SIZES" --runs "$RUNS"
