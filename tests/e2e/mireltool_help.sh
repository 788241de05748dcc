#!/usr/bin/env bash
# mireltool --help lists every command; COMMAND --help (or -h) tells what it
# does, its options and an example, on standard output with exit status 0; an
# unknown command says so and exits 2 (bad usage); no command at all prints the usage.
set -euo pipefail
E2E_BUILD_DIR="$(cd "${1:?usage: script BUILD_DIR}" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/env.sh"
TOOL="$E2E_BUILD_DIR/mireltool.exe"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs the tool; its standard output, standard error and exit status in OUT, ERR, STATUS.
run_tool() {
  STATUS=0
  OUT=$("$MIREL_ROOT/tools/wine.sh" "$TOOL" "$@" 2>"$ERR_FILE") || STATUS=$?
  ERR=$(cat "$ERR_FILE")
}
ERR_FILE=$(mktemp)
trap 'rm -f "$ERR_FILE"' EXIT

run_tool --help
[ "$STATUS" = 0 ] || fail "--help: exit $STATUS"
LIST=$OUT
# command | an option it must explain (or "" for none)
while IFS='|' read -r command option; do
  grep -qE "^  $command " <<<"$LIST" || fail "--help does not list $command: $LIST"
  for word in --help -h; do
    run_tool "$command" "$word"
    [ "$STATUS" = 0 ] || fail "$command $word: exit $STATUS ($ERR)"
    grep -q "^usage: mireltool $command " <<<"$OUT" || fail "$command $word: no usage line: $OUT"
    grep -q "^Example:" <<<"$OUT" || fail "$command $word: no example: $OUT"
    grep -q "^  mireltool $command " <<<"$OUT" || fail "$command $word: the example is not of $command: $OUT"
    grep -qF -- "$option" <<<"$OUT" || fail "$command $word: does not explain $option: $OUT"
  done
done <<'TABLE'
pack|--version N
list|--key STRING
unpack|--key STRING
image|--out OUT.bmp
image|--key STRING
sound|--out OUT.wav
sound|--key STRING
TABLE

run_tool frobnicate
[ "$STATUS" = 2 ] || fail "unknown command: exit $STATUS"
grep -qF 'unknown command "frobnicate"' <<<"$ERR" || fail "unknown command: $ERR"
run_tool
[ "$STATUS" = 2 ] || fail "no command: exit $STATUS"
grep -q "^usage: mireltool COMMAND" <<<"$ERR" || fail "no command: $ERR"
echo "mireltool_help: ok"
