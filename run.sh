#!/usr/bin/env bash
# Builds the game (setting the machine up first when something is missing)
# and starts it. Without a display it plays in a virtual one and shows what it
# did.
set -euo pipefail
cd "$(dirname "$0")"
source tools/env.sh
bash tools/build.sh kurumikko
bash tools/setup/setup.sh run
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec tools/wine.sh "$BUILD_DIR/kurumikko.exe"
fi
exec bash tools/run/headless-run.sh
