#!/usr/bin/env bash
# Runs a Windows program under Wine, in the caller's WINEPREFIX if one is set,
# else in the project's own prefix (made on first use), with code pages 932
# (Japanese locale), a display (Xvfb when none is set) and the project's
# capture sound sink. Usage: tools/wine.sh PROGRAM.exe [ARGS...]
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
mirel_ensure_wine
if [ -z "${DISPLAY:-}" ]; then
  source "$MIREL_ROOT/tools/run/xvfb.sh"
  mirel_start_xvfb
fi
export LANG="$MIREL_WINE_LANG" LC_ALL="$MIREL_WINE_LANG"
exec wine "$@"
