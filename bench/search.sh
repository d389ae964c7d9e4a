#!/usr/bin/env bash
# A search by file name in a tree of 100,000 files in 5,000 folders: one request to
# velmoraconsole's /SEARCH beside "find TREE -iname '*WORD*'" on the same tree, with the page
# cache warm and dropped. Prints medians and the ratios ours/find, and the server's peak memory.
#
#   bench/search.sh [path/to/velmoraconsole]      (default: build/server/velmoraconsole)
#
# Environment: ROUNDS (default 3), WARM_RUNS and COLD_RUNS per tool and round (defaults 5 and 3),
# WORD the rare word (default holiday), ALL_WORD one that every file matches (default txt),
# KEEP=1 keeps the temp folder.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

WARM_RUNS=${WARM_RUNS:-5}
COLD_RUNS=${COLD_RUNS:-3}
WORD=${WORD:-holiday}
ALL_WORD=${ALL_WORD:-txt}
TOOLS=(velmora find)

require_tools curl find python3 sync
require_root "dropping the page cache needs it"
make_work search
TREE=$WORK/tree

CAN_DROP=1
if ! [[ -w /proc/sys/vm/drop_caches ]]; then
    CAN_DROP=0
    log "cannot write /proc/sys/vm/drop_caches here: the cold-cache runs are left out"
fi

# --- Data ----------------------------------------------------------------------------------

# 50 top folders x 100 subfolders x 20 empty files. One name in about twenty holds "holiday"
# in some case; folder names never hold a word searched for, so find and the server must look
# at every file name and neither can stop early. Every file ends in ".txt". Always the same tree.
make_tree() {
    log "creating 100,000 files in $TREE"
    python3 - "$TREE" <<'EOF'
import os
import sys

tree = sys.argv[1]
tops = ["archive", "projects", "photos", "music", "school", "family", "work", "backup", "scans", "misc"]
first = ["holiday", "Holiday", "beach", "invoice", "draft", "meeting", "garden", "birthday", "recipe",
         "concert", "receipt", "lecture", "summary", "contract", "passport", "wedding", "trip", "budget",
         "letter", "notes", "game", "report", "camera", "手机", "照片", "Отчёт", "Дача", "été", "Zürich",
         "season", "manual", "chapter", "poster", "diary", "minutes", "plan", "sketch", "ticket", "photo",
         "album"]
second = ["final", "old", "new", "copy", "v2", "scan", "signed", "big", "small", "part", "edit", "raw",
          "2019", "2020", "2021", "2022", "2023", "март", "旧", "copie"]
k = 0
for t in range(50):
    for s in range(100):
        folder = os.path.join(tree, f"{tops[t % len(tops)]}-{t:02d}", f"set-{s:03d}")
        os.makedirs(folder)
        for f in range(20):
            a = first[(k * 7919 + k // 40) % len(first)]
            b = second[(k * 104729 // 7) % len(second)]
            name = f"{a} {b} {k:06d}.txt" if k % 3 else f"{b}_{a}-{k:06d}.txt"
            open(os.path.join(folder, name), "w").close()
            k += 1
EOF
    sync
}

# --- Tools ---------------------------------------------------------------------------------

# The words as they go into the URL, encoded once here so that no fork lands inside a timing.
declare -A QUERY
for word in "$WORD" "$ALL_WORD"; do
    QUERY[$word]=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$word")
done

drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}

# One search each; prints milliseconds. curl times the request itself; find is timed around.
search_velmora() {
    local word=$1 label=$2 answer code bytes seconds
    answer=$(curl -s -o /dev/null -w '%{http_code} %{size_download} %{time_total}' \
        "http://127.0.0.1:$SERVER_PORT/SEARCH/?q=${QUERY[$word]}" || echo "000 0 0")
    read -r code bytes seconds <<<"$answer"
    record "${label}_status" velmora "$code"
    record "${label}_bytes" velmora "$bytes"
    seconds_to_ms "$seconds"
}

search_find() {
    local word=$1 start end
    start=${EPOCHREALTIME/[,.]/}
    find "$TREE" -iname "*$word*" >/dev/null
    end=${EPOCHREALTIME/[,.]/}
    elapsed_ms "$start" "$end"
}

warm_runs() {
    local tool=$1 word=$2 label=$3
    "search_$tool" "$word" "$label" >/dev/null
    for _ in $(seq 1 "$WARM_RUNS"); do
        record "${label}_warm_ms" "$tool" "$("search_$tool" "$word" "$label")"
    done
}

cold_run() {
    local tool=$1 word=$2 label=$3
    drop_caches
    record "${label}_cold_ms" "$tool" "$("search_$tool" "$word" "$label")"
}

# --- Report --------------------------------------------------------------------------------

report() {
    echo
    echo "Search in 100,000 files, medians of $ROUNDS rounds ($WARM_RUNS warm and $COLD_RUNS cold" \
        "runs per tool and round); times in ms"
    echo "find matches: \"$WORD\" $(find "$TREE" -iname "*$WORD*" | wc -l)," \
        "\"$ALL_WORD\" $(find "$TREE" -iname "*$ALL_WORD*" | wc -l)"
    report_header find
    report_row word_warm_ms find "lower"
    if ((CAN_DROP)); then report_row word_cold_ms find "lower"; fi
    report_row all_warm_ms find "lower"
    printf '%-26s %12s\n' word_answer_bytes "$(median word_bytes velmora)"
    printf '%-26s %12s\n' all_answer_bytes "$(median all_bytes velmora)"
    printf '%-26s %12s\n' word_status "$(distinct word_status velmora)"
    printf '%-26s %12s\n' all_status "$(distinct all_status velmora)"
    printf '%-26s %12s   %s\n' "peak_kB_$WORD" "$(median peak_kB_word velmora)" "after the \"$WORD\" runs"
    printf '%-26s %12s   %s\n' "peak_kB_$ALL_WORD" "$(median peak_kB_all velmora)" \
        "fresh process, after the \"$ALL_WORD\" runs"
    printf '%-26s %12s   %s\n' "find_peak_kB_$ALL_WORD" "$(median find_peak_kB_all find)" \
        "find's own, for scale"
    report_failure word_status "the search: its times are those of that answer, not of a search"
    report_footer
}

# --- Main ----------------------------------------------------------------------------------

make_tree
for round in $(seq 0 $((ROUNDS - 1))); do
    log "round $((round + 1)) of $ROUNDS"
    order=$(in_round_order "$round" "${TOOLS[@]}")

    # The server is not restarted between the cold runs: a long-running server keeps what it
    # has in memory, only the kernel forgets the tree.
    start_velmora "$TREE"
    for tool in $order; do
        log "  $tool: \"$WORD\", warm"
        warm_runs "$tool" "$WORD" word
    done
    if ((CAN_DROP)); then
        for _ in $(seq 1 "$COLD_RUNS"); do
            for tool in $order; do
                log "  $tool: \"$WORD\", cold"
                cold_run "$tool" "$WORD" word
            done
        done
    fi
    record peak_kB_word velmora "$(peak_memory_kb)"
    stop_server

    # A fresh process, so that this peak belongs to the answer that lists every file.
    start_velmora "$TREE"
    for tool in $order; do
        log "  $tool: \"$ALL_WORD\", warm"
        warm_runs "$tool" "$ALL_WORD" all
    done
    record peak_kB_all velmora "$(peak_memory_kb)"
    stop_server
done
if command -v /usr/bin/time >/dev/null; then
    record find_peak_kB_all find \
        "$( { /usr/bin/time -f %M find "$TREE" -iname "*$ALL_WORD*" >/dev/null; } 2>&1 | tail -1)"
fi
report
