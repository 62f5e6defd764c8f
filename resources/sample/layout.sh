#!/usr/bin/env bash
# Lays out, or refreshes, the sample's program folder:
#
#   layout.sh BUILD_DIR SAMPLE_DIR
#
#   SAMPLE_DIR/config.dll          the configured server is this machine
#                                  (http://127.0.0.1, web port 7877, database
#                                  port 7878, database talvern_sample); kept
#                                  once written
#   SAMPLE_DIR/server/             the local server stack (listening on
#                                  127.0.0.1 only) and the sample web site in
#                                  server/www/, refreshed from the build
#   SAMPLE_DIR/server/Mysql/data/  the sample database, created on the first
#                                  layout with its accounts; kept afterwards
#   SAMPLE_DIR/settings/           the settings home of the sample's runs
#                                  (XDG_CONFIG_HOME): Casora's settings with
#                                  the database root password, and the
#                                  passwords of the site's accounts
#
# The ports of a first layout may be chosen with TALVERN_SAMPLE_WEB_PORT and
# TALVERN_SAMPLE_DB_PORT. Passwords are made here, on the first layout, and
# are never written to a command line or to the output.
set -euo pipefail
build=$(cd "$1" && pwd)
dir=$2
from=$build/sample
bin=$build/bin

fail() {
    echo "layout.sh: $*" >&2
    exit 1
}

[ -d "$from/server/www" ] || fail "$from is missing: build the project first"
[ -f "$bin/qwebchannel.js" ] || fail "$bin/qwebchannel.js is missing: build the project first"

marker=.talvern-sample
if [ -e "$dir" ] && [ ! -e "$dir/$marker" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
    fail "$dir exists and is not a sample folder; choose another one with TALVERN_SAMPLE_DIR"
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
touch "$dir/$marker"
# The web server's workers may run as another user (www-data).
chmod 755 "$dir"

# The server stack: templates and launchers, then the web site. Files the
# stack and the site write at run time stay.
stack=$dir/server
mkdir -p "$stack"
for entry in "$from"/server/*; do
    [ "$(basename "$entry")" = www ] && continue
    cp -a "$entry" "$stack/"
done
rm -rf "$stack/www.new" "$stack/www.old"
cp -a "$from/server/www" "$stack/www.new"
if [ -d "$stack/www/src/config" ]; then
    cp -a "$stack/www/src/config/." "$stack/www.new/src/config/"
fi
if [ -d "$stack/www" ]; then
    mv "$stack/www" "$stack/www.old"
fi
mv "$stack/www.new" "$stack/www"
rm -rf "$stack/www.old"
mkdir -p "$stack/Apache/conf" "$stack/php" "$stack/www/src/config"

cp "$bin/qwebchannel.js" "$dir/"
for qm in "$bin"/qt*_zh_CN.qm; do
    [ -e "$qm" ] && cp "$qm" "$dir/"
done

if [ ! -f "$dir/config.dll" ]; then
    cat >"$dir/config.dll" <<EOF
<!DOCTYPE hall>
<hallinfo>
    <server url="http://127.0.0.1" hid="0" isoffline="0" path=""/>
    <backup url="" path="" company=""/>
    <db port="${TALVERN_SAMPLE_DB_PORT:-7878}" name="talvern_sample"/>
    <web port="${TALVERN_SAMPLE_WEB_PORT:-7877}"/>
    <app name="Talvern 示例" version="1.0" type="sample"/>
</hallinfo>
EOF
fi
attribute() { # element attribute: a value of config.dll
    sed -n "s/.*<$1 [^>]*$2=\"\\([^\"]*\\)\".*/\\1/p" "$dir/config.dll" | head -n 1
}
dbname=$(attribute db name)
webport=$(attribute web port)
[[ $dbname =~ ^[A-Za-z0-9_]{1,64}$ ]] || fail "config.dll: the database name must be letters, digits and _"
[[ $webport =~ ^[0-9]+$ ]] || fail "config.dll: the web port must be a number"

# Settings of the sample's runs, in a settings home of their own.
settings=$dir/settings
mkdir -p "$settings/Talvern"
chmod 700 "$settings"
accounts=$settings/sample-accounts.ini
casora=$settings/Talvern/vesk.conf
password() {
    local p
    p=$(head -c 30 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    echo "${p:0:24}"
}
data=$stack/Mysql/data
if [ ! -f "$accounts" ] || ! grep -q '^mysqlRootPassword=' "$casora" 2>/dev/null; then
    if [ -d "$data" ]; then
        fail "the sample's settings are missing but its database exists: remove $data to start the sample database afresh"
    fi
    mask=$(umask)
    umask 077
    cat >"$accounts" <<EOF
web_user=talvern_web
web_password=$(password)
report_user=talvern_report
report_password=$(password)
EOF
    # Casora: the database root password, and the maker's portal (its
    # version check at start-up) on the sample site, so that the sample's
    # runs stay on this machine.
    cat >"$casora" <<EOF
[server]
mysqlRootPassword=$(password)

[maker]
portalEntry=http://127.0.0.1:$webport/portal/index.php
EOF
    umask "$mask"
fi
value() { # file key
    sed -n "s/^$2=//p" "$1" | head -n 1
}

# The site reads its accounts from its configuration folder (never served).
site_accounts=$stack/www/src/config/sample.ini
install -m 600 "$accounts" "$site_accounts"
if [ "$(id -u)" -eq 0 ] && getent group www-data >/dev/null; then
    chgrp www-data "$site_accounts"
    chmod 640 "$site_accounts"
fi

# The sample database: created once, with the root password of Casora's
# settings and the site's two accounts (all of it, one read-only for the
# print templates), reachable from this machine only.
if [ ! -d "$data" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work" "$data.new"' EXIT
    sed "s#\\\$app#$stack#Ig" "$stack/myconf.dll" >"$work/my.ini"
    user=()
    if [ "$(id -u)" -eq 0 ]; then
        user=(--user=root)
    fi
    rm -rf "$data.new"
    mariadb-install-db --defaults-file="$work/my.ini" --datadir="$data.new" "${user[@]}" \
        >"$stack/Mysql/install.log" 2>&1 || fail "mariadb-install-db failed (see $stack/Mysql/install.log)"
    root=$(value "$casora" mysqlRootPassword)
    web=$(value "$accounts" web_password)
    report=$(value "$accounts" report_password)
    host=$(hostname)
    /usr/sbin/mariadbd --defaults-file="$work/my.ini" --datadir="$data.new" "${user[@]}" --bootstrap \
        --log-error="$stack/Mysql/bootstrap.log" 2>>"$stack/Mysql/bootstrap.log" <<SQL || fail "the sample database could not be set up (see $stack/Mysql/bootstrap.log)"
FLUSH PRIVILEGES;
ALTER USER 'root'@'localhost' IDENTIFIED VIA mysql_native_password USING PASSWORD('$root') OR unix_socket;
DROP USER IF EXISTS ''@'localhost';
DROP USER IF EXISTS ''@'$host';
CREATE USER 'talvern_web'@'localhost' IDENTIFIED BY '$web';
CREATE USER 'talvern_web'@'127.0.0.1' IDENTIFIED BY '$web';
GRANT ALL PRIVILEGES ON \`$dbname\`.* TO 'talvern_web'@'localhost', 'talvern_web'@'127.0.0.1';
CREATE USER 'talvern_report'@'localhost' IDENTIFIED BY '$report';
CREATE USER 'talvern_report'@'127.0.0.1' IDENTIFIED BY '$report';
GRANT SELECT ON \`$dbname\`.* TO 'talvern_report'@'localhost', 'talvern_report'@'127.0.0.1';
SQL
    mv "$data.new" "$data"
    rm -rf "$work"
    trap - EXIT
fi
echo "$dir"
