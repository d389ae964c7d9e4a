#!/usr/bin/env bash
# Serves the same data with velmoraconsole, nginx and "python3 -m http.server" side by side and
# prints medians and ratios. Builds nothing: give it a Release binary.
#
#   bench/run.sh [path/to/velmoraconsole]      (default: build/server/velmoraconsole)
#
# Environment: ROUNDS (default 3), DURATION of each wrk run in seconds (default 10),
# PAGE_RUNS folder-page fetches and DOWNLOAD_RUNS 1 GiB downloads per server and round
# (defaults 5 and 3), KEEP=1 keeps the temp folder, SERVERS the servers to run (default
# "velmora nginx python"; "velmora" alone compares two builds of ours in a third of the time).
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

DURATION=${DURATION:-10}
PAGE_RUNS=${PAGE_RUNS:-5}
DOWNLOAD_RUNS=${DOWNLOAD_RUNS:-3}
read -r -a SERVERS <<<"${SERVERS:-velmora nginx python}"

require_tools curl wrk nginx python3
make_work bench
DATA=$WORK/data

# --- Data ----------------------------------------------------------------------------------

make_data() {
    log "creating data in $DATA"
    mkdir -p "$DATA/many"
    # Random bytes, so that nothing along the way can profit from runs of zeros.
    head -c $((1024 * 1024 * 1024)) /dev/urandom >"$DATA/big.bin"
    head -c 4096 /dev/urandom >"$DATA/small.bin"
    (cd "$DATA/many" && for i in $(seq -w 1 10000); do printf 'entry %s\n' "$i" >"file-$i.txt"; done)
    # Written back and cached before the first server runs, so no server pays for the writing.
    sync
    cat "$DATA/big.bin" >/dev/null
}

# --- Servers -------------------------------------------------------------------------------

start_python() {
    SERVER_PORT=$(free_port)
    python3 -m http.server "$SERVER_PORT" --bind 127.0.0.1 --directory "$1" \
        >>"$WORK/python.txt" 2>&1 &
    SERVER_PID=$!
    wait_listening
}

# --- Measurements --------------------------------------------------------------------------

# One download over loopback swings widely on a small machine: every run is a sample.
measure_download() {
    local server=$1 speed
    for _ in $(seq 1 "$DOWNLOAD_RUNS"); do
        speed=$(curl -s -o /dev/null -w '%{speed_download}' "http://127.0.0.1:$SERVER_PORT/big.bin")
        record download_MBps "$server" "$(bytes_per_s_to_MBps "$speed")"
    done
}

# Runs wrk against the 4 KiB file and records requests/s, socket errors and non-2xx answers.
measure_wrk() {
    local server=$1 connections=$2 output
    output=$(wrk -t2 "-c$connections" "-d${DURATION}s" "http://127.0.0.1:$SERVER_PORT/small.bin")
    record "small_c${connections}_req_per_s" "$server" "$(wrk_requests_per_s "$output")"
    record "small_c${connections}_errors" "$server" "$(wrk_errors "$output")"
    record "small_c${connections}_non2xx" "$server" "$(wrk_non2xx "$output")"
}

# One figure a round: the median of the fetches.
measure_folder_page() {
    local server=$1 url times=()
    url=$(folder_url "$server" many)
    curl -s -o /dev/null "$url"
    for _ in $(seq 1 "$PAGE_RUNS"); do
        times+=("$(curl -s -o /dev/null -w '%{time_total}' "$url")")
    done
    record folder_page_ms "$server" "$(seconds_to_ms "$(printf '%s\n' "${times[@]}" | median_of)")"
    record folder_page_bytes "$server" "$(curl -s -o /dev/null -w '%{size_download}' "$url")"
}

# Two runs of one server: the peaks of memory are taken from separate processes.
measure_server() {
    local server=$1
    "start_$server" "$DATA"
    measure_download "$server"
    measure_wrk "$server" 64
    if [[ $server == velmora ]]; then record peak_kB_c64 velmora "$(peak_memory_kb)"; fi
    measure_folder_page "$server"
    stop_server

    if [[ $server == velmora ]]; then
        # wrk opens all its connections from 127.0.0.1; ours lets one address hold 128 unless
        # told otherwise.
        start_velmora "$DATA" connections-per-address=1100
    else
        "start_$server" "$DATA"
    fi
    measure_wrk "$server" 1000
    if [[ $server == velmora ]]; then record peak_kB_c1000 velmora "$(peak_memory_kb)"; fi
    stop_server
}

# --- Report --------------------------------------------------------------------------------

# Wider than report_row of lib.sh: ours beside both peers, with the target of each figure.
target_row() {
    local metric=$1 target=$2 v n p
    v=$(median "$metric" velmora)
    n=$(median "$metric" nginx)
    p=$(median "$metric" python)
    printf '%-22s %12s %12s %12s %9s %9s   %s\n' "$metric" "$v" "$n" "$p" "$(ratio "$v" "$n")" \
        "$(ratio "$v" "$p")" "$target"
}

report() {
    echo
    echo "Medians of $ROUNDS rounds (wrk runs of ${DURATION}s; $DOWNLOAD_RUNS downloads per round;" \
        "the folder page a median of $PAGE_RUNS fetches)"
    printf '%-22s %12s %12s %12s %9s %9s   %s\n' metric velmora nginx python v/nginx v/python target
    target_row download_MBps ">= 0.9 x nginx"
    target_row small_c64_req_per_s ">= 0.5 x nginx, >= 3 x python"
    target_row small_c64_errors ""
    target_row small_c64_non2xx ""
    target_row small_c1000_req_per_s ""
    target_row small_c1000_errors "0"
    target_row small_c1000_non2xx "0"
    target_row folder_page_ms "<= 1.5 x nginx"
    target_row folder_page_bytes ""
    printf '%-22s %12s   %s\n' peak_kB_c64 "$(median peak_kB_c64 velmora)" "< 30 MB (30720 kB)"
    printf '%-22s %12s   %s\n' peak_kB_c1000 "$(median peak_kB_c1000 velmora)" "< 40 MB (40960 kB)"
    report_footer
}

# --- Main ----------------------------------------------------------------------------------

make_data
each_round measure_server "${SERVERS[@]}"
report
