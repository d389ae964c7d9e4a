# Sourced by the tests that show Windows windows under wine: a wine prefix of the test's own and
# a virtual screen (Xvfb) of its own, the windows on it found by name, and QR codes read back
# from screenshots. The caller sets WINEPREFIX and $work (a temporary folder) and calls
# stop_screen when it ends.

screen_pid=

# Wine draws the window frames itself: there is no window manager. Further `wine reg add`
# lines may follow before the screen starts.
prepare_window_prefix() {
    if [ ! -e "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        DISPLAY= wineboot -i >/dev/null 2>&1
    fi
    DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
}

start_screen() {
    DISPLAY= wineserver -w
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    screen_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    export DISPLAY=:$(cat "$work/display")
}

# Ends every program of the prefix before the screen they draw on.
stop_screen() {
    [ -n "$screen_pid" ] || return 0
    wineserver -k 2>/dev/null
    kill "$screen_pid" 2>/dev/null
    screen_pid=
}

# The ids of the shown windows named exactly $1.
windows_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

# Waits up to a minute until a window named $1 other than $2 is shown and prints its id.
wait_for_window() {
    local id
    for _ in $(seq 120); do
        id=$(windows_named "$1" | grep -vx "${2:-none}" | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        sleep 0.5
    done
    echo "no window named $1 appeared" >&2
    return 1
}

# Reads the QR codes in window $1 until they spell $2, the screenshot in $3. The picture is
# enlarged with each pixel kept whole, so that one-pixel modules reach the reader's size.
read_qr_code() {
    local window=$1 expected=$2 shot=${3:-$work/window.png} text=
    for _ in $(seq 20); do
        # Wine may still be mapping the window: a failed capture is tried again.
        if import -window "$window" "$shot" 2>/dev/null && convert "$shot" -sample 400% "$work/large.png"; then
            text=$(zbarimg -q --raw "$work/large.png" 2>/dev/null) || true
        fi
        [ "$text" = "$expected" ] && return
        sleep 0.5
    done
    echo "the QR code in window $window reads \"$text\", not \"$expected\"" >&2
    return 1
}

# Clicks window $1 at a point of its client area given at 96 dpi ($2, $3), the window shown at
# $4 dpi. The client area is the window less wine's frame: borders alike left, right and below;
# $5 and $6 are the client area's size at 96 dpi.
click_in_client_area() {
    local window=$1 x=$2 y=$3 dpi=$4 client_width=$5 client_height=$6 width height border top
    read -r width height < <(xdotool getwindowgeometry --shell "$window" |
        sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | paste -sd ' ')
    scaled() { echo $((($1 * dpi + 48) / 96)); }
    border=$(((width - $(scaled "$client_width")) / 2))
    top=$((height - border - $(scaled "$client_height")))
    xdotool mousemove --window "$window" $((border + $(scaled "$x"))) $((top + $(scaled "$y"))) click 1
}
