#!/usr/bin/env bash
# Soak: a Release server with the login on serves mixed load from several loops at once for a
# long time: folder pages, Range downloads, searches, uploads checked by sha256, logins good
# and bad, and bursts of wrk. Every answer's status is checked. The server's memory and
# descriptors are sampled into a CSV. Exits non-zero on any error, any upload that arrived
# different, or growth of memory or descriptors beyond the tolerances.
#
#   bench/soak.sh [SECONDS] [path/to/velmoraconsole]   (defaults: 1200, build/server/velmoraconsole)
#
# Environment: SAMPLE_EVERY seconds between samples (default 10), WARMUP seconds left out of
# the memory check (default 60), RSS_GROWTH_PERCENT (default 20), FD_SLACK (default 5),
# KEEP=1 keeps the temp folder (data, logs, samples.csv).
set -euo pipefail

DURATION=${1:-1200}
# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "${2:-}"

SAMPLE_EVERY=${SAMPLE_EVERY:-10}
WARMUP=${WARMUP:-60}
RSS_GROWTH_PERCENT=${RSS_GROWTH_PERCENT:-20}
FD_SLACK=${FD_SLACK:-5}
LOGIN_USER=soak
LOGIN_PASSWORD="$(head -c 12 /dev/urandom | base64) &=;"
MAX_UPLOAD=$((20 * 1024 * 1024))
CLIP_MIB=(1 8 32)
SMALL_SIZE=4096
# Bad logins come from these addresses in turn, so that none comes near the throttle's 20
# failures in 10 minutes; the good ones and everything else come from 127.0.0.1.
BAD_LOGIN_ADDRESSES=100

[[ $DURATION =~ ^[1-9][0-9]*$ ]] || { log "not a number of seconds: $DURATION"; exit 1; }
require_tools curl wrk python3 sha256sum
make_work soak
DATA=$WORK/data
SAMPLES=$WORK/samples.csv
END=$((EPOCHSECONDS + DURATION))

# --- Data ----------------------------------------------------------------------------------

# A folder of pages, large files to download in ranges, a tree to search and a folder for the
# uploads. Names mix blanks, accents and Chinese, as published folders do.
make_data() {
    log "creating data in $DATA"
    mkdir -p "$DATA/pages" "$DATA/media" "$DATA/uploads" "$WORK/sources" "$WORK/results"
    local i d
    for i in $(seq -w 1 300); do
        printf 'page %s\n' "$i" >"$DATA/pages/entry $i été 照片.txt"
    done
    for i in "${CLIP_MIB[@]}"; do
        head -c $((i * 1024 * 1024)) /dev/urandom >"$DATA/media/clip-$i.bin"
    done
    head -c "$SMALL_SIZE" /dev/urandom >"$DATA/small.bin"
    for d in $(seq -w 1 20); do
        mkdir -p "$DATA/tree/folder $d"
        for i in $(seq -w 1 50); do
            if ((10#$i % 10 == 0)); then
                : >"$DATA/tree/folder $d/holiday-$d-$i.txt"
            else
                : >"$DATA/tree/folder $d/notes-$d-$i.txt"
            fi
        done
    done
    HOLIDAY_FILES=$(find "$DATA/tree" -name 'holiday-*' | wc -l)
}

# --- Requests ------------------------------------------------------------------------------

URL=
RESULTS=

# Every request has a time limit: a server that stops answering shows as errors, not as a
# soak that never ends.
http() { curl -s -m 120 "$@"; }

ok() { printf '%s ok\n' "$1" >>"$RESULTS"; }

fail() {
    printf '%s error %s\n' "$1" "$2" >>"$RESULTS"
    log "error: $1: $2"
}

# `expect KIND STATUS CURL-ARGS...`: one request whose answer must have that status.
expect() {
    local kind=$1 expected=$2 status
    shift 2
    status=$(http -o /dev/null -w '%{http_code}' "$@") || true
    if [[ $status == "$expected" ]]; then ok "$kind"; else fail "$kind" "status ${status:-none}, not $expected: $*"; fi
}

# Logs in from 127.0.0.1 and prints the session cookie; nothing when the login failed.
session_cookie() {
    http -o /dev/null -D - --data-urlencode "user=$LOGIN_USER" --data-urlencode "password=$LOGIN_PASSWORD" \
        "$URL/Authorization" | tr -d '\r' | sed -n 's/^set-cookie: *FPWebSession=\([^;]*\).*/\1/Ip'
}

# Every loop logs in first and then uses its own session. A failed command in a loop is
# counted, never the end of the loop.
begin_loop() {
    set +e
    RESULTS=$WORK/results/$1.txt
    COOKIE=$(session_cookie)
    if [[ -z $COOKIE ]]; then
        fail login "no session cookie for the $1 loop"
        COOKIE=none
    fi
}

running() { ((EPOCHSECONDS < END)); }

# The sha256 of length bytes of file from offset on.
part_sha() {
    local file=$1 offset=$2 length=$3
    tail -c +$((offset + 1)) "$file" | head -c "$length" | sha256sum | cut -d' ' -f1
}

# --- Loops ---------------------------------------------------------------------------------

page_loop() {
    begin_loop pages
    local i
    while running; do
        expect page 200 -b "FPWebSession=$COOKIE" "$URL/pages"
        i=$(printf '%02d' $((RANDOM % 20 + 1)))
        expect page 200 -b "FPWebSession=$COOKIE" "$URL/tree/folder%20$i"
        expect page 200 -b "FPWebSession=$COOKIE" "$URL/"
        expect gate 307 "$URL/pages"  # no session: sent to the login
    done
}

# `fetch_checked KIND STATUS FILE OFFSET LENGTH CURL-ARGS...`: the answer must have that status
# and hold those bytes of the file.
fetch_checked() {
    local kind=$1 expected=$2 file=$3 offset=$4 length=$5 status
    shift 5
    rm -f "$WORK/download.part"
    status=$(http -w '%{http_code}' -o "$WORK/download.part" "$@") || true
    if [[ $status != "$expected" ]]; then
        fail "$kind" "status ${status:-none}, not $expected: bytes $offset+$length of ${file##*/}"
    elif [[ $(sha256sum <"$WORK/download.part" | cut -d' ' -f1) != "$(part_sha "$file" "$offset" "$length")" ]]; then
        fail "$kind" "bytes $offset+$length of ${file##*/} differ from the file"
    else
        ok "$kind"
    fi
}

range_loop() {
    begin_loop ranges
    local n=0 file size offset length url
    while running; do
        n=$((n + 1))
        file=$DATA/media/clip-${CLIP_MIB[RANDOM % ${#CLIP_MIB[@]}]}.bin
        url=$URL/media/${file##*/}
        size=$(stat -c %s "$file")
        offset=$(((RANDOM * 32768 + RANDOM) % size))
        length=$(((RANDOM * 32768 + RANDOM) % 1048576 + 1))
        ((offset + length <= size)) || length=$((size - offset))
        fetch_checked range 206 "$file" "$offset" "$length" -b "FPWebSession=$COOKIE" \
            -r "$offset-$((offset + length - 1))" "$url"
        expect range 416 -b "FPWebSession=$COOKIE" -r "$size-" "$url"
        if ((n % 10 == 0)); then
            fetch_checked download 200 "$file" 0 "$size" -b "FPWebSession=$COOKIE" "$url"
        fi
    done
}

search_loop() {
    begin_loop searches
    local page found
    while running; do
        page=$(http -b "FPWebSession=$COOKIE" -w '\n%{http_code}' "$URL/SEARCH/?q=holiday") || true
        found=$(grep -o 'holiday-[0-9]*-[0-9]*\.txt' <<<"$page" | sort -u | wc -l)
        if [[ ${page##*$'\n'} != 200 ]]; then
            fail search "status ${page##*$'\n'}, not 200"
        elif ((found != HOLIDAY_FILES)); then
            fail search "$found of $HOLIDAY_FILES files found"
        else
            ok search
        fi
        expect search 200 -b "FPWebSession=$COOKIE" "$URL/SEARCH/tree/folder%2007?q=NOTES%2007"
    done
}

# Sizes from 1 KiB to 20 MiB, evenly spread over their logarithm: mostly small files, now
# and then a large one, as people upload.
random_upload_size() {
    awk -v seed="$RANDOM$RANDOM" -v max="$MAX_UPLOAD" \
        'BEGIN { srand(seed); printf "%d", 1024 * exp(rand() * log(max / 1024)) }'
}

upload_loop() {
    begin_loop "uploads-$1"
    local n=0 name source size status sent
    while running; do
        n=$((n + 1))
        name="soak $1-$n été.bin"
        source=$WORK/sources/$1.bin
        size=$(random_upload_size)
        head -c "$size" /dev/urandom >"$source"
        status=$(http -o /dev/null -w '%{http_code}' -b "FPWebSession=$COOKIE" \
            -F "file=@$source;filename=$name" "$URL/uploads/") || true
        if [[ $status != 200 ]]; then
            fail upload "status ${status:-none}, not 200: $size bytes"
        elif [[ ! -f $DATA/uploads/$name ]]; then
            fail upload "$name is missing after a 200"
        else
            ok upload
            sent=$(sha256sum <"$source" | cut -d' ' -f1)
            if [[ $(sha256sum <"$DATA/uploads/$name" | cut -d' ' -f1) == "$sent" ]]; then
                ok checksum
            else
                fail checksum "$name ($size bytes) differs from what was sent"
            fi
        fi
        rm -f "$DATA/uploads/$name"
    done
}

login_loop() {
    begin_loop logins
    local n=0 address cookie page
    while running; do
        n=$((n + 1))
        cookie=$(session_cookie)
        if [[ -n $cookie ]]; then ok login; else fail login "a right login gave no session cookie"; fi
        expect login 200 -b "FPWebSession=$cookie" "$URL/pages"
        if ((n % 3 == 0)); then
            address=127.0.0.$((100 + n / 3 % BAD_LOGIN_ADDRESSES))
            page=$(http -D - -o /dev/null --interface "$address" --data-urlencode "user=$LOGIN_USER" \
                --data-urlencode "password=wrong" -w '%{http_code}' "$URL/Authorization") || true
            if [[ ${page: -3} != 200 ]]; then
                fail bad_login "status ${page: -3}, not 200, from $address"
            elif grep -qi '^set-cookie:' <<<"$page"; then
                fail bad_login "a wrong password gave a session cookie"
            else
                ok bad_login
            fi
        fi
        sleep 0.5
    done
}

# wrk counts redirects as successes: an answer of another size than the file's shows them.
burst_loop() {
    begin_loop bursts
    local output requests errors per_request
    while running; do
        output=$(wrk -t1 -c32 -d5s -H "Cookie: FPWebSession=$COOKIE" "$URL/small.bin")
        requests=$(awk '/ requests in / { print $1 }' <<<"$output")
        errors=$(($(wrk_errors "$output") + $(wrk_non2xx "$output")))
        per_request=$(wrk_bytes_per_request "$output")
        if ((errors > 0)) || [[ $per_request == - ]] || ((per_request < SMALL_SIZE)); then
            fail burst "$errors errors, $per_request bytes per request in: $(tr '\n' ' ' <<<"$output")"
        else
            printf 'burst ok %s\n' "$requests" >>"$RESULTS"
        fi
        sleep 10
    done
}

# --- Samples -------------------------------------------------------------------------------

# seconds,rss_kB,hwm_kB,fds,threads
sample() {
    local status=/proc/$SERVER_PID/status rss hwm threads fds
    rss=$(awk '/^VmRSS:/ { print $2 }' "$status" 2>/dev/null) || return 0
    hwm=$(awk '/^VmHWM:/ { print $2 }' "$status" 2>/dev/null) || return 0
    threads=$(awk '/^Threads:/ { print $2 }' "$status" 2>/dev/null) || return 0
    fds=$(descriptors)
    printf '%s,%s,%s,%s,%s\n' "$((EPOCHSECONDS - START))" "$rss" "$hwm" "$fds" "$threads" >>"$SAMPLES"
}

descriptors() { find "/proc/$SERVER_PID/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }

# Waits until the server holds at most limit descriptors (its connections closed), at most
# 15 seconds; prints the count then.
settled_descriptors() {
    local limit=$1 count
    for _ in $(seq 1 150); do
        count=$(descriptors)
        ((count > limit)) || break
        sleep 0.1
    done
    echo "$count"
}

# --- Main ----------------------------------------------------------------------------------

LOOP_PIDS=()
# shellcheck disable=SC2317  # run by the EXIT trap
stop_loops() {
    local pid
    ((${#LOOP_PIDS[@]})) || return 0  # a bare wait would wait for the server too
    for pid in "${LOOP_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait "${LOOP_PIDS[@]}" 2>/dev/null || true
    LOOP_PIDS=()
}
trap 'stop_loops; cleanup' EXIT

make_data
VELMORA_PASSWORD=$LOGIN_PASSWORD start_velmora "$DATA" "user=$LOGIN_USER"
URL=http://127.0.0.1:$SERVER_PORT
START=$EPOCHSECONDS
FDS_BEFORE=$(descriptors)
echo "seconds,rss_kB,hwm_kB,fds,threads" >"$SAMPLES"
sample
log "soak of $DURATION s on port $SERVER_PORT; samples every $SAMPLE_EVERY s in $SAMPLES"

page_loop & LOOP_PIDS+=($!)
range_loop & LOOP_PIDS+=($!)
search_loop & LOOP_PIDS+=($!)
upload_loop a & LOOP_PIDS+=($!)
upload_loop b & LOOP_PIDS+=($!)
login_loop & LOOP_PIDS+=($!)
burst_loop & LOOP_PIDS+=($!)

while running; do
    sleep "$SAMPLE_EVERY"
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
        log "the server has ended"
        break
    fi
    sample
done
# The loops end after their current request.
wait "${LOOP_PIDS[@]}" || true
LOOP_PIDS=()
SERVER_ALIVE=1
kill -0 "$SERVER_PID" 2>/dev/null || SERVER_ALIVE=0
FDS_AFTER=-
if ((SERVER_ALIVE)); then
    FDS_AFTER=$(settled_descriptors $((FDS_BEFORE + FD_SLACK)))
fi

# --- Report --------------------------------------------------------------------------------

cat "$WORK"/results/*.txt >"$WORK/results.txt"
RESULTS=$WORK/results.txt
FAILED=0

echo
echo "Soak of $DURATION s: requests per kind (wrk bursts count every request)"
awk '{ n = ($2 == "ok" && $3 != "") ? $3 : 1; count[$1] += n; if ($2 != "ok") bad[$1] += n }
     END { for (k in count) printf "  %-10s %10d   errors %d\n", k, count[k], bad[k] }' "$RESULTS" | sort
ERRORS=$(awk '$2 != "ok" { n++ } END { print n + 0 }' "$RESULTS")
CHECKED=$(awk '$1 == "checksum" { n++ } END { print n + 0 }' "$RESULTS")
MISMATCHED=$(awk '$1 == "checksum" && $2 != "ok" { n++ } END { print n + 0 }' "$RESULTS")
echo "errors: $ERRORS"
echo "uploads checked: $CHECKED, checksums different: $MISMATCHED"
((ERRORS == 0)) || FAILED=1
((CHECKED > 0)) || { echo "no upload was checked"; FAILED=1; }

# Figures of the samples: first, last and largest; the memory of the first minute after the
# warm-up against that of the last minute.
column_stats() {
    awk -F, -v c="$1" 'NR > 1 { if (first == "") first = $c; last = $c; if ($c > max) max = $c }
                       END { printf "first %s, last %s, max %s", first, last, max }' "$SAMPLES"
}
window_mean() {
    awk -F, -v from="$1" -v to="$2" 'NR > 1 && $1 >= from && $1 < to { s += $2; n++ }
                                     END { if (n) printf "%.0f", s / n; else print "-" }' "$SAMPLES"
}
echo "RSS kB: $(column_stats 2)"
echo "peak RSS (VmHWM) kB: $(awk -F, 'END { print $3 }' "$SAMPLES")"
echo "descriptors: $(column_stats 4); $FDS_BEFORE before the load, $FDS_AFTER once it was over"
echo "threads: $(column_stats 5)"

LAST=$((EPOCHSECONDS - START))
if ((DURATION >= WARMUP + 120)); then
    EARLY=$(window_mean "$WARMUP" $((WARMUP + 60)))
    LATE=$(window_mean $((LAST - 60)) $((LAST + 1)))
    echo "mean RSS kB: $EARLY in the first minute after ${WARMUP}s of warm-up, $LATE in the last minute"
    if [[ $EARLY == - || $LATE == - ]] || ((LATE * 100 > EARLY * (100 + RSS_GROWTH_PERCENT))); then
        echo "memory grew more than $RSS_GROWTH_PERCENT%"
        FAILED=1
    fi
else
    echo "memory growth not judged: the run is shorter than ${WARMUP}s of warm-up and two minutes"
fi
if ((!SERVER_ALIVE)); then
    echo "the server ended during the soak"
    FAILED=1
elif ((FDS_AFTER > FDS_BEFORE + FD_SLACK)); then
    echo "descriptors grew by more than $FD_SLACK"
    FAILED=1
fi

echo
if ((FAILED)); then echo "SOAK FAILED"; else echo "soak passed"; fi
echo "Samples: $SAMPLES, every result: $RESULTS (kept with KEEP=1)"
exit "$FAILED"
