#!/usr/bin/env bash
# Private PostgreSQL 15 servers for the database tests, on 127.0.0.1 only.
#
#   pg_cluster.sh start DIR PID   three clusters (one with TLS, one without,
#                                 one whose TLS takes only TLS 1.0, a version
#                                 no current client offers) on free ports,
#                                 each with a login role, a superuser role, a
#                                 database and a tablespace;
#                                 a private ODBC driver registry with psqlODBC.
#                                 Writes DIR/env. The clusters belong to the
#                                 running process PID (the test): once it has
#                                 ended, however it ended, a watcher stops them.
#   pg_cluster.sh stop DIR        stops the clusters and removes DIR.
#
# DIR/env exports PG_TLS_PORT, PG_PLAIN_PORT, PG_TLS10_PORT, PG_USER,
# PG_PASSWORD, PG_SUPERUSER, PG_SUPERPASSWORD, PG_DATABASE, PG_TABLESPACE,
# ODBCSYSINI.
set -eu
cmd=${1:?usage: pg_cluster.sh start DIR PID | stop DIR}
dir=${2:?usage: pg_cluster.sh start DIR PID | stop DIR}
self=$(readlink -f "$0")
bin=/usr/lib/postgresql/15/bin
driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so
# The longest the servers live, whatever their owner does: far beyond any
# test's time limit.
watch_limit=14400

# The server refuses to run as root: it then runs as the postgres account.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

start_cluster() {  # name port tls (0: none, 1: the current versions, 1.0: TLS 1.0 only)
    local name=$1 port=$2 tls=$3 data=$dir/$1
    as_owner "$bin/initdb" -D "$data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 -N >/dev/null
    # Clients may also come from a second loopback address (a relay of the
    # tests that must not look like the agent's own connection).
    echo "host all all 127.0.0.2/32 scram-sha-256" | as_owner tee -a "$data/pg_hba.conf" >/dev/null
    {
        echo "listen_addresses = '127.0.0.1'"
        echo "port = $port"
        echo "unix_socket_directories = '$dir/sock'"
        echo "fsync = off"
        echo "shared_buffers = 16MB"
        echo "max_connections = 50"
        echo "logging_collector = off"
        if [ "$tls" != 0 ]; then
            echo "ssl = on"
            echo "ssl_cert_file = '$dir/server.crt'"
            echo "ssl_key_file = '$dir/server.key'"
        fi
        if [ "$tls" = 1.0 ]; then
            echo "ssl_min_protocol_version = 'TLSv1'"
            echo "ssl_max_protocol_version = 'TLSv1'"
        fi
    } >>"$data/postgresql.conf"
    as_owner "$bin/pg_ctl" -D "$data" -l "$dir/$name.log" -w -t 30 start >/dev/null
    local ts=$dir/ts-$name
    as_owner mkdir -p "$ts"
    as_owner "$bin/psql" -q -h "$dir/sock" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 <<SQL >/dev/null
CREATE ROLE $PG_USER LOGIN PASSWORD '$PG_PASSWORD';
CREATE ROLE $PG_SUPERUSER LOGIN SUPERUSER PASSWORD '$PG_SUPERPASSWORD';
CREATE TABLESPACE $PG_TABLESPACE OWNER $PG_USER LOCATION '$ts';
CREATE DATABASE $PG_DATABASE OWNER $PG_USER TABLESPACE $PG_TABLESPACE;
SQL
}

# The start time of a running process, empty when there is none: with its
# number it names the process, whose number may later be reused.
started() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    local fields
    read -ra fields <<<"${stat##*) }"  # the fields after the program name
    echo "${fields[19]}"
}

case "$cmd" in
start)
    owner=${3:?usage: pg_cluster.sh start DIR PID}
    [ -n "$(started "$owner")" ] || { echo "pg_cluster.sh: no process $owner" >&2; exit 1; }
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    chmod 755 "$dir"
    # The watcher comes first: it also stops what a failed start left. It is
    # a session of its own, so that whatever ends the owner's processes spares
    # it, with no file of the caller's open.
    setsid -f bash "$self" watch "$dir" "$owner" $$ </dev/null >/dev/null 2>&1
    for _ in $(seq 100); do
        [ -s "$dir/watcher" ] && break
        sleep 0.1
    done
    [ -s "$dir/watcher" ] || { echo "pg_cluster.sh: the watcher did not start" >&2; exit 1; }
    [ "$(id -u)" -ne 0 ] || chown postgres "$dir"
    as_owner mkdir -p "$dir/sock"
    export PG_USER=quillet_user PG_PASSWORD='Qu1llet;pass word' PG_SUPERUSER=quillet_admin
    export PG_SUPERPASSWORD='Adm1n-secret' PG_DATABASE=quillet_db PG_TABLESPACE=quillet_ts
    as_owner openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
        -keyout "$dir/server.key" -out "$dir/server.crt" 2>/dev/null
    as_owner chmod 600 "$dir/server.key"
    tls_port=$(free_port)
    start_cluster tls "$tls_port" 1
    plain_port=$(free_port)
    start_cluster plain "$plain_port" 0
    tls10_port=$(free_port)
    start_cluster tls10 "$tls10_port" 1.0
    mkdir -p "$dir/odbc"
    printf '[PostgreSQL Unicode]\nDescription=psqlODBC\nDriver=%s\n' "$driver" >"$dir/odbc/odbcinst.ini"
    : >"$dir/odbc/odbc.ini"
    chmod -R a+rX "$dir/odbc"
    {
        echo "export PG_TLS_PORT=$tls_port PG_PLAIN_PORT=$plain_port PG_TLS10_PORT=$tls10_port"
        echo "export PG_USER=$PG_USER PG_SUPERUSER=$PG_SUPERUSER"
        echo "export PG_PASSWORD='$PG_PASSWORD' PG_SUPERPASSWORD='$PG_SUPERPASSWORD'"
        echo "export PG_DATABASE=$PG_DATABASE PG_TABLESPACE=$PG_TABLESPACE"
        echo "export PG_SOCKET_DIR='$dir/sock'"
        echo "export ODBCSYSINI='$dir/odbc'"
    } >"$dir/env"
    ;;
watch)  # DIR OWNER STARTER, from start: stops the clusters once both have ended
    owner=${3:?} starter=${4:?}
    owner_born=$(started "$owner") starter_born=$(started "$starter")
    [ -n "$owner_born" ] || exit 1
    cd /
    echo $$ >"$dir/watcher"
    for _ in $(seq "$watch_limit"); do
        [ -d "$dir" ] || exit 0  # stopped by its owner
        # A start still under way would start servers after the stop.
        if [ "$(started "$owner")" != "$owner_born" ] &&
            { [ -z "$starter_born" ] || [ "$(started "$starter")" != "$starter_born" ]; }; then
            break
        fi
        sleep 1
    done
    exec bash "$self" stop "$dir"
    ;;
stop)
    for name in tls plain tls10; do
        if [ -f "$dir/$name/postmaster.pid" ]; then
            as_owner "$bin/pg_ctl" -D "$dir/$name" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
        fi
    done
    rm -rf "$dir"
    ;;
*)
    echo "unknown command $cmd" >&2
    exit 2
    ;;
esac
