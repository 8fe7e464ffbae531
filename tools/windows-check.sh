#!/usr/bin/env bash
# Compiles every source of the program as Windows code (Q_OS_WIN defined)
# with the MinGW-w64 compiler against the installed Qt 6 headers, syntax
# only, so that the Windows branches keep compiling on every run. The
# platform layer, the client and the console program see only the Qt Core
# and Network headers, as in the real build.
set -euo pipefail
cd "$(dirname "$0")/.."

qt=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null || compiler=x86_64-w64-mingw32-g++

# libzip's headers for Windows, where tools/windows/build-libzip.sh put them.
libzip=${KILNWORTH_QT_WINDOWS:-/var/cache/kilnworth/qt6-mingw}/include

failed=0
count=0
for source in app/*.cpp chrome/*.cpp client/*.cpp cli/*.cpp i18n/*.cpp platform/*.cpp; do
    # The POSIX substitutes are not part of the Windows build.
    [[ $source == *_posix.cpp ]] && continue
    [[ $source == platform/zipexpander.cpp && ! -f $libzip/zip.h ]] && continue
    modules=(QtCore QtNetwork)
    case $source in
        app/* | chrome/* | platform/nativewindow_*) modules+=(QtGui QtWidgets) ;;
    esac
    includes=(-I. -I"$qt")
    [[ $source == platform/zipexpander.cpp ]] && includes+=(-I"$libzip")
    for module in "${modules[@]}"; do includes+=(-I"$qt/$module"); done
    count=$((count + 1))
    if ! "$compiler" -fsyntax-only -std=c++17 -w -DUNICODE -D_UNICODE "${includes[@]}" "$source"; then
        echo "Windows compile check failed: $source" >&2
        failed=1
    fi
done
((failed == 0)) || exit 1
echo "Windows compile check: $count sources compile for Windows"
