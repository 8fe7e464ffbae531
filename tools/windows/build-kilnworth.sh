#!/usr/bin/env bash
# Cross-builds kilnworth.exe (and the console program kilnworth-cli.exe) for
# 64-bit Windows and packs the portable folder (the executables, the Qt DLLs
# and plugins they need, the MinGW runtime, the licence texts) as
# build-windows/Kilnworth-windows-x64.zip.
set -euo pipefail
cd "$(dirname "$0")/../.."
export KILNWORTH_QT_WINDOWS=${KILNWORTH_QT_WINDOWS:-/var/cache/kilnworth/qt6-mingw}
prefix=$KILNWORTH_QT_WINDOWS

tools/windows/build-qt.sh
tools/windows/build-libzip.sh
[[ $(dpkg-query -W -f='${Status}' zip 2>/dev/null) == "install ok installed" ]] \
    || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq zip

"$prefix/bin/qt-cmake" -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKILNWORTH_BUILD_TESTS=${KILNWORTH_WINDOWS_TESTS:-OFF} >/dev/null
cmake --build build-windows --parallel 2

folder=build-windows/Kilnworth
rm -rf "$folder" && mkdir -p "$folder"/{platforms,styles,tls,translations}
cp build-windows/kilnworth.exe build-windows/kilnworth-cli.exe build-windows/kilnworth-run.exe "$folder/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network; do
    cp "$prefix/bin/$dll.dll" "$folder/"
done
cp "$prefix/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/" 2>/dev/null || true
cp "$prefix/plugins/tls/qschannelbackend.dll" "$folder/tls/"
# Qt's own texts (standard buttons, dialogs) in Chinese; the host's file is
# the same Qt version. The program's own English is built into the executable.
qt_translations=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null || echo /usr/share/qt6/translations)
cp "$qt_translations/qtbase_zh_CN.qm" "$folder/translations/"
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$gcc_runtime/libstdc++-6.dll" "$gcc_runtime/libgcc_s_seh-1.dll" "$folder/"
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$folder/"

# The program's licence, and the texts and notices of the libraries it
# carries (licenses/README.txt says which covers which file).
cp LICENSE "$folder/LICENSE.txt"
mkdir -p "$folder/licenses"
cp licenses/* "$folder/licenses/"

# Debug symbols of the runtime and Qt would double the download.
find "$folder" -name '*.dll' -o -name '*.exe' | xargs x86_64-w64-mingw32-strip --strip-unneeded

(cd build-windows && rm -f Kilnworth-windows-x64.zip && zip -qr Kilnworth-windows-x64.zip Kilnworth)
echo "Windows package: build-windows/Kilnworth-windows-x64.zip"
