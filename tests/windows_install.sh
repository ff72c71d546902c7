#!/bin/sh
# The Windows install folder, on Linux: the install rules of
# cmake/InstallProgram.cmake for both programs and the module, on stand-ins
# (tests/windows/) that import what the real binaries import, built with
# MinGW-w64 against stub SQLite and zlib laid out as vcpkg's
# x64-windows-static-md triplet and a stub Qt whose deployment step copies
# the Qt DLLs a program imports, as windeployqt does. Lists what the install
# step copies, and fails when a DLL that an installed binary imports is not
# where Windows finds it: for the programs and the plugins under bin\, in bin\
# or part of Windows; for the module under lib\gerador-scripts\, part of
# Windows (a process from anywhere loads it, and Windows does not look beside
# a DLL for what it imports).
# Then the check itself, where the folder would not work: SQLite and zlib as
# DLLs (zlib1.dll missing), a module that imports Qt Core; and the rules must
# refuse any triplet but a static-md one.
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
# zlib, as static libraries or as DLLs with their import libraries; and the
# stand-in Qt: Qt6Core, Qt6Gui and Qt6Widgets DLLs, the platform plugin and
# the package that CMake finds.
stubs() {
    prefix=$1
    mkdir -p "$prefix/include" "$prefix/lib/cmake/Qt6" "$prefix/bin" "$prefix/plugins/platforms"
    cp "$source"/tests/windows/stubs/*.h "$source/tests/windows/stubs/qt/qtstub.h" "$prefix/include/"
    cp "$source/tests/windows/stubs/qt/Qt6Config.cmake" "$prefix/lib/cmake/Qt6/"
    for module in Core Gui Widgets; do
        $cc -shared -DGS_QT_MODULE=$module "$source/tests/windows/stubs/qt/module.c" -o "$prefix/bin/Qt6$module.dll" \
            -Wl,--out-implib,"$prefix/lib/libQt6$module.dll.a"
    done
    $cc -shared -I"$prefix/include" "$source/tests/windows/stubs/qt/qwindows.c" \
        -o "$prefix/plugins/platforms/qwindows.dll" -L"$prefix/lib" -lQt6Gui -lQt6Core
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
        -DQt6_DIR="$work/$layout/lib/cmake/Qt6" \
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

# imports BINARY: the DLLs it imports.
imports() {
    $objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'
}

# missing FOLDER: "BINARY: DLL" for every DLL that a program or library in
# FOLDER imports and that is not where Windows finds it: bin\ for what is
# under bin\ (the program's folder), nowhere but Windows for the rest.
missing() {
    find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort | while read -r binary; do
        imports "$binary" | while read -r dll; do
            is_system_dll "$dll" && continue
            case ${binary#"$1"/} in
            bin/*) [ -n "$(find "$1/bin" -maxdepth 1 -iname "$dll")" ] && continue ;;
            esac
            echo "${binary#"$1"/}: $dll"
        done
    done
}

# 1. The static triplet: the folder holds everything its binaries import.
stubs "$work/static" static
configure static -DVCPKG_TARGET_TRIPLET=x64-windows-static-md \
    || { cat "$work/static-configure.log" >&2; fail "the configure for Windows failed"; }
echo "cmake --install copies:"
install_folder static | sed 's/^/  /'
for file in bin/gerador-scripts.exe bin/gerador-scripts-cli.exe lib/gerador-scripts/sqlite_tsql.dll \
    bin/Qt6Core.dll bin/platforms/qwindows.dll; do
    [ -f "$work/static-folder/$file" ] || fail "no $file in the folder"
done
echo "and the binaries import:"
for file in bin/gerador-scripts.exe bin/gerador-scripts-cli.exe lib/gerador-scripts/sqlite_tsql.dll; do
    echo "  $file: $(imports "$work/static-folder/$file" | sort -f | tr '\n' ' ')"
done
imports "$work/static-folder/bin/gerador-scripts-cli.exe" | grep -qix qt6core.dll \
    || fail "the command line's stand-in does not import Qt6Core.dll"
absent=$(missing "$work/static-folder")
[ -z "$absent" ] || fail "imported but not where Windows finds it: $absent"

# 2. The check fails where the folder would not start: dynamic SQLite and zlib.
stubs "$work/dynamic" dynamic
configure dynamic || { cat "$work/dynamic-configure.log" >&2; fail "the dynamic configure failed"; }
install_folder dynamic >/dev/null
absent=$(missing "$work/dynamic-folder")
echo "$absent" | grep -qi ': zlib1.dll$' || fail "the check did not see zlib1.dll missing (it saw: $absent)"

# 3. A module that imports Qt Core, as sqlite_tsql once did: Qt6Core.dll is in
# bin\, where Windows does not look for the module's imports.
ln -s "$work/static" "$work/withqt"
configure withqt -DVCPKG_TARGET_TRIPLET=x64-windows-static-md -DGS_MODULE_WITH_QT=ON \
    || { cat "$work/withqt-configure.log" >&2; fail "the configure with a Qt module failed"; }
install_folder withqt >/dev/null
withqt=$(missing "$work/withqt-folder")
[ "$withqt" = "lib/gerador-scripts/sqlite_tsql.dll: Qt6Core.dll" ] \
    || fail "the check did not see the module's Qt6Core.dll unsatisfied (it saw: $withqt)"

# 4. Any triplet but a static-md one is refused at configure time: a dynamic
# one (DLLs not copied), a static one (the static C runtime, which Qt's DLL
# runtime does not link with).
for triplet in x64-windows x64-windows-static; do
    rm -f "$work/refused"
    ln -s "$work/static" "$work/refused"
    rm -rf "$work/refused-build"
    if configure refused -DVCPKG_TARGET_TRIPLET=$triplet; then
        fail "the triplet $triplet was accepted"
    fi
    grep -q "x64-windows-static-md" "$work/refused-configure.log" \
        || { cat "$work/refused-configure.log" >&2; fail "no reason given for $triplet"; }
done
echo "every DLL imported is where Windows finds it; without the static triplet: $(echo $absent);" \
    "with Qt in the module: $withqt"
