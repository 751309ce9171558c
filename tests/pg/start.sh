#!/bin/sh
# Starts a private PostgreSQL server for the tests: its own data directory, a unix socket in its
# own directory and no TCP port, trust authentication for the superuser "tidemark".
#
#   tests/pg/start.sh DIR [PORT]
#
# DIR/data holds the cluster, DIR/socket the socket (.s.PGSQL.PORT), DIR/server.log its log.
# A server left running in DIR by an interrupted run is stopped first. PostgreSQL refuses to
# run as root, so under root the server runs as the "postgres" system user.
set -eu

dir=${1:?usage: start.sh DIR [PORT]}
port=${2:-5432}
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
# Under root the server's user may not enter the caller's directory (CI runs in /root).
cd /

bindir=${PG_BINDIR:-}
if [ -z "$bindir" ]; then
    # Debian installs each major version side by side; take the newest.
    bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ] || [ ! -x "$bindir/pg_ctl" ]; then
    echo "start.sh: no PostgreSQL server found in /usr/lib/postgresql/*/bin: install the postgresql package" >&2
    exit 1
fi

as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
fi
rm -rf "$dir"
mkdir -p "$dir/data" "$dir/socket"
if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
        echo "start.sh: running as root, but there is no postgres system user to run the server as" >&2
        exit 1
    fi
    chown -R postgres: "$dir"
fi
chmod 700 "$dir/data"

as_server "$bindir/initdb" -D "$dir/data" -U tidemark --auth=trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    exit 1
}
# listen_addresses='' : the socket only, so that nothing else on the machine can reach it.
if ! as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k '$dir/socket' -p $port" start >/dev/null; then
    cat "$dir/server.log" >&2
    exit 1
fi
echo "PostgreSQL $("$bindir/postgres" --version | awk '{print $3}') on $dir/socket, port $port"
