#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build and test, when any is missing.
set -euo pipefail

packages=(g++ make cmake pkg-config libmicrohttpd-dev libcurl4-openssl-dev libgtest-dev ca-certificates curl)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
