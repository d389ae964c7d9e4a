# shellcheck shell=bash
# Shared by bench/run.sh, bench/page.sh, bench/search.sh, bench/upload.sh, bench/login.sh and
# bench/soak.sh: the binary and the number of rounds, checking the tools, the temporary folder,
# starting and stopping servers, wrk's figures, the rounds, and the medians and ratios of the
# report.
# Sourced, not run.
#
# A script sources it with its own arguments (the first names the binary), then calls
# require_tools and make_work before anything else.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BINARY=$(realpath "${1:-$ROOT/build/server/velmoraconsole}")
ROUNDS=${ROUNDS:-3}

# Debian package of each tool, so that the message says what to install.
declare -A TOOL_PACKAGE=(
    [curl]=curl [wrk]=wrk [nginx]=nginx [lighttpd]=lighttpd [python3]=python3
    [find]=findutils [cmp]=diffutils [/usr/bin/time]=time [sync]=coreutils [sha256sum]=coreutils
)

log() { printf '%s\n' "$*" >&2; }

# Names every missing tool at once, with the packages that bring them, then stops.
require_tools() {
    local tool missing=() packages=()
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            missing+=("$tool")
            packages+=("${TOOL_PACKAGE[$tool]:-$tool}")
        fi
    done
    if ((${#missing[@]})); then
        log "missing tools: ${missing[*]}"
        log "install them with: apt-get install -y ${packages[*]}"
        exit 1
    fi
    [[ -x $BINARY ]] || { log "not an executable: $BINARY"; exit 1; }
}

# The peers run their workers as root so that they can read the private temporary folder, and
# dropping the page cache needs root too.
require_root() {
    [[ $(id -u) == 0 ]] || { log "run as root: $1"; exit 1; }
}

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

# A fresh folder under /tmp for the data, the servers' files and the raw figures.
make_work() {
    WORK=$(mktemp -d "/tmp/velmora-$1.XXXXXX")
    RESULTS=$WORK/results.txt
    : >"$RESULTS"
    trap cleanup EXIT
    trap 'exit 130' INT TERM
}

# --- Servers -------------------------------------------------------------------------------
#
# Each start_* takes the folder to serve, picks a free port and returns once the server answers.

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Any answer will do, even 404: only the listening socket matters here.
wait_listening() {
    for _ in $(seq 1 100); do
        if curl -s -o /dev/null "http://127.0.0.1:$SERVER_PORT/"; then
            return 0
        fi
        if ! kill -0 "$SERVER_PID" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    log "server on port $SERVER_PORT did not start"
    return 1
}

# Our server runs from a copy in the temp folder, so its log files land there too. Arguments
# after the folder are passed on as they are (user=NAME).
start_velmora() {
    local folder=$1
    shift
    SERVER_PORT=$(free_port)
    mkdir -p "$WORK/velmora/runtime"
    chmod 700 "$WORK/velmora/runtime"
    cp "$BINARY" "$WORK/velmora/velmoraconsole"
    XDG_RUNTIME_DIR=$WORK/velmora/runtime LANG=C.UTF-8 \
        "$WORK/velmora/velmoraconsole" "path=$folder" "port=$SERVER_PORT" "$@" \
        </dev/null >>"$WORK/velmora/console.txt" 2>&1 &
    SERVER_PID=$!
    wait_listening
}

# Defaults but for what the comparison needs: autoindex, sendfile, a private prefix, and root
# as the worker user (the temp folder is private). The access log stays on, as ours logs too.
# A script adds directives of its own to the http block in NGINX_HTTP_EXTRA.
NGINX_HTTP_EXTRA=
start_nginx() {
    local folder=$1 prefix=$WORK/nginx
    SERVER_PORT=$(free_port)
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
    $NGINX_HTTP_EXTRA
    sendfile on;
    access_log $prefix/logs/access.log;
    client_body_temp_path $prefix/temp/body;
    proxy_temp_path $prefix/temp/proxy;
    fastcgi_temp_path $prefix/temp/fastcgi;
    uwsgi_temp_path $prefix/temp/uwsgi;
    scgi_temp_path $prefix/temp/scgi;
    server {
        listen 127.0.0.1:$SERVER_PORT;
        root $folder;
        location / { autoindex on; }
    }
}
EOF
    nginx -p "$prefix" -e "$prefix/logs/error.log" -c "$prefix/nginx.conf" &
    SERVER_PID=$!
    wait_listening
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

# Peak resident memory of the server process so far, in kB; "-" once it has gone.
peak_memory_kb() {
    awk '/^VmHWM:/ { print $2; found = 1 } END { if (!found) print "-" }' \
        "/proc/$SERVER_PID/status" 2>/dev/null || echo -
}

# Our folder pages are answered without a trailing "/"; the others redirect to it.
folder_url() {
    local server=$1 folder=$2
    if [[ $server == velmora ]]; then
        echo "http://127.0.0.1:$SERVER_PORT/$folder"
    else
        echo "http://127.0.0.1:$SERVER_PORT/$folder/"
    fi
}

# --- Figures -------------------------------------------------------------------------------

record() { printf '%s %s %s\n' "$1" "$2" "$3" >>"$RESULTS"; }

# Between two readings of ${EPOCHREALTIME/[,.]/} (microseconds), read without a subshell so
# that no fork lands inside the time.
elapsed_ms() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1000 }'
}

seconds_to_ms() {
    awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'
}

bytes_per_s_to_MBps() {
    awk -v s="$1" 'BEGIN { printf "%.1f", s / 1048576 }'
}

# Figures from the output of one wrk run, given as the argument. wrk leaves out the lines of
# socket errors and of non-2xx answers when there were none.
wrk_requests_per_s() {
    awk '/^Requests\/sec:/ { print $2 }' <<<"$1"
}

wrk_errors() {
    awk '/Socket errors:/ { gsub(",", ""); print $4 + $6 + $8 + $10; found = 1 }
         END { if (!found) print 0 }' <<<"$1"
}

wrk_non2xx() {
    awk '/Non-2xx or 3xx responses:/ { print $4; found = 1 } END { if (!found) print 0 }' <<<"$1"
}

# Bytes read per completed request. wrk counts 3xx answers as successes: a run that got
# redirects instead of the file shows here, by its small answers.
wrk_bytes_per_request() {
    awk '/ requests in / {
             n = $1; v = $5; unit = v
             sub(/^[0-9.]+/, "", unit); sub(/[A-Za-z]+$/, "", v)
             m = 1
             if (unit == "KB") m = 1024; else if (unit == "MB") m = 1048576
             else if (unit == "GB") m = 1073741824; else if (unit == "TB") m = 1099511627776
             if (n > 0) { printf "%.0f", v * m / n; found = 1 }
         }
         END { if (!found) print "-" }' <<<"$1"
}

median_of() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'
}

median() {
    local metric=$1 who=$2
    awk -v m="$metric" -v s="$who" '$1 == m && $2 == s && $3 != "-" { print $3 }' "$RESULTS" | median_of
}

# Every distinct value, for figures such as HTTP status codes where a median means nothing.
distinct() {
    local metric=$1 who=$2
    awk -v m="$metric" -v s="$who" '$1 == m && $2 == s { print $3 }' "$RESULTS" | sort -u | paste -sd, -
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || a == "" || b == "" || b == 0) print "-";
                                     else printf "%.2f", a / b }'
}

# One line of the report: ours, the peer, ours/peer, and which way is better.
report_row() {
    local metric=$1 peer=$2 better=$3 v p
    v=$(median "$metric" velmora)
    p=$(median "$metric" "$peer")
    printf '%-26s %12s %12s %10s   %s\n' "$metric" "$v" "$p" "$(ratio "$v" "$p")" "$better"
}

report_header() {
    printf '%-26s %12s %12s %10s   %s\n' metric velmora "$1" "v/$1" "better"
}

# `report_failure METRIC WHAT` adds a line under the table when any status recorded as METRIC
# for ours is a failure (000 is curl's code for no answer): its figures then time that answer.
# WHAT goes on from "velmoraconsole answered STATUS to".
report_failure() {
    local metric=$1 what=$2 status
    status=$(distinct "$metric" velmora)
    if grep -Eq '(^|,)(000|[45][0-9][0-9])' <<<"$status"; then
        echo
        echo "velmoraconsole answered $status to $what"
    fi
}

# The last lines of every report.
report_footer() {
    echo
    echo "Every figure: $RESULTS (kept with KEEP=1)"
}

# --- Rounds --------------------------------------------------------------------------------

# Rotates the order of the servers with the round, so that none always runs first.
in_round_order() {
    local round=$1
    shift
    local list=("$@") i
    for i in "${!list[@]}"; do
        echo "${list[(i + round) % ${#list[@]}]}"
    done
}

# `each_round measure SERVER...` runs `measure SERVER` for every server, ROUNDS times, in the
# rotating order.
each_round() {
    local measure=$1 round server
    shift
    for round in $(seq 0 $((ROUNDS - 1))); do
        log "round $((round + 1)) of $ROUNDS"
        for server in $(in_round_order "$round" "$@"); do
            log "  $server"
            "$measure" "$server"
        done
    done
}
