#!/bin/sh
# make test-windows: the programs and their suites built as Windows binaries
# with MinGW-w64 and run under Wine.
#
#  1. Debian's qt6-base and sqlite3 sources (fetch-sources.sh), built for
#     x86_64-w64-mingw32 once per machine into a cache folder outside the
#     checkout, one folder per source version: Qt (build-qt.sh) and SQLite
#     (build-sqlite.sh). A folder is used only when its build finished.
#  2. The windows-mingw preset: both programs, the SQLite extension and the
#     suites that need no Linux program (tests/CMakeLists.txt lists the
#     others); ctest runs them under Wine, the window's on the offscreen
#     plugin, and e2e_window drives the real window under Xvfb.
#  3. The install folder as a user gets it (install-check.sh): both programs
#     run from it under Wine with no search path, the window driven through
#     the same end-to-end run.
#
# The cache: GS_WINDOWS_CACHE, else /var/cache/gerador-scripts when it can be
# written, else $XDG_CACHE_HOME/gerador-scripts. Delete a folder of it to have
# it built again.
set -eu

source=$(cd "$(dirname "$0")/../.." && pwd)
tools="$source/tools/windows"
jobs=${JOBS:-2}
build="$source/build-windows-mingw"

if [ -n "${GS_WINDOWS_CACHE:-}" ]; then
    cache=$GS_WINDOWS_CACHE
elif mkdir -p /var/cache/gerador-scripts 2>/dev/null && [ -w /var/cache/gerador-scripts ]; then
    cache=/var/cache/gerador-scripts
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/gerador-scripts
fi
mkdir -p "$cache"
echo "== Windows build cache: $cache"

"$tools/fetch-sources.sh" "$cache/src" qt6-base sqlite3
# qt6-base_6.4.2+dfsg-10.dsc -> 6.4.2+dfsg-10
version_of() {
    basename "$(readlink "$cache/src/$1.dsc")" .dsc | sed "s/^$1_//"
}

qt="$cache/qt-mingw-$(version_of qt6-base)"
if [ ! -f "$qt/.built" ]; then
    echo "== Building Qt for MinGW-w64 into $qt (once per machine)"
    rm -rf "$qt" "$cache/qt-src" "$cache/qt-build"
    dpkg-source --no-check -x "$cache/src/qt6-base.dsc" "$cache/qt-src" >/dev/null
    JOBS=$jobs "$tools/build-qt.sh" "$cache/qt-src" "$cache/qt-build" "$qt"
    rm -rf "$cache/qt-src" "$cache/qt-build"
    touch "$qt/.built"
fi

sqlite="$cache/sqlite-mingw-$(version_of sqlite3)"
if [ ! -f "$sqlite/.built" ]; then
    echo "== Building SQLite for MinGW-w64 into $sqlite (once per machine)"
    rm -rf "$sqlite"
    "$tools/build-sqlite.sh" "$cache/src/sqlite3.dsc" "$cache/sqlite-build" "$sqlite"
    rm -rf "$cache/sqlite-build"
    touch "$sqlite/.built"
fi

# Qt's offscreen plugin reads its fonts from Qt's own lib/fonts folder on
# Windows, and Wine gives it no other way (no QT_ variable reaches a Windows
# program): the window suites draw with Debian's DejaVu fonts.
if [ ! -f "$qt/lib/fonts/DejaVuSans.ttf" ]; then
    mkdir -p "$qt/lib/fonts"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$qt/lib/fonts/"
fi

echo "== Building the project for Windows ($build)"
cd "$source"
GS_WINDOWS_QT=$qt GS_WINDOWS_SQLITE=$sqlite cmake --preset windows-mingw >/dev/null
cmake --build "$build" -j "$jobs"

# The suites find Qt's and the compiler's DLLs through WINEPATH, in a Wine
# prefix of the build's own; the installed folder later does without.
echo "== The suites under Wine"
export WINEPREFIX="$build/wine" WINEDEBUG=-all
mingw_lib=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
winepath_of() { printf 'Z:%s' "$1" | tr / '\\'; }
WINEPATH="$(winepath_of "$qt/bin");$(winepath_of "$mingw_lib");$(winepath_of /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
wine wineboot --init >/dev/null 2>&1
wineserver -w
(cd "$build" && ctest --output-on-failure -j "$jobs")

echo "== The installed folder under Wine, with no search path"
unset WINEPATH
sh "$tools/install-check.sh" "$build"
wineserver -k 2>/dev/null || true
echo "PASS: test-windows"
