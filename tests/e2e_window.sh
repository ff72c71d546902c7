#!/bin/sh
# The real program in a real X server: choose the cents correction by
# keyboard, press the button, read the clipboard from another process, confirm
# the message box, close with "Fechar" and expect a clean exit. Then a start on
# a missing database: the error report, and a non-zero exit.
#
#   e2e_window.sh PROGRAM [CONNECTION]
#
# Without CONNECTION the program builds and reads its embedded demo database;
# with it (given through DATABASE_SESSION_CONNECTION) it reads that database,
# which must hold the demo data.
#
# With E2E_SLOW=1 the database answers slowly enough for the progress dialog
# to open: it must show, then close before the message box; and a second run
# closed with "Fechar" in the middle of its generation must end with 0 and
# leave the clipboard as it was.
#
# The Windows build runs the same way under Wine, which draws through the same
# X server: E2E_LAUNCHER=wine64 starts PROGRAM (a .exe) in a Wine prefix of
# its own, E2E_PLATFORM=windows is Qt's platform plugin there, and
# E2E_CLIPBOARD a Windows program that prints the clipboard's text: Wine hands
# the X clipboard the text without its carriage returns, so xclip would not
# show what a Windows program pastes.
set -eu

bin=$1
connection=${2:-}
work=$(mktemp -d)
launcher=${E2E_LAUNCHER:-}
app_pid=""
xvfb_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$launcher" ] && [ -d "$work/wine" ] && WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits up to 10 s for the program to end; its exit code goes to $status.
wait_for_exit() {
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end $1"
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
}

# Generates the first kind in the window $1, by keyboard: cboTipo has the
# focus, Down chooses the first kind, Tab goes to Command1 (the month list is
# hidden), Space presses it.
generate_first_kind() {
    xdotool windowfocus --sync "$1"
    sleep 0.5
    xdotool key --clearmodifiers Down
    sleep 0.3
    xdotool key --clearmodifiers Tab
    sleep 0.3
    xdotool key --clearmodifiers space
}

# The window of the program started last, its messages in $1. While a
# server's login is under way a dialog with the tool's caption shows where it
# connects: the window is looked for once the session is open, which the
# banner in the log says, and taken when the same one window of that caption
# is found twice half a second apart (the connecting dialog can still be
# listed as it goes, and xdotool fails on a window that vanished: tried
# again). Empty when none.
main_window() {
    timeout 30 sh -c "until grep -q 'banco de dados:' '$1'; do sleep 0.1; done" \
        || fail "the session did not open: $(cat "$1")"
    window=""
    previous=""
    for _ in $(seq 60); do
        found=$(xdotool search --onlyvisible --name "^Gerador de Scripts" 2>/dev/null || true)
        if [ "$(printf '%s\n' "$found" | grep -c .)" = 1 ] && [ "$found" = "$previous" ] \
            && xdotool getwindowname "$found" >/dev/null 2>&1; then
            window=$found
            return
        fi
        previous=$found
        sleep 0.5
    done
}

# Waits up to 30 s for a window named $1 (a regular expression). xdotool
# fails on a window that vanishes while it searches, as Wine's do: a failed
# search is tried again.
wait_for_window() {
    timeout 30 sh -c "until xdotool search --onlyvisible --name '$1' 2>/dev/null | grep -q .; do sleep 0.2; done"
}

# Presses Return on the window named $1 (a regular expression) until it is
# gone. With no window manager, Wine can still be moving the focus, or
# replacing the window's X window, when the key arrives, and the key is lost:
# the window is looked for again and Return pressed again, as a user would,
# while it is there. False when it stays.
press_return_until_gone() {
    for _ in 1 2 3 4 5; do
        target=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1) || true
        [ -n "$target" ] || return 0
        xdotool windowfocus --sync "$target" 2>/dev/null || true
        sleep 0.3
        xdotool key --clearmodifiers Return
        timeout 3 sh -c "while xdotool search --onlyvisible --name '$1' >/dev/null 2>&1; do sleep 0.2; done" \
            && return 0
    done
    return 1
}

# A home of its own, so that the demo database is built from scratch.
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DATABASE_SESSION_CONNECTION
if [ -n "$connection" ]; then export DATABASE_SESSION_CONNECTION="$connection"; fi
export QT_QPA_PLATFORM=${E2E_PLATFORM:-xcb}
# Where the demo database is built: the user's data folder, on Windows under
# AppData.
data_home="$XDG_DATA_HOME/"
if [ -n "$launcher" ]; then
    export WINEPREFIX="$work/wine" WINEDEBUG=-all
    data_home="[A-Z]:/users/[^/]*/AppData/"
fi

# -noreset: otherwise the server resets whenever its last client leaves, and
# a client that connects during the reset fails.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
# A fresh Wine prefix is made before the first window is awaited.
if [ -n "$launcher" ]; then
    $launcher wineboot --init >/dev/null 2>&1 || fail "wineboot did not make the Wine prefix"
    timeout 120 wineserver -w || fail "the Wine prefix did not settle"
fi

$launcher "$bin" 2>"$work/app.log" &
app_pid=$!

main_window "$work/app.log"
[ -n "$window" ] || fail "the window did not appear"
# The caption says when the scripts come from the demo database.
caption="Gerador de Scripts para correções..."
[ -n "$connection" ] || caption="$caption — banco de demonstração"
[ "$(xdotool getwindowname "$window")" = "$caption" ] \
    || fail "the caption is \"$(xdotool getwindowname "$window")\", not \"$caption\""
generate_first_kind "$window"

caption="^Gerador de Scripts para correções...\$"
if [ "${E2E_SLOW:-}" = 1 ]; then
    # The dialog carries the tool's title too: a second window of that name.
    timeout 30 sh -c "until [ \$(xdotool search --onlyvisible --name '$caption' | wc -l) -ge 2 ]; do sleep 0.1; done" \
        || fail "the progress dialog did not appear"
fi

wait_for_window "^ATENÇÃO$" || fail "the message box did not appear"
if [ "${E2E_SLOW:-}" = 1 ]; then
    [ "$(xdotool search --onlyvisible --name "$caption" | wc -l)" -eq 1 ] \
        || fail "the progress dialog is still open with the message box"
fi

cr=$(printf '\r')
expected=$(cat <<SCRIPT
UPDATE [Movimentações em Cartões de Crédito] SET Valor = '33.34' WHERE (Código = '90001') AND (Código_Venda = '5001') $cr
UPDATE [Movimentações em Cartões de Crédito] SET Valor = '33.33' WHERE (Código = '90002') AND (Código_Venda = '5001') $cr
UPDATE [Movimentações em Cartões de Crédito] SET Valor = '33.33' WHERE (Código = '90003') AND (Código_Venda = '5001') $cr
UPDATE [Movimentações em Cartões de Crédito] SET Valor = '100.00' WHERE (Código = '90004') AND (Código_Venda = '5002') $cr
UPDATE [Movimentações em Cartões de Crédito] SET Valor = '100.00' WHERE (Código = '90005') AND (Código_Venda = '5002') $cr
SCRIPT
)
if [ -n "${E2E_CLIPBOARD:-}" ]; then
    timeout 30 $launcher "$E2E_CLIPBOARD" >"$work/clipboard" || fail "could not read the clipboard"
else
    timeout 10 xclip -o -selection clipboard -t UTF8_STRING >"$work/clipboard" || fail "could not read the clipboard"
fi
printf '%s\n' "$expected" | cmp -s - "$work/clipboard" || {
    echo "--- clipboard ---" >&2
    cat -A "$work/clipboard" >&2
    fail "the clipboard does not hold the expected script"
}

press_return_until_gone "^ATENÇÃO$" || fail "the message box did not close"

# Back on Command1: Tab to Command2 ("Fechar") and press it.
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key --clearmodifiers Tab
sleep 0.3
xdotool key --clearmodifiers space

wait_for_exit "after Fechar"
[ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "exit code $status"; }
if [ -n "$connection" ]; then
    # The connection as given, its password masked.
    grep -q "^gerador-scripts: banco de dados: odbc:.*PWD=\*\*\*" "$work/app.log" \
        || { cat "$work/app.log" >&2; fail "the database in use is not on stderr"; }
else
    grep -q "^gerador-scripts: banco de dados: banco de demonstração, $data_home" "$work/app.log" \
        || { cat "$work/app.log" >&2; fail "the database in use is not on stderr"; }
fi

if [ "${E2E_SLOW:-}" = 1 ]; then
    # "Fechar" by mouse while the generation runs, before the dialog opens:
    # the generation is cancelled, the program ends with 0, the clipboard
    # keeps what it held.
    printf 'marcador' | xclip -i -selection clipboard
    $launcher "$bin" 2>"$work/close.log" &
    app_pid=$!
    main_window "$work/close.log"
    [ -n "$window" ] || fail "the window did not appear again"
    generate_first_kind "$window"
    sleep 0.2
    # The middle of "Fechar" (120, 1620, 6195 x 495 twips) at 96 dpi.
    xdotool mousemove --window "$window" 214 124 click 1
    wait_for_exit "after Fechar during a generation"
    [ "$status" -eq 0 ] || { cat "$work/close.log" >&2; fail "exit code $status after Fechar during a generation"; }
    [ "$(timeout 10 xclip -o -selection clipboard -t UTF8_STRING)" = "marcador" ] \
        || fail "the clipboard changed after Fechar during a generation"
fi

# A database that cannot be opened: the standard error report, titled with the
# window's caption, then a non-zero exit; the clipboard keeps what it held.
printf 'conteúdo anterior' | xclip -i -selection clipboard
DATABASE_SESSION_CONNECTION="sqlite:$work/nao-existe.sqlite" $launcher "$bin" 2>"$work/error.log" &
app_pid=$!
wait_for_window "^Gerador de Scripts para correções...$" || fail "the error report did not appear"
press_return_until_gone "^Gerador de Scripts para correções...$" \
    || fail "the error report did not close"
wait_for_exit "after the error report"
[ "$status" -ne 0 ] || fail "a failed start exited with 0"
grep -q "Erro em tempo de execução:" "$work/error.log" || { cat "$work/error.log" >&2; fail "no error report on stderr"; }
grep -q "nao-existe.sqlite" "$work/error.log" || fail "the report does not name the database"
[ "$(timeout 10 xclip -o -selection clipboard -t UTF8_STRING)" = "conteúdo anterior" ] \
    || fail "the clipboard changed after a failed start"

echo "PASS: e2e_window"
