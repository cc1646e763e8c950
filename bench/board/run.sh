#!/usr/bin/env bash
# Load figures for zenthrak-board with wrk and hostile clients, on loopback only, every run bounded.
#   bench/board/run.sh [SCENARIO...]     (default: all of them, in this order)
# Scenarios:
#   get             GET the top 20 at 32 connections (2,000 scores stored)
#   mix-sqlite      GET and POST 9:1 at 32 connections, latency per method
#   mix-postgresql  the same on a throwaway PostgreSQL cluster
#   big-sqlite      2 million scores stored before the rank counts existed: the upgrade at start-up,
#                   then low scores POSTed one at a time, then the 9:1 mix
#   big-postgresql  the same on PostgreSQL
#   hostile         10,000 idle and 1,000 slowloris connections while a probe GETs every 100 ms;
#                   memory with heads and bodies at their limits; SIGTERM with everything connected
# Environment: ZK_BUILD_DIR (default ./build), ZK_BENCH_SECONDS (per run, default 10, at most 30),
# ZK_BOARD_ARGS (more options for the service, e.g. "--threads 1 --connections 2").
# Needs wrk, python3, and for PostgreSQL the server programs (./zk setup installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${ZK_BUILD_DIR:-$root/build}
board=$build/src/board/zenthrak-board
secs=${ZK_BENCH_SECONDS:-10}
[ "$secs" -gt 30 ] && secs=30
[ -x "$board" ] || { echo "no $board: cmake --build $build --target zenthrak-board" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 2; }

work=$(mktemp -d)
chmod 755 "$work"
board_pid= pg_pid= port=
cleanup() {
  [ -n "$board_pid" ] && kill -KILL "$board_pid" 2>/dev/null || true
  [ -n "$pg_pid" ] && kill -INT "$pg_pid" 2>/dev/null && wait "$pg_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

# start_board DB [ARGS...]: on a free loopback port; sets port and board_pid, prints the start-up time.
start_board() {
  local db=$1 log=$work/board.log start; shift
  start=$(date +%s%N)
  # shellcheck disable=SC2086 # the extra options are words
  "$board" --listen 127.0.0.1:0 --db "$db" --rate-limit 0 "$@" ${ZK_BOARD_ARGS:-} 2>"$log" &
  board_pid=$!
  for _ in $(seq 1 6000); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$log")
    [ -n "$port" ] && break
    kill -0 "$board_pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.05
  done
  [ -n "$port" ] || { echo "the service did not start" >&2; exit 1; }
  echo "service up on port $port after $(( ($(date +%s%N) - start) / 1000000 )) ms"
}

stop_board() {
  kill -TERM "$board_pid"
  wait "$board_pid" || true
  board_pid=
}

# A PostgreSQL cluster in $work/pg, reachable only through its Unix socket; as the postgres user when
# run as root. Sets pg_url to a fresh database.
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
start_pg() {
  local bin; bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  mkdir -p "$work/pg"
  [ "$(id -u)" -eq 0 ] && chown postgres "$work/pg"
  as_pg "$bin/initdb" -D "$work/pg/data" -A trust -U postgres -E UTF8 --no-instructions >/dev/null
  as_pg "$bin/postgres" -D "$work/pg/data" -k "$work/pg" -c listen_addresses= -c max_connections=200 \
    >"$work/pg/log" 2>&1 &
  pg_pid=$!
  for _ in $(seq 1 600); do
    "$bin/pg_isready" -q -h "$work/pg" && break
    sleep 0.1
  done
  psql -q -h "$work/pg" -U postgres -c "CREATE DATABASE bench" postgres
  pg_url="postgresql:///bench?host=$work/pg&user=postgres"
}
stop_pg() { kill -INT "$pg_pid"; wait "$pg_pid" || true; pg_pid=; }

# The table as the service made it before it kept rank counts, with N scores over 1..1,000,000.
OLD_SQLITE="CREATE TABLE scores (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, score INTEGER NOT NULL,
  round INTEGER NOT NULL, platform TEXT NOT NULL, created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
  CREATE INDEX scores_by_rank ON scores (score DESC, id);"
seed_sqlite() { # FILE N
  python3 - "$1" "$2" <<EOF
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""$OLD_SQLITE""")
db.execute("WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < ?) "
           "INSERT INTO scores (name, score, round, platform) SELECT 'S' || n, 1 + (n * 7919) % 1000000, 1 + n % 40, 'linux' FROM i",
           (int(sys.argv[2]),))
db.commit()
EOF
}
seed_pg() { # N
  psql -q -h "$work/pg" -U postgres bench <<EOF
CREATE TABLE scores (id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL, score BIGINT NOT NULL, round INTEGER NOT NULL,
  platform TEXT NOT NULL, created TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE INDEX scores_by_rank ON scores (score DESC, id);
INSERT INTO scores (name, score, round, platform)
  SELECT 'S' || n, 1 + (n::bigint * 7919) % 1000000, 1 + n % 40, 'linux' FROM generate_series(1, $1) AS n;
EOF
}

mix() { # [ENV...]: the 9:1 mix at 32 connections
  load
  env "$@" wrk -t32 -c32 -d"${secs}s" -s "$here/mix.lua" "http://127.0.0.1:$port" | sed -n '/^GET \|^POST\|^answers/p'
  load
}

run_get() {
  echo "== GET the top 20, 32 connections, SQLite"
  seed_sqlite "$work/get.sqlite" 2000
  start_board "sqlite:$work/get.sqlite"
  load
  wrk -t2 -c32 -d"${secs}s" --latency "http://127.0.0.1:$port/api/scores" | sed -n '/Latency Distribution/,/Requests\/sec/p'
  load
  stop_board
}

run_mix_sqlite() {
  echo "== GET:POST 9:1, 32 connections, SQLite"
  seed_sqlite "$work/mix.sqlite" 2000
  start_board "sqlite:$work/mix.sqlite"
  mix
  stop_board
}

run_mix_postgresql() {
  echo "== GET:POST 9:1, 32 connections, PostgreSQL"
  start_pg
  seed_pg 2000
  start_board "$pg_url"
  mix
  stop_board
  stop_pg
}

big() { # DB
  echo "-- low scores (1-100) POSTed one at a time"
  load
  ZK_POST_EVERY=1 ZK_LOW_SCORES=1 wrk -t1 -c1 -d"${secs}s" -s "$here/mix.lua" "http://127.0.0.1:$port" | sed -n '/^POST/p'
  echo "-- the 9:1 mix at 32 connections, POSTs of low scores"
  mix ZK_LOW_SCORES=1
}

run_big_sqlite() {
  echo "== 2,000,000 scores, SQLite: the upgrade, then POSTs"
  seed_sqlite "$work/big.sqlite" 2000000
  start_board "sqlite:$work/big.sqlite"
  big
  stop_board
}

run_big_postgresql() {
  echo "== 2,000,000 scores, PostgreSQL: the upgrade, then POSTs"
  start_pg
  seed_pg 2000000
  start_board "$pg_url"
  big
  stop_board
  stop_pg
}

run_hostile() {
  echo "== 10,000 idle and 1,000 slowloris connections, a probe GET every 100 ms"
  seed_sqlite "$work/hostile.sqlite" 2000
  start_board "sqlite:$work/hostile.sqlite" --max-connections 12000
  load
  python3 "$here/hostile.py" --port "$port" --pid "$board_pid" --idle 10000 --slow 1000 --seconds "$secs"
  load
  echo "== memory: 9,000 heads just under the limit, 2,900 bodies of 900 bytes, a probe every 100 ms"
  python3 "$here/hostile.py" --port "$port" --pid "$board_pid" --idle 0 --slow 0 --fat 9000 --bodies 2900 \
    --seconds "$secs"
  echo "== SIGTERM with 5,000 idle, 1,000 slowloris and 1,000 half-sent bodies connected"
  python3 "$here/hostile.py" --port "$port" --pid "$board_pid" --idle 5000 --slow 1000 --bodies 1000 --seconds 2 \
    --sigterm
  wait "$board_pid" && echo "exit status 0" || echo "exit status $?"
  board_pid=
}

scenarios=("$@")
[ ${#scenarios[@]} -eq 0 ] && scenarios=(get mix-sqlite mix-postgresql big-sqlite big-postgresql hostile)
for s in "${scenarios[@]}"; do
  case $s in
    get) run_get ;;
    mix-sqlite) run_mix_sqlite ;;
    mix-postgresql) run_mix_postgresql ;;
    big-sqlite) run_big_sqlite ;;
    big-postgresql) run_big_postgresql ;;
    hostile) run_hostile ;;
    *) echo "unknown scenario $s" >&2; exit 2 ;;
  esac
done
