#!/usr/bin/env bash
# Builds everything and runs every test: unit tests under Wine and the
# end-to-end runs under a virtual display. What the machine lacks for either
# (packages, cross-built libraries, Wine and the project's prefix) is set up
# first. The tests run in the project's own Wine prefix whatever WINEPREFIX the
# caller has.
set -euo pipefail
cd "$(dirname "$0")"
export MIREL_PROJECT_PREFIX=1
source tools/env.sh
bash tools/build.sh
bash tools/setup/setup.sh run
source tools/wine-session.sh
ctest --test-dir "$BUILD_DIR" --output-on-failure "$@"
