#!/usr/bin/env bash
# Builds Qt's qtbase for x86_64-w64-mingw32 from Debian's own qt6-base source
# package (the same version as the host Qt) and installs it into a cache
# folder outside the repository. Does nothing when the cache is there.
#   KILNWORTH_QT_WINDOWS  the cache folder (default /var/cache/kilnworth/qt6-mingw)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${KILNWORTH_QT_WINDOWS:-/var/cache/kilnworth/qt6-mingw}

if [[ -x "$prefix/bin/qt-cmake" && -f "$prefix/.complete" ]]; then
    echo "Qt for Windows: $prefix"
    exit 0
fi

# shellcheck source=tools/windows/debian-packages.sh
source "$here/debian-packages.sh"
need_packages g++-mingw-w64-x86-64 ninja-build cmake qt6-base-dev qt6-base-dev-tools dpkg-dev xz-utils

work=$(mktemp -d /var/tmp/kilnworth-qt-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source --download-only qt6-base >/dev/null
tar xf qt6-base_*.orig.tar.xz
source=$(find . -maxdepth 1 -type d -name 'qtbase*' | head -n 1)

# Only what the portable folder and the Windows suites use is built: Core,
# Gui, Widgets, Network and Test, the windows and offscreen platform plugins
# (offscreen needs the bundled FreeType), the Vista style, the TLS backends
# and the icon image format. The Direct2D platform plugin compiles the whole
# windows plugin a second time and is never shipped (Direct2D itself stays on:
# Qt Gui builds its DirectWrite font engine under that switch, and the
# windows plugin uses it); Concurrent, Xml, the JPEG and GIF readers and the
# network-information plugin are unused.
# Qt remembers the toolchain file it was configured with; keep a copy of it
# beside the installation so that the cache outlives this checkout.
$sudo mkdir -p "$prefix"
$sudo cp "$here/mingw-toolchain.cmake" "$prefix/mingw-toolchain.cmake"
export KILNWORTH_QT_WINDOWS="$prefix"
cmake -S "$source" -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_openssl=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_direct2d1_1=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_networklistmanager=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF >configure.log 2>&1 || { tail -n 40 configure.log; exit 1; }
cmake --build build --parallel 2
$sudo cmake --install build >/dev/null
$sudo touch "$prefix/.complete"
echo "Qt for Windows: $prefix"
