#!/bin/sh
# The tree's one rule about Qt: only src/ui/ includes or links it, so that
# the command-line tool and the libraries under it never pull it in.
#   layout_check.sh SOURCE_DIR
set -eu
src=$1/src
found=$(grep -rlE '#include <Q[A-Za-z]' "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/ui/" || true)
linked=$(grep -rl 'Qt6::' "$src" --include=CMakeLists.txt | grep -v "^$src/ui/" || true)
if [ -n "$found$linked" ]; then
  echo "Qt used outside src/ui/:"
  echo "$found"
  echo "$linked"
  exit 1
fi
