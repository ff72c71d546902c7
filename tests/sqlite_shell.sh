#!/bin/sh
# The extension module as any SQLite program loads it: the sqlite3 shell's
# .load, in a process with no Qt. The module itself names no Qt library and
# no C++ runtime, only the C library and zlib.
#   sqlite_shell.sh MODULE
set -eu
module=$1
fail() { echo "sqlite_shell: $*" >&2; exit 1; }

command -v sqlite3 >/dev/null || fail "no sqlite3 shell (Debian package sqlite3)"
needed=$(LC_ALL=C readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
[ "$needed" = "libc.so.6 libz.so.1 " ] || fail "the module needs: $needed"

# "São João" compressed with zlib, as the back office stores NF-e XML.
blob=789c0b3ebc385fc12b1f4802001a3004d7
got=$(LC_ALL=C.UTF-8 sqlite3 :memory: ".load ${module%.so}" \
    "SELECT 'VISA CRÉDITO' = 'visa credito' COLLATE SQL_Latin1_General_CP1253_CI_AI,
            'ação' < 'ACAP' COLLATE SQL_Latin1_General_CP1253_CI_AI,
            BinaryDecompress(x'$blob');")
[ "$got" = "1|1|São João" ] || fail "sqlite3 answered: $got"
echo "sqlite_shell: the sqlite3 shell loads $module"
