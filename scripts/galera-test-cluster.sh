#!/usr/bin/env bash
# Starts and stops a throw-away three-node Galera cluster of MariaDB servers for the tests, as
# ordinary processes on the loopback address.
#
#   scripts/galera-test-cluster.sh start DIR    start nodes 1, 2 and 3 on DIR, write DIR/cluster.env
#   scripts/galera-test-cluster.sh stop DIR     stop them and remove their data
#   scripts/galera-test-cluster.sh status DIR   exit 0 when all three answer
#
# DIR is a folder of the build tree (the CTest fixture uses <build>/galera-test). Everything the
# nodes use lives there: a pristine system database made once (DIR/template), each node's data,
# log, pid file and Unix socket under DIR/nodeN. Node 1 starts a new cluster; nodes 2 and 3 join it
# and receive its state by rsync (wsrep_sst_rsync, from mariadb-server). Every port (client,
# group communication, incremental and full state transfer) is a free loopback port picked at
# start. No system service, option file or system folder is touched. root gets a fresh random
# password at each start (set on node 1, replicated); DIR/cluster.env (mode 0600) holds:
#   MYSQL_HOST MYSQL_USER MYSQL_PASSWORD NODE1_PORT NODE2_PORT NODE3_PORT
# Needs the packages galera-4, mariadb-server, mariadb-client and rsync.
set -euo pipefail

action=${1:-}
dir=${2:-}
if [[ -z "$action" || -z "$dir" ]]; then
  echo "usage: $0 start|stop|status DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

tool_user=galera-test-cluster
tool_packages="packages mariadb-server, mariadb-client, rsync"
# shellcheck source=scripts/find-tool.sh
. "$(dirname "${BASH_SOURCE[0]}")/find-tool.sh"

server=$(find_tool mariadbd mysqld)
install_db=$(find_tool mariadb-install-db mysql_install_db)
client=$(find_tool mariadb mysql)
find_tool wsrep_sst_rsync >/dev/null
find_tool rsync >/dev/null
provider=""
for candidate in /usr/lib/galera/libgalera_smm.so /usr/lib/galera-4/libgalera_smm.so /usr/lib64/galera-4/libgalera_smm.so; do
  if [[ -f "$candidate" ]]; then provider=$candidate; break; fi
done
if [[ -z "$provider" ]]; then
  echo "galera-test-cluster: the Galera library is not installed (package galera-4)" >&2
  exit 1
fi

env_file="$dir/cluster.env"
template="$dir/template"
user_opt=()
if [[ $(id -u) -eq 0 ]]; then user_opt=(--user=root); fi

node_dir() { echo "$dir/node$1"; }

# The Unix socket path must stay short (the system limit is 107 bytes).
node_socket() {
  local socket
  socket="$(node_dir "$1")/mysqld.sock"
  if ((${#socket} > 100)); then
    local socket_dir
    socket_dir="/tmp/vxo-galera-$(printf '%s' "$dir" | md5sum | cut -c1-12)"
    mkdir -p "$socket_dir"
    socket="$socket_dir/node$1.sock"
  fi
  echo "$socket"
}

running_pid() {
  local pid_file
  pid_file="$(node_dir "$1")/mariadbd.pid"
  [[ -f "$pid_file" ]] || return 1
  local pid
  pid=$(cat "$pid_file" 2>/dev/null || true)
  [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

stop_node() {
  local node=$1 pid
  if pid=$(running_pid "$node"); then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "galera-test-cluster: node $node (pid $pid) did not stop in 30 s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  local socket
  socket=$(node_socket "$node")
  rm -f "$socket" "$socket.lock"
  rm -rf "$(node_dir "$node")"
}

stop_cluster() {
  # The joiners first, so node 1 leaves last.
  local node
  for node in 3 2 1; do stop_node "$node"; done
  rm -f "$env_file"
}

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# The ports the system hands out to outgoing connections: a port picked there could be taken by
# one (a node connecting to another) between the pick and the listen.
read -r ephemeral_low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || ephemeral_low=32768
((ephemeral_low > 12000)) || ephemeral_low=32768

# A free loopback port not in the list given, below the ephemeral range.
free_port() {
  local port taken
  for _ in $(seq 1 200); do
    port=$(((RANDOM * 32768 + RANDOM) % (ephemeral_low - 11000) + 10000))
    taken=0
    for used in "$@"; do [[ "$used" == "$port" ]] && taken=1; done
    ((taken)) && continue
    port_is_free "$port" && { echo "$port"; return 0; }
  done
  echo "galera-test-cluster: no free loopback port found" >&2
  return 1
}

make_template() {
  [[ -f "$template/.complete" ]] && return 0
  rm -rf "$template"
  mkdir -p "$template"
  if ! "$install_db" --no-defaults --auth-root-authentication-method=normal --skip-test-db \
      --skip-name-resolve "${user_opt[@]}" --datadir="$template" >"$dir/install.log" 2>&1; then
    echo "galera-test-cluster: mariadb-install-db failed; see $dir/install.log" >&2
    tail -20 "$dir/install.log" >&2
    return 1
  fi
  touch "$template/.complete"
}

declare -a client_ports galera_ports ist_ports sst_ports

start_node() {
  local node=$1 node_path socket cluster_address
  node_path=$(node_dir "$node")
  socket=$(node_socket "$node")
  mkdir -p "$node_path"
  if ((node == 1)); then
    cp -a "$template" "$node_path/data"
    cluster_address="gcomm://"
  else
    # A joiner starts empty: the donor's state fills it before the server reads it. Run as root,
    # the state transfer's rsync daemon writes as nobody: the folder of this throw-away node is its.
    mkdir -p "$node_path/data"
    if [[ $(id -u) -eq 0 ]]; then chown nobody "$node_path/data"; fi
    cluster_address="gcomm://127.0.0.1:${galera_ports[1]}"
  fi
  local i=$((node))
  : >"$node_path/mariadbd.err"
  # Small buffers keep the start fast; nothing is read from option files.
  "$server" --no-defaults "${user_opt[@]}" --datadir="$node_path/data" --socket="$socket" \
    --port="${client_ports[$i]}" --bind-address=127.0.0.1 --skip-name-resolve \
    --pid-file="$node_path/mariadbd.pid" --log-error="$node_path/mariadbd.err" \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=0 \
    --performance-schema=OFF --max-allowed-packet=64M --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_general_ci \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name="vxo_test_cluster" \
    --wsrep-cluster-address="$cluster_address" --wsrep-node-name="node$node" \
    --wsrep-node-address="127.0.0.1:${galera_ports[$i]}" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:${galera_ports[$i]};ist.recv_addr=127.0.0.1:${ist_ports[$i]};gcache.size=64M;pc.wait_prim_timeout=PT30S" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:${sst_ports[$i]}" \
    --wsrep-slave-threads=2 >/dev/null 2>&1 &
  local pid=$!
  echo "$pid" >"$node_path/mariadbd.pid"
  # Ready: the node answers and is synced with the cluster.
  for _ in $(seq 1 600); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    local state password=()
    if [[ -n "${root_password:-}" ]]; then password=("--password=$root_password"); fi
    state=$("$client" --no-defaults --protocol=socket --socket="$socket" -uroot "${password[@]}" -N -B \
      -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" </dev/null 2>/dev/null | cut -f2 || true)
    if [[ "$state" == "Synced" ]]; then return 0; fi
    sleep 0.2
  done
  echo "galera-test-cluster: node $node did not join the cluster in 120 s; see $node_path/mariadbd.err" >&2
  tail -30 "$node_path/mariadbd.err" >&2
  local other
  for other in 1 2 3; do cp "$(node_dir "$other")/mariadbd.err" "$dir/node$other.failed.err" 2>/dev/null || true; done
  return 1
}

# A port another program takes between the pick and the listen fails a node's start: the cluster
# is started again on other ports, up to three times.
start_cluster() {
  local attempt
  for attempt in 1 2 3; do
    if start_cluster_once; then return 0; fi
    echo "galera-test-cluster: start $attempt of 3 failed" >&2
  done
  return 1
}

start_cluster_once() {
  stop_cluster  # nodes left by an interrupted run of this build tree
  make_template
  local used=() node
  for node in 1 2 3; do
    client_ports[$node]=$(free_port "${used[@]}"); used+=("${client_ports[$node]}")
    galera_ports[$node]=$(free_port "${used[@]}"); used+=("${galera_ports[$node]}")
    ist_ports[$node]=$(free_port "${used[@]}"); used+=("${ist_ports[$node]}")
    sst_ports[$node]=$(free_port "${used[@]}"); used+=("${sst_ports[$node]}")
  done
  root_password=""
  start_node 1 || { stop_cluster; return 1; }
  # root gets its password on node 1 before the others join: the state transfer carries it.
  root_password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
  "$client" --no-defaults --protocol=socket --socket="$(node_socket 1)" -uroot <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED BY '$root_password';
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '$root_password';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '$root_password';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  for node in 2 3; do
    start_node "$node" || { stop_cluster; return 1; }
  done
  (
    umask 077
    cat >"$env_file.tmp" <<ENV
MYSQL_HOST=127.0.0.1
MYSQL_USER=root
MYSQL_PASSWORD=$root_password
NODE1_PORT=${client_ports[1]}
NODE2_PORT=${client_ports[2]}
NODE3_PORT=${client_ports[3]}
ENV
  )
  mv "$env_file.tmp" "$env_file"
  echo "galera-test-cluster: three nodes on 127.0.0.1 ports ${client_ports[1]} ${client_ports[2]} ${client_ports[3]}, parameters in $env_file"
}

case "$action" in
  start) start_cluster ;;
  stop) stop_cluster ;;
  status) running_pid 1 >/dev/null && running_pid 2 >/dev/null && running_pid 3 >/dev/null ;;
  *) echo "usage: $0 start|stop|status DIR" >&2; exit 2 ;;
esac
