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

demo_pid=
source "$(dirname "$0")/../../../support/windows/wine_screen.sh"
trap 'echo "failed at line $LINENO: $BASH_COMMAND" >&2' ERR
finish() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null
    stop_screen
    rm -rf "$work"
}
trap finish EXIT

# The CJK font stands in for the Chinese fonts that the UI font falls back on, and the DPI is
# the one asked for.
prepare_prefix() {
    prepare_window_prefix
    local face
    for face in 'Microsoft YaHei UI' SimSun; do
        DISPLAY= wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d 'Noto Sans CJK SC' /f >/dev/null
    done
    DISPLAY= wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
}

prepare_prefix
start_screen
wine "$demo" --language="$language" >/dev/null 2>&1 &
demo_pid=$!
window=$(wait_for_window Velmora)
read_qr_code "$window" "$address"
# The code is drawn before the status bar at times; the picture to look at is taken once all is.
sleep 1
import -window "$window" "$shot" 2>/dev/null || { sleep 1; import -window "$window" "$shot"; }

click_in_client_area "$window" 366 125 "$dpi" 484 202
large=$(wait_for_window "$address")
read_qr_code "$large" "$address" "$work/large-code.png"
echo "$language at $dpi dpi: $address read from the window and from the large code"
