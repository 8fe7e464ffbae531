#!/usr/bin/env bash
# Runs the desktop suite (tst_desktop): the real window on Xvfb with the
# openbox window manager, driven by xdotool, once per screen size and scale.
# Usage: tools/desktop-tests.sh [BUILD_DIR]
# KILNWORTH_TEST_DISPLAY=:N picks the display; otherwise Xvfb takes a free one.
set -euo pipefail
build=${1:-build-test}
suite="$build/tests/tst_desktop"

fail() { echo "desktop-tests: $*" >&2; exit 1; }
[[ -x "$suite" ]] || fail "$suite not built"
for tool in Xvfb openbox xdotool xprop; do
    command -v "$tool" >/dev/null || fail "$tool missing (tools/setup.sh test installs it)"
done

xvfb="" wm="" displayfile=""
stop_server() {
    [[ -n "$wm" ]] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    wm="" xvfb=""
    [[ -n "$displayfile" ]] && rm -f "$displayfile"
    return 0
}
cleanup() {
    stop_server
    [[ -n "${cachehome:-}" ]] && rm -rf "$cachehome"
    [[ -n "$displayfile" ]] && rm -f "$displayfile"
    return 0
}
trap cleanup EXIT

# Waits (bounded) until a command succeeds.
wait_for() {
    local what=$1 tries=$2
    shift 2
    for ((i = 0; i < tries; ++i)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    fail "$what did not come up"
}

start_server() {
    local size=$1
    local args=(-displayfd 3 -screen 0 "${size}x24" -nolisten tcp)
    displayfile=$(mktemp)
    # -displayfd: Xvfb writes its display number once it takes connections.
    if [[ -n "${KILNWORTH_TEST_DISPLAY:-}" ]]; then
        local number=${KILNWORTH_TEST_DISPLAY#:}
        wait_for "display :$number to be free" 150 \
            sh -c "test ! -e /tmp/.X$number-lock && test ! -e /tmp/.X11-unix/X$number"
        Xvfb ":$number" "${args[@]}" 3>"$displayfile" >/dev/null 2>&1 &
    else
        Xvfb "${args[@]}" 3>"$displayfile" >/dev/null 2>&1 &
    fi
    xvfb=$!
    wait_for "Xvfb" 150 sh -c "test -s '$displayfile' || ! kill -0 $xvfb"
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb exited (display taken?)"
    export DISPLAY=":$(head -n 1 "$displayfile")"
    wmlog=$(mktemp)
    openbox --sm-disable >"$wmlog" 2>&1 &
    wm=$!
    # A window manager announces itself on the root window.
    if ! (wait_for "openbox on $DISPLAY" 150 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'); then
        cat "$wmlog" >&2
        fail "openbox on $DISPLAY did not come up"
    fi
    rm -f "$wmlog"
}

status=0
# The build list the window keeps goes to a folder of the run's own.
cachehome=$(mktemp -d)
export XDG_CACHE_HOME="$cachehome"
# Screen size, Qt scale factor and interface language of each run, and the
# test functions it runs (all when none are named). English texts are
# longer: the layout is checked with them on every screen too.
# KILNWORTH_DESKTOP_RUNS="1366x768 1 en layoutFits" runs only the runs given
# (separated by ";").
english="layoutFits comboListsArePainted editionsPopupFitsScreen"
runs=("1920x1080 1 zh" "1280x720 1 zh" "1366x768 1 zh" "1920x1080 1.5 zh" "1920x1080 2 zh"
    "1920x1080 1 en $english" "1280x720 1 en $english" "1366x768 1 en $english" "1920x1080 1.5 en $english"
    "1920x1080 2 en $english")
[[ -n "${KILNWORTH_DESKTOP_RUNS:-}" ]] && IFS=';' read -r -a runs <<<"$KILNWORTH_DESKTOP_RUNS"
for run in "${runs[@]}"; do
    read -r size scale language functions <<<"$run"
    echo "== desktop suite on ${size}, scale ${scale}, language ${language}"
    start_server "$size"
    # The window's language follows the system's.
    locale=zh_CN.UTF-8
    [[ "$language" == en ]] && locale=en_US.UTF-8
    # shellcheck disable=SC2086 # the function names are separate words
    if ! LANGUAGE="" LC_ALL="" LC_MESSAGES="" LANG="$locale" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
        timeout 300 "$suite" $functions ${KILNWORTH_DESKTOP_ARGS:-}; then
        echo "desktop-tests: failures on ${size} at scale ${scale} in ${language}" >&2
        status=1
    fi
    stop_server
done
exit "$status"
