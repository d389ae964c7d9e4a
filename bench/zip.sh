#!/usr/bin/env bash
# A folder of 100 files of 10 MiB (1 GiB of random bytes) downloaded from one velmoraconsole
# twice over: as one zip ("?zip", one request) and as the 100 single files (one curl fetching
# them one after the other on one connection). Prints the medians of MB/s and the ratio
# zip/single; the target is at least 0.8.
#
#   bench/zip.sh [path/to/velmoraconsole]      (default: build/server/velmoraconsole)
#
# Environment: ROUNDS (default 3), KEEP=1 keeps the temp folder.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

FILES=100
FILE_MIB=10
FOLDER=photos

require_tools curl python3
make_work zip
DATA=$WORK/data

# --- Data ----------------------------------------------------------------------------------

make_data() {
    log "creating $FILES files of $FILE_MIB MiB in $DATA/$FOLDER"
    mkdir -p "$DATA/$FOLDER"
    local i
    for i in $(seq -w 1 "$FILES"); do
        head -c $((FILE_MIB << 20)) /dev/urandom >"$DATA/$FOLDER/IMG_$i.jpg"
    done
    sync
    # Both ways read from the page cache: the figures compare the server, not the disk.
    cat "$DATA/$FOLDER"/* >/dev/null
}

# One curl fetches every file, one after the other, on one connection.
write_single_list() {
    local i
    for i in $(seq -w 1 "$FILES"); do
        printf 'url = "http://127.0.0.1:%s/%s/IMG_%s.jpg"\noutput = "/dev/null"\n' "$SERVER_PORT" "$FOLDER" "$i"
    done >"$WORK/single.txt"
}

# --- Measurements --------------------------------------------------------------------------

measure_zip() {
    local answer code bytes speed
    answer=$(curl -s -o /dev/null -w '%{http_code} %{size_download} %{speed_download}' \
        "http://127.0.0.1:$SERVER_PORT/$FOLDER?zip" || true)
    read -r code bytes speed <<<"$answer"
    record zip_status velmora "$code"
    record zip_bytes velmora "$bytes"
    record MBps zip "$(bytes_per_s_to_MBps "$speed")"
}

measure_single() {
    local start end bytes
    write_single_list
    start=${EPOCHREALTIME/[,.]/}
    bytes=$(curl -s -K "$WORK/single.txt" -w '%{size_download}\n' | awk '{ s += $1 } END { print s + 0 }')
    end=${EPOCHREALTIME/[,.]/}
    record single_bytes velmora "$bytes"
    record MBps single "$(awk -v b="$bytes" -v a="$start" -v e="$end" 'BEGIN { printf "%.1f", b / 1048576 / ((e - a) / 1e6) }')"
}

# Each round starts the server afresh and rotates which way goes first.
measure_way() {
    start_velmora "$DATA"
    "measure_$1"
    stop_server
}

# The archive once, checked with Python's zipfile against the files on disk.
check_archive() {
    start_velmora "$DATA"
    curl -s -o "$WORK/photos.zip" "http://127.0.0.1:$SERVER_PORT/$FOLDER?zip"
    stop_server
    python3 - "$WORK/photos.zip" "$DATA/$FOLDER" <<'PY'
import os, sys, zipfile
archive, folder = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z:
    assert z.testzip() is None, "a CRC is wrong"
    names = sorted(z.namelist())
    assert names == sorted(os.listdir(folder)), "the names differ"
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            assert z.read(name) == f.read(), name
PY
    rm -f "$WORK/photos.zip"
}

# --- Report --------------------------------------------------------------------------------

report() {
    local zip single
    zip=$(median MBps zip)
    single=$(median MBps single)
    echo
    echo "$FILES files of $FILE_MIB MiB from the page cache, medians of $ROUNDS rounds"
    printf '%-26s %12s %12s %10s   %s\n' metric zip single zip/single target
    printf '%-26s %12s %12s %10s   %s\n' MBps "$zip" "$single" "$(ratio "$zip" "$single")" "at least 0.80"
    printf '%-26s %12s %12s\n' bytes "$(median zip_bytes velmora)" "$(median single_bytes velmora)"
    printf '%-26s %12s\n' zip_status "$(distinct zip_status velmora)"
    report_footer
}

# --- Main ----------------------------------------------------------------------------------

make_data
check_archive
each_round measure_way zip single
report
