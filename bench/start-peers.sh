#!/usr/bin/env bash
# Start time against the peers: exec to an idle event loop for Kestrivon,
# CopyQ and GPaste, each with a history of the same N texts, runs
# interleaved in one headless session.
#
#   bench/start-peers.sh [--clips "1000 10000 100000"] [--runs 10]
#                        [--managers "kestrivon copyq gpaste"]
#                        [--before PATH] [--cpus 0,1] [--tray] [--no-install]
#
# --before adds another Kestrivon build (e.g. a copy of the one before a
# change) as the manager "before", with the same stores.
# --cpus runs every measured program (and the watcher) on those cores only.
# --tray runs a tray host (trayer) in the session, as on desktops that have
# a notification area; without it the programs start where none is.
#
# Every start is timed by bench/start/start_watch.py: "settle" is exec to the
# end of the main thread's start-up work (it then stays idle), the same rule
# for every program; for Kestrivon also exec to its "started" line (its event
# loop). Each start gets a fresh copy of its store (in the page cache: a warm
# start). CopyQ keeps at most 10,000 items and GPaste 65,535: a larger N is
# not run for them. Texts: 20 B to 2 KB of words, lengths spread evenly on a
# log scale, one line each. Run by hand, never by CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SELF="$ROOT/bench/start-peers.sh"
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
WATCH="$ROOT/bench/start/start_watch.py"
GPASTE_DAEMON=/usr/libexec/gpaste/gpaste-daemon
CLIPS="1000 10000 100000" RUNS=10 MANAGERS="kestrivon copyq gpaste" BEFORE="" CPUS="" TRAY=0 INSTALL=1

say() { printf '[start-peers] %s\n' "$*" >&2; }
die() { printf '[start-peers] error: %s\n' "$*" >&2; exit 1; }

cap_of() {
  case $1 in
    copyq) echo 10000 ;;
    gpaste) echo 65535 ;;
    *) echo 100000000 ;;
  esac
}

# Inside a headless session: fills CopyQ's store under $1 with the first $2 texts of $3.
copyq_fill() {
  local home=$1 clips=$2 texts=$3 batch=() line
  export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
  QT_QPA_PLATFORM=xcb copyq >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 600); do timeout 5 copyq size >/dev/null 2>&1 && break; sleep 0.05; done
  timeout 10 copyq config maxitems "$clips" >/dev/null
  # Oldest first, so that the newest is on top as in the other stores.
  while IFS= read -r line; do
    batch+=("$line")
    if [[ ${#batch[@]} -ge 250 ]]; then timeout 120 copyq add -- "${batch[@]}" >/dev/null; batch=(); fi
  done < <(head -n "$clips" "$texts" | tac)
  [[ ${#batch[@]} -gt 0 ]] && timeout 120 copyq add -- "${batch[@]}" >/dev/null
  local stored; stored=$(timeout 10 copyq size)
  timeout 30 copyq exit >/dev/null 2>&1 || kill "$pid"
  wait "$pid" 2>/dev/null || true
  [[ "$stored" == "$clips" ]] || { echo "copyq stored $stored of $clips" >&2; return 1; }
}

# GPaste's history file, newest first, in the form its daemon writes.
gpaste_fill() {
  local home=$1 clips=$2 texts=$3
  mkdir -p "$home/data/gpaste"
  head -n "$clips" "$texts" | python3 -c '
import sys, uuid
lines = [l.rstrip("\n") for l in sys.stdin]
out = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<history version=\"2.0\">"]
for text in reversed(lines):
    value = text.replace("&", "&amp;").replace(">", "&gt;")
    out.append("  <item kind=\"Text\" uuid=\"%s\">" % uuid.uuid4())
    out.append("    <value><![CDATA[%s]]></value>" % value)
    out.append("  </item>")
out.append("</history>")
sys.stdout.write("\n".join(out))
' >"$home/data/gpaste/history.xml"
}

kestrivon_fill() {
  local home=$1 clips=$2 texts=$3
  mkdir -p "$home/data/Kestrivon" && chmod 0700 "$home/data/Kestrivon"
  head -n "$clips" "$texts" >"$home/texts"
  "$BUILD/bench/bench_disk_bench" "$home/data/Kestrivon/bench-history.db" --texts "$home/texts" >/dev/null
  rm -f "$home/texts"
  # Keep every clip: the default limit would delete some of them.
  printf '[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nCountStoredItems=1000000\nDBPath=%s\n' \
    "$home/data/Kestrivon/bench-history.db" >"$home/data/Kestrivon/kestrivon.cfg"
}

# True while a tray host owns the tray selection of screen 0.
tray_owned() {
  python3 -c 'import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
d = x.XOpenDisplay(None)
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)'
}

# Inside the headless session: every run, interleaved. Arguments: work folder.
measure() {
  local work=$1 run m n home line
  if [[ " $MANAGERS " == *" gpaste "* ]]; then
    timeout 10 gsettings set org.gnome.GPaste max-history-size 65535 || say "GPaste's history size not set"
  fi
  [[ -n "$CPUS" ]] && say "measuring on cores $CPUS"
  local tray=""
  if [[ $TRAY -eq 1 ]]; then
    trayer --edge top --align right >/dev/null 2>&1 &
    tray=$!
    local _
    for _ in $(seq 1 200); do tray_owned && break; sleep 0.05; done
    tray_owned || die "the tray host did not take the tray"
  fi
  for run in $(seq 1 "$RUNS"); do
    for n in $CLIPS; do
      for m in $MANAGERS; do
        [[ -d "$work/store-$m-$n" ]] || continue
        home="$work/run/$m-$n"
        rm -rf "$home"; cp -a "$work/store-$m-$n" "$home"
        # Stored paths name the template: point them at the copy.
        [[ -f "$home/data/Kestrivon/kestrivon.cfg" ]] &&
          sed -i "s|$work/store-$m-$n|$home|" "$home/data/Kestrivon/kestrivon.cfg"
        local cmd=() marker=()
        case $m in
          kestrivon) cmd=("$BUILD/src/kestrivon"); marker=(--marker " started") ;;
          before) cmd=("$BEFORE"); marker=(--marker " started") ;;
          copyq) cmd=(env QT_QPA_PLATFORM=xcb copyq) ;;
          gpaste) cmd=("$GPASTE_DAEMON") ;;
        esac
        local pin=()
        [[ -n "$CPUS" ]] && pin=(taskset -c "$CPUS")
        # GPaste's settings live in dconf, whose file is found through the
        # session's own configuration folder.
        local config="$home/config"
        [[ $m == gpaste ]] && config="$HOME/.config"
        if line=$(XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
                  "${pin[@]}" python3 "$WATCH" "${marker[@]}" -- "${cmd[@]}" 2>"$work/watch.err"); then
          printf '%s\t%s\t%s\t%s\n' "$m" "$n" "$run" "$line" >>"$work/samples"
        else
          say "$m with $n clips, run $run: no result ($(tail -n 3 "$work/watch.err" | tr '\n' ' '))"
        fi
        rm -rf "$home"
      done
    done
  done
  [[ -z "$tray" ]] || kill "$tray"
}

if [[ "${1:-}" == "--copyq-fill" ]]; then shift; copyq_fill "$@"; exit $?; fi
if [[ "${1:-}" == "--measure" ]]; then
  shift; CLIPS=$2 RUNS=$3 MANAGERS=$4 BEFORE=$5 CPUS=$6 TRAY=$7; measure "$1"; exit 0
fi

while [[ $# -gt 0 ]]; do
  case $1 in
    --clips) CLIPS=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --managers) MANAGERS=$2; shift 2 ;;
    --before) BEFORE=$(realpath "$2"); shift 2 ;;
    --cpus) CPUS=$2; shift 2 ;;
    --tray) TRAY=1; shift ;;
    --no-install) INSTALL=0; shift ;;
    -h|--help) sed -n '2,22p' "$SELF"; exit 0 ;;
    *) die "unknown argument $1" ;;
  esac
done
[[ -n "$BEFORE" ]] && MANAGERS="$MANAGERS before"
[[ -x "$BUILD/src/kestrivon" && -x "$BUILD/bench/bench_disk_bench" ]] ||
  die "build the targets kestrivon and bench_disk_bench first"
missing=()
[[ " $MANAGERS " == *" copyq "* ]] && ! command -v copyq >/dev/null && missing+=(copyq)
[[ " $MANAGERS " == *" gpaste "* && ! -x $GPASTE_DAEMON ]] && missing+=(gpaste-2)
[[ $TRAY -eq 1 ]] && ! command -v trayer >/dev/null && missing+=(trayer)
if [[ ${#missing[@]} -gt 0 ]]; then
  [[ $INSTALL -eq 1 ]] || die "missing: ${missing[*]}"
  apt_get=(apt-get); [[ $(id -u) -eq 0 ]] || apt_get=(sudo -n apt-get)
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}" >&2 ||
    die "could not install ${missing[*]}"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrivon-start-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
max=0
for n in $CLIPS; do (( n > max )) && max=$n; done
python3 - "$max" >"$WORK/texts" <<'PY'
import math, random, sys
words = "the of and to in is that for it as was with be by on not this are or from at which but have an they you were their one meeting invoice server deploy config release branch commit error warning function return value string number address street phone email project report budget schedule tomorrow customer order shipping tracking account database query select update window clipboard history keyboard layout search pattern example document paragraph section chapter figure table linux kernel module package install version network request response timeout retry cache memory thread signal handler callback reference pointer integer template compile linker library quartz zephyr galaxy".split()
rng = random.Random(20240601)
for i in range(int(sys.argv[1])):
    size = int(20 * math.pow(2048 / 20, rng.random()))
    s = f"clip {i}"
    while len(s) < size:
        s += " " + rng.choice(words)
        if rng.randrange(12) == 0:
            s += "." if rng.randrange(2) else ","
    print(s[:size])
PY

for m in $MANAGERS; do
  for n in $CLIPS; do
    (( n <= $(cap_of "$m") )) || { say "$m keeps at most $(cap_of "$m") items: $n not run"; continue; }
    store="$WORK/store-$m-$n"
    mkdir -p "$store/config" "$store/data" "$store/cache"
    say "filling $m with $n texts"
    case $m in
      kestrivon|before)
        other="$WORK/store-$([[ $m == before ]] && echo kestrivon || echo before)-$n"
        if [[ -f "$other/data/Kestrivon/kestrivon.cfg" ]]; then
          # The same history for both builds.
          cp -a "$other/." "$store/"
          sed -i "s|$other|$store|" "$store/data/Kestrivon/kestrivon.cfg"
        else
          kestrivon_fill "$store" "$n" "$WORK/texts"
        fi ;;
      gpaste) gpaste_fill "$store" "$n" "$WORK/texts" ;;
      copyq)
        HOME="$WORK/copyq-home" "$ROOT/scripts/headless-session" bash "$SELF" --copyq-fill "$store" "$n" \
          "$WORK/texts" || { say "CopyQ could not be filled with $n"; rm -rf "$store"; } ;;
    esac
  done
done

say "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
mkdir -p "$WORK/home" "$WORK/run"
HOME="$WORK/home" "$ROOT/scripts/headless-session" bash "$SELF" --measure "$WORK" "$CLIPS" "$RUNS" "$MANAGERS" \
  "$BEFORE" "$CPUS" "$TRAY"
say "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[[ -s "$WORK/samples" ]] || die "no samples"

python3 - "$WORK/samples" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    m, n, run, marker, settle, cpu, rss = line.split()
    rows.setdefault((m, int(n)), []).append((marker, float(settle), float(cpu), int(rss)))
def pct(v, q):
    v = sorted(v)
    return v[min(len(v) - 1, int(round(q * (len(v) - 1))))]
print()
print("%-10s %7s %5s %12s %12s %12s %12s %10s %8s %s" % ("manager", "clips", "runs", "started p50", "settle p50",
      "settle p90", "settle max", "cpu p50", "rss MB", "settle / copyq"))
copyq = {n: statistics.median([r[1] for r in v]) for (m, n), v in rows.items() if m == "copyq"}
for (m, n) in sorted(rows, key=lambda k: (k[1], k[0])):
    v = rows[(m, n)]
    markers = [float(r[0]) for r in v if r[0] != "-"]
    settle = [r[1] for r in v]
    started = "%.1f" % statistics.median(markers) if markers else "-"
    ratio = "%.2f" % (statistics.median(settle) / copyq[n]) if n in copyq else "-"
    print("%-10s %7d %5d %12s %12.1f %12.1f %12.1f %10.1f %8.1f %s" % (m, n, len(v), started, statistics.median(settle),
          pct(settle, 0.9), max(settle), statistics.median([r[2] for r in v]), statistics.median([r[3] for r in v]) / 1024,
          ratio))
PY
