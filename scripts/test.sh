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

# MariaDB, the CUPS queue and a home of the tests' own, stopped on exit.
source "$here/scripts/test-services.sh"
talvern_start_services "$here"

xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
