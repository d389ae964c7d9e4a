#!/usr/bin/env bash
# Uploads of a 1 GiB file: a multipart POST into a folder of velmoraconsole, a resumable upload
# (tus: a creation, then the whole file in one PATCH) into the same folder, beside a WebDAV PUT
# to lighttpd, then 8 uploads of 128 MiB at once to each. Checks that every uploaded file is
# whole, prints MB/s medians, the ratios ours/lighttpd and resumable/multipart, and the servers'
# peak memory.
#
#   bench/upload.sh [path/to/velmoraconsole]      (default: build/server/velmoraconsole)
#
# Environment: ROUNDS (default 3), UPLOAD_RUNS 1 GiB uploads per server and round (default 3),
# PARALLEL uploads at once (default 8) of PARALLEL_MIB each (default 128), KEEP=1 keeps the
# temp folder.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

UPLOAD_RUNS=${UPLOAD_RUNS:-3}
PARALLEL=${PARALLEL:-8}
PARALLEL_MIB=${PARALLEL_MIB:-128}
SERVERS=(velmora tus lighttpd)
WEBDAV_MODULE=/usr/lib/lighttpd/mod_webdav.so

require_tools curl lighttpd python3 cmp sync
if [[ ! -e $WEBDAV_MODULE ]]; then
    log "missing lighttpd's WebDAV module ($WEBDAV_MODULE)"
    log "install it with: apt-get install -y lighttpd-mod-webdav"
    exit 1
fi
make_work upload
SOURCE=$WORK/source
DATA=$WORK/data
LIGHTTPD=$WORK/lighttpd

# Where each server puts what it receives.
declare -A TARGET=([velmora]=$DATA/upload-folder [tus]=$DATA/upload-folder [lighttpd]=$LIGHTTPD/root/dav)

# --- Data ----------------------------------------------------------------------------------

make_data() {
    log "creating the files to upload in $SOURCE"
    mkdir -p "$SOURCE" "${TARGET[velmora]}" "${TARGET[lighttpd]}" "$LIGHTTPD/upload-temp"
    # Random bytes, so that nothing along the way can profit from runs of zeros.
    head -c $((1024 * 1024 * 1024)) /dev/urandom >"$SOURCE/big.bin"
    head -c $((PARALLEL_MIB * 1024 * 1024)) /dev/urandom >"$SOURCE/part.bin"
    # Written back and cached before the first upload, so no server pays for reading them.
    sync
    cat "$SOURCE/big.bin" "$SOURCE/part.bin" >/dev/null
}

# --- Servers -------------------------------------------------------------------------------

# Defaults but for WebDAV on /dav, its request bodies buffered in a folder on the same file
# system (so that the finished upload can be moved into place, not copied), and an access log,
# as ours logs every request too.
start_lighttpd() {
    SERVER_PORT=$(free_port)
    cat >"$LIGHTTPD/lighttpd.conf" <<EOF
server.document-root = "$LIGHTTPD/root"
server.bind = "127.0.0.1"
server.port = $SERVER_PORT
server.modules = ("mod_webdav", "mod_accesslog")
server.upload-dirs = ("$LIGHTTPD/upload-temp")
server.errorlog = "$LIGHTTPD/error.log"
accesslog.filename = "$LIGHTTPD/access.log"
\$HTTP["url"] =~ "^/dav(\$|/)" { webdav.activate = "enable" }
EOF
    lighttpd -D -f "$LIGHTTPD/lighttpd.conf" &
    SERVER_PID=$!
    wait_listening
}

# The same program, taking resumable uploads; their records go to a state folder of the run.
start_tus() {
    export XDG_STATE_HOME=$WORK/velmora/state
    start_velmora "$@"
}

# A resumable upload: the creation, then the whole file in one PATCH, whose status and speed
# count (the creation is a few hundred bytes). curl -T puts the file's name after an address
# ending in "/", so the PATCH goes to the folder's address without it (the same upload).
upload_tus() {
    local file=$1 name=$2 address
    address=$(curl -s -o /dev/null -w '%header{location}' -X POST -H 'Tus-Resumable: 1.0.0' \
        -H "Upload-Length: $(stat -c %s "$file")" -H "Upload-Metadata: filename $(printf %s "$name" | base64 -w0)" \
        "http://127.0.0.1:$SERVER_PORT/upload-folder/") || address=
    curl -s -o /dev/null -w '%{http_code} %{speed_upload}' -X PATCH -T "$file" -H 'Expect:' \
        -H 'Tus-Resumable: 1.0.0' -H 'Upload-Offset: 0' -H 'Content-Type: application/offset+octet-stream' \
        "http://127.0.0.1:$SERVER_PORT${address/\/\?/?}" || echo "000 0"
}

# One upload; prints the HTTP status and curl's upload speed in bytes/s.
upload() {
    local server=$1 file=$2 name=$3
    if [[ $server == tus ]]; then
        upload_tus "$file" "$name"
    elif [[ $server == velmora ]]; then
        curl -s -o /dev/null -w '%{http_code} %{speed_upload}' -F "file=@$file" \
            "http://127.0.0.1:$SERVER_PORT/upload-folder/" || echo "000 0"
    else
        curl -s -o /dev/null -w '%{http_code} %{speed_upload}' -T "$file" \
            "http://127.0.0.1:$SERVER_PORT/dav/$name" || echo "000 0"
    fi
}

# Warns unless the server's folder holds exactly `expected` files, each equal to the source.
check_whole() {
    local server=$1 source=$2 expected=$3 what=$4 files=() file bad=0
    shopt -s nullglob
    files=("${TARGET[$server]}"/*)
    shopt -u nullglob
    for file in "${files[@]}"; do
        if ! cmp -s "$source" "$file"; then
            log "    warning: $server, $what: $(basename "$file") differs from what was sent"
            bad=$((bad + 1))
        fi
    done
    if ((${#files[@]} != expected)); then
        log "    warning: $server, $what: ${#files[@]} files arrived, $expected expected" \
            "$(cd "${TARGET[$server]}" && ls -m)"
        if ((${#files[@]} < expected)); then bad=$((bad + expected - ${#files[@]})); fi
    fi
    record not_whole "$server" "$bad"
}

# Empties the server's folder and writes back what is left, so that no run pays for the last.
clear_target() {
    rm -f "${TARGET[$1]}"/*
    sync
}

# --- Measurements --------------------------------------------------------------------------

measure_single() {
    local server=$1 answer run
    start_"$server" "$DATA"
    for run in $(seq 1 "$UPLOAD_RUNS"); do
        answer=$(upload "$server" "$SOURCE/big.bin" big.bin)
        record single_status "$server" "${answer%% *}"
        record single_MBps "$server" "$(bytes_per_s_to_MBps "${answer##* }")"
        check_whole "$server" "$SOURCE/big.bin" 1 "1 GiB upload $run"
        clear_target "$server"
        if ((run == 1)); then record peak_kB_first "$server" "$(peak_memory_kb)"; fi
    done
    record peak_kB_single "$server" "$(peak_memory_kb)"
    stop_server
}

# All at once, under one name, so that ours must number the copies; the speed is the total
# of bytes over the time from the first start to the last end.
measure_parallel() {
    local server=$1 i pids=() start end
    start_"$server" "$DATA"
    start=${EPOCHREALTIME/[,.]/}
    for i in $(seq 1 "$PARALLEL"); do
        if [[ $server != lighttpd ]]; then
            upload "$server" "$SOURCE/part.bin" part.bin >"$WORK/parallel-$i.txt" &
        else
            upload "$server" "$SOURCE/part.bin" "part-$i.bin" >"$WORK/parallel-$i.txt" &
        fi
        pids+=($!)
    done
    wait "${pids[@]}"
    end=${EPOCHREALTIME/[,.]/}
    for i in $(seq 1 "$PARALLEL"); do
        record parallel_status "$server" "$(cut -d' ' -f1 "$WORK/parallel-$i.txt")"
    done
    record parallel_MBps "$server" "$(awk -v n="$PARALLEL" -v m="$PARALLEL_MIB" -v a="$start" -v b="$end" \
        'BEGIN { printf "%.1f", n * m / ((b - a) / 1e6) }')"
    check_whole "$server" "$SOURCE/part.bin" "$PARALLEL" "$PARALLEL uploads at once"
    clear_target "$server"
    record peak_kB_parallel "$server" "$(peak_memory_kb)"
    stop_server
}

# Each of the two starts the server afresh.
measure_server() {
    measure_single "$1"
    measure_parallel "$1"
}

# --- Report --------------------------------------------------------------------------------

report() {
    echo
    echo "Uploads, medians of $ROUNDS rounds ($UPLOAD_RUNS uploads of 1 GiB per server and round;" \
        "then $PARALLEL of $PARALLEL_MIB MiB at once); MB/s are MiB/s"
    report_header lighttpd
    report_row single_MBps lighttpd "higher"
    report_row parallel_MBps lighttpd "higher (total of all $PARALLEL)"
    report_row peak_kB_first lighttpd "lower (fresh process, after its first 1 GiB upload)"
    report_row peak_kB_single lighttpd "lower (the same process, after $UPLOAD_RUNS x 1 GiB)"
    report_row peak_kB_parallel lighttpd "lower (fresh process, $PARALLEL at once)"
    printf '%-26s %12s %12s\n' single_status "$(distinct single_status velmora)" \
        "$(distinct single_status lighttpd)"
    printf '%-26s %12s %12s\n' parallel_status "$(distinct parallel_status velmora)" \
        "$(distinct parallel_status lighttpd)"
    printf '%-26s %12s %12s   %s\n' uploads_not_whole \
        "$(awk '$1 == "not_whole" && $2 == "velmora" { n += $3 } END { print n + 0 }' "$RESULTS")" \
        "$(awk '$1 == "not_whole" && $2 == "lighttpd" { n += $3 } END { print n + 0 }' "$RESULTS")" \
        "files missing or damaged, all runs"
    report_failure single_status "the upload: its speeds are those of that answer, not of an upload"
    echo
    echo "Resumable uploads (tus, one PATCH per file) beside the multipart upload and lighttpd"
    printf '%-26s %12s %12s %12s %10s %10s\n' metric tus velmora lighttpd t/velmora t/lighttpd
    tus_row single_MBps
    tus_row parallel_MBps
    tus_row peak_kB_first
    tus_row peak_kB_parallel
    printf '%-26s %12s\n' single_status "$(distinct single_status tus)"
    printf '%-26s %12s\n' parallel_status "$(distinct parallel_status tus)"
    report_footer
}

# One line of the resumable table: tus, the multipart upload, lighttpd, and the two ratios.
tus_row() {
    local metric=$1 t v l
    t=$(median "$metric" tus)
    v=$(median "$metric" velmora)
    l=$(median "$metric" lighttpd)
    printf '%-26s %12s %12s %12s %10s %10s\n' "$metric" "$t" "$v" "$l" "$(ratio "$t" "$v")" "$(ratio "$t" "$l")"
}

# --- Main ----------------------------------------------------------------------------------

make_data
each_round measure_server "${SERVERS[@]}"
report
