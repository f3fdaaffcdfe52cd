#!/usr/bin/env bash
# A throwaway PostgreSQL cluster in a folder, reachable only on a Unix socket inside it.
#   scripts/lib/pg-cluster.sh start DIR   initdb (once) and start (unless running); prints the URI of database "gardix"
#   scripts/lib/pg-cluster.sh stop DIR    stops it (also a stray server left by a killed run)
# The server refuses to run as root: as root, the folder is given to the "postgres" user.
set -euo pipefail

bin_dir() {
  local d
  d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  [ -n "$d" ] && [ -x "$d/pg_ctl" ] || { echo "pg-cluster: no PostgreSQL server binaries in /usr/lib/postgresql/*/bin" >&2; exit 2; }
  echo "$d"
}

as_owner() {  # runs a server program as the folder's owner
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
bin=$(bin_dir)
data="$dir/data"

case "$cmd" in
  start)
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    if [ ! -f "$data/PG_VERSION" ]; then
      as_owner "$bin/initdb" -D "$data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    # A second start finds it running and only prints the URI.
    if ! as_owner "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
      as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off" start >/dev/null \
        || { cat "$dir/server.log" >&2; exit 1; }
    fi
    as_owner "$bin/psql" -h "$dir" -U postgres -d postgres -qAtc \
      "SELECT 1 FROM pg_database WHERE datname = 'gardix'" | grep -q 1 \
      || as_owner "$bin/createdb" -h "$dir" -U postgres gardix
    echo "postgresql://postgres@/gardix?host=$dir"
    ;;
  stop)
    if [ -f "$data/postmaster.pid" ]; then
      as_owner "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || {
        pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null || true)
        [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
      }
    fi
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
