#!/usr/bin/env bash
# Bytes on disk per 1 KB text clip: Kestrivon's history file (filled through
# its real store by bench_disk_bench) broken down by table and index with
# the sqlite3 CLI, beside CopyQ's tab file and GPaste's history file for the
# same number of texts of the same size, in the same run.
#
#   bench/disk-per-clip.sh [--clips 5000] [--bytes 1024] [--no-copyq] [--no-gpaste]
#
# CopyQ (Debian `copyq`) runs in a headless session with a private HOME;
# its items are added with `copyq add` and its file is measured after
# `copyq exit`. GPaste (Debian `gpaste-2`) likewise: `gpaste-client add`,
# then its daemon is stopped (it writes its history) and history.xml is
# measured. Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SELF="$ROOT/bench/disk-per-clip.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
CLIPS=5000 BYTES=1024 COPYQ=1 GPASTE=1

texts() { # clips bytes: the same words as bench_disk_bench, cut to the same size
  python3 - "$1" "$2" <<'PY'
import random, sys
n, size = int(sys.argv[1]), int(sys.argv[2])
words = "the of and to in is that for it as was with be by on not this are or from at which but have an they you were their one meeting invoice server deploy config release branch commit error warning function return value string number address street phone email project report budget schedule tomorrow customer order shipping tracking account database query select update window clipboard history keyboard layout search pattern example document paragraph section chapter figure table linux kernel module package install version network request response timeout retry cache memory thread signal handler callback reference pointer integer template compile linker library quartz zephyr galaxy".split()
rng = random.Random(20240601)
for i in range(n):
    s = f"clip {i}"
    while len(s) < size:
        s += " " + rng.choice(words)
        if rng.randrange(12) == 0:
            s += "." if rng.randrange(2) else ","
    print(s[:size])
PY
}

gpaste_run() { # inside a headless session: clips bytes result
  local clips=$1 bytes=$2 result=$3 line
  timeout 10 gsettings set org.gnome.GPaste max-history-size 65535 || true
  /usr/libexec/gpaste/gpaste-daemon >/dev/null 2>&1 &
  local pid=$!
  timeout 20 gdbus wait --session org.gnome.GPaste
  texts "$clips" "$bytes" >"$result.texts"
  # The client must not read the list the loop reads.
  while IFS= read -r line; do timeout 10 gpaste-client add "$line" >/dev/null </dev/null; done <"$result.texts"
  local stored; stored=$(timeout 30 gpaste-client --oneline history | wc -l)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  local file="$HOME/.local/share/gpaste/history.xml" bytes_on_disk
  bytes_on_disk=$(stat -c %s "$file")
  printf 'gpaste\t%s\t%s\t%.0f\n' "$stored" "$bytes_on_disk" "$(echo "$bytes_on_disk / $stored" | bc -l)" >"$result"
}

copyq_run() { # inside a headless session: clips bytes result
  local clips=$1 bytes=$2 result=$3 i batch=()
  QT_QPA_PLATFORM=xcb copyq >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 600); do timeout 5 copyq size >/dev/null 2>&1 && break; sleep 0.05; done
  timeout 10 copyq config maxitems 100000 >/dev/null
  texts "$clips" "$bytes" >"$result.texts"
  while IFS= read -r line; do
    batch+=("$line")
    if [[ ${#batch[@]} -ge 200 ]]; then timeout 60 copyq add -- "${batch[@]}" >/dev/null; batch=(); fi
  done <"$result.texts"
  [[ ${#batch[@]} -gt 0 ]] && timeout 60 copyq add -- "${batch[@]}" >/dev/null
  local stored; stored=$(timeout 10 copyq size)
  timeout 20 copyq exit >/dev/null 2>&1 || kill "$pid"
  wait "$pid" 2>/dev/null || true
  local bytes_on_disk
  bytes_on_disk=$(find "$HOME/.config/copyq" -name 'copyq_tab_*.dat' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  printf 'copyq\t%s\t%s\t%.0f\n' "$stored" "$bytes_on_disk" "$(echo "$bytes_on_disk / $stored" | bc -l)" >"$result"
}

if [[ "${1:-}" == "--copyq-run" ]]; then shift; copyq_run "$@"; exit 0; fi
if [[ "${1:-}" == "--gpaste-run" ]]; then shift; gpaste_run "$@"; exit 0; fi

while [[ $# -gt 0 ]]; do
  case $1 in
    --clips) CLIPS=$2; shift 2 ;;
    --bytes) BYTES=$2; shift 2 ;;
    --no-copyq) COPYQ=0; shift ;;
    --no-gpaste) GPASTE=0; shift ;;
    -h|--help) sed -n '2,13p' "$SELF"; exit 0 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -x "$BUILD/bench/bench_disk_bench" ]] || { echo "build the target bench_disk_bench first" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-disk-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

"$BUILD/bench/bench_disk_bench" "$WORK/history.db" "$CLIPS" "$BYTES" >"$WORK/k.txt"
k_bytes=$(awk '$1 == "file_bytes" { print $2 }' "$WORK/k.txt")
printf 'kestrivon\t%s\t%s\t%.0f\n' "$CLIPS" "$k_bytes" "$(echo "$k_bytes / $CLIPS" | bc -l)" >"$WORK/table"
if [[ $COPYQ -eq 1 ]] && command -v copyq >/dev/null; then
  mkdir -p "$WORK/home/.config" "$WORK/home/.local/share" "$WORK/home/.cache"
  HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  XDG_CACHE_HOME="$WORK/home/.cache" "$ROOT/scripts/headless-session" bash "$SELF" --copyq-run "$CLIPS" "$BYTES" \
    "$WORK/copyq" || true
  [[ -s "$WORK/copyq" ]] && cat "$WORK/copyq" >>"$WORK/table"
fi
if [[ $GPASTE -eq 1 && -x /usr/libexec/gpaste/gpaste-daemon ]]; then
  mkdir -p "$WORK/ghome/.config" "$WORK/ghome/.local/share" "$WORK/ghome/.cache"
  HOME="$WORK/ghome" XDG_CONFIG_HOME="$WORK/ghome/.config" XDG_DATA_HOME="$WORK/ghome/.local/share" \
  XDG_CACHE_HOME="$WORK/ghome/.cache" "$ROOT/scripts/headless-session" bash "$SELF" --gpaste-run "$CLIPS" "$BYTES" \
    "$WORK/gpaste" || true
  [[ -s "$WORK/gpaste" ]] && cat "$WORK/gpaste" >>"$WORK/table"
fi
echo
{ printf 'manager\tclips\tfile_bytes\tbytes_per_clip\n'; cat "$WORK/table"; } | column -t -s $'\t'
echo
echo "Kestrivon's file by table and index (bytes per clip):"
sqlite3 -column -header "$WORK/history.db" \
  "SELECT name, count(*) AS pages, sum(payload) / $CLIPS AS payload, sum(unused) / $CLIPS AS unused,
          sum(pgsize) / $CLIPS AS total FROM dbstat GROUP BY name ORDER BY total DESC;"
sqlite3 -column -header "$WORK/history.db" \
  "SELECT avg(length(CAST(description AS BLOB))) AS description, avg(length(CAST(title AS BLOB))) AS title,
          avg(length(data)) AS blob FROM log;"
