#!/bin/sh
# The window test once more, the program reading the demo data through ODBC
# (unixODBC, FreeTDS) from the TDS test server, which waits 700 ms
# before each answer: long enough for the progress dialog to open.
#
#   e2e_window_odbc.sh PROGRAM TDS_TEST_SERVER SOURCE_DIR
set -eu

bin=$1
server=$2
source=$3
work=$(mktemp -d)
server_pid=""
cleanup() {
    exec 4>&- 2>/dev/null || true # the server exits when its input closes
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The server builds the demo database as the program builds it.
mkfifo "$work/input"
"$server" "$work/demo.sqlite" --create-demo --delay-ms 700 --log "$work/batches.log" <"$work/input" >"$work/port" &
server_pid=$!
exec 4>"$work/input"
for _ in $(seq 100); do grep -q '^PORT ' "$work/port" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$work/port")
[ -n "$port" ] || fail "tds_test_server printed no port"

E2E_SLOW=1 sh "$source/tests/e2e_window.sh" "$bin" \
    "odbc:Driver=FreeTDS;Server=127.0.0.1;Port=$port;UID=sa;PWD=Teste#123;TDS_Version=7.4;ClientCharset=UTF-8"

# The script came from the server, not from a database of the program's own.
grep -q "FROM T008_Nfe_Solicitacoes AS t WITH (NOLOCK)" "$work/batches.log" \
    || fail "the cents query never reached the server"
echo "PASS: e2e_window_odbc"
