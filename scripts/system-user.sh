#!/usr/bin/env bash
# Makes the system user "talvern" once: scripts/run.sh, started as root by
# no one through sudo, runs the programs as this user. It cannot log in; its
# home (/var/lib/talvern) holds what the programs keep in a home. Run as
# root; does nothing when the user exists.
set -euo pipefail
name=talvern

if getent passwd "$name" >/dev/null; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "system-user.sh: the user $name is missing and only root can make it" >&2
    exit 1
fi
# Another run may make it at the same time.
useradd --system --user-group --create-home --home-dir "/var/lib/$name" \
    --shell /usr/sbin/nologin --comment "Talvern programs" "$name" \
    || getent passwd "$name" >/dev/null
