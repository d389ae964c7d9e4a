#!/usr/bin/env bash
# Runs a test program as nobody from a copy in a folder of its own: the build folder may lie
# where nobody cannot reach it (under /root), and the copy's folder, root's, is one that nobody
# cannot write. The environment passes as it is.
# usage: run_as_another_user.sh <program> [arguments...]
set -euo pipefail
program=${1:?usage: run_as_another_user.sh <program> [arguments...]}
shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
chmod 755 "$folder"
cp "$program" "$folder/"
/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups "$folder/$(basename "$program")" "$@"
