#!/usr/bin/env bash
# Prepares the wine prefix that the Windows integration tests run in (created when missing):
# TEMP and TMP come from VELMORA_TEST_TEMP, which the test harness sets to a folder of each
# server's own, so that servers side by side never empty each other's session records.
set -euo pipefail
prefix=${1:?usage: wine-test-prefix.sh <prefix folder>}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
for name in TEMP TMP; do
    wine reg add 'HKCU\Environment' /v "$name" /t REG_EXPAND_SZ /d '%VELMORA_TEST_TEMP%' /f >/dev/null
done
wineserver -w
