# Sourced by the scripts that build Windows libraries from Debian's own
# source packages: installs what is missing, with the deb-src entry that
# brings the source packages through the same registry.
#   need_packages PACKAGE...   installs those not installed yet
# Sets $sudo ("" as root).

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

need_packages() {
    local need=() package
    for package in "$@"; do
        [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == "install ok installed" ]] || need+=("$package")
    done
    local sources=/etc/apt/sources.list.d/kilnworth-deb-src.sources
    if [[ ! -f "$sources" ]]; then
        awk 'BEGIN { RS=""; ORS="\n\n" } /Types: deb/ { sub(/Types: deb/, "Types: deb-src"); print }' \
            /etc/apt/sources.list.d/debian.sources | $sudo tee "$sources" >/dev/null
        $sudo apt-get update -qq
    elif ((${#need[@]})); then
        $sudo apt-get update -qq
    fi
    ((${#need[@]} == 0)) || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
}
