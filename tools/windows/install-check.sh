#!/bin/sh
# The Windows install folder as a user gets it: `cmake --install` of the
# MinGW build into a folder, then both programs started from it under Wine
# with no search path (WINEPATH unset), so that a DLL the install rules left
# out (the MinGW runtime, Qt, the platform plugin) fails the start.
#  - gerador-scripts-cli.exe --version, and the three kinds on the demo
#    database, byte for byte the Linux build's output when it is there
#    (build-dev/, from make test);
#  - gerador-scripts.exe under Xvfb with Qt's windows plugin: it must get
#    past Qt's start (the platform plugin) to its start-up line, and run on.
#
#   tools/windows/install-check.sh BUILD_DIR
set -eu

build=$(realpath "$1")
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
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

# The window, with the platform plugin of the folder.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
# The start-up line naming the database comes after Qt's application object,
# which a missing platform plugin stops; the program must still run after it.
wine "$folder/bin/gerador-scripts.exe" 2>"$work/app.log" &
app_pid=$!
timeout 60 sh -c "until grep -q '^gerador-scripts: banco de dados: ' '$work/app.log'; do sleep 0.2; done" \
    || { cat "$work/app.log" >&2; fail "the installed gerador-scripts.exe did not start"; }
sleep 2
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the installed gerador-scripts.exe ended at start"; }
echo "-- gerador-scripts.exe: started, $(cat "$work/app.log")"
echo "PASS: the installed folder runs under Wine with no search path"
