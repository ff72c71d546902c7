#!/bin/sh
# Builds SQLite for x86_64-w64-mingw32 from Debian's sqlite3 source package:
# its single-file amalgamation, made on the host with the source's own tools,
# compiled into a static library, so that no sqlite3.dll is deployed (as with
# vcpkg's static triplet on MSVC).
#
#   tools/windows/build-sqlite.sh DSC_FILE WORK_DIR PREFIX
set -eu

dsc=$(realpath "$1") work=$(realpath -m "$2") prefix=$(realpath -m "$3")
cc=x86_64-w64-mingw32-gcc-posix

rm -rf "$work"
mkdir -p "$work"
dpkg-source --no-check -x "$dsc" "$work/src" >/dev/null
cd "$work/src"
./configure --quiet >/dev/null
make --quiet sqlite3.c sqlite3.h >/dev/null

# Debian's own options where they change what a query sees: column metadata,
# and the load of extensions kept (the SQLite ODBC driver's LoadExt=).
$cc -O2 -c sqlite3.c -o sqlite3.o \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_SECURE_DELETE \
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_ENABLE_DBSTAT_VTAB \
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS5 \
    -DSQLITE_ENABLE_JSON1 -DSQLITE_ENABLE_RTREE -DSQLITE_MAX_VARIABLE_NUMBER=250000
mkdir -p "$prefix/include" "$prefix/lib"
x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
cp sqlite3.h src/sqlite3ext.h "$prefix/include/"
