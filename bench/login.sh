#!/usr/bin/env bash
# What the login costs a logged-in client: velmoraconsole serves a 4 KiB file under wrk -t2 -c64
# once openly and once behind user and password, wrk sending the session cookie of a login
# made with curl. Prints medians and the ratio login/open.
#
#   bench/login.sh [path/to/velmoraconsole]      (default: build/server/velmoraconsole)
#
# Environment: ROUNDS (default 3), DURATION of each wrk run in seconds (default 10), KEEP=1
# keeps the temp folder.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

DURATION=${DURATION:-10}
LOGIN_USER=bench
# Characters that the form must carry encoded.
LOGIN_PASSWORD="$(head -c 12 /dev/urandom | base64) &=;"
SERVERS=(open login)

require_tools curl wrk python3
make_work login
DATA=$WORK/data

mkdir -p "$DATA"
head -c 4096 /dev/urandom >"$DATA/small.bin"

# --- Servers -------------------------------------------------------------------------------

start_open() {
    start_velmora "$1"
}

# The password goes through the environment, as README advises.
start_login() {
    VELMORA_PASSWORD=$LOGIN_PASSWORD start_velmora "$1" "user=$LOGIN_USER"
}

# Logs in as a browser would and prints the value of the session cookie; nothing when no
# session was given.
log_in() {
    curl -s -o /dev/null -D - --data-urlencode "user=$LOGIN_USER" \
        --data-urlencode "password=$LOGIN_PASSWORD" "http://127.0.0.1:$SERVER_PORT/Authorization" |
        tr -d '\r' | sed -n 's/^set-cookie: *FPWebSession=\([^;]*\).*/\1/Ip'
}

# --- Measurements --------------------------------------------------------------------------

# One request with the headers wrk sends: its status and the bytes of the whole answer.
fetch_once() {
    curl -s -o /dev/null -w '%{http_code} %{size_header} %{size_download}' "$@" \
        "http://127.0.0.1:$SERVER_PORT/small.bin"
}

# wrk counts redirects as successes, so each run is checked three ways: a request with the
# same headers gets 200 just before and just after it, and its bytes per request match the
# size of that answer. A run that fails the last is counted in short_runs.
measure_server() {
    local server=$1 headers=() cookie before after header_bytes body_bytes answer_bytes per_request output
    "start_$server" "$DATA"
    if [[ $server == login ]]; then
        cookie=$(log_in)
        [[ -n $cookie ]] || { log "the login gave no session cookie"; exit 1; }
        headers=(-H "Cookie: FPWebSession=$cookie")
    fi
    read -r before header_bytes body_bytes <<<"$(fetch_once "${headers[@]}")"
    answer_bytes=$((header_bytes + body_bytes))
    output=$(wrk -t2 -c64 "-d${DURATION}s" "${headers[@]}" "http://127.0.0.1:$SERVER_PORT/small.bin")
    read -r after _ _ <<<"$(fetch_once "${headers[@]}")"
    stop_server

    per_request=$(wrk_bytes_per_request "$output")
    record req_per_s "$server" "$(wrk_requests_per_s "$output")"
    record errors "$server" "$(wrk_errors "$output")"
    record non2xx "$server" "$(wrk_non2xx "$output")"
    record bytes_per_request "$server" "$per_request"
    record answer_bytes "$server" "$answer_bytes"
    record status "$server" "$before"
    record status "$server" "$after"
    if [[ $per_request == - ]] || ((per_request * 100 < answer_bytes * 99)); then
        log "    $per_request bytes per request, but the file's answer has $answer_bytes:" \
            "some answers were not the file"
        record short_runs "$server" 1
    fi
}

# --- Report --------------------------------------------------------------------------------

login_row() {
    local metric=$1 target=$2 l o
    l=$(median "$metric" login)
    o=$(median "$metric" open)
    printf '%-18s %12s %12s %10s   %s\n' "$metric" "$l" "$o" "$(ratio "$l" "$o")" "$target"
}

report() {
    local short server
    echo
    echo "Medians of $ROUNDS rounds (wrk -t2 -c64, ${DURATION}s, a 4 KiB file; login: with the" \
        "session cookie)"
    printf '%-18s %12s %12s %10s   %s\n' metric login open login/open target
    login_row req_per_s ">= 0.8"
    login_row errors "0"
    login_row non2xx "0"
    login_row bytes_per_request ""
    login_row answer_bytes ""
    echo
    echo "status with the same headers before and after each run: login $(distinct status login)," \
        "open $(distinct status open)"
    short=$(awk '$1 == "short_runs" { n++ } END { print n + 0 }' "$RESULTS")
    if ((short)); then
        echo "$short run(s) read fewer bytes per request than the file's answer: not every" \
            "answer was the file, so those figures are not of serving it"
    fi
    for server in "${SERVERS[@]}"; do
        if [[ $(distinct status "$server") != 200 ]]; then
            echo "$server: a request for the file was not answered 200 around a run: its figures" \
                "are not of serving it"
        fi
    done
    report_footer
}

# --- Main ----------------------------------------------------------------------------------

each_round measure_server "${SERVERS[@]}"
report
