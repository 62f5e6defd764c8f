#!/usr/bin/env bash
# Installs what is needed, builds everything and shows the suite at work on
# its sample site, with no back-end of your own:
#
#   bash scripts/run.sh                Casora on the sample site; Casora starts
#                                      the local server stack (Apache with PHP
#                                      and MariaDB) and stops it when it closes
#   bash scripts/run.sh tivolen        Tivolen on the sample site; the stack is
#                                      started for it and stopped after it
#   bash scripts/run.sh tivolen URL    Tivolen against the back-end at URL
#
# The sample's program folder is $TALVERN_SAMPLE_DIR, by default
# /var/lib/talvern-sample (as root) or ~/.local/share/talvern-sample; it is
# laid out on the first run and refreshed on later ones, and keeps its
# database. Its runs keep their settings, browser data and caches in its
# folders "settings", "data" and "cache", so the user's own are not touched. Without a display the programs run
# under xvfb-run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}

mode=casora
if [ "${1:-}" = tivolen ]; then
    mode=tivolen
    shift
    if [ $# -gt 1 ]; then
        echo "usage: bash scripts/run.sh [tivolen [URL]]" >&2
        exit 2
    fi
fi

if [ "$(id -u)" -eq 0 ] && [ "${TALVERN_SKIP_INSTALL:-0}" != 1 ]; then
    bash "$here/scripts/install-deps.sh"
fi
BUILD_DIR=$build bash "$here/scripts/build.sh"

if [ "$(id -u)" -eq 0 ]; then
    sample=${TALVERN_SAMPLE_DIR:-/var/lib/talvern-sample}
    export QTWEBENGINE_DISABLE_SANDBOX=1
else
    sample=${TALVERN_SAMPLE_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/talvern-sample}
fi
display=()
if [ -z "${DISPLAY:-}" ]; then
    display=(xvfb-run -a)
fi

if [ "$mode" = tivolen ] && [ $# -eq 1 ]; then
    # A back-end of your own: no sample site, no stack.
    if [ -e "$sample" ] && [ ! -e "$sample/.talvern-sample" ] && [ -n "$(ls -A "$sample")" ]; then
        echo "run.sh: $sample exists and is not a sample folder; choose another one with TALVERN_SAMPLE_DIR" >&2
        exit 1
    fi
    mkdir -p "$sample/tivolen"
    touch "$sample/.talvern-sample"
    cp "$build"/bin/qt*_zh_CN.qm "$sample/tivolen/"
    export TALVERN_PROGRAM_DIR=$sample/tivolen XDG_CONFIG_HOME=$sample/settings
    export XDG_DATA_HOME=$sample/data XDG_CACHE_HOME=$sample/cache
    exec "${display[@]}" "$build/bin/tivolen" "$1"
fi

sample=$(bash "$here/resources/sample/layout.sh" "$build" "$sample")
export TALVERN_PROGRAM_DIR=$sample XDG_CONFIG_HOME=$sample/settings
export XDG_DATA_HOME=$sample/data XDG_CACHE_HOME=$sample/cache
echo "Sample program folder: $sample"
if [ "$mode" = tivolen ]; then
    port=$(sed -n 's/.*<web [^>]*port="\([0-9]*\)".*/\1/p' "$sample/config.dll" | head -n 1)
    exec "${display[@]}" "$build/bin/talvern-sample-stack" "$build/bin/tivolen" \
        "http://127.0.0.1:$port/index.php?r=tivolen&uid=1&uname=demo"
fi
# Casora stops the stack when its window closes. Should it be ended
# otherwise (a Ctrl+C here), the stack it leaves behind (its servers' pid
# files are still there) is stopped by the same controller.
trap true INT TERM
status=0
"${display[@]}" "$build/bin/casora" "$@" || status=$?
if [ -e "$sample/server/Mysql/mysqld.pid" ] || [ -e "$sample/server/Apache/logs/httpd.pid" ]; then
    "$build/bin/talvern-sample-stack" true || true
fi
exit "$status"
