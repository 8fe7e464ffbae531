#!/usr/bin/env bash
# Takes the README's screenshot: the real window under Xvfb in the middle of
# a demo job. Usage: tools/screenshot.sh BUILD_DIR OUTPUT.png
# Needs xvfb, xdotool and imagemagick (apt-get install xvfb xdotool imagemagick).
set -euo pipefail
build=${1:-build-release}
out=${2:-docs/screenshot.png}
display=:57

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp &
xvfb=$!
urlfile=$(mktemp)
"$build/tools/kilnworth-demo-service" 0 >"$urlfile" &
service=$!
app=""
cleanup() {
    [[ -n "$app" ]] && kill "$app" 2>/dev/null || true
    kill "$service" "$xvfb" 2>/dev/null || true
    rm -f "$urlfile"
}
trap cleanup EXIT
sleep 1
url=$(head -n 1 "$urlfile")

export DISPLAY=$display
KILNWORTH_API_URL="$url" KILNWORTH_SITE_URL="$url" "$build/kilnworth" &
app=$!
sleep 3

# The frameless window opens at the top-left corner of the bare X screen.
window=$(xdotool search --sync --name "Kilnworth" | head -n 1)
xdotool windowmove "$window" 0 0
sleep 0.5
xdotool mousemove 300 160 click 1   # the first build of the table
sleep 2
xdotool mousemove --window "$window" 520 578 click 1   # the start button
sleep 12                            # mid-way through the simulated download
mkdir -p "$(dirname "$out")"
import -window root -crop 1220x860+0+0 "$out"
echo "Screenshot: $out"
