#!/usr/bin/env bash
# Creates the project's own Wine prefix ($MIREL_WINEPREFIX, never a caller's
# WINEPREFIX) once (no crash dialog, quiet debug output) and applies the
# registry files of tools/setup/wine-reg/ whenever they change. With --check it
# only says (exit status) whether the prefix is ready.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../env.sh"
export WINEPREFIX="$MIREL_WINEPREFIX"
stamp="$WINEPREFIX/.mirel-ready"
regs=("$MIREL_ROOT"/tools/setup/wine-reg/*.reg)
want=$(cat "${regs[@]}" 2>/dev/null | sha256sum | cut -d' ' -f1)
ready() { [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; }
if [ "${1:-}" = --check ]; then
  ready
  exit
fi
ready && exit 0
export LANG="$MIREL_WINE_LANG" LC_ALL="$MIREL_WINE_LANG"
echo "[setup] preparing the Wine prefix $WINEPREFIX" >&2
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  DISPLAY= wineboot -i >/dev/null 2>&1 </dev/null || true
fi
for r in "${regs[@]}"; do
  [ -e "$r" ] && DISPLAY= wine regedit /S "$r" >/dev/null 2>&1 </dev/null
done
echo "$want" > "$stamp"
