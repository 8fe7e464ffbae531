#!/usr/bin/env bash
# Fails when the English translation is not complete: a text in the sources
# that the .ts file lacks, an entry still unfinished (or finished but empty),
# or an entry whose text is no longer in the sources. The file itself is not
# changed: the sources are merged into a copy. Fix with
# tools/update-translations.sh [--drop-obsolete], then translate.
#   tools/check-translations.sh [--root DIR] [TS-FILE]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
ts=""
while (($#)); do
    case "$1" in
        --root) root=$(cd "$2" && pwd); shift ;;
        -*) echo "Unknown option: $1" >&2; exit 2 ;;
        *) ts=$1 ;;
    esac
    shift
done
ts=${ts:-$root/translations/kilnworth_en.ts}
[[ -f "$ts" ]] || { echo "No translation file: $ts" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$ts" "$scratch/check.ts"
"$here/update-translations.sh" --root "$root" "$scratch/check.ts"

# lupdate writes one <source> line and one <translation> line per message
# (a text with line breaks spans several lines, and only its first is shown).
awk -v name="$(basename "$ts")" '
    /<source>/ {
        text = $0
        sub(/^[ \t]*<source>/, "", text)
        sub(/<\/source>.*$/, "", text)
    }
    /<translation/ {
        problem = ""
        if ($0 ~ /type="unfinished"/) problem = "unfinished"
        else if ($0 ~ /type="(vanished|obsolete)"/) problem = "no longer in the sources"
        else if ($0 ~ /<translation><\/translation>|<translation\/>/) problem = "empty"
        if (problem != "") {
            printf "%s: %s: %s\n", name, problem, text
            count++
        }
    }
    END {
        if (count) {
            printf "%s: %d entries to fix (tools/update-translations.sh, then translate)\n", name, count
            exit 1
        }
    }
' "$scratch/check.ts" >&2
echo "$(basename "$ts"): every text translated"
