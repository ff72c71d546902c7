#!/bin/sh
# The Windows install folder as a user gets it: `cmake --install` of the
# MinGW build into a folder, then both programs started from it under Wine
# with no search path (WINEPATH unset), so that a DLL the install rules left
# out (the MinGW runtime, Qt, the platform plugin) fails the start.
#  - gerador-scripts-cli.exe --version, and the three kinds on the demo
#    database, byte for byte the Linux build's output when it is there
#    (build-dev/, from make test);
#  - gerador-scripts.exe under Xvfb with Qt's windows plugin, driven by the
#    window's end-to-end run (tests/e2e_window.sh): a kind generated, the
#    clipboard compared, Fechar, then the error report of a missing database.
#
#   tools/windows/install-check.sh BUILD_DIR
set -eu

build=$(realpath "$1")
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM QT_QPA_PLATFORM_PLUGIN_PATH
# A Wine prefix of its own: nothing on its PATH but Windows' folders, and a
# demo database made today.
export WINEDEBUG=-all WINEPREFIX="$work/wine"
wine wineboot --init >/dev/null 2>&1 || fail "wineboot did not make the Wine prefix"
timeout 120 wineserver -w || fail "the Wine prefix did not settle"
folder="$work/GeradorScripts"
cmake --install "$build" --prefix "$folder" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }
grep "From Windows itself" "$work/install.log" | sort -u
echo "-- installed:"
(cd "$folder" && find . -type f | sort)
cd "$work"

# The command line: the version, then the three kinds on a demo database of
# its own (built on first use in the Wine user's AppData folder).
cli="$folder/bin/gerador-scripts-cli.exe"
version=$(wine "$cli" --version) || fail "gerador-scripts-cli.exe --version did not start from the installed folder"
echo "-- $version"
month=$(date +%Y-%m)
linux="$source/build-dev/gerador-scripts-cli"
# Exit codes: 0 nothing to correct (no file), 1 a script, 2 a failure.
for kind in centavos cartoes duplicidade; do
    status=0
    wine "$cli" $kind --mes "$month" --saida "Z:$work/$kind.windows.sql" 2>"$work/$kind.log" || status=$?
    [ "$status" -le 1 ] || { cat "$work/$kind.log" >&2; fail "gerador-scripts-cli.exe $kind ended with $status"; }
    if [ -x "$linux" ]; then
        linux_status=0
        HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
            "$linux" $kind --mes "$month" --saida "$work/$kind.linux.sql" 2>/dev/null || linux_status=$?
        [ "$status" = "$linux_status" ] || fail "$kind: exit code $status on Windows, $linux_status on Linux"
        if [ "$status" = 1 ]; then
            cmp "$work/$kind.linux.sql" "$work/$kind.windows.sql" \
                || fail "$kind: the Windows script differs from the Linux build's"
            echo "-- $kind: the same $(wc -c <"$work/$kind.windows.sql") bytes as the Linux build's script"
        else
            echo "-- $kind: nothing to correct, as on Linux"
        fi
    fi
done

# The window from the folder, driven as a user drives it: the end-to-end run
# of the suites, on the installed program, in a Wine prefix and an X server
# of its own (the clipboard reader needs no DLL but Windows' own). A DLL or
# the platform plugin missing from the folder stops it.
TZ=America/Sao_Paulo LC_ALL=C.UTF-8 E2E_LAUNCHER=wine E2E_PLATFORM=windows \
    E2E_CLIPBOARD="$build/clipboard_text.exe" \
    sh "$source/tests/e2e_window.sh" "$folder/bin/gerador-scripts.exe" \
    || fail "the installed gerador-scripts.exe failed the window's end-to-end run"
echo "PASS: the installed folder runs under Wine with no search path"
