#!/usr/bin/env bash
# Builds everything (setting the machine up first when needed) and runs every
# test: unit tests under Wine and the end-to-end runs under a virtual display.
set -euo pipefail
cd "$(dirname "$0")"
source tools/env.sh
bash tools/build.sh
# A persistent wineserver makes each test program start in well under a second.
export LANG="$MIREL_WINE_LANG" LC_ALL="$MIREL_WINE_LANG"
wineserver -p60 2>/dev/null || true
unset LANG LC_ALL
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 "$@"
