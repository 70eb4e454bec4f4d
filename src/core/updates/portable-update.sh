#!/bin/sh
# Swaps a prepared update into a portable Kestrivon folder and starts the new
# program. The program has already checked the package and unpacked it into
# <folder>/Updates/portable-<32 hex>/stage, listing the files in "manifest"
# (its executable last). Started by the program in a session of its own, with
# a socket to it on descriptor 3: the only way the program accepts the
# request to save and close.
#
#   sh portable-update.sh --archive ZIP --target-folder DIR --executable-name NAME
#      --transaction ROOT --source-pid PID --source-start-time TICKS
#
# Every replaced file is first hard-linked into ROOT/backup and then renamed
# over (rename replaces atomically), so each path holds the old or the new
# file at every moment; the journal says what to undo. The executable comes
# last: a folder whose journal lacks "installed <executable>" is rolled back.
# The backup goes only once the new program reports that it runs; one that
# ends first, or stays silent too long, is rolled back too.

set -u
umask 077
LC_ALL=C
export LC_ALL
trap '' PIPE

archive='' target='' exe='' root='' pid='' start=''
log_file=''
closed=0
recovery=0
journal=''
# Seconds the program has to answer and to end, and the new program to
# report its start; tests shorten them.
answer_wait=${KESTRIVON_UPDATE_ANSWER_SECONDS:-60}
exit_wait=${KESTRIVON_UPDATE_EXIT_SECONDS:-60}
start_wait=${KESTRIVON_UPDATE_START_SECONDS:-120}
new_pid=''

log() {
    line="[Updater] portable: $*"
    printf '%s\n' "$line" >&2
    if [ -n "$log_file" ]; then
        printf '%s %s\n' "$(date '+%Y-%m-%dT%H:%M:%S.%7N%:z')" "$line" >>"$log_file" 2>/dev/null
    fi
    return 0
}

# Tests stop the script dead at a named point to prove that any moment
# leaves a folder the old or the new program starts from.
checkpoint() {
    if [ "${KESTRIVON_UPDATE_TEST_KILL_AT:-}" = "$1" ]; then
        kill -KILL $$
    fi
    return 0
}

# Field 22 of /proc/PID/stat: when the process started, in clock ticks since
# boot. The name in field 2 may hold blanks and parentheses: read after the
# last ")".
start_time_of() {
    stat_line=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    rest=${stat_line##*) }
    # shellcheck disable=SC2086
    set -- $rest
    [ $# -ge 20 ] || return 1
    eval "printf '%s' \"\${20}\""
}

source_alive() {
    [ "$(start_time_of "$pid" 2>/dev/null)" = "$start" ]
}

# A relative path the program wrote: no empty, "." or ".." parts, not
# absolute, no control characters.
safe_relative() {
    case $1 in
    '' | /* | */ | *//* | . | .. | ./* | ../* | */. | */.. | */./* | */../*) return 1 ;;
    esac
    case $1 in
    *[[:cntrl:]]*) return 1 ;;
    esac
    return 0
}

start_program() {
    [ -f "$target/$exe" ] && [ -x "$target/$exe" ] || return 1
    (cd "$target" && exec "./$exe" --portable) </dev/null >/dev/null 2>&1 3>&- 9>&- &
}

# False once the process has ended (a zombie has ended too).
running() {
    stat_line=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    state=${stat_line##*) }
    case ${state%% *} in Z | X) return 1 ;; esac
    return 0
}

# The new program names this file when it has started (its main loop
# runs); until then the backup stays.
start_new_program() {
    [ -f "$target/$exe" ] && [ -x "$target/$exe" ] || return 1
    (cd "$target" && KESTRIVON_UPDATE_STARTED_FILE="$root/started" exec "./$exe" --portable) \
        </dev/null >/dev/null 2>&1 3>&- 9>&- &
    new_pid=$!
}

wait_for_start() {
    tries=$((start_wait * 5))
    while [ ! -e "$root/started" ]; do
        if ! running "$new_pid"; then
            [ -e "$root/started" ]
            return
        fi
        if [ "$tries" -le 0 ]; then
            kill -TERM "$new_pid" 2>/dev/null
            tries=25
            while running "$new_pid" && [ "$tries" -gt 0 ]; do
                tries=$((tries - 1))
                sleep 0.2
            done
            kill -KILL "$new_pid" 2>/dev/null
            return 1
        fi
        tries=$((tries - 1))
        sleep 0.2
    done
    return 0
}

# Creates the missing folders of a relative folder path one by one, each
# noted in the journal so that a roll-back removes it again.
make_folders() {
    path=''
    remaining=$1
    while [ -n "$remaining" ]; do
        part=${remaining%%/*}
        if [ "$part" = "$remaining" ]; then remaining=''; else remaining=${remaining#*/}; fi
        path=${path:+$path/}$part
        if [ -L "$target/$path" ] || { [ -e "$target/$path" ] && [ ! -d "$target/$path" ]; }; then
            error="Update destination folder is not a folder: $path"
            return 1
        fi
        if [ ! -d "$target/$path" ]; then
            printf 'mkdir %s\n' "$path" >>"$journal" || return 1
            mkdir "$target/$path" || { error="Cannot create folder: $path"; return 1; }
        fi
    done
    return 0
}

apply_items() {
    : >"$journal" || { error="Cannot write the journal."; return 1; }
    while IFS= read -r rel; do
        t="$target/$rel"
        s="$root/stage/$rel"
        b="$root/backup/$rel"
        checkpoint "before:$rel"
        case $rel in
        */*) make_folders "${rel%/*}" || return 1 ;;
        esac
        if [ -e "$t" ] || [ -L "$t" ]; then
            if [ -L "$t" ] || [ ! -f "$t" ]; then
                error="Update destination is a directory or read-only: $rel"
                return 1
            fi
            mkdir -p "${b%/*}" || { error="Cannot create backup folder for: $rel"; return 1; }
            ln "$t" "$b" 2>/dev/null || cp -p "$t" "$b" || { error="Cannot back up: $rel"; return 1; }
            printf 'backup %s\n' "$rel" >>"$journal" || return 1
        else
            printf 'new %s\n' "$rel" >>"$journal" || return 1
        fi
        checkpoint "backed-up:$rel"
        mv -f "$s" "$t" || { error="Cannot replace: $rel"; return 1; }
        printf 'installed %s\n' "$rel" >>"$journal" || return 1
        log "replaced $rel"
        checkpoint "installed:$rel"
    done <"$root/manifest"
    start_new_program || { error="Cannot start the new program."; return 1; }
    checkpoint started
    wait_for_start || { error="The new program did not start."; return 1; }
    return 0
}

# True when both paths name one file (a backup still linked to a target
# that was never replaced). Both live in the program folder's file system.
same_file() {
    a=$(ls -di -- "$1" 2>/dev/null) || return 1
    b=$(ls -di -- "$2" 2>/dev/null) || return 1
    # shellcheck disable=SC2086
    set -- $a
    a=$1
    # shellcheck disable=SC2086
    set -- $b
    [ "$a" = "$1" ]
}

# Undoes the journal from its end.
roll_back() {
    sed '1!G;h;$!d' "$journal" | {
        bad=0
        while IFS= read -r entry; do
            kind=${entry%% *}
            rel=${entry#* }
            safe_relative "$rel" || { bad=1; continue; }
            case $kind in
            backup)
                if [ -e "$root/backup/$rel" ] && ! same_file "$root/backup/$rel" "$target/$rel"; then
                    mv -f "$root/backup/$rel" "$target/$rel" || bad=1
                fi
                ;;
            new) rm -f "$target/$rel" || bad=1 ;;
            mkdir) rmdir "$target/$rel" 2>/dev/null ;;
            esac
        done
        exit $bad
    }
}

remove_transaction() {
    [ -n "$root" ] && [ "$recovery" -eq 0 ] || return 0
    rm -rf "$root" || log "cleanup failed: cannot remove $root"
}

finish() {
    remove_transaction
    # Only the package this program downloaded, and this script beside it.
    name=${archive##*/}
    case $name in
    tvu?*.tmp.zip)
        if [ "$archive" = "$target/Updates/$name" ]; then
            rm -f "$archive"
            [ "$0" = "$archive.sh" ] && rm -f "$0"
        fi
        ;;
    esac
    exit "$1"
}

fail() {
    log "FAILED: $1"
    if [ "$closed" -eq 1 ] && [ "$recovery" -eq 0 ]; then
        start_program || log "restart failed: cannot start $target/$exe"
    fi
    finish 1
}

while [ $# -gt 1 ]; do
    case $1 in
    --archive) archive=$2 ;;
    --target-folder) target=$2 ;;
    --executable-name) exe=$2 ;;
    --transaction) root=$2 ;;
    --source-pid) pid=$2 ;;
    --source-start-time) start=$2 ;;
    *) break ;;
    esac
    shift 2
done
[ $# -eq 0 ] || { root=''; archive=''; fail "Unknown argument: $1"; }

[ -n "$archive" ] && log_file="$archive.log"
log "helper started; sourcePID=$pid target=$target"

case $pid in '' | *[!0-9]* | 0) root=''; fail "Missing source instance." ;; esac
case $start in '' | *[!0-9]*) root=''; fail "Missing source instance." ;; esac
case $target in /*) ;; *) root=''; fail "Target folder must be an absolute path." ;; esac
case $exe in '' | */* | . | ..) root=''; fail "Target executable must keep its original filename." ;; esac

# The transaction must be one of this folder's: Updates/portable-<32 hex>.
name=${root##*/}
case $name in
portable-[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]) ;;
*) root=''; fail "Invalid transaction directory." ;;
esac
if [ "$root" != "$target/Updates/$name" ] || [ -L "$target/Updates" ] || [ -L "$root" ] || [ ! -d "$root" ]; then
    root=''
    fail "Transaction directory is outside the portable update folder."
fi
journal="$root/journal"

# One script per transaction; the program's start-up recovery leaves a
# locked transaction alone.
exec 9>>"$root/lock" || fail "Cannot lock the transaction."
flock -n 9 || { root=''; fail "Another update is working on this transaction."; }
checkpoint locked

source_alive || fail "Cannot open source process."
[ -f "$root/manifest" ] || fail "The prepared update has no file list."
last=''
while IFS= read -r rel; do
    safe_relative "$rel" || fail "Invalid archive path."
    if [ ! -f "$root/stage/$rel" ] || [ -L "$root/stage/$rel" ]; then
        fail "Prepared file is missing: $rel"
    fi
    last=$rel
done <"$root/manifest"
[ "$last" = "$exe" ] || fail "Archive must contain exactly one Kestrivon executable."

answer=''
if printf 'prepare-for-update\n' >&3 2>/dev/null; then
    answer=$(timeout "$answer_wait" head -n 1 <&3 2>/dev/null)
fi
exec 3>&-
[ "$answer" = 1 ] || fail "Application did not accept save/shutdown request."
checkpoint accepted

log "shutdown accepted; waiting for exact source process"
tries=$((exit_wait * 5))
while source_alive; do
    [ "$tries" -gt 0 ] || fail "Timed out waiting for application exit."
    tries=$((tries - 1))
    sleep 0.2
done
closed=1
checkpoint closed

error=''
if ! apply_items; then
    [ -n "$error" ] || error="Cannot write the journal."
    log "replacement or launch failed, rolling back: $error"
    if ! roll_back; then
        recovery=1
        log "ROLLBACK FAILED; backups retained at $root: $error"
    fi
    fail "$error"
fi
closed=0
log "portable update complete; application restarted with its original filename"
checkpoint complete
finish 0
