#!/usr/bin/env bash
# Installs what is missing, builds every fuzz target of tests/fuzz with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz/, and runs each for SECONDS
# (default 30), as many at once as there are processors, from its seeds in
# tests/fuzz/corpus/<name>/. Names after SECONDS run only those targets. Prints one line per target and exits non-zero on any finding
# (crash, leak, timeout, broken property), naming the input that reproduces it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true

bash "$top/scripts/install-deps.sh" --fuzz

build="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DVELMORA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in "$top"/tests/fuzz/*_fuzz.cpp; do
        name=$(basename "$source" .cpp)
        targets+=("${name%_fuzz}")
    done
fi

# The runs write their corpus, findings, logs and temporary files here, never into the sources.
mkdir -p "$build/corpus" "$build/findings" "$build/logs" "$build/tmp"
export TMPDIR="$build/tmp"
export UBSAN_OPTIONS=print_stacktrace=1

# A figure from libFuzzer's final statistics, or from its last status line ("cov: 123").
stat() {
    grep -a "^stat::$1:" "$2" | tail -n 1 | awk '{print $2}'
}
status() {
    grep -a -o "$1: [0-9]*" "$2" | tail -n 1 | awk '{print $2}'
}

# Runs one target; its report goes to $build/logs/<name>.report, and the exit code tells
# whether it found something.
run_target() {
    local name=$1
    local corpus="$build/corpus/$name" findings="$build/findings/$name" log="$build/logs/$name.log"
    local report="$build/logs/$name.report" status_code=0
    mkdir -p "$corpus" "$findings"
    cp "$top/tests/fuzz/corpus/$name"/* "$corpus"/
    "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status_code=$?
    printf '%-18s %10s execs %7s/s  cov %5s  ft %6s  corpus %5s files\n' "$name" \
        "$(stat number_of_executed_units "$log")" "$(stat average_exec_per_sec "$log")" \
        "$(status cov "$log")" "$(status ft "$log")" "$(find "$corpus" -type f | wc -l)" >"$report"
    if [ $status_code -ne 0 ]; then
        {
            echo "FINDING in $name (exit code $status_code), log: $log"
            grep -a -m 3 -E "PROPERTY FAILED|ERROR: |SUMMARY: " "$log" | sed 's/^/    /' || true
            reproducer=$(grep -a -o "Test unit written to .*" "$log" | tail -n 1 | sed 's/Test unit written to //')
            echo "    reproduce: $build/tests/fuzz/${name}_fuzz ${reproducer:-(no input written)}"
        } >>"$report"
        return 1
    fi
}

# As many targets at once as there are processors: each keeps its full time, the run takes less.
failed=0
at_once=$(nproc)
for ((first = 0; first < ${#targets[@]}; first += at_once)); do
    batch=("${targets[@]:first:at_once}")
    pids=()
    for name in "${batch[@]}"; do
        run_target "$name" &
        pids+=($!)
    done
    for index in "${!batch[@]}"; do
        wait "${pids[$index]}" || failed=1
        cat "$build/logs/${batch[$index]}.report"
    done
done
exit $failed
