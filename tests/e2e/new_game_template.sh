#!/usr/bin/env bash
# A game maker's first steps: the kit installed into a folder of its own holds
# what a game needs and nothing of this project's own; the template, copied
# outside the source tree, refuses to configure without the kit's toolchain
# file and says which file to use; it configures with it, builds,
# starts (the engine comes up, its picture and text are drawn, nothing fails
# to load) and ends normally when its window is closed. Games' narrow texts
# are UTF-8 unless they link Mirel::cp932.
source "$(dirname "$0")/lib.sh" "$1"
tmp=$(mktemp -d)
trap 'e2e_stop_games; rm -rf "$tmp"' EXIT
kit="$tmp/kit"
game="$tmp/my-game"

cmake --install "$E2E_BUILD_DIR" --prefix "$kit" >"$tmp/install.log" 2>&1 || e2e_fail "install: $(cat "$tmp/install.log")"
for f in include/mirel.h lib/libmirel.a lib/libmirel_archive.a lib/libpng16.a lib/libz.a lib/libjpeg.a \
  lib/libvorbisfile.a lib/libvorbis.a lib/libogg.a bin/mireltool.exe cmake/mingw-w64-x86_64.cmake \
  lib/cmake/Mirel/MirelConfig.cmake lib/cmake/Mirel/MirelConfigVersion.cmake; do
  [ -f "$kit/$f" ] || e2e_fail "the kit has no $f"
done
extra=$(cd "$kit" && find . -type f | grep -vE '^\./(include/mirel\.h|lib/lib[a-z0-9_]+\.a|bin/mireltool\.exe|cmake/mingw-w64-x86_64\.cmake|lib/cmake/Mirel/MirelConfig(Version)?\.cmake)$' || true)
[ -z "$extra" ] || e2e_fail "the kit holds more than a game needs: $extra"
if (cd "$kit/lib" && ls | grep -qiE 'gtest|gmock|kurumikko'); then e2e_fail "the kit holds test or game libraries"; fi

# The README's three commands.
cp -r "$MIREL_ROOT/templates/new-game" "$game"
# Configured without the kit's toolchain file (for the build machine itself), it
# stops at configure time and names the file to use, rather than failing to
# link against Windows libraries later.
if cmake -S "$game" -B "$tmp/host-build" -DCMAKE_PREFIX_PATH="$kit" >"$tmp/host-configure.log" 2>&1; then
  e2e_fail "configured without the toolchain file: $(cat "$tmp/host-configure.log")"
fi
# CMake wraps long messages: read the log as one line.
said=$(tr -s ' \n' ' ' <"$tmp/host-configure.log")
grep -qF "Configure it in a new build folder with the kit's toolchain file: -DCMAKE_TOOLCHAIN_FILE=$kit/cmake/mingw-w64-x86_64.cmake" <<<"$said" ||
  e2e_fail "configuring without the toolchain file does not name it: $(cat "$tmp/host-configure.log")"
cmake -S "$game" -B "$game/build" -DCMAKE_TOOLCHAIN_FILE="$kit/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$kit" >"$tmp/configure.log" 2>&1 || e2e_fail "configure: $(cat "$tmp/configure.log")"
cmake --build "$game/build" >"$tmp/build.log" 2>&1 || e2e_fail "build: $(cat "$tmp/build.log")"
[ -f "$game/build/new-game.exe" ] && [ -f "$game/build/file/picture.png" ] || e2e_fail "no new-game.exe with file/ beside it"
# The game is compiled against the kit alone, never against this source tree.
if grep -rqF "$MIREL_ROOT" "$game/build" --include=flags.make --include=link.txt --include="*.rsp"; then
  e2e_fail "the template's build names the source tree"
fi

# Games write UTF-8 texts by default: nothing forces the execution character
# set on them. Code page 932 texts are one documented target away (Mirel::cp932).
if grep -rqF --include=flags.make --include=build.ninja -e "-fexec-charset" "$game/build"; then
  e2e_fail "the template's build forces an execution character set"
fi
probe="$tmp/charset-probe"
mkdir -p "$probe"
cat >"$probe/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(CharsetProbe CXX)
find_package(Mirel 3 REQUIRED)
add_executable(utf8_probe WIN32 probe.cpp)
target_compile_definitions(utf8_probe PRIVATE HIRAGANA_A_BYTES=3)
target_link_libraries(utf8_probe PRIVATE Mirel::mirel)
add_executable(cp932_probe WIN32 probe.cpp)
target_compile_definitions(cp932_probe PRIVATE HIRAGANA_A_BYTES=2)
target_link_libraries(cp932_probe PRIVATE Mirel::mirel Mirel::cp932)
CMAKE
cat >"$probe/probe.cpp" <<'CPP'
#include "mirel.h"
static_assert(sizeof("あ") == HIRAGANA_A_BYTES + 1, "the narrow literal's bytes");
int main() {
  return SetTextEncoding(HIRAGANA_A_BYTES == 3 ? TEXT_UTF8 : TEXT_CP932);
}
CPP
cmake -S "$probe" -B "$probe/build" -DCMAKE_TOOLCHAIN_FILE="$kit/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$kit" >"$tmp/probe-configure.log" 2>&1 || e2e_fail "probe configure: $(cat "$tmp/probe-configure.log")"
cmake --build "$probe/build" >"$tmp/probe-build.log" 2>&1 ||
  e2e_fail "UTF-8 by default, code page 932 with Mirel::cp932: $(cat "$tmp/probe-build.log")"

E2E_GAME_EXE="$game/build/new-game.exe"
dir="$game/build"
e2e_start_game "$dir"
e2e_wait_started "$dir" 60 || e2e_fail "the engine did not start: $(e2e_log_text "$dir" 2>/dev/null || true)"
wid=$(e2e_find_window 20)
[ -n "$wid" ] || e2e_fail "no window"
# The picture and the white text make the frame far from black.
lit=0
for _ in $(seq 30); do
  sleep 0.3
  e2e_client_shot "$wid" "$tmp/shot.png" || continue
  lit=$(e2e_lit_pixels "$tmp/shot.png" 30%)
  [ "$lit" -gt 4000 ] && break
done
[ "$lit" -gt 4000 ] || e2e_fail "the frame stays dark ($lit lit pixels)"
e2e_close_window "$wid"
status=$(e2e_wait_exit 60)
[ "$status" = 0 ] || e2e_fail "exit status $status"
failures=$(e2e_load_failures "$dir")
[ -z "$failures" ] || e2e_fail "loading failed: $failures"
failures=$(e2e_log_text "$dir" | grep -E "失敗|エラー" || true)
[ -z "$failures" ] || e2e_fail "the log tells of a failure: $failures"
echo "new_game_template: ok ($lit lit pixels)"
