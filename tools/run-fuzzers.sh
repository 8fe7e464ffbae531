#!/usr/bin/env bash
# Runs every fuzz target for a bounded time from its seed corpus; a crash, a
# hang, a leak or a sanitizer report fails the run.
# Usage: tools/run-fuzzers.sh BUILD_DIR [SECONDS_EACH]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}

for target in catalogue rewrite autorun freename zipentry zipexpand; do
    corpus=$(mktemp -d)
    cp tests/fuzz/corpus/"$target"/* "$corpus"/
    log=$(mktemp)
    if ! "$build/tests/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
            -max_len=65536 -print_final_stats=1 "$corpus" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz_$target: FAILED" >&2
        exit 1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz_$target: $runs executions in ${seconds}s, no findings"
    rm -rf "$corpus" "$log"
done
