#!/usr/bin/env bash
# Serves the same data with velmoraconsole, nginx and "python3 -m http.server" side by side and
# prints medians and ratios. Builds nothing: give it a Release binary.
#
#   bench/run.sh [path/to/velmoraconsole]      (default: build/server/velmoraconsole)
#
# Environment: ROUNDS (default 3), DURATION of each wrk run in seconds (default 10),
# PAGE_RUNS folder-page fetches and DOWNLOAD_RUNS 1 GiB downloads per server and round
# (defaults 5 and 3), KEEP=1 keeps the temp folder.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BINARY=$(realpath "${1:-$ROOT/build/server/velmoraconsole}")
ROUNDS=${ROUNDS:-3}
DURATION=${DURATION:-10}
PAGE_RUNS=${PAGE_RUNS:-5}
DOWNLOAD_RUNS=${DOWNLOAD_RUNS:-3}
SERVERS=(velmora nginx python)

for tool in curl wrk nginx python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
[[ -x $BINARY ]] || { echo "not an executable: $BINARY" >&2; exit 1; }

WORK=$(mktemp -d /tmp/velmora-bench.XXXXXX)
DATA=$WORK/data
RESULTS=$WORK/results.txt
SERVER_PID=
SERVER_PORT=

cleanup() {
    stop_server
    if [[ ${KEEP:-0} == 1 ]]; then
        echo "kept: $WORK"
    else
        rm -rf "$WORK"
    fi
}
trap cleanup EXIT

log() { printf '%s\n' "$*" >&2; }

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

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_listening() {
    local port=$1
    for _ in $(seq 1 100); do
        if curl -s -o /dev/null "http://127.0.0.1:$port/small.bin"; then
            return 0
        fi
        sleep 0.1
    done
    log "server on port $port did not start"
    return 1
}

# Our server runs from a copy in the temp folder, so its log files land there too.
start_velmora() {
    mkdir -p "$WORK/velmora/runtime"
    chmod 700 "$WORK/velmora/runtime"
    cp "$BINARY" "$WORK/velmora/velmoraconsole"
    XDG_RUNTIME_DIR=$WORK/velmora/runtime LANG=C.UTF-8 \
        "$WORK/velmora/velmoraconsole" "path=$DATA" "port=$SERVER_PORT" \
        </dev/null >>"$WORK/velmora/console.txt" 2>&1 &
    SERVER_PID=$!
}

# Defaults but for what the comparison needs: autoindex, sendfile, a private prefix, and root
# as the worker user (the temp folder is private). The access log stays on, as ours logs too.
start_nginx() {
    local prefix=$WORK/nginx
    mkdir -p "$prefix/logs" "$prefix/temp"
    cat >"$prefix/nginx.conf" <<EOF
daemon off;
user root;
worker_processes auto;
worker_rlimit_nofile 8192;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 4096; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    sendfile on;
    access_log $prefix/logs/access.log;
    client_body_temp_path $prefix/temp/body;
    proxy_temp_path $prefix/temp/proxy;
    fastcgi_temp_path $prefix/temp/fastcgi;
    uwsgi_temp_path $prefix/temp/uwsgi;
    scgi_temp_path $prefix/temp/scgi;
    server {
        listen 127.0.0.1:$SERVER_PORT;
        root $DATA;
        location / { autoindex on; }
    }
}
EOF
    nginx -p "$prefix" -e "$prefix/logs/error.log" -c "$prefix/nginx.conf" &
    SERVER_PID=$!
}

start_python() {
    python3 -m http.server "$SERVER_PORT" --bind 127.0.0.1 --directory "$DATA" \
        >>"$WORK/python.txt" 2>&1 &
    SERVER_PID=$!
}

start_server() {
    SERVER_PORT=$(free_port)
    "start_$1"
    wait_listening "$SERVER_PORT"
}

stop_server() {
    local status=0
    if [[ -n $SERVER_PID ]]; then
        if ! kill -TERM "$SERVER_PID" 2>/dev/null; then
            wait "$SERVER_PID" || status=$?
            log "    the server had ended by itself (exit status $status): its figures are void"
        fi
        wait "$SERVER_PID" 2>/dev/null || true
        SERVER_PID=
    fi
}

# Peak resident memory of the server process so far, in kB.
peak_memory_kb() {
    awk '/^VmHWM:/ { print $2 }' "/proc/$SERVER_PID/status"
}

# --- Measurements --------------------------------------------------------------------------

record() { printf '%s %s %s\n' "$1" "$2" "$3" >>"$RESULTS"; }

# Our folder pages are answered without a trailing "/"; the others redirect to it.
folder_url() {
    if [[ $1 == velmora ]]; then
        echo "http://127.0.0.1:$SERVER_PORT/many"
    else
        echo "http://127.0.0.1:$SERVER_PORT/many/"
    fi
}

# One download over loopback swings widely on a small machine: every run is a sample.
measure_download() {
    local server=$1 speed
    for _ in $(seq 1 "$DOWNLOAD_RUNS"); do
        speed=$(curl -s -o /dev/null -w '%{speed_download}' "http://127.0.0.1:$SERVER_PORT/big.bin")
        record download_MBps "$server" "$(awk -v s="$speed" 'BEGIN { printf "%.1f", s / 1048576 }')"
    done
}

# Runs wrk against the 4 KiB file and records requests/s, socket errors and non-2xx answers.
measure_wrk() {
    local server=$1 connections=$2 output
    output=$(wrk -t2 "-c$connections" "-d${DURATION}s" "http://127.0.0.1:$SERVER_PORT/small.bin")
    record "small_c${connections}_req_per_s" "$server" \
        "$(awk '/^Requests\/sec:/ { print $2 }' <<<"$output")"
    record "small_c${connections}_errors" "$server" \
        "$(awk '/Socket errors:/ { gsub(",", ""); print $4 + $6 + $8 + $10; found = 1 }
                END { if (!found) print 0 }' <<<"$output")"
    record "small_c${connections}_non2xx" "$server" \
        "$(awk '/Non-2xx or 3xx responses:/ { print $4; found = 1 } END { if (!found) print 0 }' <<<"$output")"
}

measure_folder_page() {
    local server=$1 url times=()
    url=$(folder_url "$server")
    curl -s -o /dev/null "$url"
    for _ in $(seq 1 "$PAGE_RUNS"); do
        times+=("$(curl -s -o /dev/null -w '%{time_total}' "$url")")
    done
    record folder_page_ms "$server" "$(printf '%s\n' "${times[@]}" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] * 1000 }')"
    record folder_page_bytes "$server" "$(curl -s -o /dev/null -w '%{size_download}' "$url")"
}

# Two runs of one server: the peaks of memory are taken from separate processes.
measure_server() {
    local server=$1
    log "  $server"
    start_server "$server"
    measure_download "$server"
    measure_wrk "$server" 64
    if [[ $server == velmora ]]; then record peak_kB_c64 velmora "$(peak_memory_kb)"; fi
    measure_folder_page "$server"
    stop_server

    start_server "$server"
    measure_wrk "$server" 1000
    if [[ $server == velmora ]]; then record peak_kB_c1000 velmora "$(peak_memory_kb)"; fi
    stop_server
}

# --- Report --------------------------------------------------------------------------------

median() {
    local metric=$1 server=$2
    awk -v m="$metric" -v s="$server" '$1 == m && $2 == s { print $3 }' "$RESULTS" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'
}

report_row() {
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
    report_row download_MBps ">= 0.9 x nginx"
    report_row small_c64_req_per_s ">= 0.5 x nginx, >= 3 x python"
    report_row small_c64_errors ""
    report_row small_c64_non2xx ""
    report_row small_c1000_req_per_s ""
    report_row small_c1000_errors "0"
    report_row small_c1000_non2xx "0"
    report_row folder_page_ms "<= 1.5 x nginx"
    report_row folder_page_bytes ""
    printf '%-22s %12s   %s\n' peak_kB_c64 "$(median peak_kB_c64 velmora)" "< 30 MB (30720 kB)"
    printf '%-22s %12s   %s\n' peak_kB_c1000 "$(median peak_kB_c1000 velmora)" "< 40 MB (40960 kB)"
    echo
    echo "Every figure: $RESULTS (kept with KEEP=1)"
}

# --- Main ----------------------------------------------------------------------------------

make_data
: >"$RESULTS"
for round in $(seq 0 $((ROUNDS - 1))); do
    log "round $((round + 1)) of $ROUNDS"
    for i in "${!SERVERS[@]}"; do
        measure_server "${SERVERS[(i + round) % ${#SERVERS[@]}]}"
    done
done
report
