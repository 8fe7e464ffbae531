#!/usr/bin/env bash
# Installs what is missing, builds Kilnworth with its tests and runs the
# whole suite headless, then the Windows compile check.
set -euo pipefail
cd "$(dirname "$0")"

tools/setup.sh test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKILNWORTH_WERROR=ON >/dev/null
cmake --build build-test --parallel 2

tools/windows-check.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
ctest --test-dir build-test --output-on-failure --parallel 2 --timeout 600
