#!/usr/bin/env bash
# Installs what is missing, builds Kilnworth with its tests and runs the
# whole suite headless; then the desktop suite on a real X server, the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz
# targets, and last the Windows build (Qt for MinGW built once into a cache)
# with its suites and the portable folder run under Wine.
#
# Qt for Windows, the longest step on a new machine, builds in the background
# at a low priority from the start, so it takes the cores the suites leave
# idle. Every stage is timed; the table at the end says what each took and
# whether it passed. A failed suite does not stop the stages after it (the
# run still ends with an error); a failed build does.
set -euo pipefail
cd "$(dirname "$0")"

started=$SECONDS
stages=()
failed=()
report() {
    echo
    echo "Stage                           Seconds  Result"
    local line
    for line in "${stages[@]}"; do echo "$line"; done
    printf '%-31s %7d\n' "total" $((SECONDS - started))
}
# stage NAME COMMAND...: runs and times one stage.
stage() {
    local name=$1 begin=$SECONDS status=0
    shift
    echo "== $name"
    "$@" || status=$?
    local result=passed
    ((status == 0)) || { result="FAILED ($status)"; failed+=("$name"); }
    stages+=("$(printf '%-31s %7d  %s' "$name" $((SECONDS - begin)) "$result")")
    return $status
}
qt_pid=""
qt_log=$(mktemp /tmp/kilnworth-qt-build.XXXXXX)
cleanup() {
    [[ -n "$qt_pid" ]] && kill -- -"$qt_pid" 2>/dev/null
    rm -f "$qt_log"
    return 0
}
trap cleanup EXIT
give_up() { report; echo "test.sh: $1 failed; the stages after it were not run" >&2; exit 1; }

stage "packages" tools/setup.sh test || give_up packages

# In a process group of its own, so that an interrupted run ends it whole.
qt_begin=$SECONDS
set -m
nice -n 15 tools/windows/build-qt.sh >"$qt_log" 2>&1 &
qt_pid=$!
set +m

# The suite includes the check that every text has its English translation.
build_test() {
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKILNWORTH_WERROR=ON \
        -DKILNWORTH_CHECK_TRANSLATIONS=ON >/dev/null
    cmake --build build-test --parallel 2
}
stage "build" build_test || give_up build

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
stage "suite" ctest --test-dir build-test --output-on-failure --timeout 600 || true

# The window on a real X server with a window manager, at several screen
# sizes and scale factors.
stage "desktop suite" tools/desktop-tests.sh build-test || true

# Sanitized: any ASan, LSan or UBSan report ends its test with a failure.
build_sanitize() {
    # -O1, as the sanitizers advise: reports as reliable, and a quicker build.
    CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DKILNWORTH_SANITIZE=ON -DKILNWORTH_FUZZ=ON >/dev/null
    cmake --build build-sanitize --parallel 2
}
stage "sanitized build" build_sanitize || give_up "sanitized build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
stage "sanitized suite" ctest --test-dir build-sanitize --output-on-failure --timeout 900 || true

stage "fuzzers" tools/run-fuzzers.sh build-sanitize "${KILNWORTH_FUZZ_SECONDS:-20}" || true

# Windows, for real: kilnworth.exe, its portable zip and the test suites as
# Windows programs, run under Wine with Xvfb.
wait_for_qt() {
    local status=0
    wait "$qt_pid" || status=$?
    qt_pid=""
    cat "$qt_log"
    echo "Qt for Windows: $((SECONDS - qt_begin)) s since it started in the background"
    return $status
}
stage "Qt for Windows (rest)" wait_for_qt || give_up "Qt for Windows"
stage "Windows build" env KILNWORTH_WINDOWS_TESTS=ON tools/windows/build-kilnworth.sh || give_up "Windows build"
stage "Wine suites" tools/windows/run-tests-wine.sh build-windows || true

report
if ((${#failed[@]})); then
    echo "test.sh: failed: ${failed[*]}" >&2
    exit 1
fi
echo "test.sh: every stage passed"
