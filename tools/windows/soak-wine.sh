#!/usr/bin/env bash
# Runs Windows suites under Wine many times, optionally while the machine is
# busy, as tools/soak.sh does for the Linux ones: a wait that holds on a
# quiet machine and gives way under load shows up here, not later in CI.
#
# Usage: tools/windows/soak-wine.sh [-n RUNS] [-l LOADERS] BUILD_DIR SUITE...
#   -n RUNS      runs of each suite (default 10)
#   -l LOADERS   busy processes beside the runs (default 3)
# Each run goes through run-tests-wine.sh (same prefix, display and DLL path)
# with only that suite. Logs of failed runs are kept under /tmp. Exit code 1
# when any run failed.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=10 loaders=3
while getopts "n:l:" option; do
    case $option in
        n) runs=$OPTARG ;;
        l) loaders=$OPTARG ;;
        *) sed -n '2,11p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
(($# >= 2)) || { sed -n '2,11p' "$0" >&2; exit 2; }
[[ $runs =~ ^[0-9]+$ && $loaders =~ ^[0-9]+$ ]] || { echo "soak-wine: -n and -l take numbers" >&2; exit 2; }
build=$1
shift

logs=$(mktemp -d /tmp/soak-wine.XXXXXX)
busy=()
stop_load() {
    local pid
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    busy=()
}
trap stop_load EXIT
for ((i = 0; i < loaders; ++i)); do
    yes >/dev/null &
    busy+=($!)
done

failures=0
for suite in "$@"; do
    passed=0 begin=$SECONDS
    for ((run = 1; run <= runs; ++run)); do
        log="$logs/$suite-$run.log"
        if KILNWORTH_WINE_SUITES=$suite KILNWORTH_WINE_SUITES_ONLY=1 \
            tools/windows/run-tests-wine.sh "$build" >"$log" 2>&1; then
            passed=$((passed + 1))
            cp "$build/$suite.wine.log" "$log.suite" 2>/dev/null || true
            rm -f "$log" "$log.suite"
            printf '.'
        else
            failures=$((failures + 1))
            cp "$build/$suite.wine.log" "$log.suite" 2>/dev/null || true
            printf '\n%s run %d failed, log: %s\n' "$suite" "$run" "$log"
            grep -a -E 'FAIL!|Loc:|Totals|exit code' "$log" | head -n 12 || true
        fi
    done
    echo
    echo "soak-wine: $suite: $passed of $runs runs passed under $loaders busy processes in $((SECONDS - begin)) s"
done
stop_load
echo "soak-wine: logs in $logs"
((failures == 0))
