#!/usr/bin/env bash
# Creates the project's own Wine prefix once (no crash dialog, quiet debug
# output) and applies the registry files of tools/wine-reg/ whenever they
# change.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
stamp="$WINEPREFIX/.mirel-ready"
regs=("$MIREL_ROOT"/tools/wine-reg/*.reg)
want=$(cat "${regs[@]}" 2>/dev/null | sha256sum | cut -d' ' -f1)
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && exit 0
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
