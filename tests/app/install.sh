#!/bin/sh
# `cmake --install` into a fresh prefix: the programs, the desktop entry, the
# icon at every size, the AppStream metainfo and the manual page are there and
# valid, and the installed application shows itself to the desktop as its
# entry says (window class, icon) and keeps Qt's caches under ~/.cache/vortana.
#   install.sh BUILD_DIR
set -eu
build=$1
# Leaks are the other application tests' concern; the X libraries keep
# allocations for the process's life.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
id=app.vortana.Vortana
fail() { echo "install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
for file in bin/vortana bin/vortana-app share/vortana/envor1.vor share/applications/$id.desktop \
            share/metainfo/$id.metainfo.xml share/icons/hicolor/scalable/apps/$id.svg share/man/man1/vortana-app.1 \
            share/man/man1/vortana.1 share/bash-completion/completions/vortana share/zsh/site-functions/_vortana; do
  [ -s "$prefix/$file" ] || fail "$file is missing"
done

# Each PNG is the size its folder names.
for size in 16 22 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -s "$png" ] || fail "no ${size}px icon"
  python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h = struct.unpack(">II", data[16:24])
assert (w, h) == (int(sys.argv[2]),) * 2, f"{w}x{h}"' "$png" "$size" || fail "$png is not ${size}x${size}"
done

entry=$share/applications/$id.desktop
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Icon)" = "$id" ] || fail "Icon= is not $id"
for type in image/jpeg image/png image/heic image/avif; do
  key MimeType | tr ';' '\n' | grep -qx "$type" || fail "MimeType lacks $type"
done
# The metainfo on its own and with the desktop entry it names.
appstreamcli validate-tree --no-net "$prefix" >"$work/validate.log" 2>&1 \
  || { cat "$work/validate.log" >&2; fail "the metainfo is not valid"; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$share/metainfo/$id.metainfo.xml" \
  || fail "the metainfo does not launch $id.desktop"
version=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/vortana-app" --version | awk '{print $2}')
grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml" \
  || fail "the metainfo has no release $version"

# The manual page formats without a warning and names every option --help lists.
man=$share/man/man1/vortana-app.1
warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1) || fail "groff failed on the manual page"
[ -z "$warnings" ] || fail "the manual page: $warnings"
for option in $(QT_QPA_PLATFORM=offscreen "$prefix/bin/vortana-app" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$escaped" "$man" || fail "the manual page does not describe $option"
done

# The installed application on an X display: its window's class is the
# entry's StartupWMClass and it carries the icon; Qt's caches go under
# ~/.cache/vortana.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb
unset XDG_RUNTIME_DIR WAYLAND_DISPLAY
mkdir -p "$HOME" "$TMPDIR" "$work/Pictures"
cat > "$work/look.sh" <<'LOOK'
"$1" --library "$2" --script "ready; wait 60000; quit" >"$3" 2>&1 & app=$!
window=""
for i in $(seq 1 120); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Vortana"/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.25
done
[ -n "$window" ] && xprop -id "$window" WM_CLASS _NET_WM_ICON | head -3
kill $app; wait $app 2>/dev/null
exit 0
LOOK
props=$(timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' sh "$work/look.sh" "$prefix/bin/vortana-app" "$work/Pictures" "$work/app.log")
class=$(printf '%s\n' "$props" | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ -n "$class" ] || { cat "$work/app.log" >&2; fail "no window seen: $props"; }
[ "$class" = "$(key StartupWMClass)" ] || fail "window class \"$class\", the entry says \"$(key StartupWMClass)\""
printf '%s\n' "$props" | grep -q 'Icon (16 x 16)' || fail "the window has no icon"
[ -d "$XDG_CACHE_HOME/vortana" ] || fail "nothing under ~/.cache/vortana: $(ls "$XDG_CACHE_HOME")"
[ ! -e "$XDG_CACHE_HOME/Vortana" ] || fail "Qt still writes ~/.cache/Vortana"
echo "install: ok"
