#!/usr/bin/env bash
# Starts and stops a throw-away MariaDB server for the tests, as an ordinary process.
#
#   scripts/mariadb-test-server.sh start DIR   start a server on DIR, write DIR/server.env
#   scripts/mariadb-test-server.sh stop DIR    stop it and remove its data
#   scripts/mariadb-test-server.sh status DIR  exit 0 when it answers
#
# DIR is a folder of the build tree (the CTest fixture uses <build>/mariadb-test). Everything the
# server uses lives there: a pristine system database made once (DIR/template), a fresh copy of
# it for each start (DIR/data), its log, pid file and Unix socket. It listens on a free loopback
# port picked at start, so two build trees can run their tests at the same time. No system
# service, option file or system folder is touched. root gets a fresh random password at each
# start; DIR/server.env (mode 0600) holds the connection parameters for the tests:
#   MYSQL_HOST MYSQL_PORT MYSQL_SOCKET MYSQL_USER MYSQL_PASSWORD
# The tests' server trades durability for speed (no flush at commit, no doublewrite, small
# buffers). VXO_MARIADB_DEFAULTS=1 starts it with MariaDB's own defaults for these instead, as a
# user's server runs: the benchmarks measure against that. VXO_MARIADB_OPTIONS adds server options
# (words without blanks), for a test that needs a server of its own set up so (TLS, time-outs).
set -euo pipefail

action=${1:-}
dir=${2:-}
if [[ -z "$action" || -z "$dir" ]]; then
  echo "usage: $0 start|stop|status DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

tool_user=mariadb-test-server
tool_packages="package mariadb-server / mariadb-client"
# shellcheck source=scripts/find-tool.sh
. "$(dirname "${BASH_SOURCE[0]}")/find-tool.sh"

server=$(find_tool mariadbd mysqld)
install_db=$(find_tool mariadb-install-db mysql_install_db)
client=$(find_tool mariadb mysql)
admin=$(find_tool mariadb-admin mysqladmin)

data="$dir/data"
template="$dir/template"
pid_file="$dir/mariadbd.pid"
log_file="$dir/mariadbd.err"
env_file="$dir/server.env"

# The Unix socket path must stay short (the system limit is 107 bytes): beside the data when it
# fits, else in a folder of /tmp named after DIR.
socket="$dir/mysqld.sock"
if ((${#socket} > 100)); then
  socket_dir="/tmp/vxo-mariadb-$(printf '%s' "$dir" | md5sum | cut -c1-12)"
  mkdir -p "$socket_dir"
  socket="$socket_dir/mysqld.sock"
fi

user_opt=()
if [[ $(id -u) -eq 0 ]]; then user_opt=(--user=root); fi

running_pid() {
  [[ -f "$pid_file" ]] || return 1
  local pid
  pid=$(cat "$pid_file" 2>/dev/null || true)
  [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

stop_server() {
  local pid
  if pid=$(running_pid); then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "mariadb-test-server: server $pid did not stop in 30 s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  rm -f "$pid_file" "$env_file" "$socket" "$socket.lock"
  rm -rf "$data"
}

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

make_template() {
  [[ -f "$template/.complete" ]] && return 0
  rm -rf "$template"
  mkdir -p "$template"
  if ! "$install_db" --no-defaults --auth-root-authentication-method=normal --skip-test-db \
      --skip-name-resolve "${user_opt[@]}" --datadir="$template" >"$dir/install.log" 2>&1; then
    echo "mariadb-test-server: mariadb-install-db failed; see $dir/install.log" >&2
    tail -20 "$dir/install.log" >&2
    return 1
  fi
  touch "$template/.complete"
}

start_server() {
  stop_server  # a server left by an interrupted run of this build tree
  make_template
  cp -a "$template" "$data"

  local attempt port pid
  for attempt in $(seq 1 20); do
    port=$(( (RANDOM * 32768 + RANDOM) % 30000 + 20000 ))
    port_is_free "$port" || continue
    : >"$log_file"
    # Small buffers and no binary log keep the start fast; nothing is read from option files.
    local speed=(--innodb-buffer-pool-size=32M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=0
      --innodb-doublewrite=0)
    if [[ "${VXO_MARIADB_DEFAULTS:-0}" == 1 ]]; then speed=(); fi
    local extra=()
    read -r -a extra <<<"${VXO_MARIADB_OPTIONS:-}"
    "$server" --no-defaults "${user_opt[@]}" --datadir="$data" --socket="$socket" \
      --port="$port" --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$pid_file" \
      --log-error="$log_file" "${speed[@]}" --skip-log-bin \
      --performance-schema=OFF --max-allowed-packet=64M --character-set-server=utf8mb4 \
      --collation-server=utf8mb4_general_ci "${extra[@]}" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if "$admin" --no-defaults --protocol=socket --socket="$socket" -uroot ping >/dev/null 2>&1; then
        echo "$pid" >"$pid_file"
        write_env "$port" "$pid"
        return 0
      fi
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "mariadb-test-server: the server did not answer in 30 s; see $log_file" >&2
      tail -20 "$log_file" >&2
      return 1
    fi
    wait "$pid" 2>/dev/null || true
    if grep -q -i "bind on tcp/ip port" "$log_file"; then continue; fi  # the port was taken meanwhile
    echo "mariadb-test-server: the server ended at start; see $log_file" >&2
    tail -20 "$log_file" >&2
    return 1
  done
  echo "mariadb-test-server: no free loopback port found" >&2
  return 1
}

write_env() {
  local port=$1 password
  password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
  # root may connect over the socket and the loopback address, with the password only.
  "$client" --no-defaults --protocol=socket --socket="$socket" -uroot <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '$password';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  (
    umask 077
    cat >"$env_file.tmp" <<ENV
MYSQL_HOST=127.0.0.1
MYSQL_PORT=$port
MYSQL_SOCKET=$socket
MYSQL_USER=root
MYSQL_PASSWORD=$password
ENV
  )
  mv "$env_file.tmp" "$env_file"
  echo "mariadb-test-server: MariaDB running on 127.0.0.1:$port (pid $2), parameters in $env_file"
}

case "$action" in
  start) start_server ;;
  stop) stop_server ;;
  status) running_pid >/dev/null ;;
  *) echo "usage: $0 start|stop|status DIR" >&2; exit 2 ;;
esac
