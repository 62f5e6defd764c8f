#!/usr/bin/env bash
# Installs what is needed, builds everything and starts Casora, which shows
# its configured site. Without a display it runs under xvfb-run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}

if [ "$(id -u)" -eq 0 ] && [ "${TALVERN_SKIP_INSTALL:-0}" != 1 ]; then
    bash "$here/scripts/install-deps.sh"
fi
BUILD_DIR=$build bash "$here/scripts/build.sh"

if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$build/bin/casora" "$@"
fi
exec "$build/bin/casora" "$@"
