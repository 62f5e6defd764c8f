#!/usr/bin/env bash
# Starts or stops the CUPS scheduler with a PDF queue for the tests.
#   test-cups.sh start STATE_DIR  -> prints "QUEUE PDF_DIR" once the queue accepts jobs
#   test-cups.sh stop STATE_DIR   -> stops the scheduler only when start started it
# The queue prints through cups-pdf: its files land in PDF_DIR, named after
# the job title. A scheduler that already runs is used and left running.
set -euo pipefail
cmd=$1
dir=$2
queue=${TALVERN_TEST_PRINTER:-TalvernPDF}
case "$cmd" in
start)
    mkdir -p "$dir"
    if ! lpstat -r 2>/dev/null | grep -q "is running"; then
        cupsd -f >"$dir/cupsd.log" 2>&1 &
        echo $! >"$dir/cupsd.pid"
        for _ in $(seq 1 100); do
            lpstat -r 2>/dev/null | grep -q "is running" && break
            sleep 0.1
        done
    fi
    lpadmin -p "$queue" -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
    # pdftocairo keeps the fonts' text, so pdftotext reads the printed PDF
    # back (Ghostscript's conversion leaves Type 3 fonts without it).
    lpadmin -p "$queue" -o pdftops-renderer-default=pdftocairo
    cupsenable "$queue"
    cupsaccept "$queue"
    # cups-pdf writes into "Out" of its configuration; ${HOME} there is the
    # printing user's home from the password database.
    home=$(getent passwd "$(id -un)" | cut -d: -f6)
    out=$(sed -n 's/^Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf | tail -n 1)
    out=${out:-'${HOME}/PDF'}
    out=${out//\$\{HOME\}/$home}
    echo "$queue $out"
    ;;
stop)
    if [ -f "$dir/cupsd.pid" ]; then
        kill "$(cat "$dir/cupsd.pid")" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
