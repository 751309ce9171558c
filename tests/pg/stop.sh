#!/bin/sh
# Stops the server that start.sh started in DIR and removes DIR. Its data is thrown away, so
# it stops at once, without the checkpoint of a clean shutdown.
#
#   tests/pg/stop.sh DIR
set -eu

dir=${1:?usage: stop.sh DIR}
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
cd /
bindir=${PG_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}

status=0
if [ -f "$dir/data/postmaster.pid" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null || status=1
    else
        "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null || status=1
    fi
fi
rm -rf "$dir"
exit $status
