#!/bin/bash
# The engine's libraries may define, for a game to link, only the operations
# the public header declares. Everything else must be in namespace mirel (or
# have internal linkage), so that a game's own function or variable of the same
# name neither fails to link nor silently takes the engine's.
#
# Copies the compiler makes in every object that uses them (COMDAT sections:
# template instances, inline functions, type information, the .refptr stubs)
# are merged by the linker without a clash and are not counted.
#
# usage: engine_symbols.sh OBJDUMP PUBLIC_HEADER LIBRARY...
set -euo pipefail
objdump=$1 header=$2
shift 2

# Names of the operations the header declares: "int Name(" at the start of a line.
public=$(grep -oE '^[A-Za-z_][A-Za-z0-9_ *]*[ *]([A-Za-z_][A-Za-z0-9_]*)\(' "$header" |
  grep -oE '[A-Za-z0-9_]+\($' | tr -d '(' | sort -u)
[ -n "$public" ] || { echo "no operations found in $header"; exit 1; }

# One line per external symbol defined outside a COMDAT section: "object name".
defined() {
  "$objdump" -h -t "$1" | awk '
    /file format/ { object = $1; sub(/:$/, "", object); split("", once); pending = 0; next }
    # a section header line "Idx Name Size ..." has its flags on the next line
    pending { if (/LINK_ONCE/) once[pending] = 1; pending = 0; next }
    /^ *[0-9]+ [^ ]+ +[0-9a-f][0-9a-f]* +[0-9a-f]/ { pending = $1 + 1; next }
    /^\[ *[0-9]+\]\(sec +-?[0-9]+\)/ {
      match($0, /\(sec +-?[0-9]+\)/); section = substr($0, RSTART + 5, RLENGTH - 6) + 0
      if ($0 !~ /\(scl +2\)/ || section <= 0 || (section in once)) next
      print object, $NF
    }'
}

in_namespace='^_Z(T[VIS]|GV|Z)?N(K)?5mirel'
failures=0
for library in "$@"; do
  while read -r object name; do
    [[ $name =~ $in_namespace ]] && continue
    # A global C++ function is _Z<length><name><parameters>.
    if [[ $name =~ ^_Z([0-9]+) ]]; then
      length=${BASH_REMATCH[1]}
      base=${name:2+${#length}:length}
      grep -qx -- "$base" <<<"$public" && continue
    fi
    echo "$(basename "$library") $object: $name is global but not in the public header"
    failures=$((failures + 1))
  done < <(defined "$library")
done
if [ "$failures" -gt 0 ]; then
  echo "$failures engine symbol(s) outside namespace mirel"
  exit 1
fi
echo "every global symbol is a public operation"
