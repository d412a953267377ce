#!/bin/sh
# The shell completions and the manual page against the program itself:
# every option a command's --help lists is completed and in the manual,
# completion gives commands, options and look names, the zsh script parses
# and the manual renders without warnings.
# Usage: completions_test.sh SOURCE_DIR VORTANA_BINARY
set -eu
src=$1
vortana=$2
bashscript=$src/docs/completions/vortana.bash
zshscript=$src/docs/completions/_vortana
manual=$src/docs/man/vortana.1
failed=0

for command in render apply-lut library encrypt "looks add" "looks list" "looks remove"; do
  # shellcheck disable=SC2086 # "looks add" is a command and its subcommand
  for option in $("$vortana" $command --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    case $option in --help) continue ;; esac
    for file in "$bashscript" "$zshscript"; do
      if ! grep -q -- "$option" "$file"; then echo "$file: $command $option is not completed"; failed=1; fi
    done
    if ! sed 's/\\-/-/g' "$manual" | grep -q -- "$option"; then echo "$manual: $command $option is not described"; failed=1; fi
  done
done

complete_line() {
  bash -c '
    source "$1"
    read -ra COMP_WORDS <<< "$2"
    case $2 in *" ") COMP_WORDS+=("") ;; esac
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _vortana
    echo "${COMPREPLY[*]}"' sh "$bashscript" "$1"
}
expect() {
  got=$(complete_line "$1")
  if [ "$got" != "$2" ]; then echo "bash: \"$1\" completes to \"$got\", expected \"$2\""; failed=1; fi
}
expect "vortana re" "render"
expect "vortana -q ap" "apply-lut"
expect "vortana render x.jpg --look m" "mono"
expect "vortana apply-lut t.png --layout " "tiles hald"
expect "vortana library " "albums assets add favourite --library --json"
expect "vortana render --max-s" "--max-size"
expect "vortana looks " "add list remove"
expect "vortana looks add k.cube --na" "--name"
expect "vortana looks list --" "--json --quiet --verbose --jobs --version --help"
# The person's own looks come from the program itself.
looks=$(mktemp -d)
trap 'rm -rf "$looks"' EXIT
printf 'LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n' > "$looks/k.cube"
XDG_DATA_HOME=$looks "$vortana" looks add "$looks/k.cube" --name "Kodak 2383" || failed=1
PATH=$(dirname "$vortana"):$PATH XDG_DATA_HOME=$looks expect "vortana render x.jpg --look K" "Kodak 2383"
PATH=$(dirname "$vortana"):$PATH XDG_DATA_HOME=$looks expect "vortana looks remove " "Kodak 2383"

if command -v zsh >/dev/null 2>&1; then
  zsh -n "$zshscript" || { echo "$zshscript does not parse"; failed=1; }
else
  echo "zsh is not installed: its script is checked for options only"
fi

if command -v man >/dev/null 2>&1; then
  warnings=$(man --warnings -l "$manual" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then echo "$manual: $warnings"; failed=1; fi
fi
exit $failed
