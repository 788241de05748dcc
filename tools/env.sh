# Shared settings for the project's scripts: where caches live, how Wine runs.
# Sourced, not executed. Nothing here touches a user's own settings: the Wine
# prefix, the dependency cache and the sound sink are the project's own.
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

export WINEPREFIX="$MIREL_CACHE/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree=d;mshtml=d}"
# Wine takes its ANSI and OEM code pages (932) from this locale; see tools/wine.sh.
MIREL_WINE_LANG=ja_JP.UTF-8
# Headless sound goes to a file through an ALSA configuration of our own.
export ALSA_CONFIG_PATH="$MIREL_ROOT/tools/alsa-capture.conf"
export MIREL_SOUND_CAPTURE="${MIREL_SOUND_CAPTURE:-$MIREL_CACHE/sound-capture.raw}"
