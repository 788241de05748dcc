#!/usr/bin/env bash
# Creates the project's own Wine prefix once: no crash dialog, quiet debug
# output. Later issues add their registry settings through tools/wine-reg/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
stamp="$WINEPREFIX/.mirel-ready"
regs=("$MIREL_ROOT"/tools/wine-reg/*.reg)
if [ -f "$stamp" ]; then
  newer=0
  for r in "${regs[@]}"; do [ -e "$r" ] && [ "$r" -nt "$stamp" ] && newer=1; done
  [ $newer -eq 0 ] && exit 0
fi
export LANG="$MIREL_WINE_LANG" LC_ALL="$MIREL_WINE_LANG"
echo "[setup] preparing the Wine prefix $WINEPREFIX" >&2
mkdir -p "$(dirname "$WINEPREFIX")"
DISPLAY= wineboot -i >/dev/null 2>&1 || true
for r in "${regs[@]}"; do
  [ -e "$r" ] && DISPLAY= wine regedit /S "$r" >/dev/null 2>&1
done
wineserver -w
touch "$stamp"
