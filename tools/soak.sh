#!/usr/bin/env bash
# Runs one test program many times, optionally while the machine is busy, and
# reports every failed run with its log. A suite that fails one run in twenty
# only shows up this way.
#
# Usage: tools/soak.sh [-n RUNS] [-l LOADERS] [-k] TEST_PROGRAM [ARGS...]
#   -n RUNS      how many runs (default 30)
#   -l LOADERS   busy processes beside the runs (default 0; `yes` into /dev/null,
#                so each takes one core while the runs go on)
#   -k           keep the logs of passing runs too
# The environment passes through, so sanitizer options (ASAN_OPTIONS,
# LSAN_OPTIONS) and QT_QPA_PLATFORM apply as in the suite. Logs go to a folder
# under /tmp whose name is printed at the end. Exit code 1 when any run failed.
set -euo pipefail

runs=30 loaders=0 keep=0
while getopts "n:l:k" option; do
    case $option in
        n) runs=$OPTARG ;;
        l) loaders=$OPTARG ;;
        k) keep=1 ;;
        *) sed -n '2,13p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
(($# >= 1)) || { sed -n '2,13p' "$0" >&2; exit 2; }
[[ $runs =~ ^[0-9]+$ && $loaders =~ ^[0-9]+$ ]] || { echo "soak: -n and -l take numbers" >&2; exit 2; }
program=$1
shift
[[ -x "$program" ]] || { echo "soak: $program is not an executable" >&2; exit 2; }

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
logs=$(mktemp -d /tmp/soak-"$(basename "$program")".XXXXXX)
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
begin=$SECONDS
for ((run = 1; run <= runs; ++run)); do
    log="$logs/run-$run.log"
    if timeout 900 "$program" "$@" >"$log" 2>&1; then
        ((keep)) || rm -f "$log"
        printf '.'
    else
        status=$?
        failures=$((failures + 1))
        printf '\nrun %d failed (exit code %d), log: %s\n' "$run" "$status" "$log"
        grep -a -E 'FAIL!|Loc:|ERROR: (Leak|Address)Sanitizer|SUMMARY:|runtime error' "$log" | head -n 12 || true
    fi
done
stop_load
echo
echo "soak: $(basename "$program"): $((runs - failures)) of $runs runs passed under $loaders busy processes" \
    "in $((SECONDS - begin)) s; logs in $logs"
((failures == 0))
