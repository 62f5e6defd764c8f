# Sourced by test.sh and check-sanitizers.sh: the services every test run
# needs. talvern_start_services ROOT starts MariaDB on loopback in a
# temporary data directory and, as root, the CUPS queue that writes PDF
# files; it exports their addresses (TALVERN_TEST_MYSQL_*,
# TALVERN_TEST_PRINTER, TALVERN_TEST_PDF_DIR) and a fresh home for the
# tests' settings, makes the test user talvern-tester (as root), and stops
# the services when the shell exits, also on failure. Run the tests under
# xvfb-run for the X server.

talvern_start_services() {
    local root=$1
    TALVERN_SERVICES_ROOT=$root
    TALVERN_DB_DIR=$(mktemp -d /tmp/talvern-db.XXXXXX)
    TALVERN_CUPS_DIR=$(mktemp -d /tmp/talvern-cups.XXXXXX)
    trap talvern_stop_services EXIT

    export TALVERN_TEST_MYSQL_PASSWORD=${TALVERN_TEST_MYSQL_PASSWORD:-talvern-test}
    local port
    port=$(bash "$root/scripts/test-db.sh" start "$TALVERN_DB_DIR")
    export TALVERN_TEST_MYSQL_HOST=127.0.0.1
    export TALVERN_TEST_MYSQL_PORT=$port
    export TALVERN_TEST_MYSQL_USER=talvern

    # Printing tests print to a real CUPS queue that writes PDF files (root only).
    if [ "$(id -u)" -eq 0 ]; then
        read -r TALVERN_TEST_PRINTER TALVERN_TEST_PDF_DIR < <(bash "$root/scripts/test-cups.sh" start "$TALVERN_CUPS_DIR")
        export TALVERN_TEST_PRINTER TALVERN_TEST_PDF_DIR
    fi

    # A user of the machine with a home of its own, as one who calls sudo
    # (tests of the run command run programs as this user; root only).
    if [ "$(id -u)" -eq 0 ] && ! getent passwd talvern-tester >/dev/null; then
        useradd --create-home --user-group --shell /bin/bash --comment "Talvern tests" talvern-tester \
            || getent passwd talvern-tester >/dev/null
    fi

    # Tests write their settings into a home of their own.
    export HOME=$(mktemp -d /tmp/talvern-home.XXXXXX)
    export XDG_CONFIG_HOME=$HOME/.config
    export XDG_RUNTIME_DIR=$HOME/run
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

talvern_stop_services() {
    bash "$TALVERN_SERVICES_ROOT/scripts/test-db.sh" stop "$TALVERN_DB_DIR" || true
    bash "$TALVERN_SERVICES_ROOT/scripts/test-cups.sh" stop "$TALVERN_CUPS_DIR" || true
}
