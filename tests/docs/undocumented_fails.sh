#!/usr/bin/env bash
# The reference's configuration refuses a public declaration without its text:
# the header as it stands passes, and the same header with the text of one
# operation taken away fails, naming that operation. Both run in a folder of
# their own, so the build's reference is left alone.
set -euo pipefail
BUILD_DIR="$(cd "${1:?usage: undocumented_fails.sh BUILD_DIR}" && pwd)"
SOURCE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
DOXYFILE="$BUILD_DIR/docs/Doxyfile"
[ -f "$DOXYFILE" ] || { echo "FAIL: no $DOXYFILE (configure the build first)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
# doxygen with the build's configuration on the header $1; its output in $2.
run_doxygen() {
  local header=$1 log=$2 out
  out=$(dirname "$header")/out
  { cat "$DOXYFILE"; echo "INPUT = $header"; echo "OUTPUT_DIRECTORY = $out"; } | doxygen - >"$log" 2>&1
}

mkdir -p "$tmp/whole" "$tmp/cut"
cp "$SOURCE_DIR/include/mirel.h" "$tmp/whole/mirel.h"
run_doxygen "$tmp/whole/mirel.h" "$tmp/whole.log" || fail "the header as it stands: $(cat "$tmp/whole.log")"

# Take away the comment lines right above ShutdownEngine.
python3 - "$SOURCE_DIR/include/mirel.h" "$tmp/cut/mirel.h" <<'PY'
import sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
at = next(i for i, l in enumerate(lines) if l.startswith('int ShutdownEngine('))
start = at
while start > 0 and lines[start - 1].startswith('///'):
    start -= 1
assert start < at, 'ShutdownEngine has no comment to take away'
open(sys.argv[2], 'w', encoding='utf-8').write('\n'.join(lines[:start] + lines[at:]))
PY
if run_doxygen "$tmp/cut/mirel.h" "$tmp/cut.log"; then
  fail "doxygen passed a header with an undocumented operation"
fi
grep -q "ShutdownEngine.*not documented" "$tmp/cut.log" || fail "no warning names ShutdownEngine: $(cat "$tmp/cut.log")"
echo "undocumented_fails: ok"
