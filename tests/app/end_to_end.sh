#!/bin/sh
# The whole road in the real application, offscreen: a library of a few
# photos, tap a thumbnail, render a look, save, go back, and find the new
# picture in the grid, in the album "Vortana" and on disk with the photo's
# metadata.
#   end_to_end.sh VORTANA_APP VORTANA PHOTO MAKE_SAMPLE
set -eu
app=$1 cli=$2 photo=$3 make_sample=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
unset XDG_RUNTIME_DIR  # the temporary folder goes under $TMPDIR, where this test looks
mkdir -p "$TMPDIR" "$work/Pictures/Trip"
"$make_sample" "$work/sample" >/dev/null
cp "$work/sample/sample.jpg" "$work/Pictures/Trip/a.jpg"
cp "$work/sample/sample.jpg" "$work/Pictures/Trip/b.jpg"
cp "$photo" "$work/Pictures/photo.jpg"   # taken in 2015: the grid's first picture

timeout 120 "$app" --library "$work/Pictures" --script \
  "ready; expect-grid 3; open 0; look 2; save; shot $work/saved.png; close-panel; cancel; expect-grid 4; open 1; cancel; open 1; cancel; albums; pick Vortana; expect-grid 1; shot $work/album.png; quit"

test -s "$work/saved.png" || { echo "no screenshot of the save panel"; exit 1; }
albums=$("$cli" library --library "$work/Pictures" albums)
echo "$albums" | grep -q "^Vortana	album	1$" || { echo "album not found in:"; echo "$albums"; exit 1; }
saved=$(ls "$work"/Pictures/Vortana/*.jpg)
# Named after the photo and the look's caption.
[ "$(basename "$saved")" = "photo mono.jpg" ] || { echo "saved as \"$saved\", not after the photo and its look"; exit 1; }
# The saved picture keeps the photo's metadata.
python3 - "$saved" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data[:2] == b"\xff\xd8", "not a JPEG"
head = data[:65536]
assert b"Exif\x00\x00" in head and b"SpaceX" in head, "the photo's EXIF was not carried"
PY
# The render cache stays in the application's private temporary folder
# until the edit screen closes, which empties it.
test -z "$(ls -A "$TMPDIR"/vortana-* 2>/dev/null | grep -v '^.LINKS$' || true)" || { echo "temporary folder not emptied"; ls -la "$TMPDIR"/vortana-*; exit 1; }
echo "saved: $saved"
