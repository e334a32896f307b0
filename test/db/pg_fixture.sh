#!/usr/bin/env bash
# The private PostgreSQL servers of pg_cluster.sh that every test of one CTest
# run shares, as a CTest fixture (test/e2e/CMakeLists.txt): "start" runs before
# the first test that needs them, "stop" after the last.
#
#   pg_fixture.sh start DIR [OWNER]  the servers in DIR; they belong to OWNER,
#                                    by default the calling process (CTest,
#                                    which runs this script), so that they end
#                                    with the run however it ends. What the
#                                    tests may rely on is noted in DIR/found.
#   pg_fixture.sh check DIR          whether the three servers answer
#   pg_fixture.sh verify DIR         whether the servers are as they were
#                                    found: the same roles (with their rights,
#                                    limits, passwords and settings),
#                                    databases, tablespaces, tables and server
#                                    settings, and no client session left
#                                    (waited for up to QUILLET_PG_SESSION_WAIT
#                                    seconds, 30 by default); prints what
#                                    differs
#   pg_fixture.sh stop DIR           verify, then stop the servers and remove
#                                    DIR whatever it found; fails when
#                                    something differed
#
# Tests share the servers, also side by side (ctest -j): each leaves them as
# it found them, changes only objects of its own (a role it creates and drops)
# and creates no database, tablespace or table, since other tests compare what
# the servers hold with what the agent reports.
set -u
cmd=${1:?usage: pg_fixture.sh start DIR [OWNER] | check DIR | verify DIR | stop DIR}
dir=${2:?usage: pg_fixture.sh start DIR [OWNER] | check DIR | verify DIR | stop DIR}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(realpath -m "$dir")

load_env() {
    [ -s "$dir/env" ] || { echo "pg_fixture.sh: no servers in $dir" >&2; return 1; }
    # shellcheck disable=SC1091
    source "$dir/env"
}

# sql PORT DATABASE QUERY...: the rows of each query in turn, as the superuser.
sql() {
    local port=$1 db=$2 q queries=()
    shift 2
    for q in "$@"; do queries+=(-c "$q"); done
    PGPASSWORD=$PG_SUPERPASSWORD PGCONNECT_TIMEOUT=30 psql -X -h 127.0.0.1 -p "$port" \
        -U "$PG_SUPERUSER" -d "$db" -v ON_ERROR_STOP=1 -qAt "${queries[@]}"
}

# What the tests may rely on, one line a fact, server by server.
state() {
    local name port facts db
    for name in tls plain tls10; do
        case $name in
            tls) port=$PG_TLS_PORT ;;
            plain) port=$PG_PLAIN_PORT ;;
            tls10) port=$PG_TLS10_PORT ;;
        esac
        facts=$(
            sql "$port" postgres "select 'role', rolname, rolsuper, rolinherit, rolcreaterole, rolcreatedb,
                    rolcanlogin, rolreplication, rolbypassrls, rolconnlimit, rolvaliduntil,
                    md5(coalesce(rolpassword, '')) from pg_authid order by rolname" \
                "select 'member', r.rolname, m.rolname from pg_auth_members a
                    join pg_roles r on r.oid = a.roleid join pg_roles m on m.oid = a.member order by 2, 3" \
                "select 'role setting', coalesce(d.datname, '*'), coalesce(r.rolname, '*'), s.setconfig
                    from pg_db_role_setting s left join pg_database d on d.oid = s.setdatabase
                    left join pg_roles r on r.oid = s.setrole order by 2, 3" \
                "select 'database', d.datname, r.rolname, t.spcname, d.datallowconn, d.datconnlimit,
                    d.datistemplate, d.datacl from pg_database d join pg_roles r on r.oid = d.datdba
                    join pg_tablespace t on t.oid = d.dattablespace order by 2" \
                "select 'tablespace', spcname, pg_get_userbyid(spcowner), pg_tablespace_location(oid),
                    spcacl, spcoptions from pg_tablespace order by 2" \
                "select 'setting', name, setting from pg_settings where source = 'configuration file'
                    order by 2" || exit 1
            for db in postgres "$PG_DATABASE"; do
                sql "$port" "$db" "select 'relation', current_database(), n.nspname, c.relname, c.relkind
                    from pg_class c join pg_namespace n on n.oid = c.relnamespace
                    where n.nspname not in ('pg_catalog', 'information_schema')
                    and n.nspname not like 'pg_toast%' order by 3, 4" || exit 1
            done
        ) || return 1
        printf '%s\n' "$facts" | sed "s/^/$name /"
    done
}

# The client sessions other than the asking one, on every server.
sessions() {
    local port
    for port in "$PG_TLS_PORT" "$PG_PLAIN_PORT" "$PG_TLS10_PORT"; do
        sql "$port" postgres "select 'session', $port, usename, datname, application_name, client_addr,
            state, left(query, 60) from pg_stat_activity
            where backend_type = 'client backend' and pid <> pg_backend_pid()" || return 1
    done
}

verify() {
    load_env || return 1
    [ -s "$dir/found" ] || { echo "pg_fixture.sh: nothing noted in $dir/found" >&2; return 1; }
    local now left _ wait=${QUILLET_PG_SESSION_WAIT:-30} status=0
    now=$(state) || { echo "pg_fixture.sh: the servers of $dir cannot be asked" >&2; return 1; }
    if [ "$now" != "$(cat "$dir/found")" ]; then
        echo "the PostgreSQL servers are not as they were found (- found, + now):" >&2
        diff <(cat "$dir/found") <(printf '%s\n' "$now") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2
        status=1
    fi
    # Sessions close a moment after their clients end.
    for _ in $(seq $((wait * 2 + 1))); do
        left=$(sessions) || { echo "pg_fixture.sh: the sessions of $dir cannot be listed" >&2; return 1; }
        [ -z "$left" ] && break
        sleep 0.5
    done
    if [ -n "$left" ]; then
        echo "client sessions left open on the PostgreSQL servers:" >&2
        printf '%s\n' "$left" >&2
        status=1
    fi
    return $status
}

case $cmd in
start)
    owner=${3:-$PPID}
    # A folder left by an earlier run that was killed: its watcher, which
    # would stop the new servers in the same folder at its next look, ends
    # first, then its servers.
    if [ -e "$dir" ]; then
        old_watcher=$(cat "$dir/watcher" 2>/dev/null)
        if [ -n "$old_watcher" ] && tr '\0' ' ' <"/proc/$old_watcher/cmdline" 2>/dev/null |
            grep -qF "pg_cluster.sh watch $dir "; then
            kill -KILL "$old_watcher" 2>/dev/null
        fi
        bash "$here/pg_cluster.sh" stop "$dir"
    fi
    bash "$here/pg_cluster.sh" start "$dir" "$owner" || exit 1
    load_env || exit 1
    found=$(state) || { echo "pg_fixture.sh: the new servers of $dir cannot be asked" >&2; exit 1; }
    printf '%s\n' "$found" >"$dir/found"
    grep -qF "plain role|$PG_USER|" "$dir/found" ||
        { echo "pg_fixture.sh: the login role is missing from $dir/found" >&2; exit 1; }
    echo "PostgreSQL servers of the run in $dir: ports $PG_TLS_PORT (TLS), $PG_PLAIN_PORT (no TLS)," \
        "$PG_TLS10_PORT (TLS 1.0 only)"
    ;;
check)
    load_env || exit 1
    for port in "$PG_TLS_PORT" "$PG_PLAIN_PORT" "$PG_TLS10_PORT"; do
        [ "$(sql "$port" "$PG_DATABASE" "select 1")" = 1 ] ||
            { echo "pg_fixture.sh: the server on port $port does not answer" >&2; exit 1; }
    done
    ;;
verify)
    verify
    ;;
stop)
    status=0
    if [ -d "$dir" ]; then
        verify || status=1
        bash "$here/pg_cluster.sh" stop "$dir" || status=1
    fi
    exit $status
    ;;
*)
    echo "usage: pg_fixture.sh start DIR [OWNER] | check DIR | verify DIR | stop DIR" >&2
    exit 2
    ;;
esac
