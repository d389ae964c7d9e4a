#!/usr/bin/env bash
# Shows the launcher window's demo under wine on a virtual screen of its own at a given DPI,
# takes a screenshot of the window and reads the QR code back from it: it must spell the demo's
# address. Then clicks the code and reads the large code's window the same way.
# usage: window_screenshot_test.sh <velmora_window_demo.exe> <en|zh> <dpi> <wine prefix> <screenshot.png>
set -Eeuo pipefail
demo=$1 language=$2 dpi=$3 prefix=$4 shot=$5
address=http://192.168.1.23
work=$(mktemp -d)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid= demo_pid=
trap 'echo "failed at line $LINENO: $BASH_COMMAND" >&2' ERR
finish() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && DISPLAY=:$(cat "$work/display") wineserver -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# A prefix of the test's own: wine draws the window frames itself (there is no window manager),
# the CJK font stands in for the Chinese fonts that the UI font falls back on, and the DPI is the one asked for.
prepare_prefix() {
    if [ ! -e "$prefix/system.reg" ]; then
        mkdir -p "$prefix"
        DISPLAY= wineboot -i >/dev/null 2>&1
    fi
    DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
    local face
    for face in 'Microsoft YaHei UI' SimSun; do
        DISPLAY= wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d 'Noto Sans CJK SC' /f >/dev/null
    done
    DISPLAY= wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    DISPLAY= wineserver -w
}

start_screen() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    export DISPLAY=:$(cat "$work/display")
}

# The id of the first window named exactly $1, once it is shown.
wait_for_window() {
    local id
    for _ in $(seq 120); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        sleep 0.5
    done
    echo "no window named $1 appeared" >&2
    return 1
}

# Reads the codes in window $1 into $2 (the picture enlarged, each pixel kept whole, so that
# one-pixel modules reach the reader's size) until they decode to the address.
read_code() {
    local text=
    for _ in $(seq 20); do
        # Wine may still be mapping the window: a failed capture is tried again.
        if import -window "$1" "$2" 2>/dev/null && convert "$2" -sample 400% "$work/large.png"; then
            text=$(zbarimg -q --raw "$work/large.png" 2>/dev/null) || true
        fi
        [ "$text" = "$address" ] && return
        sleep 0.5
    done
    echo "the code in window $1 reads \"$text\", not \"$address\"" >&2
    return 1
}

prepare_prefix
start_screen
wine "$demo" --language="$language" >/dev/null 2>&1 &
demo_pid=$!
window=$(wait_for_window Velmora)
read_code "$window" "$work/window.png"
# The code is drawn before the status bar at times; the picture to look at is taken once all is.
sleep 1
import -window "$window" "$shot" 2>/dev/null || { sleep 1; import -window "$window" "$shot"; }

# The client area is the window less wine's frame: borders alike left, right and below.
read -r width height < <(identify -format '%w %h\n' "$shot")
scale() { echo $((($1 * dpi + 48) / 96)); }
border=$(((width - $(scale 484)) / 2))
top=$((height - border - $(scale 202)))
xdotool mousemove --window "$window" $((border + $(scale 366))) $((top + $(scale 125))) click 1
large=$(wait_for_window "$address")
read_code "$large" "$work/large-code.png"
echo "$language at $dpi dpi: $address read from the window and from the large code"
