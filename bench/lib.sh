# Shell pieces the benchmark scripts share; sourced, not run.

# Runs `command...` until it succeeds or `seconds` pass; false on time-out.
wait_for() { # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    (( SECONDS < deadline )) || return 1
    sleep 0.1
  done
}

# CPU ticks the process has used so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Waits until the process has used no CPU for a second (at most 60 s): the
# step's work, deferred and idle work included, is done.
settle() {
  local pid=$1 last now still=0 deadline=$((SECONDS + 60))
  last=$(ticks "$pid")
  while (( still < 10 && SECONDS < deadline )); do
    sleep 0.1
    now=$(ticks "$pid")
    if [[ $now == "$last" ]]; then still=$((still + 1)); else still=0; last=$now; fi
  done
}

# A private HOME in a new temporary folder, exported with the XDG folders,
# and the program's data folder ($DATA) in it holding settings that skip
# the first-start questions, followed by `extra` (printf %b; "@DATA@"
# stands for the data folder). Sets H and DATA.
private_home() { # [extra]
  local extra=${1:-}
  H=$(mktemp -d /tmp/kestrivon-home.XXXXXX)
  export HOME=$H XDG_DATA_HOME=$H/share XDG_CONFIG_HOME=$H/config XDG_CACHE_HOME=$H/cache XDG_RUNTIME_DIR=$H
  DATA=$H/share/Kestrivon
  mkdir -p "$DATA" && chmod 0700 "$DATA"
  printf '[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n%b' "${extra//@DATA@/$DATA}" \
    >"$DATA/kestrivon.cfg"
}

# Asks the running copy with the data folder $DATA to show its main window,
# as a second start does, and waits for the receipt.
show_main_window() {
  python3 -c "
import socket, sys; s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])
s.sendall(b'Kestrivon\texecute\t\n'); s.recv(1)" "$DATA/kestrivon.sock"
}
