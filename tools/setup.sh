#!/usr/bin/env bash
# Brings a fresh Debian 12 machine (as root) to the point where the project
# builds and runs: packages, the Japanese locale Wine needs for code page 932,
# the cross-built libraries (cached outside the build tree) and the project's
# own Wine prefix. Every step is skipped when already done, so a second run
# takes seconds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64 xvfb xauth xdotool x11-utils imagemagick
  cmake ninja-build googletest clang-format
  locales nasm dpkg-dev make
  fonts-kouzan-mouhitsu fonts-ipafont-gothic fonts-misaki
  lame vorbis-tools sox
  # the game makers' reference of the public header (the docs target)
  doxygen
  # MPEG audio parsing and decoding for Wine's DirectShow (the MP3 fallback decoder)
  gstreamer1.0-plugins-good
)

log() { printf '[setup] %s\n' "$*" >&2; }

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    log "generating the ja_JP.UTF-8 locale"
    localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
  fi
  # An English locale too: the file layer is also tested under code page 1252.
  if ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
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

build_deps() {
  if [ -f "$DEPS_PREFIX/.complete" ]; then return; fi
  ensure_deb_src
  log "building the libraries into $DEPS_PREFIX"
  bash "$MIREL_ROOT/tools/build-deps.sh"
}

ensure_wine_prefix() {
  bash "$MIREL_ROOT/tools/wine-prefix.sh"
}

install_packages
ensure_locale
build_deps
ensure_wine_prefix
