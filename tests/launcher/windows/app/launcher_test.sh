#!/usr/bin/env bash
# Drives velmora.exe under wine on a virtual screen of its own, in a wine prefix of its own, with
# the mouse and the keyboard as a person would, and reads what its window shows with
# read_launcher_window.exe.
#   serve         a folder given on the command line is served: Activate, the QR code spells the
#                 address the window shows, the page answers there, Stop ends the server cleanly
#   port_taken    a port in use before Activate gives the failed state
#   second        a second launcher says so and ends; the first stays and keeps serving
#   killed        a launcher killed while it serves takes its hidden server with it
#   context_menu  OK in the question writes the folder menu keys, Cancel removes them
# usage: launcher_test.sh <velmora.exe> <velmoraconsole.exe> <read_launcher_window.exe> <case> <wine prefix>
set -Eeuo pipefail
launcher=$1 server=$2 reader=$3 case=$4 prefix=$5
work=$(mktemp -d)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=

launcher_pid= holder_pid=
source "$(dirname "$0")/../../../support/windows/wine_screen.sh"
finish() {
    set +e  # whatever has already gone needs no ending
    stop_screen
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
    [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM
trap 'echo "failed at line $LINENO: $BASH_COMMAND" >&2' ERR
fail() {
    echo "$case: $*" >&2
    local file
    for file in "$work/programs/config.ini" "$work/programs/log.txt"; do
        [ -f "$file" ] && { echo "--- $file" && tail -n 20 "$file"; } >&2
    done
    exit 1
}

# The program folder: both programs side by side, config.ini and the server's log beside them.
# config.ini names another folder and a free port; the folder argument must win.
prepare_programs() {
    mkdir -p "$work/programs" "$work/stored" "$work/served folder 文件"
    cp "$launcher" "$server" "$work/programs/"
    echo "hello from the served folder" >"$work/served folder 文件/greeting é.txt"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])')
    printf '[general]\r\nPath=%s\r\nPort=%s\r\n' "$(winepath -w "$work/stored")" "$port" >"$work/programs/config.ini"
}

# What the window shows: $address and $status.
read_window() {
    local out
    out=$(wine "$reader" | tr -d '\r') || fail "read_launcher_window found no launcher window"
    address=$(sed -n 1p <<<"$out")
    status=$(sed -n 2p <<<"$out")
}

wait_for_status() {
    for _ in $(seq 60); do
        read_window
        [ "$status" = "$1" ] && return
        sleep 0.5
    done
    fail "the status reads \"$status\", not \"$1\""
}

# A click at a point of the client area given at 96 dpi.
click() { click_in_client_area "$window" "$1" "$2" 96 484 202; }
click_activate_or_stop() { click 153 143; }
click_context_menu_button() { click 462 14; }

# Answers the message box that appears over the launcher with key $1.
answer_box() {
    local box
    box=$(wait_for_window Velmora "$window") || fail "no message box appeared"
    sleep 0.5
    xdotool key --clearmodifiers "$1"
    for _ in $(seq 60); do
        windows_named Velmora | grep -x "$box" >/dev/null || return 0
        sleep 0.5
    done
    fail "the message box stayed open"
}

start_launcher() {
    (cd "$work" && exec wine "$work/programs/velmora.exe" "$@" >/dev/null 2>&1) &
    launcher_pid=$!
    window=$(wait_for_window Velmora) || fail "the launcher showed no window"
}

activate_and_check_serving() {
    click_activate_or_stop
    wait_for_status "HTTP server is running..."
    [[ "$address" =~ ^http://[0-9.]+:$port$ ]] || fail "the window shows the address \"$address\""
    read_qr_code "$window" "$address" || fail "the QR code does not spell the address shown"
    curl -fsS "$address/" -o "$work/page.html" || fail "no page at $address"
    grep -q 'greeting é.txt' "$work/page.html" || fail "the page does not list the served folder"
}

stop_and_check_log() {
    curl -s "$address/no-such-file" >/dev/null || true
    click_activate_or_stop
    wait_for_status "HTTP server is stopped."
    ! curl -s -o /dev/null "$address/" || fail "the server still answers after Stop"
    local log
    log=$work/programs/log.txt
    [ -f "$log" ] || fail "no log beside the server"
    grep -q 'Program Start' "$log" || fail "the log lacks its first line"
    grep -q 'no-such-file' "$log" || fail "the log lacks the last request: the server did not end cleanly"
}

prepare_window_prefix
start_screen
prepare_programs
served=$(winepath -w "$work/served folder 文件")

case $case in
serve)
    start_launcher "$served"
    read_window
    [ "$status" = "HTTP server is waiting to start." ] || fail "first status \"$status\""
    activate_and_check_serving
    grep -qF "Path=$served" "$work/programs/config.ini" || fail "config.ini does not hold the activated folder"
    stop_and_check_log
    ;;
port_taken)
    python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("0.0.0.0", int(sys.argv[1]))); s.listen(); time.sleep(600)' "$port" &
    holder_pid=$!
    until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do sleep 0.1; done
    start_launcher "$served"
    click_activate_or_stop
    wait_for_status "Failed to start. (Port occupied，please change it)"
    ;;
second)
    start_launcher "$served"
    activate_and_check_serving
    first=$launcher_pid
    (cd "$work" && exec wine "$work/programs/velmora.exe" >/dev/null 2>&1) &
    second=$!
    wait_for_window Velmora "$window" >/dev/null || fail "the second launcher showed no message"
    box_text=$(wine "$reader" --message-box | tr -d '\r') || fail "no message box to read"
    [ "$box_text" = "The software is already running!" ] || fail "the second launcher says \"$box_text\""
    answer_box Return
    wait "$second" || fail "the second launcher ended with $?"
    launcher_pid=$first
    windows_named Velmora | grep -x "$window" >/dev/null || fail "the first launcher's window is gone"
    read_window
    [ "$status" = "HTTP server is running..." ] || fail "the first launcher's status became \"$status\""
    curl -fsS -o /dev/null "$address/" || fail "the first launcher's server stopped answering"
    stop_and_check_log
    ;;
killed)
    start_launcher "$served"
    activate_and_check_serving
    kill -KILL "$launcher_pid"
    wait "$launcher_pid" 2>/dev/null || true
    launcher_pid=
    for _ in $(seq 60); do
        curl -s -o /dev/null --max-time 2 "$address/" || break
        sleep 0.5
    done
    ! curl -s -o /dev/null --max-time 2 "$address/" || fail "the server outlived its killed launcher"
    ;;
context_menu)
    start_launcher
    key='HKCU\Software\Classes\Directory\shell\velmora\command'
    click_context_menu_button
    answer_box Return
    wine reg query "$key" /ve 2>/dev/null | tr -d '\r' | grep -F 'velmora.exe" "%1"' >/dev/null || fail "OK wrote no menu key"
    click_context_menu_button
    answer_box Escape
    ! wine reg query "$key" >/dev/null 2>&1 || fail "Cancel left the menu key"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "$case: passed"
