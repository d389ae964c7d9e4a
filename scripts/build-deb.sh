#!/usr/bin/env bash
# Builds the Debian package dist/velmora_<version>_<architecture>.deb: both programs built for
# Release with Debian's hardening flags, stripped, in /usr/bin; the menu entry and its icons,
# the manual pages, the README, the changelog and the copyright. dpkg-shlibdeps finds the
# libraries' packages from the programs; nothing is bundled. Installs what is missing first.
# The build goes to build-deb/ (or VELMORA_DEB_BUILD). Prints the package's path alone on
# stdout; what the build says goes to stderr.
set -euo pipefail
shopt -s inherit_errexit
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_DEB_BUILD:-$top/build-deb}
# A Debian revision of the upstream version: the package is made here, not by Debian.
revision=${VELMORA_DEB_REVISION:-1}
maintainer=${VELMORA_DEB_MAINTAINER:-The Velmora developers <velmora@velmora.example.org>}

upstream_version() {
    local version
    version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
    [ -n "$version" ] || { echo "no project(Velmora VERSION ...) in CMakeLists.txt" >&2; exit 1; }
    echo "$version"
}

# The time of the last commit, so that dates in the package (file times, the changelog) do not
# change from one build of the same sources to the next.
source_date() {
    git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s
}

build_programs() {
    # hardening=+all: also bindnow and PIE, which lintian looks for.
    local cppflags cxxflags ldflags
    cppflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
    cxxflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
    ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
    bash "$top/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
        -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
}

# The debian/ folder that dpkg-shlibdeps and dpkg-gencontrol read: control and changelog.
# xdg-utils is recommended: the launcher opens the address in the browser with xdg-open.
# The changelog has one entry, which closes no bug of Debian's (lintian warns
# initial-upload-closes-no-bugs): the package is not uploaded to Debian.
write_debian_folder() {
    local folder=$1 version=$2 date=$3
    mkdir -p "$folder"
    cat >"$folder/control" <<CONTROL
Source: velmora
Section: net
Priority: optional
Maintainer: $maintainer

Package: velmora
Architecture: any
Depends: \${shlibs:Depends}
Recommends: xdg-utils
Description: share a folder with phones and computers on the local network
 Velmora publishes one folder of this computer to the local network over plain
 HTTP, so that a phone or another computer on the same Wi-Fi can browse it in a
 web browser, download its files, search it by file name and upload files into
 it, optionally behind one user name and password.
 .
 velmoraconsole is the server, run in a terminal. velmora is a small window
 that starts and stops it and shows the address as a QR code to scan with a
 phone.
CONTROL
    cat >"$folder/changelog" <<CHANGELOG
velmora ($version) unstable; urgency=medium

  * Velmora ${version%-*}.

 -- $maintainer  $(date -R -u -d "@$date")
CHANGELOG
}

# The years of the commits, "2025-2026" (a single year once), for the copyright notice; the
# year of the sources' date outside a git clone.
copyright_years() {
    local first last
    first=$(git -C "$top" log --reverse --format=%cd --date=format:%Y 2>/dev/null | head -n 1) || true
    last=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y)
    if [ -z "$first" ] || [ "$first" = "$last" ]; then
        echo "$last"
    else
        echo "$first-$last"
    fi
}

# The machine-readable copyright file, its licence text taken from LICENSE. The notice carries
# the years, which lintian looks for.
write_copyright() {
    {
        echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
        echo "Upstream-Name: Velmora"
        echo
        echo "Files: *"
        echo "Copyright: $(copyright_years) The Velmora developers"
        echo "License: Expat"
        # The text after the title and the copyright line, each line indented, blank ones as " .".
        sed -n '/^Permission is hereby granted/,$p' "$top/LICENSE" | sed 's/^$/./; s/^/ /'
    } >"$1"
}

# The installed tree under $root: cmake's install, stripped as Debian strips, and the files of
# a Debian package's documentation.
stage_files() {
    local root=$1 debian=$2 doc=$1/usr/share/doc/velmora page
    rm -rf "$root"
    DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
    strip --remove-section=.comment --remove-section=.note --strip-unneeded \
        "$root/usr/bin/velmoraconsole" "$root/usr/bin/velmora"
    mkdir -p "$doc" "$root/usr/share/man/man1"
    cp "$top/README.md" "$doc/README.md"
    gzip -9nc "$debian/changelog" >"$doc/changelog.Debian.gz"
    write_copyright "$doc/copyright"
    for page in velmoraconsole.1 velmora.1; do
        gzip -9nc "$top/scripts/debian/$page" >"$root/usr/share/man/man1/$page.gz"
    done
    # The same modes whatever the umask of the build.
    find "$root" -type d -exec chmod 0755 {} +
    find "$root" -type f -exec chmod 0644 {} +
    chmod 0755 "$root/usr/bin/velmoraconsole" "$root/usr/bin/velmora"
}

# DEBIAN/control (with Depends from the programs' libraries and Installed-Size) and md5sums.
write_control() {
    local root=$1 work=$2
    mkdir -p "$root/DEBIAN"
    (cd "$work" &&
        dpkg-shlibdeps -Tdebian/substvars -e"$root/usr/bin/velmoraconsole" -e"$root/usr/bin/velmora" &&
        dpkg-gencontrol -pvelmora -P"$root" -Tdebian/substvars -fdebian/files)
    (cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
    chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
}

bash "$top/scripts/install-deps.sh" >&2
version=$(upstream_version)-$revision
SOURCE_DATE_EPOCH=$(source_date)
export SOURCE_DATE_EPOCH
architecture=$(dpkg --print-architecture)
build_programs >&2
# The package's tree where dpkg-shlibdeps expects it: debian/<package>/.
work=$build/deb
root=$work/debian/velmora
rm -rf "$work"
write_debian_folder "$work/debian" "$version" "$SOURCE_DATE_EPOCH"
stage_files "$root" "$work/debian"
write_control "$root" "$work"
mkdir -p "$top/dist"
package=$top/dist/velmora_${version}_${architecture}.deb
rm -f "$package"
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
