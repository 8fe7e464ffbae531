#!/usr/bin/env bash
# Refreshes the English translation file from the texts in the sources:
# new texts enter as unfinished, texts no longer in the sources are kept as
# vanished (so a translator still sees them) unless --drop-obsolete is given.
# Then translate the unfinished entries with Qt Linguist (or by hand) and
# build: the translation is compiled into the program.
#   tools/update-translations.sh [--drop-obsolete] [--root DIR] [TS-FILE]
# DIR is the source tree (default: this checkout); TS-FILE defaults to
# DIR/translations/kilnworth_en.ts. LUPDATE names the tool if Qt's is elsewhere.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
options=()
ts=""
while (($#)); do
    case "$1" in
        --drop-obsolete) options+=(-no-obsolete) ;;
        --root) root=$(cd "$2" && pwd); shift ;;
        -*) echo "Unknown option: $1" >&2; exit 2 ;;
        *) ts=$1 ;;
    esac
    shift
done
ts=${ts:-$root/translations/kilnworth_en.ts}
[[ "$ts" == /* ]] || ts="$PWD/$ts"

lupdate=${LUPDATE:-}
if [[ -z "$lupdate" ]]; then
    bins=$(qtpaths6 --query QT_HOST_BINS 2>/dev/null || echo /usr/lib/qt6/bin)
    lupdate=$bins/lupdate
fi
[[ -x "$lupdate" ]] || { echo "lupdate not found (install qt6-l10n-tools)" >&2; exit 2; }

# Every folder of the program's own code; the tests and tools show no text
# to the user.
folders=()
for folder in app chrome client cli i18n platform; do
    [[ -d "$root/$folder" ]] && folders+=("$folder")
done

# No source locations: they would change with every edit of the code and
# turn each merge of the file into a conflict.
cd "$root"
"$lupdate" -silent -locations none -source-language zh_CN -target-language en \
    -I "$root" "${options[@]}" "${folders[@]}" -ts "$ts"
