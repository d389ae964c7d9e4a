#!/usr/bin/env bash
# Installs what Velmora needs to build and test, when it is missing: Debian packages, then the
# browser-test driver from npm (its lockfile pins it; the browser itself is Debian's chromium).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(g++ make cmake pkg-config libmicrohttpd-dev libcurl4-openssl-dev libgtest-dev ca-certificates curl
          chromium nodejs desktop-file-utils)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ! command -v npm >/dev/null; then
    missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -d "$top/tests/browser/node_modules/playwright-core" ]; then
    (cd "$top/tests/browser" && npm ci --no-audit --no-fund)
fi
