#!/usr/bin/env bash
# Installs velmora-setup-x64.exe silently under wine, in a prefix of its own, serves a page from
# the installed velmoraconsole.exe, shows the installed velmora.exe's window on a virtual
# screen, then uninstalls silently: only config.ini and the logs may
# stay, and the Start menu entry, the entry in Apps and the folder context-menu keys must go.
# usage: windows_installer_test.sh <velmora-setup-x64.exe> <wine prefix folder>
set -euo pipefail
setup=${1:?usage: windows_installer_test.sh <setup.exe> <wine prefix>}
export WINEPREFIX=${2:?usage: windows_installer_test.sh <setup.exe> <wine prefix>}
export WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/windows/wine_screen.sh"

# Waits up to a minute for a condition (a command), so that a fault fails instead of hanging.
wait_for() {
    local tries=600
    until "$@"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}

windows_variable() { wine cmd /c "echo %$1%" | tr -d '\r'; }
has_key() { wine reg query "$1" >/dev/null 2>&1; }

if [ ! -e "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
local_app_data=$(winepath -u "$(windows_variable LOCALAPPDATA)")
start_menu=$(winepath -u "$(windows_variable APPDATA)")/Microsoft/Windows/Start\ Menu/Programs
installed=$local_app_data/Programs/Velmora
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
menu_keys=('HKCU\Software\Classes\Directory\shell\velmora' 'HKCU\Software\Classes\Directory\Background\shell\velmora')

# What an earlier, broken-off run left.
rm -rf "$installed" "$start_menu/Velmora.lnk"
wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true

wine "$setup" /S
for file in velmora.exe velmoraconsole.exe README.txt LICENSE.txt uninstall.exe; do
    [ -f "$installed/$file" ] || fail "$file is not installed in $installed"
done
[ -f "$start_menu/Velmora.lnk" ] || fail "no Start menu entry"
# The shortcut names its target in ANSI or in UTF-16.
{ strings -a "$start_menu/Velmora.lnk"; strings -a -el "$start_menu/Velmora.lnk"; } | grep -i 'velmora\.exe' >/dev/null \
    || fail "the Start menu entry does not start velmora.exe"
has_key "$uninstall_key" || fail "no uninstall entry in the registry"
wine reg query "$uninstall_key" /v UninstallString | grep -qF 'uninstall.exe' || fail "no UninstallString"

# The installed server publishes a folder with a Chinese name; Esc on its input stops it, so
# that it writes its log.
work=$(mktemp -d)
trap 'exec 3>&-; stop_screen; rm -rf "$work"' EXIT
mkdir "$work/共享 文件"
echo hello >"$work/共享 文件/你好.txt"
mkfifo "$work/keys"
port=$((20000 + RANDOM % 40000))
wine "$installed/velmoraconsole.exe" "path=$(winepath -w "$work/共享 文件")" "port=$port" \
    <"$work/keys" >/dev/null 2>&1 &
server=$!
exec 3>"$work/keys"
page() { curl -s --max-time 5 "http://127.0.0.1:$port/" >"$work/page" 2>/dev/null && grep -q '你好.txt' "$work/page"; }
wait_for page || fail "the installed server served no page on port $port"
printf '\033' >&3
wait "$server" || fail "the installed server did not end cleanly"
[ -f "$installed/log.txt" ] || fail "the installed server wrote no log.txt"
# The installed launcher starts and shows its window.
prepare_window_prefix
start_screen
wine "$installed/velmora.exe" >/dev/null 2>&1 &
wait_for_window Velmora >/dev/null || fail "the installed velmora.exe showed no window"
stop_screen
export DISPLAY=
# The launcher keeps its settings beside the programs; its folder menu entries are the
# uninstaller's to remove.
printf '[Velmora]\r\n' >"$installed/config.ini"
for key in "${menu_keys[@]}"; do
    wine reg add "$key\\command" /ve /d '"C:\velmora.exe" "%1"' /f >/dev/null
done

# The uninstaller runs from a copy of itself and returns at once: wait for its work.
wine "$installed/uninstall.exe" /S
gone() { [ ! -e "$installed/uninstall.exe" ] && [ ! -e "$installed/velmoraconsole.exe" ] && ! has_key "$uninstall_key"; }
wait_for gone || fail "the uninstaller left programs or its registry entry"
wineserver -w
left=$(cd "$installed" && ls -A | sort | tr '\n' ' ')
[ "$left" = "config.ini log.txt " ] || fail "the uninstaller left: $left"
[ ! -e "$start_menu/Velmora.lnk" ] || fail "the Start menu entry stayed"
for key in "${menu_keys[@]}"; do
    ! has_key "$key" || fail "$key stayed"
done
rm -rf "$installed"
echo "installer: installed, served a page, uninstalled keeping config.ini and log.txt"
