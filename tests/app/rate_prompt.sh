#!/bin/sh
# The rating prompt in the real application, offscreen, against a local
# lookup server: it shows when its rules are met (at launch, and on a
# return from the background), and each answer is stored.
#   rate_prompt.sh VORTANA_APP
set -eu
app=$1
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
export TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
unset LC_ALL LC_MESSAGES LANGUAGE
mkdir -p "$TMPDIR" "$work/Pictures" "$work/config/vortana" "$work/store/GB" "$work/store/AT" "$work/bin"
# The desktop: no handler for the store's own scheme, and a browser that
# only writes down what it was asked to open.
printf '#!/bin/sh\necho "$1" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/xdg-mime"
chmod +x "$work/bin/xdg-open" "$work/bin/xdg-mime"
export PATH="$work/bin:$PATH"
unset DBUS_SESSION_BUS_ADDRESS
version=$("$app" --version | awk '{print $2}')
defaults="$work/config/vortana/defaults"

# The store knows this very version.
printf '{"resultCount":1,"results":[{"bundleId":"com.pelbrook.vortana","version":"%s","trackId":1467702245,"primaryGenreId":6008}]}' \
  "$version" > "$work/store/GB/lookup"
cp "$work/store/GB/lookup" "$work/store/AT/lookup"
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/store" 0 > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do grep -q "port" "$work/server.log" && break; sleep 0.1; done
port=$(grep -o 'port [0-9]*' "$work/server.log" | head -1 | awk '{print $2}')
[ -n "$port" ] || { echo "the lookup server did not start"; cat "$work/server.log"; exit 1; }

# Four uses so far, the first four days ago.
used() {
  printf 'RatePromptFirstUsed=date:%s\nRatePromptUseCount=int:%s\nRatePromptLastVersionUsed=string:%s\n' \
    "$(( $(date +%s) - 4 * 86400 ))" "$1" "$version" > "$defaults"
}
run() {
  LANG=$1 timeout 120 "$app" --library "$work/Pictures" --store-lookup "http://127.0.0.1:$port" --script "$2"
}
expect() {
  grep -q "^$1" "$defaults" || { echo "expected $1 in:"; cat "$defaults"; exit 1; }
}

# The fifth use, at launch: the prompt; "Remind Me Later" is remembered.
used 4
run en_GB.UTF-8 "ready; expect-alert Rate Vortana; alert 2; wait 300; quit"
expect "RatePromptUseCount=int:5"
expect "RatePromptLastReminded=date:"
expect "RatePromptAppStoreID=int:1467702245"
grep -q '"GET /GB/lookup?bundleId=com.pelbrook.vortana ' "$work/server.log" || { echo "no lookup by bundle"; cat "$work/server.log"; exit 1; }

# Reminded: the next launch and return stay quiet.
run en_GB.UTF-8 "ready; wait 1500; no-alert; background; foreground; wait 1500; no-alert; quit"
expect "RatePromptUseCount=int:7"

# The fifth use by a return from the background, in German; "No, Thanks".
used 3
run de_AT.UTF-8 "ready; wait 1000; background; foreground; expect-alert Vortana bewerten; alert 1; wait 300; quit"
expect "RatePromptUseCount=int:5"
expect "RatePromptDeclinedVersion=string:$version"
grep -q '"GET /AT/lookup' "$work/server.log" || { echo "no lookup in the AT store"; cat "$work/server.log"; exit 1; }

# Afresh, "Rate It Now": stored, and the store's page opens at its review form.
used 4
run en_GB.UTF-8 "ready; expect-alert Rate Vortana; alert 0; wait 500; quit"
expect "RatePromptRatedVersionChecked=string:$version"
for _ in $(seq 20); do [ -s "$work/opened" ] && break; sleep 0.1; done
grep -qx "https://apps.apple.com/app/id1467702245?action=write-review" "$work/opened" || { echo "the review page did not open:"; cat "$work/opened" 2>/dev/null; exit 1; }
echo "rating prompt: reminded, quiet, declined, rated"
