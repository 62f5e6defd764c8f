#!/usr/bin/env bash
# Starts or stops a MariaDB server on loopback in a temporary data directory
# for the tests.
#   test-db.sh start DIR   -> prints "PORT" once the server answers
#   test-db.sh stop DIR
set -euo pipefail
cmd=$1
dir=$2
case "$cmd" in
start)
    mkdir -p "$dir"
    mariadb-install-db --no-defaults --datadir="$dir/data" --user=root \
        --auth-root-authentication-method=normal >"$dir/install.log" 2>&1
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
    mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/sock" --port="$port" \
        --bind-address=127.0.0.1 --user=root --skip-name-resolve \
        --pid-file="$dir/mariadbd.pid" >"$dir/server.log" 2>&1 &
    for _ in $(seq 1 150); do
        if mariadb-admin --no-defaults --socket="$dir/sock" -uroot ping >/dev/null 2>&1; then
            break
        fi
        sleep 0.2
    done
    mariadb-admin --no-defaults --socket="$dir/sock" -uroot ping >/dev/null
    mariadb --no-defaults --socket="$dir/sock" -uroot <<SQL
CREATE USER IF NOT EXISTS 'talvern'@'127.0.0.1' IDENTIFIED BY '${TALVERN_TEST_MYSQL_PASSWORD:-talvern-test}';
GRANT ALL PRIVILEGES ON *.* TO 'talvern'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
    echo "$port"
    ;;
stop)
    if [ -S "$dir/sock" ]; then
        mariadb-admin --no-defaults --socket="$dir/sock" -uroot shutdown >/dev/null 2>&1 || true
    fi
    if [ -f "$dir/mariadbd.pid" ]; then
        kill "$(cat "$dir/mariadbd.pid")" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
