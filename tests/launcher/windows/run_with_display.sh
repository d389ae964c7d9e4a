#!/usr/bin/env bash
# Runs a Windows test program under wine with a display of its own (Xvfb), in a wine prefix of
# its own: wine makes windows only with a display, and a prefix shared with programs started
# without one would have its desktop started without one too.
# usage: run_with_display.sh <wine prefix folder> <program.exe> [arguments...]
set -euo pipefail
export WINEPREFIX=${1:?usage: run_with_display.sh <wine prefix> <program> [arguments]}
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    DISPLAY= wineboot -i >/dev/null 2>&1
    wineserver -w
fi
# The program's desktop ends with it, before the display goes away.
exec xvfb-run -a bash -c 'wine "$@"; status=$?; wineserver -w; exit $status' run "$@"
