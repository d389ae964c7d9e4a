#!/usr/bin/env bash
# Installs what is missing, builds, and publishes the folder given (default: the current one).
set -euo pipefail
folder=$(realpath "${1:-.}")
shift || true
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" "$top/build-run" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF
exec "$top/build-run/server/velmoraconsole" "path=$folder" "$@"
