#!/usr/bin/env bash
# Starts or stops the CUPS scheduler with a PDF queue for the tests.
#   test-cups.sh start STATE_DIR  -> prints "QUEUE PDF_DIR" once the queue accepts jobs
#   test-cups.sh stop STATE_DIR   -> the run of STATE_DIR no longer needs it
# The queue prints through cups-pdf: its files land in PDF_DIR, named after
# the job title. A scheduler that already ran before any test run is used and
# left running; one started here is stopped when the last test run that uses
# it stops (test runs side by side share it), never under another run's jobs.
set -euo pipefail
cmd=$1
dir=$2
queue=${TALVERN_TEST_PRINTER:-TalvernPDF}
shared=/tmp/talvern-test-cups
users=$shared/users
# The runs that use the scheduler: one entry each, named after its state folder.
me=$users/$(basename "$dir")

running() {
    lpstat -r 2>/dev/null | grep -q "is running"
}

case "$cmd" in
start)
    mkdir -p "$dir" "$users"
    exec 9>"$shared/lock"
    flock 9
    if ! running; then
        cupsd -f >"$shared/cupsd.log" 2>&1 &
        echo $! >"$shared/cupsd.pid"
        for _ in $(seq 1 100); do
            running && break
            sleep 0.1
        done
    fi
    echo "$dir" >"$me"
    # Set up once: changing the queue while another run prints through it
    # could lose that run's job.
    if ! lpstat -p "$queue" >/dev/null 2>&1; then
        lpadmin -p "$queue" -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
        # pdftocairo keeps the fonts' text, so pdftotext reads the printed PDF
        # back (Ghostscript's conversion leaves Type 3 fonts without it).
        lpadmin -p "$queue" -o pdftops-renderer-default=pdftocairo
    fi
    cupsenable "$queue"
    cupsaccept "$queue"
    flock -u 9
    # cups-pdf writes into "Out" of its configuration; ${HOME} there is the
    # printing user's home from the password database.
    home=$(getent passwd "$(id -un)" | cut -d: -f6)
    out=$(sed -n 's/^Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf | tail -n 1)
    out=${out:-'${HOME}/PDF'}
    out=${out//\$\{HOME\}/$home}
    echo "$queue $out"
    ;;
stop)
    mkdir -p "$users"
    exec 9>"$shared/lock"
    flock 9
    rm -f "$me"
    # A run that ended without stopping left its entry behind its state folder.
    for entry in "$users"/*; do
        [ -e "$entry" ] || continue
        [ -d "$(cat "$entry")" ] || rm -f "$entry"
    done
    if [ -z "$(ls -A "$users")" ] && [ -f "$shared/cupsd.pid" ]; then
        kill "$(cat "$shared/cupsd.pid")" 2>/dev/null || true
        rm -f "$shared/cupsd.pid"
    fi
    flock -u 9
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
