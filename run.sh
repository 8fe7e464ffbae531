#!/usr/bin/env bash
# Installs what is missing, builds Kilnworth in Release (the window and the
# console program build-release/kilnworth-cli) and starts the window.
#   ./run.sh          the program against the UUP dump service
#   ./run.sh --demo   the program against the offline demo service
set -euo pipefail
cd "$(dirname "$0")"

tools/setup.sh run
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKILNWORTH_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --parallel 2

if [[ "${1:-}" == "--demo" ]]; then
    exec tools/run-demo.sh build-release
fi
exec build-release/kilnworth
