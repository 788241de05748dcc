#!/bin/bash
# The engine's libraries may define, for a game to link, only the operations
# the public header declares. Everything else must be in namespace mirel (or
# have internal linkage), so that a game's own function or variable of the same
# name neither fails to link nor silently takes the engine's.
#
# Every external definition counts, the copies the compiler makes in each
# object (inline functions, type information, selectany constants) too: a
# plain `snprintf` or `typeinfo for IUnknown` is still a global name the game
# may define. Only the standard library's own instances (std::, __gnu_cxx::)
# and the compiler's address stubs (.refptr., .weak.) are left out.
#
# usage: engine_symbols.sh NM PUBLIC_HEADER LIBRARY...
set -euo pipefail
nm=$1 header=$2
shift 2

# Names of the operations the header declares: "int Name(" at the start of a line.
public=$(grep -oE '^[A-Za-z_][A-Za-z0-9_ *]*[ *]([A-Za-z_][A-Za-z0-9_]*)\(' "$header" |
  grep -oE '[A-Za-z0-9_]+\($' | tr -d '(' | sort -u)
[ -n "$public" ] || { echo "no operations found in $header"; exit 1; }

# One line per external symbol defined: "object name".
defined() {
  "$1" -g --defined-only "$2" | awk '
    /:$/ { object = $1; sub(/:$/, "", object); next }
    NF == 3 { print object, $3 }'
}

in_namespace='^_Z(T[VIS]|GV|Z)?N(K)?5mirel'
standard_or_stub='^_Z(T[VIS]|GV|Z)?(N|NK)?(St|9__gnu_cxx)|^\.refptr\.|^\.weak\.'
failures=0
for library in "$@"; do
  while read -r object name; do
    [[ $name =~ $in_namespace || $name =~ $standard_or_stub ]] && continue
    # A global C++ function is _Z<length><name><parameters>.
    if [[ $name =~ ^_Z([0-9]+) ]]; then
      length=${BASH_REMATCH[1]}
      base=${name:2+${#length}:length}
      grep -qx -- "$base" <<<"$public" && continue
    fi
    echo "$(basename "$library") $object: $name is global but not in the public header"
    failures=$((failures + 1))
  done < <(defined "$nm" "$library")
done
if [ "$failures" -gt 0 ]; then
  echo "$failures engine symbol(s) outside namespace mirel"
  exit 1
fi
echo "every global symbol is a public operation"
