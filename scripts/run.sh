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
# Run as root, only the package install and the build are root's work. Every
# program it starts (Casora or Tivolen, the browser engine's processes, the
# sample's web and database servers) runs as the user who called sudo
# (SUDO_USER), or else as the system user "talvern" (made when missing);
# TALVERN_RUN_USER names another user. That user gets the display of the run
# (root's X cookie for it when the user has none that opens it); without a
# display the programs run under xvfb-run. They are never started from the
# build folder, which the user may not reach: the build's "sample" install
# component is copied into the sample folder's "programs" and run from there.
#
# Run as a normal user, the programs run as that user.
#
# The sample folder is $TALVERN_SAMPLE_DIR, by default /var/lib/talvern-sample
# for the system user and ~/.local/share/talvern-sample of the user the
# programs run as otherwise (under $XDG_DATA_HOME when a normal user runs
# this). It belongs to that user (a folder of an earlier run as root is
# handed over), is laid out on the first run and refreshed on later ones,
# and keeps its database. Its runs keep their settings, browser
# data and caches in its folders "settings", "data" and "cache", so the
# user's own are not touched.
#
# The browser engine keeps its sandbox; where the machine gives the user no
# user namespaces, the run says so and goes on without it.
#
# TALVERN_SKIP_INSTALL=1 skips the package install, TALVERN_SKIP_BUILD=1 the
# build: BUILD_DIR names the build to run (by default ./build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}

fail() {
    echo "run.sh: $*" >&2
    exit 1
}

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
if [ "${TALVERN_SKIP_BUILD:-0}" != 1 ]; then
    BUILD_DIR=$build bash "$here/scripts/build.sh"
fi
[ -d "$build" ] || fail "there is no build in $build"
build=$(cd "$build" && pwd)

# The user the programs run as, and the sample folder.
if [ "$(id -u)" -eq 0 ]; then
    user=${TALVERN_RUN_USER:-}
    if [ -z "$user" ] && [ -n "${SUDO_USER:-}" ] && [ "$(id -u -- "$SUDO_USER" 2>/dev/null || echo 0)" -ne 0 ]; then
        user=$SUDO_USER
    fi
    if [ -z "$user" ]; then
        user=talvern
        bash "$here/scripts/system-user.sh"
    fi
    uid=$(id -u -- "$user" 2>/dev/null) || fail "there is no user $user"
    [ "$uid" -ne 0 ] || fail "the programs do not run as root: name another user in TALVERN_RUN_USER"
    gid=$(id -g -- "$user")
    home=$(getent passwd "$user" | cut -d: -f6)
    if [ "$user" = talvern ]; then
        sample=${TALVERN_SAMPLE_DIR:-/var/lib/talvern-sample}
    else
        sample=${TALVERN_SAMPLE_DIR:-$home/.local/share/talvern-sample}
    fi
else
    uid=$(id -u)
    user=$(id -un)
    sample=${TALVERN_SAMPLE_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/talvern-sample}
fi
sample=$(realpath -m -- "$sample")

# The environment of what runs as that user: as root, a fresh one with what
# the programs need from this one (locale, Qt's and the sanitizers'
# settings), and nothing else of root's; the caller's own otherwise.
user_env=()
if [ "$uid" -ne "$(id -u)" ]; then
    user_env=(HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/sh
              PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin)
    while IFS= read -r name; do
        case $name in
            LANG | LANGUAGE | TZ | LC_* | QT_* | QTWEBENGINE_CHROMIUM_FLAGS | \
            ASAN_OPTIONS | UBSAN_OPTIONS | LSAN_OPTIONS | TALVERN_SAMPLE_WEB_PORT | TALVERN_SAMPLE_DB_PORT)
                user_env+=("$name=${!name}") ;;
        esac
    done < <(compgen -e)
fi
# as_user [NAME=VALUE...] COMMAND [ARGUMENT...]: runs the command as the
# user. In a session of its own: a program of the user's on root's terminal
# could otherwise type into root's shell.
as_user_command=(env)
if [ "$uid" -ne "$(id -u)" ]; then
    as_user_command=(setsid --wait setpriv --reuid="$uid" --regid="$gid" --init-groups --no-new-privs --
                     env -i "${user_env[@]}")
fi
as_user() {
    "${as_user_command[@]}" "$@"
}

# The sample folder belongs to the user.
if [ "$(id -u)" -eq 0 ]; then
    if [ ! -e "$sample" ]; then
        if ! as_user mkdir -p -- "$sample" 2>/dev/null; then
            mkdir -p -- "$sample"
            chown -- "$uid:$gid" "$sample"
        fi
    elif [ ! -d "$sample" ]; then
        fail "$sample is not a folder; choose another one with TALVERN_SAMPLE_DIR"
    elif [ "$(stat -c %u -- "$sample")" -eq 0 ]; then
        if [ -e "$sample/.talvern-sample" ] || [ -z "$(ls -A -- "$sample")" ]; then
            # Laid out by an earlier run as root, or empty: handed over.
            chown -R -- "$uid:$gid" "$sample"
        else
            fail "$sample exists and is not a sample folder; choose another one with TALVERN_SAMPLE_DIR"
        fi
    elif [ "$(stat -c %u -- "$sample")" -ne "$uid" ]; then
        fail "$sample belongs to $(stat -c %U -- "$sample"); choose another folder with TALVERN_SAMPLE_DIR or its owner with TALVERN_RUN_USER"
    fi
    as_user test -d "$sample" -a -w "$sample" -a -x "$sample" \
        || fail "$user cannot write into $sample (every folder above it must be open to $user)"
else
    mkdir -p -- "$sample"
fi
if [ -n "$(as_user ls -A -- "$sample")" ] && ! as_user test -e "$sample/.talvern-sample"; then
    fail "$sample exists and is not a sample folder; choose another one with TALVERN_SAMPLE_DIR"
fi
as_user touch -- "$sample/.talvern-sample"

# The programs, copied into the sample folder when the build has changed:
# the build's install component "sample" (bin/, lib/ and the sample site's
# files in sample/), kept up to date in the build folder and streamed from
# there, so that the user writes the copy and needs no access to the build.
stage=$build/sample-install
cmake --install "$build" --component sample --prefix "$stage" >/dev/null
if [ ! -x "$stage/bin/casora" ] || [ ! -x "$stage/sample/layout.sh" ]; then
    fail "$build installs no sample programs: build it again (scripts/build.sh)"
fi
programs=$sample/programs
stamp=$(cd "$stage" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort | sha256sum | cut -d ' ' -f 1)
if [ "$(as_user cat -- "$programs/.installed" 2>/dev/null || true)" != "$stamp" ]; then
    as_user rm -rf -- "$programs.new" "$programs.old"
    as_user mkdir -- "$programs.new"
    tar -C "$stage" -cf - . | as_user tar -C "$programs.new" -xf -
    echo "$stamp" | as_user tee -- "$programs.new/.installed" >/dev/null
    if as_user test -e "$programs"; then
        as_user mv -- "$programs" "$programs.old"
    fi
    as_user mv -- "$programs.new" "$programs"
    as_user rm -rf -- "$programs.old"
fi

# What the programs run with: the sample folder's settings and data, the
# display, and the browser engine's sandbox where the machine can give it.
prog_env=(TALVERN_PROGRAM_DIR="$sample" XDG_CONFIG_HOME="$sample/settings"
          XDG_DATA_HOME="$sample/data" XDG_CACHE_HOME="$sample/cache")
display=()
rundir=
if [ "$uid" -ne "$(id -u)" ]; then
    # A folder of the run's own: the user's runtime folder where the user
    # has no session, and the X cookie it is given.
    rundir=$(as_user mktemp -d -t talvern-run.XXXXXX)
    trap 'as_user rm -rf -- "$rundir"' EXIT
    if [ -d "/run/user/$uid" ] && [ "$(stat -c %u "/run/user/$uid")" -eq "$uid" ]; then
        prog_env+=(XDG_RUNTIME_DIR="/run/user/$uid")
    else
        prog_env+=(XDG_RUNTIME_DIR="$rundir")
    fi
    if [ -n "${DISPLAY:-}" ]; then
        opens() { as_user DISPLAY="$DISPLAY" "$@" xdotool getdisplaygeometry >/dev/null 2>&1; }
        # The user's own cookie (as the run names it, or the user's
        # default), else root's cookie for this display in a file of the
        # user's.
        if [ -n "${XAUTHORITY:-}" ] && opens XAUTHORITY="$XAUTHORITY"; then
            prog_env+=(DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY")
        elif opens; then
            prog_env+=(DISPLAY="$DISPLAY")
        else
            cookie=$rundir/Xauthority
            xauth -f "${XAUTHORITY:-$HOME/.Xauthority}" nlist "$DISPLAY" 2>/dev/null | sed 's/^..../ffff/' \
                | as_user xauth -q -f "$cookie" nmerge - 2>/dev/null || true
            if opens XAUTHORITY="$cookie"; then
                prog_env+=(DISPLAY="$DISPLAY" XAUTHORITY="$cookie")
            else
                echo "run.sh: $user cannot open the display $DISPLAY: the programs run under xvfb-run" >&2
                display=(xvfb-run -a)
            fi
        fi
    else
        display=(xvfb-run -a)
    fi
elif [ -z "${DISPLAY:-}" ]; then
    display=(xvfb-run -a)
fi
if ! as_user unshare --user --map-root-user --pid --net --fork true >/dev/null 2>&1; then
    echo "run.sh: this machine gives $user no user namespaces: the browser engine runs without its sandbox" >&2
    prog_env+=(QTWEBENGINE_DISABLE_SANDBOX=1)
fi

# run_program COMMAND...: runs the command as the user, in a session of its
# own, and waits for it; its status in $status. A Ctrl+C, or a TERM or HUP
# to this script, is passed on as a TERM to the program's process group.
program_command=("${as_user_command[@]}")
if [ "$uid" -eq "$(id -u)" ]; then
    program_command=(setsid --wait "${as_user_command[@]}")
fi
run_program() {
    # Started straight from here: no shell of root's between this script
    # and the program.
    "${program_command[@]}" "${prog_env[@]}" "$@" </dev/null &
    child=$!
    trap 'kill -TERM -- "-$child" 2>/dev/null || kill -TERM "$child" 2>/dev/null || true' INT TERM HUP
    status=0
    wait "$child" || status=$?
    # A signal ends the wait, not the program.
    while kill -0 "$child" 2>/dev/null; do
        status=0
        wait "$child" || status=$?
    done
    trap - INT TERM HUP
}

# stop_stack: stops what a run that did not end as it should (a Ctrl+C
# here) left of the stack (its servers' pid files are still there), through
# the stack's own controller.
stop_stack() {
    if as_user test -e "$sample/server/Mysql/mysqld.pid" -o -e "$sample/server/Apache/logs/httpd.pid"; then
        as_user "${prog_env[@]}" "$programs/bin/talvern-sample-stack" true </dev/null || true
    fi
}

if [ "$mode" = tivolen ] && [ $# -eq 1 ]; then
    # A back-end of your own: no sample site, no stack.
    as_user mkdir -p -- "$sample/tivolen"
    for qm in "$programs"/bin/qt*_zh_CN.qm; do
        as_user cp -- "$qm" "$sample/tivolen/"
    done
    prog_env+=(TALVERN_PROGRAM_DIR="$sample/tivolen")
    run_program "${display[@]}" "$programs/bin/tivolen" "$1"
    exit "$status"
fi

sample=$(as_user bash "$programs/sample/layout.sh" "$programs" "$sample")
echo "Sample program folder: $sample"
if [ "$mode" = tivolen ]; then
    port=$(as_user sed -n 's/.*<web [^>]*port="\([0-9]*\)".*/\1/p' "$sample/config.dll" | head -n 1)
    [[ $port =~ ^[0-9]+$ ]] || fail "$sample/config.dll names no web port"
    # The stack's controller stops the stack when Tivolen ends.
    run_program "${display[@]}" "$programs/bin/talvern-sample-stack" "$programs/bin/tivolen" \
        "http://127.0.0.1:$port/index.php?r=tivolen&uid=1&uname=demo"
else
    # Casora stops the stack when its window closes.
    run_program "${display[@]}" "$programs/bin/casora" "$@"
fi
program_status=$status
stop_stack
exit "$program_status"
