#!/usr/bin/env bash
# Keeps the processors and the disk busy beside a test run, as a compile and
# disk traffic do on a CI machine:
#   bash scripts/load.sh start    # two `yes` per core, two endless walks of
#                                 # the file system, synced 256 MB writes
#   bash scripts/test.sh          # the run to check
#   bash scripts/load.sh stop
# The processes it starts are remembered by id in $LOAD_STATE (default
# /tmp/talvern-load.<user>) and only those are stopped. LOAD_FILE names the
# file the writes go to (default /tmp/talvern-loadfile.<user>).
set -euo pipefail
state=${LOAD_STATE:-/tmp/talvern-load.$(id -un)}
file=${LOAD_FILE:-/tmp/talvern-loadfile.$(id -un)}

start() {
    if [ -s "$state" ]; then
        echo "load: already running (ids in $state); stop it first" >&2
        exit 1
    fi
    : >"$state"
    local cores i
    cores=$(nproc)
    for ((i = 0; i < 2 * cores; ++i)); do
        setsid yes >/dev/null 2>&1 &
        echo $! >>"$state"
    done
    for i in 1 2; do
        setsid bash -c 'while :; do find / -xdev >/dev/null 2>&1; done' &
        echo $! >>"$state"
    done
    setsid bash -c "while :; do dd if=/dev/zero of='$file' bs=1M count=256 conv=fsync status=none; done" &
    echo $! >>"$state"
    echo "load: started $(wc -l <"$state") processes ($((2 * cores)) yes, 2 find, 1 dd loop)"
}

stop() {
    if [ ! -e "$state" ]; then
        echo "load: not running"
        return
    fi
    local id
    while read -r id; do
        # Each one leads a process group of its own (setsid): the loops'
        # current find or dd ends with it.
        kill -- "-$id" 2>/dev/null || kill "$id" 2>/dev/null || true
    done <"$state"
    rm -f "$state" "$file"
    echo "load: stopped"
}

case "${1:-}" in
start) start ;;
stop) stop ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
