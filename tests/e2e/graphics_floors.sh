#!/bin/bash
# The graphics floors as the includes show them: the device floor
# (engine/graphics/device/) includes nothing of the 2D floor above it, and no
# two graphics modules (foo.h + foo.cpp) include each other, directly or
# around a longer loop. No program runs: the sources are read.
set -u
source_dir="${MIREL_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
cd "$source_dir" || exit 1
status=0

upward=$(grep -rn '#include "engine/graphics/' engine/graphics/device | grep -v '#include "engine/graphics/device/')
if [ -n "$upward" ]; then
  echo "The device floor includes the 2D floor:"
  echo "$upward"
  status=1
fi

# One "module included-module" pair per include between graphics modules.
pairs=$(find engine/graphics -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
  module="${file%.*}"
  grep -o '#include "engine/graphics/[^"]*\.h"' "$file" | sed 's/#include "\(.*\)\.h"/\1/' |
    while read -r included; do
      [ "$included" != "$module" ] && echo "$module $included"
    done
done)
if ! loops=$(echo "$pairs" | tsort 2>&1 >/dev/null) || [ -n "$loops" ]; then
  echo "Graphics modules include each other:"
  echo "$loops"
  status=1
fi

[ "$status" -eq 0 ] && echo "graphics floors: $(echo "$pairs" | wc -l) includes, none upward, no loop"
exit "$status"
