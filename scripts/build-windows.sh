#!/usr/bin/env bash
# Cross-builds velmora.exe (the launcher) and velmoraconsole.exe for Windows x64 with mingw-w64
# (posix threads) and packs them into dist/velmora-windows-x64.zip and the per-user installer
# dist/velmora-setup-x64.exe.
# Installs what is missing from Debian's packages, builds the libraries it links (libmicrohttpd,
# qrcodegen, GoogleTest) from Debian's sources as static Windows libraries, and takes zlib's
# static library from Debian's mingw package, into a cache outside the clone, keyed by package
# version, and checks that the program needs no DLL beyond
# Windows' own. With --tests it also builds the tests and runs
# them under wine. Run as root.
set -euo pipefail
shopt -s inherit_errexit
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${VELMORA_WINDOWS_CACHE:-/var/cache/velmora-windows}
host=x86_64-w64-mingw32
prefix=$cache/$host
build=$top/build-windows
tests=OFF
if [ "${1:-}" = --tests ]; then
    tests=ON
fi

export DEBIAN_FRONTEND=noninteractive
export WINEDEBUG=-all WINEPREFIX=$cache/wine DISPLAY=

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 cmake make pkg-config
          zip nsis dpkg-dev libgtest-dev ca-certificates)
if [ "$tests" = ON ]; then
    packages+=(curl locales python3 binutils)
    # Virtual screens for the launcher's windows (wine makes windows only with a display),
    # clicks, pictures, a QR code reader and a CJK font for the Chinese texts.
    packages+=(xvfb xauth xdotool imagemagick zbar-tools fonts-noto-cjk)
fi

install_missing_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        apt-get update
        apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# apt-get source needs deb-src entries beside the deb ones, in the deb822 file of fresh images
# and in the one-line sources.list alike; a second run finds them and changes nothing.
enable_source_packages() {
    local changed=0 file line
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -e "$file" ] || continue
        if grep -Eq '^Types:[[:space:]]*deb[[:space:]]*$' "$file"; then
            sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$file"
            changed=1
        fi
    done
    if [ -f /etc/apt/sources.list ]; then
        while IFS= read -r line; do
            if ! grep -qxF "deb-src${line#deb}" /etc/apt/sources.list; then
                echo "deb-src${line#deb}" >>/etc/apt/sources.list
                changed=1
            fi
        done < <(grep -E '^deb[[:space:]]' /etc/apt/sources.list)
    fi
    if [ $changed = 1 ] || ! apt-get source --print-uris "$1" >/dev/null 2>&1; then
        apt-get update
    fi
}

# The version apt would install of a binary package, without a rebuild suffix: the key of the
# cache entry built from its source package.
package_version() {
    local version
    version=$(apt-cache policy "$1" | sed -n 's/^ *Candidate: //p')
    # A fresh image may come without package lists.
    if [ -z "$version" ] || [ "$version" = "(none)" ]; then
        apt-get update >&2
        version=$(apt-cache policy "$1" | sed -n 's/^ *Candidate: //p')
    fi
    if [ -z "$version" ] || [ "$version" = "(none)" ]; then
        echo "no version of $1 in apt" >&2
        exit 1
    fi
    echo "${version%+b[0-9]*}"
}

# Unpacks Debian's source package (patches applied) into $cache/src and prints its folder. A
# mirror that serves the original tarball but not Debian's changes leaves the original source,
# which apt has checked against the package's checksums.
unpack_source() {
    local source=$1 version=$2 folder=$cache/src/$1 original
    enable_source_packages "$source=$version" >&2
    rm -rf "$folder"
    mkdir -p "$folder"
    # apt downloads as its own user where it may write.
    if id _apt >/dev/null 2>&1; then chown _apt "$folder"; fi
    if ! (cd "$folder" && apt-get source --only-source "$source=$version" >&2); then
        original=$(find "$folder" -maxdepth 1 -name "${source}_*.orig.tar.*" -print -quit)
        [ -n "$original" ] || { echo "cannot fetch the source of $source $version" >&2; exit 1; }
        echo "warning: Debian's changes to $source $version are missing; building its original source" >&2
        tar -xf "$original" -C "$folder"
    fi
    find "$folder" -mindepth 1 -maxdepth 1 -type d -print -quit
}

stamp_of() { echo "$cache/stamps/$1-$2"; }

build_libmicrohttpd() {
    local version stamp folder
    version=$(package_version libmicrohttpd-dev)
    stamp=$(stamp_of libmicrohttpd "$version")
    [ -e "$stamp" ] && return
    folder=$(unpack_source libmicrohttpd "$version")
    # No TLS: the program serves plain HTTP and must need no further DLL. Threads: "auto" picks
    # Windows' own on mingw (this configure refuses a forced "w32"); the grep makes sure.
    (cd "$folder" &&
        ./configure --host=$host --prefix="$prefix" --enable-static --disable-shared \
            --with-threads=auto --disable-https --without-gnutls --disable-curl --disable-doc \
            --disable-examples CC=$host-gcc-posix >/dev/null &&
        grep -q "^#define MHD_USE_W32_THREADS 1" MHD_config.h &&
        make -j "$(nproc)" -C src/microhttpd >/dev/null &&
        make -C src/microhttpd install >/dev/null &&
        make -C src/include install >/dev/null &&
        make install-pkgconfigDATA >/dev/null)
    # Only the static library is built, so what it links belongs to its plain link line.
    sed -i 's/^Libs: .*/& -lws2_32/' "$prefix/lib/pkgconfig/libmicrohttpd.pc"
    rm -f "$cache"/stamps/libmicrohttpd-*
    touch "$stamp"
}

# zlib, for the CRC of the zips of folders: Debian's own mingw build of it. Its package is
# unpacked into the cache rather than installed, so that its import library never stands in
# the toolchain's folders, where CMake could pick it and the program would need zlib's DLL.
build_zlib() {
    local version stamp folder
    version=$(package_version libz-mingw-w64-dev)
    stamp=$(stamp_of zlib-mingw "$version")
    [ -e "$stamp" ] && return
    folder=$cache/src/zlib-mingw
    rm -rf "$folder"
    mkdir -p "$folder/unpacked" "$prefix/include" "$prefix/lib"
    # apt downloads as its own user where it may write.
    if id _apt >/dev/null 2>&1; then chown _apt "$folder"; fi
    (cd "$folder" && apt-get download "libz-mingw-w64-dev=$version" >&2)
    dpkg-deb -x "$folder"/libz-mingw-w64-dev_*.deb "$folder/unpacked"
    cp "$folder/unpacked/usr/$host/lib/libz.a" "$prefix/lib/libz.a"
    cp "$folder/unpacked/usr/$host/include/zlib.h" "$folder/unpacked/usr/$host/include/zconf.h" "$prefix/include/"
    rm -f "$cache"/stamps/zlib-*
    touch "$stamp"
}

# qrcodegen is one C++ file; its own makefile builds only a shared library, so it is compiled
# here and described to pkg-config like Debian's qrcodegencpp.pc.
build_qrcodegen() {
    local version stamp folder
    version=$(package_version libqrcodegencpp-dev)
    stamp=$(stamp_of qrcodegencpp "$version")
    [ -e "$stamp" ] && return
    folder=$(unpack_source qr-code-generator "$version")
    mkdir -p "$prefix/include/qrcodegen" "$prefix/lib/pkgconfig"
    $host-g++-posix -std=c++17 -O2 -c "$folder/cpp/qrcodegen.cpp" -o "$cache/src/qrcodegen.o"
    rm -f "$prefix/lib/libqrcodegencpp.a"
    $host-ar rcs "$prefix/lib/libqrcodegencpp.a" "$cache/src/qrcodegen.o"
    cp "$folder/cpp/qrcodegen.hpp" "$prefix/include/qrcodegen/"
    cat >"$prefix/lib/pkgconfig/qrcodegencpp.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include/qrcodegen

Name: qrcodegencpp
Description: QR Code generator library - C++ version, static for Windows
Version: ${version%%-*}
Libs: -L\${libdir} -lqrcodegencpp
Cflags: -I\${includedir}
PC
    rm -f "$cache"/stamps/qrcodegencpp-*
    touch "$stamp"
}

# GoogleTest from the sources libgtest-dev ships.
build_googletest() {
    local version stamp
    version=$(dpkg-query -W -f='${Version}' libgtest-dev)
    stamp=$(stamp_of googletest "$version")
    [ -e "$stamp" ] && return
    rm -rf "$cache/src/googletest-build"
    cmake -S /usr/src/googletest -B "$cache/src/googletest-build" \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/windows-x64.cmake" -DVELMORA_WINDOWS_CACHE="$cache" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF >/dev/null
    cmake --build "$cache/src/googletest-build" -j "$(nproc)" >/dev/null
    cmake --install "$cache/src/googletest-build" >/dev/null
    rm -f "$cache"/stamps/googletest-*
    touch "$stamp"
}

# The first start of wine creates its prefix and takes long; it happens once, here.
prepare_wine() {
    [ -e "$WINEPREFIX/system.reg" ] && return
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
}

# Wine takes the system language from the locale: a Chinese test needs zh_CN.UTF-8 generated.
prepare_chinese_locale() {
    locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8' && return
    localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
}

# Only Windows' own DLLs may be imported: anything else would have to travel with the program.
check_imports() {
    local exe=$1 dll foreign=()
    while read -r dll; do
        case "${dll,,}" in
            kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | advapi32.dll | ws2_32.dll | bcrypt.dll | winhttp.dll | \
                shell32.dll | ole32.dll | ntdll.dll | shlwapi.dll | iphlpapi.dll | msvcrt.dll | ucrtbase.dll | \
                api-ms-win-*.dll) ;;
            *) foreign+=("$dll") ;;
        esac
    done < <($host-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ ${#foreign[@]} -gt 0 ]; then
        echo "$exe imports DLLs that Windows does not have: ${foreign[*]}" >&2
        exit 1
    fi
}

# The files the zip and the installer pack from $build/package.
installer_files=(velmora.exe velmoraconsole.exe README.txt LICENSE.txt)

stage_package() {
    local staging=$build/package
    rm -rf "$staging"
    mkdir -p "$staging"
    cp "$build/server/velmoraconsole.exe" "$build/server/velmora.exe" "$staging/"
    sed 's/$/\r/' "$top/scripts/windows/README.txt" >"$staging/README.txt"
    sed 's/$/\r/' "$top/LICENSE" >"$staging/LICENSE.txt"
}

# Writes $build/velmora-setup-x64.exe with Debian's makensis; the tests install it under wine.
build_installer() {
    local list=$build/installer-files.nsh file main=velmora.exe version
    version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
    {
        echo '!macro VelmoraInstallFiles'
        for file in "${installer_files[@]}"; do echo "    File \"$build/package/$file\""; done
        echo '!macroend'
        echo '!macro VelmoraRemoveFiles'
        for file in "${installer_files[@]}"; do echo "    Delete \"\$INSTDIR\\$file\""; done
        echo '!macroend'
    } >"$list"
    makensis -V2 -DVELMORA_VERSION="$version" -DVELMORA_FILES="$list" -DVELMORA_MAIN_PROGRAM="$main" \
        -DVELMORA_LICENSE="$build/package/LICENSE.txt" -DVELMORA_OUTFILE="$build/velmora-setup-x64.exe" \
        "$top/scripts/windows/installer.nsi" >/dev/null
}

package() {
    mkdir -p "$top/dist"
    rm -f "$top/dist/velmora-windows-x64.zip"
    (cd "$build/package" && zip -q -X "$top/dist/velmora-windows-x64.zip" "${installer_files[@]}")
    cp "$build/velmora-setup-x64.exe" "$top/dist/velmora-setup-x64.exe"
    echo "$top/dist/velmora-windows-x64.zip"
    echo "$top/dist/velmora-setup-x64.exe"
}

install_missing_packages "${packages[@]}"
mkdir -p "$cache/stamps" "$cache/src"
build_libmicrohttpd
build_zlib
build_qrcodegen
build_googletest

cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/windows-x64.cmake" \
    -DVELMORA_WINDOWS_CACHE="$cache" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS="$tests" >/dev/null
cmake --build "$build" -j "$(nproc)"
check_imports "$build/server/velmoraconsole.exe"
check_imports "$build/server/velmora.exe"
check_imports "$build/launcher/windows/window/velmora_window_demo.exe"
stage_package
build_installer
if [ "$tests" = ON ]; then
    prepare_wine
    prepare_chinese_locale
    # One wineserver for all the test programs, so that each does not start its own; it ends by
    # itself a little after the last one.
    wineserver -p10 2>/dev/null || true  # one may run already
    (cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
fi
package
