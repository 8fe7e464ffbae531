#!/usr/bin/env bash
# Runs the Windows builds of the test suites under Wine with Xvfb.
# Usage: tools/windows/run-tests-wine.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-windows}
prefix=${KILNWORTH_QT_WINDOWS:-/var/cache/kilnworth/qt6-mingw}
export WINEPREFIX=${WINEPREFIX:-/var/tmp/kilnworth-wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

for package in wine wine64 xvfb xauth; do
    [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == "install ok installed" ]] \
        || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine wine64 xvfb xauth
done
[[ -d "$WINEPREFIX" ]] || wine wineboot -i >/dev/null 2>&1

winpath() { echo "Z:${1//\//\\}"; }
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPATH="$(winpath "$prefix/bin");$(winpath "$gcc_runtime");$(winpath /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH=$(winpath "$prefix/plugins")

Xvfb :58 -screen 0 1600x1000x24 -nolisten tcp &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
export DISPLAY=:58
sleep 1

failed=0
for suite in tst_jobfiles tst_requests tst_catalogue tst_window tst_chrome tst_windows; do
    platform=offscreen
    [[ $suite == tst_windows ]] && platform=windows
    if timeout 600 wine "$build/tests/$suite.exe" -platform "$platform" >"$build/$suite.wine.log" 2>&1; then
        echo "$suite: $(grep -a '^Totals' "$build/$suite.wine.log")"
    else
        echo "$suite: FAILED"; grep -a -E 'FAIL!|Loc:|Totals' "$build/$suite.wine.log" | head -20
        failed=1
    fi
done
exit $failed
