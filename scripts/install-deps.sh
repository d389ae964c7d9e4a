#!/usr/bin/env bash
# Installs what Velmora needs when it is missing: the Debian packages that building and running
# both programs and their Debian package need; with --fuzz also clang with libFuzzer for the
# fuzz targets; with --tests also what the tests need (GoogleTest, Chromium and Node.js with the
# browser-test driver from npm, whose lockfile pins it, the QR code reader, the desktop-entry
# validator, the zip readers, clang, lintian and debootstrap), several hundred MB more.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(g++ make cmake pkg-config ca-certificates libmicrohttpd-dev libcurl4-openssl-dev
          qt6-base-dev libqrcodegencpp-dev zlib1g-dev)
# The Debian package (scripts/build-deb.sh): dpkg-shlibdeps, dpkg-gencontrol, dpkg-buildflags.
packages+=(dpkg-dev)
tests=0
fuzz=(clang libclang-rt-dev)
if [ "${1:-}" = --tests ]; then
    tests=1
    packages+=(libgtest-dev curl wget chromium nodejs zbar-tools desktop-file-utils "${fuzz[@]}")
    # The Windows program's integration tests: its cross-compiler and wine to run it.
    packages+=(g++-mingw-w64-x86-64-posix wine wine64)
    # The Windows installer (makensis), and a display for wine's windows in the launcher's tests.
    packages+=(nsis xvfb xauth)
    # The Windows unit tests in Chinese: wine takes the language from the zh_CN locale.
    packages+=(locales)
    # The Windows launcher window's screenshot test under wine.
    packages+=(xvfb xdotool imagemagick fonts-noto-cjk python3 binutils)
    # The zip readers the zips of folders are tested with.
    packages+=(python3 unzip p7zip-full libarchive-tools)
    # The Debian package's checks, and the throwaway Debian root it is installed in.
    packages+=(lintian debootstrap)
elif [ "${1:-}" = --fuzz ]; then
    packages+=("${fuzz[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ $tests = 1 ] && ! command -v npm >/dev/null; then
    missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ $tests = 1 ] && [ ! -d "$top/tests/browser/node_modules/playwright-core" ]; then
    (cd "$top/tests/browser" && npm ci --no-audit --no-fund)
fi
