#!/usr/bin/env bash
# A throwaway PostgreSQL server for tests, benchmarks and trying the archive: made
# with Debian's initdb and pg_ctl in a temporary folder, it lets roles in as a real
# server does: the administrator `postgres` on the Unix socket by the system user that
# runs this (peer), every other role by its password (scram-sha-256), on the socket
# and on loopback TCP at a free port. As root (CI) the server runs as the `postgres`
# system user, since initdb refuses root.
#
#   scripts/postgres.sh start STATE     start one; STATE is a file that names its folder
#   scripts/postgres.sh uri STATE       print the libpq URI of its database `radon`
#   scripts/postgres.sh env STATE       print PGHOST, PGPORT and PGUSER for it (for eval)
#   scripts/postgres.sh stop STATE      stop it and remove its folder
#   scripts/postgres.sh run CMD…        start one, run CMD with RADON_ARCHIVE set to it, stop it
set -euo pipefail

bindir=${PG_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "postgres.sh: PostgreSQL is not installed (Debian package postgresql; scripts/deps.sh installs it)" >&2
  exit 1
fi

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

uri_of() {  # folder
  echo "postgresql:///radon?host=$1/sock&port=$(cat "$1/port")&user=postgres"
}

env_of() {  # folder
  echo "export PGHOST=$1/sock PGPORT=$(cat "$1/port") PGUSER=postgres"
}

stop_dir() {  # folder
  local dir=$1
  [ -d "$dir/data" ] && as_server "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

start() {  # state file
  local state=$1 dir
  if [ -f "$state" ]; then stop_dir "$(cat "$state")"; rm -f "$state"; fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/radon-pg.XXXXXX")
  chmod 755 "$dir"  # mktemp's 700 would keep the server's user out
  mkdir "$dir/data" "$dir/sock"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir/data" "$dir/sock"
  echo "$dir" >"$state"
  if ! as_server "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --no-locale >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    exit 1
  fi
  # As Debian's own server has it, but the administrator is whoever runs this script.
  printf '%s\n' 'local all postgres peer map=admin' 'local all all scram-sha-256' \
    'host all all 127.0.0.1/32 scram-sha-256' >"$dir/data/pg_hba.conf"
  printf 'admin %s postgres\nadmin postgres postgres\n' "$(id -un)" >"$dir/data/pg_ident.conf"
  # Another build's server may take the port between the choice and the bind: this
  # one then fails to start, and another port is tried.
  local port tries=0
  while :; do
    port=$((20000 + RANDOM % 30000))
    : >"$dir/log"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir/log"
    if as_server "$bindir/pg_ctl" -D "$dir/data" -o "-k $dir/sock -p $port -c listen_addresses=127.0.0.1" \
        -l "$dir/log" -w start >/dev/null; then
      break
    fi
    tries=$((tries + 1))
    if ! grep -q "could not bind\|could not create any TCP/IP sockets" "$dir/log" || [ "$tries" -ge 20 ]; then
      cat "$dir/log" >&2
      exit 1
    fi
  done
  echo "$port" >"$dir/port"
  as_server "$bindir/createdb" -h "$dir/sock" -p "$port" -U postgres radon
  echo "PostgreSQL on $(uri_of "$dir")"
}

case "${1:-}" in
  start) [ $# -eq 2 ] || { echo "usage: $0 start STATE" >&2; exit 2; }; start "$2" ;;
  uri) [ $# -eq 2 ] || { echo "usage: $0 uri STATE" >&2; exit 2; }; uri_of "$(cat "$2")" ;;
  env) [ $# -eq 2 ] || { echo "usage: $0 env STATE" >&2; exit 2; }; env_of "$(cat "$2")" ;;
  stop)
    [ $# -eq 2 ] || { echo "usage: $0 stop STATE" >&2; exit 2; }
    if [ -f "$2" ]; then stop_dir "$(cat "$2")"; rm -f "$2"; fi ;;
  run)
    shift
    [ $# -ge 1 ] || { echo "usage: $0 run CMD..." >&2; exit 2; }
    state=$(mktemp)
    trap 'if [ -f "$state" ] && [ -s "$state" ]; then stop_dir "$(cat "$state")"; fi; rm -f "$state"' EXIT
    start "$state" >/dev/null
    RADON_ARCHIVE=$(uri_of "$(cat "$state")") RADON_PG_STATE=$state "$@" ;;
  *) echo "usage: $0 start STATE | uri STATE | env STATE | stop STATE | run CMD..." >&2; exit 2 ;;
esac
