#!/usr/bin/env bash
# Brings a fresh Debian 12 machine (as root) to the point where the project
# builds and runs. Every step is skipped when already done, so a second run
# takes seconds.
#
#   setup.sh [build|run|all]          sets up that part (default: all)
#   setup.sh --check [build|run|all]  only says (exit status) whether it is ready
#
# build: the packages that build (MinGW-w64, the build machine's g++, CMake,
#        Ninja, GoogleTest's sources, ...) and the cross-built libraries
#        (cached outside the build tree). No Wine.
# run:   the packages that run and test (Wine, Xvfb, xdotool, fonts, ...), the
#        Japanese locale Wine needs for code page 932 (and an English one) and,
#        when it is the prefix in use, the project's own Wine prefix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../env.sh"

BUILD_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  # the build-time tools (tools/build-time) are built for the build machine
  g++
  cmake ninja-build googletest clang-format
  nasm dpkg-dev make
  # the game makers' reference of the public header (the docs target)
  doxygen
)
RUN_PACKAGES=(
  wine wine64 xvfb xauth xdotool x11-utils imagemagick
  locales
  fonts-kouzan-mouhitsu fonts-ipafont-gothic fonts-misaki
  # font files the text tests and the story example load (Latin, Cyrillic, Greek, symbols above U+FFFF)
  fonts-dejavu-core fonts-dejavu-extra
  lame vorbis-tools sox
  # MPEG audio parsing and decoding for Wine's DirectShow (the MP3 fallback decoder)
  gstreamer1.0-plugins-good
)

log() { printf '[setup] %s\n' "$*" >&2; }

missing_packages() { # package... -> the ones not installed, one per line
  local installed
  installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null | awk '$1 == "ii" { print $2 }' || true)
  for p in "$@"; do
    grep -qxF "$p" <<<"$installed" || echo "$p"
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

has_locale() { locale -a 2>/dev/null | grep -qi "^$1\.utf-\?8$"; }

ensure_locale() {
  if ! has_locale ja_JP; then
    log "generating the ja_JP.UTF-8 locale"
    localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
  fi
  # An English locale too: the file layer is also tested under code page 1252.
  if ! has_locale en_US; then
    log "generating the en_US.UTF-8 locale"
    localedef -i en_US -c -f UTF-8 en_US.UTF-8
  fi
}

ensure_deb_src() {
  local f=/etc/apt/sources.list.d/mirel-deb-src.sources
  if [ ! -f "$f" ]; then
    log "adding Debian source entries ($f)"
    cat > "$f" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -qq
  fi
}

# A cache built before LZ4's high-compression part was added lacks lz4hc.
deps_ready() { [ -f "$DEPS_PREFIX/.complete" ] && [ -f "$DEPS_PREFIX/include/lz4hc.h" ]; }

build_deps() {
  if deps_ready; then return; fi
  ensure_deb_src
  if [ -f "$DEPS_PREFIX/.complete" ]; then
    log "adding LZ4's high-compression part to $DEPS_PREFIX"
    bash "$MIREL_ROOT/tools/setup/build-deps.sh" lz4
    return
  fi
  log "building the libraries into $DEPS_PREFIX"
  bash "$MIREL_ROOT/tools/setup/build-deps.sh"
}

# Only the project's own prefix is ever prepared; a caller's is left alone.
uses_project_prefix() { [ "$WINEPREFIX" = "$MIREL_WINEPREFIX" ]; }

build_ready() {
  [ -z "$(missing_packages "${BUILD_PACKAGES[@]}")" ] && deps_ready
}

run_ready() {
  [ -z "$(missing_packages "${RUN_PACKAGES[@]}")" ] && has_locale ja_JP && has_locale en_US &&
    { ! uses_project_prefix || bash "$MIREL_ROOT/tools/setup/wine-prefix.sh" --check; }
}

check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
part="${1:-all}"
case "$part" in
  build | run | all) ;;
  *)
    echo "usage: setup.sh [--check] [build|run|all]" >&2
    exit 2
    ;;
esac

if [ "$check" = 1 ]; then
  case "$part" in
    build) build_ready ;;
    run) run_ready ;;
    all) build_ready && run_ready ;;
  esac
  exit
fi

packages=()
[ "$part" = run ] || packages+=("${BUILD_PACKAGES[@]}")
[ "$part" = build ] || packages+=("${RUN_PACKAGES[@]}")
install_packages "${packages[@]}"
if [ "$part" != run ]; then
  build_deps
fi
if [ "$part" != build ]; then
  ensure_locale
  if uses_project_prefix; then bash "$MIREL_ROOT/tools/setup/wine-prefix.sh"; fi
fi
