#!/bin/sh
# The camera in the real application, offscreen, a video file standing in
# for it: the viewfinder shows a look, the shot opens on the edit screen
# with that look, the untouched frame goes into the library and the look
# into the album when saved; a look of one's own is offered after the five
# and the edit screen opens with it too.
#   camera.sh VORTANA_APP VORTANA VIDEO
set -eu
app=$1 cli=$2 video=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
unset XDG_RUNTIME_DIR
mkdir -p "$TMPDIR" "$work/Pictures"

# A camera file that cannot be read is refused before any window.
if "$app" --library "$work/Pictures" --camera-file "$work/missing.webm" --script "quit" 2>"$work/err"; then
  echo "a missing camera file was taken"; exit 1
fi
grep -q "camera file" "$work/err" || { echo "no reason given:"; cat "$work/err"; exit 1; }

timeout 120 "$app" --library "$work/Pictures" --camera-file "$video" --script \
  "ready; camera; camera-look 2; camera-intensity 70; shot $work/finder.png; shutter; expect-look 2; save; quit"

test -s "$work/finder.png" || { echo "no screenshot of the viewfinder"; exit 1; }
# The look, saved into the album, named after the shot and the look.
saved=$(ls "$work"/Pictures/Vortana/*.jpg)
case "$(basename "$saved")" in
  Photo*mono.jpg) ;;
  *) echo "saved as \"$saved\""; exit 1 ;;
esac
# The untouched frame, into the library only, at the video's size and with
# the capture date.
capture=$(find "$work/Pictures" -maxdepth 1 -name '*.jpg')
[ -n "$capture" ] || { echo "the untouched shot was not saved"; ls -R "$work/Pictures"; exit 1; }
[ "$(identify -format '%w %h' "$capture")" = "1280 720" ] || { echo "the untouched shot is not the frame"; exit 1; }
identify -format '%[EXIF:DateTimeOriginal]' "$capture" | grep -q '^20[0-9][0-9]:' || { echo "no capture date"; exit 1; }
echo "saved: $saved; captured: $capture"

# The keys in the viewfinder (a number, an arrow, Escape to leave); then a
# look of one's own (an inverting table), chosen in the viewfinder and
# opened on the edit screen; no untouched shot this time (switched off).
printf 'LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n' >"$work/negative.cube"
"$cli" looks add "$work/negative.cube" --name Negative >/dev/null
rm -rf "$work/Pictures/Vortana" "$work"/Pictures/*.jpg
timeout 120 "$app" --library "$work/Pictures" --camera-file "$video" --script \
  "ready; settings; toggle cap; close-settings; camera; key 3; expect-camera-look 2; key Right; expect-camera-look 3; key Escape; expect-main; camera; camera-look 5; shutter; expect-look 5; save; quit"
saved=$(ls "$work"/Pictures/Vortana/*.jpg)
case "$(basename "$saved")" in
  Photo*Negative.jpg) ;;
  *) echo "saved as \"$saved\""; exit 1 ;;
esac
[ -z "$(find "$work/Pictures" -maxdepth 1 -name '*.jpg')" ] || { echo "the untouched shot was saved though switched off"; exit 1; }
echo "saved: $saved"
