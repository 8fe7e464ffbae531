#!/usr/bin/env bash
# Renders the program's bitmaps from their SVG sources with ImageMagick, and
# is run again whenever a source changes (the results are committed, so that
# a build needs no ImageMagick and no SVG support in Qt):
#   app/icons/kilnworth.svg  -> app/icons/kilnworth-N.png (16..256 px, the
#                               window's icon) and app/kilnworth.ico (Windows)
#   chrome/images/*.svg      -> chrome/images/NAME.png and NAME@2x.png
# Usage: tools/make-images.sh   (CONVERT names ImageMagick's convert if needed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
convert=${CONVERT:-convert}
"$convert" -version 2>/dev/null | grep -q ImageMagick || { echo "make-images: ImageMagick's convert is needed (CONVERT=...)" >&2; exit 1; }

# Rendered large, then scaled down: small sizes stay sharp and centred.
render() { # SOURCE WIDTH HEIGHT OUTPUT
    "$convert" -background none -density 384 "$1" -resize "${2}x${3}!" -strip "PNG32:$4"
}

sizes=(16 20 24 32 48 64 256)
icons=()
for size in "${sizes[@]}"; do
    render "$root/app/icons/kilnworth.svg" "$size" "$size" "$root/app/icons/kilnworth-$size.png"
    icons+=("$root/app/icons/kilnworth-$size.png")
done
"$convert" "${icons[@]}" "$root/app/kilnworth.ico"

# Check box tick (16 px) and header sort arrows (10 x 6 px), at 1x and 2x.
render "$root/chrome/images/check.svg" 16 16 "$root/chrome/images/check.png"
render "$root/chrome/images/check.svg" 32 32 "$root/chrome/images/check@2x.png"
for arrow in sort-ascending sort-descending; do
    render "$root/chrome/images/$arrow.svg" 10 6 "$root/chrome/images/$arrow.png"
    render "$root/chrome/images/$arrow.svg" 20 12 "$root/chrome/images/$arrow@2x.png"
done
