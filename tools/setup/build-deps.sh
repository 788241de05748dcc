#!/usr/bin/env bash
# Cross-builds zlib, libpng, libjpeg-turbo, libogg, libvorbis and lz4 as static
# libraries for x86_64-w64-mingw32 from Debian's source packages (with Debian's
# patches applied), into a cache folder keyed by the pinned versions.
#
#   build-deps.sh        builds them all
#   build-deps.sh lz4    builds only LZ4 (its fast and high-compression parts)
#                        into an existing cache made before lz4hc was in it
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../env.sh"

work="$MIREL_CACHE/deps-src-$DEPS_KEY"
only_lz4=0
[ "${1:-}" = lz4 ] && only_lz4=1
rm -rf "$work"
[ "$only_lz4" = 1 ] || rm -rf "$DEPS_PREFIX"
mkdir -p "$work" "$DEPS_PREFIX/lib" "$DEPS_PREFIX/include"
cd "$work"

# apt-get source drops privileges to _apt when it can; let it write here.
chown _apt "$work" 2>/dev/null || true
if [ "$only_lz4" = 1 ]; then
  apt-get source --download-only lz4 >/dev/null
else
  apt-get source --download-only zlib libpng1.6 libjpeg-turbo libogg libvorbis lz4 >/dev/null
fi

unpack() { # package upstream-version -> directory
  local pkg=$1 ver=$2 dsc
  dsc=$(ls "${pkg}_${ver}"*.dsc 2>/dev/null | head -n1 || true)
  if [ -z "$dsc" ]; then
    echo "build-deps: Debian no longer serves $pkg $ver (found: $(ls ${pkg}_*.dsc 2>/dev/null))" >&2
    exit 1
  fi
  dpkg-source --no-check -x "$dsc" "src-$pkg" >/dev/null
  echo "$work/src-$pkg"
}

toolchain="$MIREL_ROOT/cmake/mingw-w64-x86_64.cmake"
export PKG_CONFIG_LIBDIR="$DEPS_PREFIX/lib/pkgconfig" PKG_CONFIG_PATH=
cmake_build() { # source-dir extra-args...
  local src=$1; shift
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMIREL_DEPS_PREFIX="$DEPS_PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$DEPS_PREFIX" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -Wno-dev "$@" >/dev/null
  cmake --build "$src/_build" -j"$(nproc)" >/dev/null
  cmake --install "$src/_build" >/dev/null
}

# LZ4 is linked by mirelbench alone, to measure the archive decoder and the
# packer against: the fast part and the high-compression part.
build_lz4() {
  local src
  src=$(unpack lz4 "$DEP_LZ4")
  ( cd "$src/lib" && x86_64-w64-mingw32-gcc-posix -O3 -c lz4.c -o lz4.o &&
    x86_64-w64-mingw32-gcc-posix -O3 -c lz4hc.c -o lz4hc.o &&
    rm -f "$DEPS_PREFIX/lib/liblz4.a" && x86_64-w64-mingw32-ar rcs "$DEPS_PREFIX/lib/liblz4.a" lz4.o lz4hc.o &&
    cp lz4.h lz4hc.h "$DEPS_PREFIX/include/" )
}

if [ "$only_lz4" = 1 ]; then
  build_lz4
  cd "$MIREL_CACHE" && rm -rf "$work"
  echo "build-deps: LZ4 rebuilt in $DEPS_PREFIX" >&2
  exit 0
fi

src=$(unpack zlib "$DEP_ZLIB")
( cd "$src" && CHOST=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    RANLIB=x86_64-w64-mingw32-ranlib ./configure --static --prefix="$DEPS_PREFIX" >/dev/null &&
  make -j"$(nproc)" libz.a >/dev/null && make install >/dev/null )

src=$(unpack libpng1.6 "$DEP_PNG")
cmake_build "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$DEPS_PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$DEPS_PREFIX/include"

src=$(unpack libjpeg-turbo "$DEP_JPEG")
cmake_build "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF

src=$(unpack libogg "$DEP_OGG")
cmake_build "$src" -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF

src=$(unpack libvorbis "$DEP_VORBIS")
cmake_build "$src" -DBUILD_SHARED_LIBS=OFF -DOGG_ROOT="$DEPS_PREFIX"

build_lz4

for lib in libz.a libpng16.a libjpeg.a libogg.a libvorbis.a libvorbisfile.a liblz4.a; do
  [ -f "$DEPS_PREFIX/lib/$lib" ] || { echo "build-deps: $lib missing after build" >&2; exit 1; }
done
[ -f "$DEPS_PREFIX/include/lz4hc.h" ] || { echo "build-deps: lz4hc.h missing after build" >&2; exit 1; }
cd "$MIREL_CACHE" && rm -rf "$work"
touch "$DEPS_PREFIX/.complete"
echo "build-deps: done in $DEPS_PREFIX" >&2
