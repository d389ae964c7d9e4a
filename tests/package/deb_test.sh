#!/usr/bin/env bash
# Checks the Debian package: lintian finds no error and no warning but the ones explained below;
# its listing holds the programs, the menu entry, the icons, the manual pages and the
# documentation, and no other file. Then, in a throwaway Debian 12 root made by debootstrap (a plain chroot sharing this
# machine's network, never this machine's own system), apt installs it with its dependencies;
# the installed velmoraconsole serves a folder on 127.0.0.1 to curl, for root and for an
# ordinary user, each writing the log in their own ~/.local/state/velmora/; the launcher starts;
# apt-get remove leaves no file of the package behind, and the users' files stay.
# usage: deb_test.sh <velmora_*.deb>   (as root)
# Kept in /var/cache/velmora-deb (VELMORA_DEB_CACHE) for the next runs: the debootstrap
# output, the packages apt downloads, and a copy of it with the package's dependencies
# installed (made again when they change).
set -euo pipefail
shopt -s inherit_errexit
package=$(realpath "${1:?usage: deb_test.sh <velmora_*.deb>}")
cache=${VELMORA_DEB_CACHE:-/var/cache/velmora-deb}
mirror=${VELMORA_DEB_MIRROR:-http://deb.debian.org/debian}
suite=bookworm
base=$cache/$suite

fail() { echo "FAIL: $*" >&2; exit 1; }
phase() { echo "== $* (at ${SECONDS}s)"; }

# Waits up to a minute for a condition (a command), so that a fault fails instead of hanging.
wait_for() {
    local tries=600
    until "$@"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}

# --- The package file ------------------------------------------------------------------------

# Warnings that stay, each with its reason; any other warning or error fails.
allowed_warnings=(
    # The changelog's single entry closes no "intent to package" bug: that is a bug report in
    # Debian's own archive, and this package is not uploaded there.
    initial-upload-closes-no-bugs
)

check_lintian() {
    local output tag line unexpected=()
    # lintian warns that it runs as root, on stderr; only its findings are wanted.
    output=$(lintian --tag-display-limit 0 "$package" 2>/dev/null) || true
    [ -z "$output" ] || echo "$output"
    while IFS= read -r line; do
        case "$line" in
            E:* | W:*)
                tag=$(awk '{print $3}' <<<"$line")
                if [[ $line == E:* ]] || [[ " ${allowed_warnings[*]} " != *" $tag "* ]]; then
                    unexpected+=("$line")
                fi
                ;;
        esac
    done <<<"$output"
    [ ${#unexpected[@]} -eq 0 ] || fail "lintian: ${unexpected[*]}"
}

# The paths in the package, without the leading "." and the trailing "/" of folders.
package_paths() {
    dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^\.\?$'
}

check_listing() {
    local listing path size expected=(
        /usr/bin/velmoraconsole /usr/bin/velmora
        /usr/share/applications/velmora.desktop
        /usr/share/icons/hicolor/scalable/apps/velmora.svg
        /usr/share/doc/velmora/README.md /usr/share/doc/velmora/changelog.Debian.gz
        /usr/share/doc/velmora/copyright
        /usr/share/man/man1/velmoraconsole.1.gz /usr/share/man/man1/velmora.1.gz)
    for size in 16 24 32 48 64 128 256; do
        expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/velmora.png")
    done
    listing=$(dpkg-deb -c "$package")
    echo "$listing"
    for path in "${expected[@]}"; do
        grep -qE "[[:space:]]\.$path\$" <<<"$listing" || fail "the package lacks $path"
    done
    # No other file (a bundled library, a build leftover) travels along; all belong to root.
    while IFS= read -r path; do
        [[ " ${expected[*]} " == *" $path "* ]] || fail "the package holds $path too"
    done < <(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sed 's|^\./|/|')
    ! awk '$2 != "root/root"' <<<"$listing" | grep -q . || fail "files not owned by root in the package"
    # The dependencies were found from the programs.
    dpkg-deb -f "$package" Depends | grep -q 'libmicrohttpd' || fail "Depends lacks libmicrohttpd"
    dpkg-deb -f "$package" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks libqt6widgets6"
}

# --- The throwaway Debian root ---------------------------------------------------------------

# The base root is made once (minimal Debian 12) and copied for each run. One run at a time
# uses the cache: apt locks the downloaded packages' folder that all runs share.
prepare_base() {
    mkdir -p "$cache"
    exec 9>"$cache/lock"
    flock 9
    [ -e "$cache/$suite.ready" ] && return
    rm -rf --one-file-system "$base"
    echo "debootstrap $suite into $base (once) ..."
    debootstrap --variant=minbase "$suite" "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        { tail -20 "$cache/debootstrap.log" >&2; fail "debootstrap failed"; }
    touch "$cache/$suite.ready"
}

work=
root=
mounts=()
running=()

unmount_all() {
    local index
    for ((index = ${#mounts[@]} - 1; index >= 0; index--)); do
        umount "${mounts[index]}" || umount -l "${mounts[index]}" || true
    done
    mounts=()
}

# Removes the throwaway folder; one that is still mounted is left in place rather than
# removed through the mount.
remove_work() {
    [ -n "$work" ] || return 0
    if grep -qF " $work/" /proc/mounts; then
        echo "warning: $work is still mounted and stays" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    work=
}

# Ends what the test started in the root, unmounts what it mounted, then removes the root.
clean_up() {
    local pid
    for pid in "${running[@]}"; do
        stop "$pid" 2>/dev/null || true
    done
    unmount_all
    remove_work
}
trap clean_up EXIT
trap 'exit 130' INT TERM

mount_in_root() {
    mkdir -p "$root$2"
    mount "${@:3}" "$1" "$root$2"
    mounts+=("$root$2")
}

# The start of a command in the root, in a clean environment: as root, and as the user anna
# (uid 1000, no account entry needed). Arrays, so that a command started in the background with
# one is itself the process $! names.
root_command=()
anna_command=()

in_root() { "${root_command[@]}" "$@"; }

# Ends a process the test started and waits for it; its exit status is returned.
stop() {
    local pid=$1 status=0 others=() other
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || status=$?
    for other in "${running[@]}"; do
        [ "$other" = "$pid" ] || others+=("$other")
    done
    running=("${others[@]}")
    return $status
}

# A throwaway root copied from the one given, with /proc and the shared folder of downloaded
# packages mounted.
make_root() {
    work=$(mktemp -d /var/tmp/velmora-deb-test.XXXXXX)
    root=$work/root
    root_command=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
                  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
    anna_command=(chroot --userspec=1000:1000 "$root" /usr/bin/env -i PATH=/usr/bin:/bin
                  HOME=/home/anna LANG=C.UTF-8)
    cp -a "$1" "$root"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    # No service starts inside the root, and dpkg need not sync a root that is thrown away.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 0755 "$root/usr/sbin/policy-rc.d"
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/velmora-test-unsafe-io"
    mount_in_root proc /proc -t proc
    mkdir -p "$cache/archives/partial"
    mount_in_root "$cache/archives" /var/cache/apt/archives --bind
    mkdir -p "$root/home/anna"
    chown 1000:1000 "$root/home/anna"
}

# apt as a user runs it, recommended packages included. It downloads as root here: its own user
# has another id inside the root than the cache's owner. Without /dev/pts dpkg runs without a
# terminal.
apt_get() { in_root apt-get -q -o APT::Sandbox::User=root -o Dpkg::Use-Pty=0 "$@"; }

install_package() {
    cp "$package" "$root/tmp/"
    apt_get update >/dev/null
    apt_get install -y "/tmp/$(basename "$package")" >"$work/install.log" 2>&1 ||
        { tail -30 "$work/install.log" >&2; fail "apt-get install failed"; }
    in_root dpkg-query -W -f='${Status}' velmora | grep -q "install ok installed" || fail "velmora is not installed"
    [ "$(in_root sh -c 'command -v velmoraconsole')" = /usr/bin/velmoraconsole ] || fail "velmoraconsole is not on the PATH"
}

# A root with the package's dependencies as apt installed them for it, made from the base when
# the package's Depends or Recommends are new to the cache (apt-get install of the package, then
# apt-get remove), so that later runs install only the package. A root made for other
# dependencies goes.
dependencies=
prepare_dependencies() {
    local key
    key=$(dpkg-deb -f "$package" Depends Recommends | sha256sum | cut -c1-16)
    dependencies=$cache/$suite-dependencies-$key
    [ -e "$dependencies.ready" ] && return
    rm -rf --one-file-system "$cache/$suite-dependencies-"*
    phase "apt-get install in a fresh $suite root, kept for later runs without the package"
    make_root "$base"
    install_package
    apt_get remove -y velmora >"$work/remove.log" 2>&1 ||
        { cat "$work/remove.log" >&2; fail "apt-get remove failed"; }
    unmount_all
    ! grep -qF " $work/" /proc/mounts || fail "$work is still mounted"
    rm "$root/tmp/$(basename "$package")"
    mv "$root" "$dependencies"
    touch "$dependencies.ready"
    remove_work
}

# --- The installed programs ------------------------------------------------------------------

# Serves the root's /srv/share as the user given ("root" or "anna") on a free port of
# 127.0.0.1, fetches a file and a missing one with curl, stops the server and checks its log.
serve_as() {
    local user=$1 home=$2 command=("${root_command[@]}") port server tries=5
    [ "$user" = root ] || command=("${anna_command[@]}")
    while :; do
        port=$((20000 + RANDOM % 40000))
        "${command[@]}" velmoraconsole path=/srv/share "port=$port" </dev/null >"$work/server-$user.out" 2>&1 &
        server=$!
        running+=("$server")
        fetched() { curl -sf --max-time 5 "http://127.0.0.1:$port/hello.txt" >"$work/fetched" 2>/dev/null; }
        ended() { ! kill -0 "$server" 2>/dev/null; }
        wait_for eval 'fetched || ended' || fail "the server as $user neither served nor ended"
        fetched && break
        # It ended: mostly another program holds the port.
        stop "$server" || true
        tries=$((tries - 1))
        [ $tries -gt 0 ] || { cat "$work/server-$user.out" >&2; fail "the server as $user did not start"; }
    done
    [ "$(cat "$work/fetched")" = "hello from the package test" ] || fail "the server as $user sent another file"
    curl -s --max-time 5 -o /dev/null "http://127.0.0.1:$port/no-such-file-$user" || true
    stop "$server" || fail "the server as $user did not end cleanly"
    [ -f "$root$home/.local/state/velmora/log.txt" ] || fail "no log in $home/.local/state/velmora as $user"
    grep -q "no-such-file-$user" "$root$home/.local/state/velmora/log.txt" || fail "the log as $user lacks the request"
    [ ! -e "$root/usr/bin/log.txt" ] || fail "the server as $user wrote its log beside the program"
}

# The launcher starts (its libraries and Qt's platform plugin are there) as far as taking its
# one-per-user place: the socket in the user's private folder. Without a display it draws
# off screen.
check_launcher() {
    local launcher
    "${anna_command[@]}" QT_QPA_PLATFORM=offscreen velmora </dev/null >"$work/launcher.out" 2>&1 &
    launcher=$!
    running+=("$launcher")
    listening() { find "$root/tmp/velmora-1000" -type s 2>/dev/null | grep -q .; }
    wait_for listening || { cat "$work/launcher.out" >&2; fail "the launcher did not start"; }
    kill -0 "$launcher" 2>/dev/null || fail "the launcher ended by itself"
    stop "$launcher" || true
}

# After apt-get remove, a path of the package may only remain as a folder another installed
# package owns; the users' logs stay.
check_removal() {
    local path left=()
    apt_get remove -y velmora >"$work/remove.log" 2>&1 ||
        { cat "$work/remove.log" >&2; fail "apt-get remove failed"; }
    while IFS= read -r path; do
        if [ -e "$root$path" ] || [ -L "$root$path" ]; then
            if [ ! -d "$root$path" ] || [ -L "$root$path" ] || ! in_root dpkg-query -S "$path" >/dev/null 2>&1; then
                left+=("$path")
            fi
        fi
    done < <(package_paths)
    [ ${#left[@]} -eq 0 ] || fail "apt-get remove left ${left[*]}"
    [ -f "$root/root/.local/state/velmora/log.txt" ] || fail "removing the package removed root's log"
    [ -f "$root/home/anna/.local/state/velmora/log.txt" ] || fail "removing the package removed anna's log"
}

phase "lintian"
check_lintian
phase "contents"
check_listing
prepare_base
prepare_dependencies
phase "apt-get install in a throwaway $suite root"
make_root "$dependencies"
install_package
phase "serving as root and as a user, the launcher"
mkdir -p "$root/srv/share"
echo "hello from the package test" >"$root/srv/share/hello.txt"
serve_as root /root
serve_as anna /home/anna
check_launcher
phase "apt-get remove"
check_removal
echo "The Debian package passed: lintian, its contents, install, serving, launcher, removal."
