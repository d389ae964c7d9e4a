#!/usr/bin/env bash
# Installs what is missing, builds, and publishes the folder given (default: the current one)
# with the server in this terminal. With --launcher first, opens the launcher's window instead,
# with the folder given (if any) in its folder box.
set -euo pipefail
launcher=0
if [ "${1:-}" = --launcher ]; then
    launcher=1
    shift
fi
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" "$top/build-run" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF
if [ $launcher = 1 ]; then
    exec "$top/build-run/server/velmora" ${1:+"$(realpath "$1")"}
fi
folder=$(realpath "${1:-.}")
shift || true
exec "$top/build-run/server/velmoraconsole" "path=$folder" "$@"
