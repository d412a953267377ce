#!/bin/sh
# The whole road in the real application, offscreen: open a photo, tap a
# look, wait for the render, save, and find the picture in the album
# "Vortana" of the library folder.
#   end_to_end.sh VORTANA_APP VORTANA PHOTO
set -eu
app=$1 cli=$2 photo=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
mkdir -p "$TMPDIR" "$work/Pictures"
timeout 120 "$app" "$photo" --library "$work/Pictures" --look 2 --save --screenshot "$work/shot.png"
test -s "$work/shot.png" || { echo "no screenshot"; exit 1; }
albums=$("$cli" library --library "$work/Pictures" albums)
echo "$albums" | grep -q "^Vortana	album	1$" || { echo "album not found in:"; echo "$albums"; exit 1; }
test -f "$work/Pictures/Vortana/vortanaWithFilter03.jpg" || { echo "saved file missing"; ls -R "$work/Pictures"; exit 1; }
# The cache and save files stay in the application's temporary folder.
ls "$TMPDIR"/vortana-*/vortanaWithFilter2.jpg >/dev/null
# The saved picture keeps the photo's metadata.
python3 - "$work/Pictures/Vortana/vortanaWithFilter03.jpg" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data[:2] == b"\xff\xd8", "not a JPEG"
assert b"Exif\x00\x00" in data[:65536], "the photo's EXIF was not carried"
PY
echo "saved: $work/Pictures/Vortana/vortanaWithFilter03.jpg"
