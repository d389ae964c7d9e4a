#!/usr/bin/env bash
# The page of a folder of 10,000 files with mostly non-ASCII names (about 2.8 MB of HTML from
# velmoraconsole), served by velmoraconsole and by nginx with autoindex: one client fetching it,
# and wrk keeping 4 connections busy on it. Prints medians and the ratios ours/nginx.
#
#   bench/page.sh [path/to/velmoraconsole]      (default: build/server/velmoraconsole)
#
# Environment: ROUNDS (default 3), DURATION of each wrk run in seconds (default 10),
# PAGE_RUNS single fetches per server and round (default 9), KEEP=1 keeps the temp folder.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

DURATION=${DURATION:-10}
PAGE_RUNS=${PAGE_RUNS:-9}
SERVERS=(velmora nginx)
# Plain ASCII, so that the URL needs no escaping and only the file names carry the weight.
FOLDER=many

require_tools curl wrk nginx python3
require_root "nginx runs its workers as root to read the private temporary folder"
make_work page
DATA=$WORK/data

# --- Data ----------------------------------------------------------------------------------

# Nine names in ten mix Chinese, Cyrillic and accented Latin words, as a shared photo or
# document folder does; their escaped links make the page about 2.8 MB. Always the same names.
make_data() {
    log "creating 10,000 files in $DATA/$FOLDER"
    python3 - "$DATA/$FOLDER" <<'EOF'
import os
import sys

folder = sys.argv[1]
os.makedirs(folder)
chinese = ["假期照片", "家庭聚会", "工作报告", "旅行日记", "会议记录", "毕业典礼", "生日快乐", "春节联欢"]
cyrillic = ["Отпуск", "Москва", "Семья", "Документы", "Фотографии", "Праздник", "Дача"]
accented = ["été", "café", "Noël", "mañana", "Zürich", "crème", "señor", "façade"]
plain = ["holiday", "report", "notes", "scan"]
for i in range(10000):
    if i % 10 == 9:
        name = f"{plain[(i // 10) % 4]}-{accented[i % 8]}-{i:05d}.txt"
    else:
        name = f"{chinese[i % 8]} {cyrillic[i % 7]} {accented[(i // 7) % 8]} {i:05d}.txt"
    with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
        f.write(f"entry {i}\n")
EOF
    sync
}

# --- Servers -------------------------------------------------------------------------------

# nginx as in bench/run.sh, plus "charset utf-8": autoindex then shortens long names by
# characters rather than bytes, and the browser is told how to read the names.
NGINX_HTTP_EXTRA="charset utf-8;"

# --- Measurements --------------------------------------------------------------------------

measure_single() {
    local server=$1 url answer code
    url=$(folder_url "$server" "$FOLDER")
    answer=$(curl -s -o /dev/null -w '%{http_code} %{size_download}' "$url" || true)
    code=${answer%% *}
    record page_status "$server" "$code"
    record page_bytes "$server" "${answer##* }"
    [[ $code == 200 ]] || log "    warning: $server answered $code for $url"
    for _ in $(seq 1 "$PAGE_RUNS"); do
        record page_ms "$server" "$(seconds_to_ms "$(curl -s -o /dev/null -w '%{time_total}' "$url" || echo 0)")"
    done
}

measure_wrk() {
    local server=$1 output
    output=$(wrk -t2 -c4 "-d${DURATION}s" "$(folder_url "$server" "$FOLDER")" || true)
    record pages_per_s_c4 "$server" "$(wrk_requests_per_s "$output")"
    record c4_MBps "$server" "$(awk '/^Transfer\/sec:/ {
        v = $2; u = substr(v, length(v) - 1); n = v + 0
        if (u == "GB") n *= 1024; else if (u == "KB") n /= 1024; else if (u !~ /MB/) n /= 1048576
        printf "%.1f", n }' <<<"$output")"
    record c4_errors "$server" "$(wrk_errors "$output")"
    record c4_non2xx "$server" "$(wrk_non2xx "$output")"
}

measure_server() {
    local server=$1
    "start_$server" "$DATA"
    # One fetch first, so that both servers start from a read folder.
    curl -s -o /dev/null "$(folder_url "$server" "$FOLDER")" || true
    measure_single "$server"
    measure_wrk "$server"
    if [[ $server == velmora ]]; then record peak_kB velmora "$(peak_memory_kb)"; fi
    stop_server
}

# --- Report --------------------------------------------------------------------------------

report() {
    echo
    echo "Folder of 10,000 files, medians of $ROUNDS rounds (one client: $PAGE_RUNS fetches per round;" \
        "wrk -t2 -c4 for ${DURATION}s)"
    report_header nginx
    report_row page_ms nginx "lower"
    report_row pages_per_s_c4 nginx "higher"
    report_row c4_MBps nginx "higher (page bytes differ)"
    report_row c4_errors nginx ""
    report_row c4_non2xx nginx ""
    report_row page_bytes nginx ""
    printf '%-26s %12s %12s\n' page_status "$(distinct page_status velmora)" "$(distinct page_status nginx)"
    printf '%-26s %12s   %s\n' peak_kB "$(median peak_kB velmora)" "velmoraconsole, after the wrk run"
    report_footer
}

# --- Main ----------------------------------------------------------------------------------

make_data
each_round measure_server "${SERVERS[@]}"
report
