#!/usr/bin/env bash
# The main job, end to end: installs and builds what is needed, starts the SQL Server stand-in with
# the sample database and a private MariaDB server, runs VXOAGENT once into a dump file (loaded into
# MariaDB with its client) and once into the server (with --verify and --report), and shows what it
# did. Stops both servers at the end; safe to run again.
# Usage: scripts/demo.sh            (BUILD_DIR=build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
[[ "$build" = /* ]] || build="$root/$build"

echo "== building (scripts/setup.sh): VXOAGENT, the agent, and mssql-standin, the SQL Server stand-in"
scripts/setup.sh --no-build
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target VXOAGENT mssql-standin >/dev/null
echo "   $build/bin/VXOAGENT ($("$build/bin/VXOAGENT" --version))"
echo "   $build/bin/mssql-standin"

work="$build/demo"
mariadb_dir="$build/demo-mariadb"
mkdir -p "$work"
standin_pid=""
stop_servers() {
  if [[ -n "$standin_pid" ]]; then kill "$standin_pid" 2>/dev/null || true; wait "$standin_pid" 2>/dev/null || true; fi
  scripts/mariadb-test-server.sh stop "$mariadb_dir" >/dev/null 2>&1 || true
}
trap stop_servers EXIT

# A password made for this run only: the stand-in listens on 127.0.0.1 alone.
source_password="Demo$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')"

echo "== starting the SQL Server stand-in with samples/shop.sql"
"$build/bin/mssql-standin" --port=0 --script=samples/shop.sql --user="sa:$source_password" \
  >"$work/standin.out" 2>"$work/standin.err" &
standin_pid=$!
for _ in $(seq 1 100); do
  grep -q '^port=' "$work/standin.out" 2>/dev/null && break
  if ! kill -0 "$standin_pid" 2>/dev/null; then cat "$work/standin.err" >&2; exit 1; fi
  sleep 0.1
done
source_port=$(sed -n 's/^port=//p' "$work/standin.out")
echo "   listening on 127.0.0.1:$source_port"

echo "== starting a private MariaDB server"
scripts/mariadb-test-server.sh start "$mariadb_dir" >/dev/null
# shellcheck disable=SC1091
. "$mariadb_dir/server.env"
echo "   listening on $MYSQL_HOST:$MYSQL_PORT"
mariadb_client=(mariadb --no-defaults -h"$MYSQL_HOST" -P"$MYSQL_PORT" -u"$MYSQL_USER" -p"$MYSQL_PASSWORD")

source_options=(--src=shop "--mssqlh=127.0.0.1,$source_port" --mssqlu=sa "--mssqlp=$source_password")
run_agent() {
  echo "\$ VXOAGENT $*" | sed "s/$source_password/***/; s/$MYSQL_PASSWORD/***/"
  local status=0
  "$build/bin/VXOAGENT" "$@" || status=$?
  echo "   exit status $status"
  if ((status == 255)); then echo "demo: the conversion did not run" >&2; exit 1; fi
}

# The end-of-run summary (tables, phases, totals, the outcome), also when the output is no terminal.
summary_options=(--summary)

echo
echo "== 1. into a dump file (no --mysqlv: one file that MySQL 8 and MariaDB both load)"
run_agent "${source_options[@]}" --dump "--dest=$work/shop.sql" "${summary_options[@]}"
echo "   $work/shop.sql: $(wc -l <"$work/shop.sql") lines, $(grep -c '^INSERT INTO' "$work/shop.sql") INSERT statements"
echo "\$ mariadb shop_from_dump < $work/shop.sql"
"${mariadb_client[@]}" -e 'DROP DATABASE IF EXISTS shop_from_dump; CREATE DATABASE shop_from_dump'
"${mariadb_client[@]}" shop_from_dump <"$work/shop.sql"
echo "   loaded: $("${mariadb_client[@]}" -N -B -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'shop_from_dump'") tables and views"

echo
echo "== 2. into the MariaDB server, database shop, every table verified, with a report"
# --mode=0: the database of an earlier run is replaced (without it the agent would refuse a
# database holding tables the source does not have).
run_agent "${source_options[@]}" --dest=shop --mode=0 "--mysqlh=$MYSQL_HOST" "--port=$MYSQL_PORT" \
  "--mysqlu=$MYSQL_USER" "--mysqlp=$MYSQL_PASSWORD" --verify "--report=$work/report.html" "${summary_options[@]}"
echo "   report: $work/report.html"

echo
echo "== what MariaDB holds now: tables and row counts of database shop"
tables=$("${mariadb_client[@]}" -N -B -e "SELECT table_name FROM information_schema.tables WHERE table_schema = 'shop' AND table_type = 'BASE TABLE' ORDER BY table_name")
while IFS= read -r table; do
  [[ -z "$table" ]] && continue
  count=$("${mariadb_client[@]}" -N -B shop -e "SELECT COUNT(*) FROM \`${table//\`/\`\`}\`")
  printf '   %-20s %8s rows\n' "$table" "$count"
done <<<"$tables"
fks=$("${mariadb_client[@]}" -N -B -e "SELECT COUNT(*) FROM information_schema.referential_constraints WHERE constraint_schema = 'shop'")
echo "   foreign keys: $fks"
while IFS= read -r view; do
  [[ -z "$view" ]] && continue
  count=$("${mariadb_client[@]}" -N -B shop -e "SELECT COUNT(*) FROM \`${view//\`/\`\`}\`")
  printf '   view %-15s %8s rows\n' "$view" "$count"
done < <("${mariadb_client[@]}" -N -B -e "SELECT table_name FROM information_schema.views WHERE table_schema = 'shop' ORDER BY table_name")
echo
echo "== done; stopping the servers"
