#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build, run and test
# Casora, Tivolen and the report engine. Run as root. Safe to run again.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh must run as root" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive

packages=(
    build-essential cmake ninja-build pkg-config git
    qtbase5-dev qtbase5-dev-tools qttools5-dev-tools
    qtwebengine5-dev libqt5webchannel5-dev qtwebengine5-dev-tools
    qtscript5-dev libqt5svg5-dev libqt5sql5-mysql libqt5sql5-sqlite
    libquazip1-qt5-dev
    libapr1-dev
    zint
    mariadb-server mariadb-client
    apache2 libapache2-mod-php php-mysql
    xvfb xauth xdotool
    poppler-utils
    cups-daemon cups-client printer-driver-cups-pdf
    python3-aiosmtpd
    exfat-fuse exfatprogs
    acl attr
    qt5-image-formats-plugins
    fonts-liberation fonts-noto-cjk
    qttranslations5-l10n
    python3
)

stamp=/var/lib/apt/periodic/talvern-update-stamp
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
mkdir -p "$(dirname "$stamp")" && touch "$stamp"

# The system user that scripts/run.sh runs the programs as when root starts it.
bash "$(dirname "$0")/system-user.sh"
