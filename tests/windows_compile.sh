#!/bin/sh
# Every product source (app/, cli/, generators/, components/) compiled for Windows x64
# with MinGW-w64 and UNICODE, as Qt builds on Windows: MinGW's windows.h, sql.h
# and sqlext.h, where SQLWCHAR is wchar_t (unixODBC's is unsigned short, so the
# Linux builds cannot see a mix-up of the two), and Debian's Qt 6 headers.
# Syntax and types only; no Windows Qt is linked. Warnings in our own files
# fail the check; Qt's, SQLite's and zlib's headers are system headers here.
#   windows_compile.sh QT_CORE_INCLUDE_DIRS SQLITE_INCLUDE_DIR ZLIB_INCLUDE_DIR
set -eu

source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The POSIX threading variant: MSVC's library has std::thread, std::mutex and
# std::future, which the win32 variant of MinGW's libstdc++ 12 lacks.
cxx=x86_64-w64-mingw32-g++-posix

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v $cxx >/dev/null || fail "$cxx is missing (apt-get install mingw-w64)"

# The folder that holds QtCore/, from Qt6::Core's include directories.
qt=""
for dir in $(echo "$1" | tr ';' ' '); do
    case $dir in */QtCore) qt=${dir%/QtCore} ;; esac
done
[ -n "$qt" ] || fail "no QtCore folder among $1"
# SQLite's and zlib's headers alone, not the rest of the Linux system's.
mkdir "$work/include"
cp "$2/sqlite3.h" "$2/sqlite3ext.h" "$3/zlib.h" "$3/zconf.h" "$work/include/"

cd "$source"
find app cli generators components -name '*.cpp' | sort >"$work/sources"
# The project's definitions and warnings (CMakeLists.txt, the dev preset).
flags="-std=c++20 -fsyntax-only -DUNICODE -D_UNICODE -DGS_VERSION=\"0\" -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII
    -DQT_NO_URL_CAST_FROM_STRING -DQT_NO_NARROWING_CONVERSIONS_IN_CONNECT -finput-charset=UTF-8
    -Wall -Wextra -Wpedantic -Wconversion -Wshadow
    -isystem $qt -isystem $qt/QtCore -isystem $qt/QtGui -isystem $qt/QtWidgets
    -isystem $work/include"
for dir in $(dirname $(cat "$work/sources") | sort -u); do
    flags="$flags -I$dir"
done
export flags work cxx
# shellcheck disable=SC2016
xargs -P 2 -I{} sh -c '$cxx $flags "{}" >"$work/$(echo "{}" | tr / _).log" 2>&1 || echo "{}" >>"$work/failed"' \
    <"$work/sources"

cat "$work"/*.log >"$work/all.log"
grep -E "(warning|error):" "$work/all.log" >"$work/findings" || true
if [ -s "$work/findings" ] || [ -f "$work/failed" ]; then
    cat "$work/all.log" >&2
    fail "$(cat "$work/failed" 2>/dev/null | wc -l) of $(wc -l <"$work/sources") sources do not compile for Windows, or warn"
fi
echo "$(wc -l <"$work/sources") sources compile for Windows (MinGW-w64, UNICODE) without a warning of ours"
