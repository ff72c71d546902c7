#!/bin/sh
# What a user gets: `cmake --install` into a temporary prefix, the installed
# program started offscreen on the demo database, and the installed command
# line writing a script from it; then the .deb that cpack builds, unpacked
# into a throwaway root, checked for both programs and for runtime
# dependencies that cover every library they load, for its menu entry, icon,
# copyright file, changelog and the manual pages of both programs (the command
# line's saying what its --help says), and by lintian, which must print nothing.
set -eu

build=$1
work=$(mktemp -d)
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# 1. The installed tree runs by itself.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
program="$work/prefix/bin/gerador-scripts"
[ -x "$program" ] || fail "no executable at $program"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DATABASE_SESSION_CONNECTION
"$program" 2>"$work/app.log" &
app_pid=$!
# Up to 10 s for the window to open its database and say which.
for _ in $(seq 100); do
    grep -q "banco de dados:" "$work/app.log" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the installed program ended at start"; }
grep -q "^gerador-scripts: banco de dados: banco de demonstração, $XDG_DATA_HOME/gerador-scripts/demo.sqlite" \
    "$work/app.log" || { cat "$work/app.log" >&2; fail "the installed program did not open the demo database"; }
[ -s "$XDG_DATA_HOME/gerador-scripts/demo.sqlite" ] || fail "no demo database was built"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

# The command line beside it, on the same demo database: a script, exit 1.
cli="$work/prefix/bin/gerador-scripts-cli"
[ -x "$cli" ] || fail "no executable at $cli"
status=0
"$cli" centavos --saida "$work/centavos.sql" 2>"$work/cli.log" || status=$?
[ "$status" -eq 1 ] || { cat "$work/cli.log" >&2; fail "the installed command line ended with $status, not 1"; }
grep -q "^gerador-scripts-cli: banco de dados: banco de demonstração, $XDG_DATA_HOME/gerador-scripts/demo.sqlite" \
    "$work/cli.log" || { cat "$work/cli.log" >&2; fail "the installed command line did not read the demo database"; }
printf '\357\273\277UPDATE ' >"$work/start"
cmp -s -n 10 "$work/start" "$work/centavos.sql" \
    || fail "the installed command line wrote no cents script with a byte-order mark"

# 2. The .deb.
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/package/*.deb)
dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I failed"
depends=$(sed -n 's/^ Depends: //p' "$work/info")
[ -n "$depends" ] || fail "the package names no dependencies"
case "$depends" in *-dev*) fail "a build-time package among the dependencies: $depends" ;; esac
dpkg -x "$deb" "$work/root"
[ -x "$work/root/usr/bin/gerador-scripts" ] || fail "the package holds no /usr/bin/gerador-scripts"
[ -x "$work/root/usr/bin/gerador-scripts-cli" ] || fail "the package holds no /usr/bin/gerador-scripts-cli"
for file in usr/share/applications/gerador-scripts.desktop usr/share/icons/hicolor/scalable/apps/gerador-scripts.svg \
    usr/share/doc/gerador-scripts/copyright usr/share/doc/gerador-scripts/changelog.gz \
    usr/share/man/man1/gerador-scripts.1.gz usr/share/man/man1/gerador-scripts-cli.1.gz; do
    [ -s "$work/root/$file" ] || fail "the package holds no /$file"
done
# The command line's manual page says what its --help says: each option,
# each kind and each exit code, with its text (the page's lines are wrapped
# otherwise, so words are compared one after the other).
words() { tr -s ' \n\t' '\n\n\n' | sed '/^$/d'; }
MANWIDTH=200 man -l "$work/root/usr/share/man/man1/gerador-scripts-cli.1.gz" 2>"$work/man.err" | words >"$work/page"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man warns about the command line's page"; }
"$cli" --help | sed -n '/^  /p' | words >"$work/help"
awk 'NR == FNR { page[n++] = $0; next } { while (i < n && page[i] != $0) i++; if (i == n) { print "missing from the page: " $0; exit 1 } i++ }' \
    "$work/page" "$work/help" || fail "the command line's manual page is not its --help"
grep -qx "Exec=gerador-scripts" "$work/root/usr/share/applications/gerador-scripts.desktop" \
    || fail "the menu entry does not start the program"
version=$(sed -n 's/^ Version: //p' "$work/info")
zcat "$work/root/usr/share/doc/gerador-scripts/changelog.gz" | head -n 1 | grep -q "^gerador-scripts ($version) " \
    || fail "the changelog's latest entry is not version $version"
[ "$(sed -n '/^ Description: /,$p' "$work/info" | wc -l)" -gt 3 ] || fail "the package has no long description"
# lintian, at its default level: no tag at all, neither error nor warning.
# (Its notes about itself, such as running as root, go to stderr.)
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>"$work/lintian.err" || true
[ ! -s "$work/lintian.log" ] || { cat "$work/lintian.log" "$work/lintian.err" >&2; fail "lintian reports the package"; }

# The package that installed a file; with merged /usr, dpkg may know it
# under /lib or /usr/lib, by its link or by its target.
owner_of() {
    for candidate in "$1" "$(readlink -f "$1")"; do
        for name in "$candidate" "/usr${candidate#/usr}" "${candidate#/usr}"; do
            found=$(dpkg -S "$name" 2>/dev/null | head -n 1 | cut -d: -f1)
            [ -n "$found" ] && { echo "$found"; return; }
        done
    done
}

# Every shared library the programs load comes from a package it depends on.
for library in $(objdump -p "$work/root/usr/bin/gerador-scripts" "$work/root/usr/bin/gerador-scripts-cli" \
                     | awk '/NEEDED/ { print $2 }' | sort -u); do
    path=$(ldconfig -p | awk -v lib="$library" '$1 == lib { print $NF; exit }')
    [ -n "$path" ] || fail "$library is not installed here"
    owner=$(owner_of "$path")
    [ -n "$owner" ] || fail "no package owns $path"
    echo "$depends" | tr ',|' '\n\n' | sed 's/ *(.*//; s/^ *//' | grep -qx "$owner" \
        || fail "$library comes from $owner, which the package does not depend on ($depends)"
done
echo "installed, started, packaged: $depends"
