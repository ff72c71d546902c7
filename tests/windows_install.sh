#!/bin/sh
# The Windows install folder, on Linux: the install rules of
# cmake/InstallProgram.cmake on stand-ins of the program (tests/windows/), built
# with MinGW-w64 against stub SQLite and zlib laid out as vcpkg's
# x64-windows-static-md triplet. Lists what the install step copies, and fails
# when a DLL that an installed program or library imports is neither in the
# program's folder nor part of Windows.
# Then the check itself, on the dynamic layout that the static triplet
# replaced: it must find zlib1.dll missing, and the rules must refuse a dynamic
# vcpkg triplet.
set -eu

source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc=x86_64-w64-mingw32-gcc
objdump=x86_64-w64-mingw32-objdump

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v $cc >/dev/null || fail "$cc is missing (apt-get install mingw-w64)"

# What every Windows has, the C runtimes included; Qt's DLLs come with Qt's
# deployment, which the real install step runs.
is_system_dll() {
    case $(echo "$1" | tr 'A-Z' 'a-z') in
    kernel32.dll | user32.dll | gdi32.dll | shell32.dll | ole32.dll | oleaut32.dll | advapi32.dll | \
        comdlg32.dll | ws2_32.dll | odbc32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-* | ext-ms-win-*)
        return 0 ;;
    esac
    return 1
}

# stubs PREFIX static|dynamic: SQLite (which links zlib, as vcpkg's does) and
# zlib, as static libraries or as DLLs with their import libraries.
stubs() {
    prefix=$1
    mkdir -p "$prefix/include" "$prefix/lib" "$prefix/bin"
    cp "$source"/tests/windows/stubs/*.h "$prefix/include/"
    if [ "$2" = static ]; then
        $cc -c "$source/tests/windows/stubs/zlib.c" -o "$prefix/zlib.o"
        $cc -I"$prefix/include" -c "$source/tests/windows/stubs/sqlite3.c" -o "$prefix/sqlite3.o"
        x86_64-w64-mingw32-ar rcs "$prefix/lib/libz.a" "$prefix/zlib.o"
        x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$prefix/sqlite3.o"
    else
        $cc -shared -DGS_STUB_DLL "$source/tests/windows/stubs/zlib.c" -o "$prefix/bin/zlib1.dll" \
            -Wl,--out-implib,"$prefix/lib/libz.dll.a"
        $cc -shared -DGS_STUB_DLL -I"$prefix/include" "$source/tests/windows/stubs/sqlite3.c" \
            -o "$prefix/bin/sqlite3.dll" -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a" -L"$prefix/lib" -lz
    fi
}

# configure LAYOUT [cmake options]: configures the stand-ins against the stubs.
configure() {
    layout=$1
    shift
    cmake -S "$source/tests/windows" -B "$work/$layout-build" --toolchain "$source/tests/windows/mingw-toolchain.cmake" \
        -DCMAKE_FIND_ROOT_PATH="$work/$layout" -DCMAKE_PREFIX_PATH="$work/$layout" -DGS_SOURCE_DIR="$source" \
        -DCMAKE_BUILD_TYPE=Release "$@" >"$work/$layout-configure.log" 2>&1
}

# install LAYOUT: builds and installs into $work/LAYOUT-folder; prints what the
# install step copied, relative to the folder.
install_folder() {
    layout=$1
    cmake --build "$work/$layout-build" >"$work/$layout-build.log" 2>&1 \
        || { cat "$work/$layout-build.log" >&2; fail "the $layout build failed"; }
    cmake --install "$work/$layout-build" --prefix "$work/$layout-folder" >"$work/$layout-install.log" 2>&1 \
        || { cat "$work/$layout-install.log" >&2; fail "the $layout install failed"; }
    sed -n "s|^-- Installing: $work/$layout-folder/||p" "$work/$layout-install.log" | sort
}

# missing FOLDER: every DLL that a program or library in FOLDER imports and
# that is neither beside the program (bin/) nor part of Windows.
missing() {
    find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) | while read -r binary; do
        $objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'
    done | sort -u | while read -r dll; do
        is_system_dll "$dll" && continue
        [ -n "$(find "$1/bin" -maxdepth 1 -iname "$dll")" ] || echo "$dll"
    done
}

# 1. The static triplet: the folder holds everything its binaries import.
stubs "$work/static" static
configure static -DVCPKG_TARGET_TRIPLET=x64-windows-static-md \
    || { cat "$work/static-configure.log" >&2; fail "the configure for Windows failed"; }
echo "cmake --install copies:"
install_folder static | sed 's/^/  /'
[ -f "$work/static-folder/bin/gerador-scripts.exe" ] || fail "no bin/gerador-scripts.exe"
absent=$(missing "$work/static-folder")
[ -z "$absent" ] || fail "imported but not in the folder: $absent"

# 2. The check fails where the folder would not start: dynamic SQLite and zlib.
stubs "$work/dynamic" dynamic
configure dynamic || { cat "$work/dynamic-configure.log" >&2; fail "the dynamic configure failed"; }
install_folder dynamic >/dev/null
absent=$(missing "$work/dynamic-folder")
echo "$absent" | grep -qix zlib1.dll || fail "the check did not see zlib1.dll missing (it saw: $absent)"

# 3. A dynamic vcpkg triplet is refused at configure time.
ln -s "$work/static" "$work/refused"
if configure refused -DVCPKG_TARGET_TRIPLET=x64-windows; then
    fail "a dynamic triplet was accepted"
fi
grep -q "x64-windows-static-md" "$work/refused-configure.log" || { cat "$work/refused-configure.log" >&2; fail "no reason given"; }
echo "every DLL imported is in the folder or part of Windows; without the static triplet: $(echo $absent)"
