#!/usr/bin/env bash
# Configures and builds everything (or the targets named: tools/build.sh
# kurumikko test_core). The machine's set-up for building (packages, the
# cross-built libraries) runs first when something it provides is missing,
# or always with --setup (which also prepares running: Wine, its prefix).
# Building itself starts no Wine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
if [ "${1:-}" = --setup ]; then
  shift
  bash "$MIREL_ROOT/tools/setup/setup.sh" all
elif ! bash "$MIREL_ROOT/tools/setup/setup.sh" --check build; then
  bash "$MIREL_ROOT/tools/setup/setup.sh" build
fi
# Configured anew when the pinned libraries changed (their prefix names the versions).
if [ ! -f "$BUILD_DIR/build.ninja" ] ||
  ! grep -qxF "MIREL_DEPS_PREFIX:PATH=$DEPS_PREFIX" "$BUILD_DIR/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$MIREL_ROOT" -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$MIREL_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DMIREL_DEPS_PREFIX="$DEPS_PREFIX" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$MIREL_ROOT/tools/wine.sh" >/dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target "$@"
else
  cmake --build "$BUILD_DIR" -j"$(nproc)"
fi
