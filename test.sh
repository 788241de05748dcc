#!/usr/bin/env bash
# Builds everything (setting the machine up first when needed) and runs every
# test: unit tests under Wine and the end-to-end runs under a virtual display.
set -euo pipefail
cd "$(dirname "$0")"
source tools/env.sh
bash tools/build.sh
source tools/wine-session.sh
ctest --test-dir "$BUILD_DIR" --output-on-failure "$@"
