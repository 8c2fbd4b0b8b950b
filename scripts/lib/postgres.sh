# A PostgreSQL of the tests' own, in a folder of build/: initdb and pg_ctl as
# user postgres (when run as root), listening on 127.0.0.1 only, its socket
# in its folder; nothing of the machine's PostgreSQL configuration is used.
#
#   quorvel_start_postgres DIR   starts it (made when missing); the port it
#                                listens on is written to DIR/port
#   quorvel_stop_postgres DIR    stops it (SIGINT to the postmaster) and waits

quorvel_postgres_bin() {
  local bin
  bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "postgres: no PostgreSQL server (Debian package postgresql); scripts/setup installs it" >&2
    return 1
  fi
  echo "$bin"
}

quorvel_start_postgres() {
  local dir="$1" bin port attempt
  local as=()
  bin="$(quorvel_postgres_bin)" || return 1
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    # initdb refuses to run as root.
    chown postgres: "$dir"
    as=(runuser -u postgres --)
  fi
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    rm -rf "$dir/data"
    if ! "${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
      echo "postgres: initdb failed (see $dir/initdb.log)" >&2
      return 1
    fi
  fi
  "${as[@]}" mkdir -p "$dir/run"
  # A free port, asked of the system; another program may take it before the
  # server does, so a failed start tries another.
  for attempt in 1 2 3 4 5; do
    port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    if "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/postgres.log" -w -t 60 \
         -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir/run" start >/dev/null; then
      echo "$port" >"$dir/port"
      return 0
    fi
  done
  echo "postgres: the server did not start (see $dir/postgres.log)" >&2
  return 1
}

quorvel_stop_postgres() {
  local dir="$1" pid i
  [ -f "$dir/data/postmaster.pid" ] || return 0
  pid="$(head -n 1 "$dir/data/postmaster.pid")"
  kill -INT "$pid" 2>/dev/null || return 0
  for i in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "postgres: the server $pid did not stop within 60 s" >&2
  return 1
}
