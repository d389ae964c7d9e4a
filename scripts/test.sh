#!/usr/bin/env bash
# Installs what is missing, checks that the source folders stand in layers, runs the Windows
# unit tests under wine, then builds and runs every test twice: in a normal build (there also
# the integration tests of what differs on Windows against the Windows program under wine)
# and under AddressSanitizer + UndefinedBehaviorSanitizer; then builds the Debian package and
# installs and removes it in a throwaway Debian 12 root; then runs every fuzz target briefly.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" --tests
# The folders stand in layers: no include points up or closes a cycle.
python3 "$top/scripts/layers_check.py" "$top"

run_tests() {
    local folder=$1
    shift
    bash "$top/scripts/build.sh" "$folder" -DVELMORA_BUILD_TESTS=ON "$@"
    (cd "$folder" && ctest --output-on-failure -j "$(nproc)" --timeout 600)
}

bash "$top/scripts/build-windows.sh" --tests
run_tests "$top/build" -DVELMORA_WINDOWS_SERVER="$top/build-windows/server/velmoraconsole.exe"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "$top/build-sanitize" -DVELMORA_SANITIZE=ON
package=$(bash "$top/scripts/build-deb.sh")
bash "$top/tests/package/deb_test.sh" "$package"
bash "$top/scripts/fuzz.sh"
echo "All tests passed."
