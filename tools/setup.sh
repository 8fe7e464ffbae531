#!/usr/bin/env bash
# Installs what building, running and testing Kilnworth needs on Debian, and
# nothing when everything is there already. Usage: tools/setup.sh [run|test]
set -euo pipefail

purpose=${1:-run}

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libssl-dev
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
    fonts-noto-cjk
    libzip-dev zip
)
case "$purpose" in
    run)
        # What the conversion pack's Linux script needs for a real job.
        packages+=(bash aria2 cabextract wimtools chntpw genisoimage)
        ;;
    test)
        # Headless windows, the Windows compile check, the sanitized build
        # and the fuzz targets (clang with libFuzzer); a window manager and
        # pointer and key events for the desktop suite; a private session bus
        # for the notification without a tray; Wine for the Windows suites and
        # what building Qt and libzip for Windows from Debian's sources needs,
        # so that no later stage installs anything while another runs.
        packages+=(xvfb xauth g++-mingw-w64-x86-64 clang libclang-rt-14-dev
                   openbox xdotool x11-utils dbus-daemon
                   libz-mingw-w64-dev wine wine64 dpkg-dev xz-utils)
        ;;
esac

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
