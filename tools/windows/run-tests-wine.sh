#!/usr/bin/env bash
# Runs the Windows builds of the test suites under Wine with Xvfb, then the
# console program and the portable folder's kilnworth.exe on their own
# against the demo service.
# Usage: tools/windows/run-tests-wine.sh BUILD_DIR   (from tools/windows/build-kilnworth.sh
#        with KILNWORTH_WINDOWS_TESTS=ON)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-windows}
prefix=${KILNWORTH_QT_WINDOWS:-/var/cache/kilnworth/qt6-mingw}
export WINEPREFIX=${WINEPREFIX:-/var/tmp/kilnworth-wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

need=()
for package in wine wine64 xvfb xauth x11-utils; do
    [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == "install ok installed" ]] || need+=("$package")
done
if ((${#need[@]})); then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
[[ -f "$WINEPREFIX/system.reg" ]] || wine wineboot -i >/dev/null 2>&1

display=:58
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp &
xvfb=$!
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

winpath() { echo "Z:${1//\//\\}"; }
# Qt's toolchain gathers every program of the build at its top.
program() { find "$build" -maxdepth 2 -name "$1.exe" -not -path "*/Kilnworth/*" | head -n 1; }
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
# The test tree's stand-ins for PowerShell and taskkill come first.
dlls="$(winpath "$PWD/$build/wine-standins");$(winpath "$prefix/bin");$(winpath "$gcc_runtime");$(winpath /usr/x86_64-w64-mingw32/lib)"

# The suites, with the Qt and MinGW DLLs on the path. Wine does not pass
# QT_* variables on to its programs, so the platform goes on the command line:
# offscreen for the widget suites, windows for tst_windows, which puts the
# native side under test. A Wine program's standard output does not always
# reach a file, so each suite writes its own log.
failed=0
# KILNWORTH_WINE_SUITES runs only the named suites (a space-separated list).
suites=${KILNWORTH_WINE_SUITES:-tst_jobfiles tst_zipexpander tst_stallwatch tst_logtext tst_requests tst_catalogue tst_window tst_chrome tst_endtoend tst_windows}
for suite in $suites; do
    platform=(-platform offscreen)
    case $suite in
        tst_jobfiles | tst_zipexpander | tst_logtext | tst_requests) platform=() ;;
        tst_windows) platform=(-platform windows) ;;
    esac
    log="$PWD/$build/$suite.wine.log"
    rm -f "$log"
    WINEPATH="$dlls" timeout 600 wine "$(program "$suite")" "${platform[@]}" -o "$(winpath "$log"),txt" \
        >"$log.console" 2>&1 && status=0 || status=$?
    if ((status == 0)) && grep -q -a '^Totals: .* 0 failed' "$log"; then
        echo "$suite: $(grep -a '^Totals' "$log")"
        rm -f "$log.console"
    else
        echo "$suite: FAILED (exit code $status)"
        grep -a -E 'FAIL!|XPASS|Loc:|Totals' "$log" 2>/dev/null | head -n 30 || true
        failed=1
    fi
    # Whatever a failed suite left running must not meet the next one.
    wineserver -k 2>/dev/null || true
done

# KILNWORTH_WINE_SUITES_ONLY=1 stops here (tools/windows/soak-wine.sh).
if [[ ${KILNWORTH_WINE_SUITES_ONLY:-0} == 1 ]]; then
    exit $failed
fi

# The portable folder on its own: nothing on the path, every DLL and plugin
# from the folder. It starts, shows its window and asks for the build list.
requests=$(mktemp)
WINEPATH="$dlls" wine "$(program kilnworth-demo-service)" 0 >"$requests" 2>/dev/null &
pids+=($!)
for _ in $(seq 60); do [[ -s "$requests" ]] && break; sleep 0.5; done
url=$(head -n 1 "$requests" | tr -d '\r')

# The console program needs no display: its help (with the exit codes) and a
# build list from the demo service, with exit code 0 for both.
cli=$(program kilnworth-cli)
cli_out=$(mktemp)
if WINEPATH="$dlls" wine "$cli" --help >"$cli_out" 2>&1 && grep -q -a '130' "$cli_out"; then
    echo "kilnworth-cli.exe --help: exit codes listed"
else
    echo "kilnworth-cli.exe --help: FAILED"
    failed=1
fi
: >"$cli_out"
asked_before=$(grep -c '^GET /listid.php' "$requests" || true)
KILNWORTH_API_URL="$url" KILNWORTH_SITE_URL="$url" WINEPATH="$dlls" wine "$cli" list --limit 3 \
    >"$cli_out" 2>&1 && status=0 || status=$?
asked_after=$(grep -c '^GET /listid.php' "$requests" || true)
if ((status == 0 && asked_after > asked_before)); then
    echo "kilnworth-cli.exe list: exit code 0, build list requested from $url"
else
    echo "kilnworth-cli.exe list: FAILED (exit code $status)"
    head -n 5 "$cli_out" || true
    failed=1
fi
rm -f "$cli_out"

KILNWORTH_API_URL="$url" KILNWORTH_SITE_URL="$url" wine "$build/Kilnworth/kilnworth.exe" >/dev/null 2>&1 &
pids+=($!)
shown=0 asked=0
for _ in $(seq 120); do
    xwininfo -root -tree 2>/dev/null | grep -q 'Kilnworth — Official Windows Images' && shown=1
    grep -q '^GET /listid.php' "$requests" && asked=1
    ((shown && asked)) && break
    sleep 0.5
done
if ((shown && asked)); then
    echo "kilnworth.exe (portable folder): window shown, build list requested from $url"
else
    echo "kilnworth.exe (portable folder): FAILED (window shown: $shown, build list requested: $asked)"
    failed=1
fi

# The portable folder unzipped where an ordinary user unzips things: a path
# with Chinese letters and a blank. The console program finds a work folder
# the run can use without being told one, and a whole demo job runs there.
# The stand-ins for what Wine lacks are on the path, with the DLLs they
# need; the programs take theirs from their own folder first.
home=/var/tmp/kilnworth-wine-user
rm -rf "$home" && mkdir -p "$home/张伟 的下载" "$home/ISO"
cp -r "$build/Kilnworth" "$home/张伟 的下载/"
user_cli="$home/张伟 的下载/Kilnworth/kilnworth-cli.exe"
job_out=$(mktemp)
WINEPATH="$dlls" wine "$user_cli" status --json >"$job_out" 2>&1 || true
if grep -q -a 'KilnworthWork' "$job_out"; then
    echo "kilnworth-cli.exe in a folder named in Chinese with a blank: work folder $(grep -a -o '[A-Z]:[^"]*KilnworthWork' "$job_out" | head -n 1)"
else
    echo "kilnworth-cli.exe in a folder named in Chinese with a blank: FAILED (no usable work folder)"
    head -n 5 "$job_out" || true
    failed=1
fi
uuid=$(KILNWORTH_API_URL="$url" KILNWORTH_SITE_URL="$url" WINEPATH="$dlls" wine "$user_cli" list --json --limit 1 2>/dev/null \
    | grep -a -o '"uuid":"[^"]*"' | head -n 1 | cut -d '"' -f 4)
KILNWORTH_API_URL="$url" KILNWORTH_SITE_URL="$url" WINEPATH="$dlls" timeout 300 wine "$user_cli" build "$uuid" \
    --lang zh-cn --edition PROFESSIONAL --out "$(winpath "$home/ISO")" --json >"$job_out" 2>&1 && status=0 || status=$?
if ((status == 0)) && grep -q -a '"event":"finished"' "$job_out" && ls "$home/ISO"/*.ISO >/dev/null 2>&1; then
    echo "kilnworth-cli.exe build from there: the demo job ran, ISO handed off"
else
    echo "kilnworth-cli.exe build from there: FAILED (exit code $status)"
    tail -n 8 "$job_out" || true
    failed=1
fi
rm -rf "$job_out" "$home"
rm -f "$requests"
exit $failed
