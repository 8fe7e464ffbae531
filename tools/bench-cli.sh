#!/usr/bin/env bash
# Speed of the console program as a script sees it, whole process included:
# the start-up for --help, and "list --json" against a 20,000-build catalogue
# served by the local test service on loopback. Prints "name value unit"
# lines, each the median of several runs, and a "FAIL" line for each figure
# over its limit (exit code 1 then).
# Usage: tools/bench-cli.sh [BUILD_DIR]   (default build-test; needs the
#        kilnworth-cli and kilnworth-bench-service targets)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
cli="$build/kilnworth-cli"
service_program="$build/tests/kilnworth-bench-service"
for program in "$cli" "$service_program"; do
    [[ -x $program ]] || { echo "no $program: build it first" >&2; exit 2; }
done
runs=${KILNWORTH_BENCH_RUNS:-9}

urls=$(mktemp)
"$service_program" >"$urls" &
service=$!
trap 'kill "$service" 2>/dev/null || true; rm -f "$urls"' EXIT
for _ in $(seq 100); do [[ -s $urls ]] && break; sleep 0.1; done
url=$(head -n 1 "$urls")
export KILNWORTH_API_URL="$url" KILNWORTH_SITE_URL="$url"

# Median wall time in milliseconds of running "$@" $runs times.
median_ms() {
    local times=() start end
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.1f", $1 / 1000 }'
}

lines=$("$cli" list --json | grep -c '"event":"build"' || true)
[[ $lines -eq 20000 ]] || { echo "FAIL list --json printed $lines builds, not 20000"; exit 1; }

failed=0
report() { # name value limit
    echo "$1 $2 ms"
    if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v > l) }'; then
        echo "FAIL $1 over $3 ms"
        failed=1
    fi
}
report cli_help_startup "$(median_ms "$cli" --help)" 50
report cli_list_json_20000 "$(median_ms "$cli" list --json)" 500
exit $failed
