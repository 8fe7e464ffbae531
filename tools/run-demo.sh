#!/usr/bin/env bash
# Starts the offline demo service, points Kilnworth at it and stops the
# service when the window closes. Usage: tools/run-demo.sh BUILD_DIR
set -euo pipefail
build=${1:-build-release}

output=$(mktemp)
"$build/tools/kilnworth-demo-service" 0 >"$output" &
service=$!
trap 'kill "$service" 2>/dev/null || true; rm -f "$output"' EXIT

for _ in $(seq 1 100); do
    [[ -s "$output" ]] && break
    kill -0 "$service" 2>/dev/null || { echo "The demo service did not start." >&2; exit 1; }
    sleep 0.1
done
url=$(head -n 1 "$output")
echo "Demo service: $url"

KILNWORTH_API_URL="$url" KILNWORTH_SITE_URL="$url" "$build/kilnworth"
