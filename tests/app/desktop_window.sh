#!/bin/sh
# The desktop window, offscreen: it resizes and the screens follow, the
# keyboard moves through the grid and the looks, the space bar compares and
# a double-click zooms to 100 % and back, Ctrl+S saves, Escape goes
# back, a dropped file opens on the edit screen, a colour table chosen with
# "+" becomes a look after the five (a bad one is refused with its line)
# that the arrows reach and the number keys do not, and the window opens
# again at the size it was left.
#   desktop_window.sh VORTANA_APP PHOTO
set -eu
app=$1 photo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
unset XDG_RUNTIME_DIR
mkdir -p "$TMPDIR" "$work/Pictures/Trip"
cp "$photo" "$work/Pictures/Trip/a.jpg"
printf 'LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n' > "$work/Negative.cube"
printf 'LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 O\n' > "$work/bad.cube"

timeout 120 "$app" --library "$work/Pictures" --script \
  "ready; expect-title Vortana; resize 900 700; expect-size 900 700; expect-grid 1;
   key Right; key Return; expect-look -1; key 3; expect-look 2; key Right; expect-look 3; key Left; expect-look 2;
   hold Space; let-go Space; double-click 450 300; wait 500; hold Space; let-go Space; double-click 450 300;
   key Ctrl+S; wait 1500; key Escape; key Escape; expect-main; expect-grid 2;
   drop $photo; key 1; expect-look 0;
   add-look $work/bad.cube; expect-error bad.cube: line 4: ; no-alert;
   add-look $work/Negative.cube; no-alert; key 5; expect-look 4; key Right; expect-look 5; key Right; expect-look 5;
   key 5; expect-look 4; key Escape; expect-main; resize 700 600; wait 300; quit"
ls "$work"/Pictures/Vortana/*.jpg >/dev/null || { echo "Ctrl+S saved nothing"; exit 1; }
[ -f "$work/data/vortana/looks/Negative.png" ] || { echo "the added look is not in the store"; exit 1; }

# The next start opens at the size the window was left.
timeout 60 "$app" --library "$work/Pictures" --script "ready; expect-size 700 600; quit"
# A device screen keeps its fixed size and names the device.
timeout 60 "$app" --library "$work/Pictures" --device iphone-se --script \
  "ready; expect-size 320 568; expect-title Vortana — iphone-se; quit"
echo "desktop window: ok"
