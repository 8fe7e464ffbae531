#!/usr/bin/env bash
# Installs what is missing, builds Kilnworth with its tests and runs the
# whole suite headless; then the Windows compile check, the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets, and
# last the Windows build (Qt for MinGW built once into a cache) with its
# suites and the portable folder run under Wine.
set -euo pipefail
cd "$(dirname "$0")"

tools/setup.sh test
# The suite includes the check that every text has its English translation.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKILNWORTH_WERROR=ON \
    -DKILNWORTH_CHECK_TRANSLATIONS=ON >/dev/null
cmake --build build-test --parallel 2

tools/windows-check.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
ctest --test-dir build-test --output-on-failure --timeout 600

# The window on a real X server with a window manager, at several screen
# sizes and scale factors.
tools/desktop-tests.sh build-test

# Sanitized: any ASan, LSan or UBSan report ends its test with a failure.
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKILNWORTH_SANITIZE=ON -DKILNWORTH_FUZZ=ON >/dev/null
cmake --build build-sanitize --parallel 2
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize --output-on-failure --timeout 900

tools/run-fuzzers.sh build-sanitize "${KILNWORTH_FUZZ_SECONDS:-60}"

# Windows, for real: kilnworth.exe, its portable zip and the test suites as
# Windows programs, run under Wine with Xvfb.
KILNWORTH_WINDOWS_TESTS=ON tools/windows/build-kilnworth.sh
tools/windows/run-tests-wine.sh build-windows
