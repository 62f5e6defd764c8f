#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
# Starts MariaDB on loopback and an X server (xvfb-run) for the run and stops
# them afterwards, also on failure. Extra arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}

# TALVERN_SKIP_INSTALL=1 skips the package install on a machine that has it.
if [ "${TALVERN_SKIP_INSTALL:-0}" = 1 ]; then
    :
elif [ "$(id -u)" -eq 0 ]; then
    bash "$here/scripts/install-deps.sh"
else
    echo "not root: skipping the package install" >&2
fi
BUILD_DIR=$build bash "$here/scripts/build.sh"

dbdir=$(mktemp -d /tmp/talvern-db.XXXXXX)
cupsdir=$(mktemp -d /tmp/talvern-cups.XXXXXX)
cleanup() {
    bash "$here/scripts/test-db.sh" stop "$dbdir" || true
    bash "$here/scripts/test-cups.sh" stop "$cupsdir" || true
}
trap cleanup EXIT

export TALVERN_TEST_MYSQL_PASSWORD=${TALVERN_TEST_MYSQL_PASSWORD:-talvern-test}
port=$(bash "$here/scripts/test-db.sh" start "$dbdir")
export TALVERN_TEST_MYSQL_HOST=127.0.0.1
export TALVERN_TEST_MYSQL_PORT=$port
export TALVERN_TEST_MYSQL_USER=talvern

# Printing tests print to a real CUPS queue that writes PDF files (root only).
if [ "$(id -u)" -eq 0 ]; then
    read -r TALVERN_TEST_PRINTER TALVERN_TEST_PDF_DIR < <(bash "$here/scripts/test-cups.sh" start "$cupsdir")
    export TALVERN_TEST_PRINTER TALVERN_TEST_PDF_DIR
fi

# Tests write their settings into a home of their own.
export HOME=$(mktemp -d /tmp/talvern-home.XXXXXX)
export XDG_CONFIG_HOME=$HOME/.config
export XDG_RUNTIME_DIR=$HOME/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
