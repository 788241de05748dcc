# Shared settings for the project's scripts: where caches live, how Wine runs.
# Sourced, not executed. Nothing here touches a user's own settings: the
# dependency cache and the sound sink are the project's own, and a WINEPREFIX
# the caller has set is kept (the project's prefix is used when there is none,
# and always for the project's tests: MIREL_PROJECT_PREFIX=1).
MIREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MIREL_CACHE="${MIREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirel}"

# Pinned upstream versions of the libraries built from Debian's source packages.
DEP_ZLIB=1.2.13
DEP_PNG=1.6.39
DEP_JPEG=2.1.5
DEP_OGG=1.3.5
DEP_VORBIS=1.3.7
# LZ4 is only the benchmark's yardstick for the archive decoder; nothing ships it.
DEP_LZ4=1.9.4
DEPS_KEY="zlib${DEP_ZLIB}-png${DEP_PNG}-jpeg${DEP_JPEG}-ogg${DEP_OGG}-vorbis${DEP_VORBIS}-lz4${DEP_LZ4}"
DEPS_PREFIX="$MIREL_CACHE/deps-$DEPS_KEY"

BUILD_DIR="${MIREL_BUILD_DIR:-$MIREL_ROOT/build}"

# The project's own Wine prefix (fonts, no crash dialog: tools/setup/wine-prefix.sh).
MIREL_WINEPREFIX="$MIREL_CACHE/wineprefix"
if [ -n "${MIREL_PROJECT_PREFIX:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$MIREL_WINEPREFIX"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree=d;mshtml=d}"
# Wine takes its ANSI and OEM code pages (932) from this locale; see tools/wine.sh.
MIREL_WINE_LANG=ja_JP.UTF-8
# Headless sound goes to a file through an ALSA configuration of our own.
export ALSA_CONFIG_PATH="$MIREL_ROOT/tools/setup/alsa-capture.conf"
export MIREL_SOUND_CAPTURE="${MIREL_SOUND_CAPTURE:-$MIREL_CACHE/sound-capture.raw}"

# Before a Wine run: sets up what running needs (Wine itself, the locale, the
# project's prefix when it is the one in use) if any of it is missing. Cheap
# when all is there: a lookup and a comparison of the prefix's stamp.
mirel_ensure_wine() {
  if ! command -v wine >/dev/null 2>&1 ||
    { [ "$WINEPREFIX" = "$MIREL_WINEPREFIX" ] && ! bash "$MIREL_ROOT/tools/setup/wine-prefix.sh" --check; }; then
    bash "$MIREL_ROOT/tools/setup/setup.sh" run >&2
  fi
}
