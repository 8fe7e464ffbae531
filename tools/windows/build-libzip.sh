#!/usr/bin/env bash
# Builds libzip for x86_64-w64-mingw32 from Debian's own libzip source
# package (the version the Linux build links) as a static library, against
# Debian's zlib for MinGW, and installs it into the Qt for Windows cache, so
# that the Windows program expands the pack with the same code and checks as
# the Linux one. Does nothing when it is there.
#   KILNWORTH_QT_WINDOWS  the cache folder (default /var/cache/kilnworth/qt6-mingw)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${KILNWORTH_QT_WINDOWS:-/var/cache/kilnworth/qt6-mingw}

if [[ -f "$prefix/lib/libzip.a" && -f "$prefix/.libzip-complete" ]]; then
    echo "libzip for Windows: $prefix"
    exit 0
fi

# shellcheck source=tools/windows/debian-packages.sh
source "$here/debian-packages.sh"
need_packages g++-mingw-w64-x86-64 libz-mingw-w64-dev ninja-build cmake dpkg-dev xz-utils

work=$(mktemp -d /var/tmp/kilnworth-libzip-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source --download-only libzip >/dev/null 2>&1
tar xf libzip_*.orig.tar.*
source=$(find . -maxdepth 1 -type d -name 'libzip*' | head -n 1)

# Only the library: no tools, tests or documentation, no encryption (a
# conversion pack is never encrypted) and no compression beyond deflate.
# zlib is linked statically, so nothing more goes into the portable folder.
$sudo mkdir -p "$prefix"
cmake -S "$source" -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a >configure.log 2>&1 || { tail -n 40 configure.log; exit 1; }
cmake --build build --parallel 2
$sudo cmake --install build >/dev/null
$sudo touch "$prefix/.libzip-complete"
echo "libzip for Windows: $prefix"
