#!/usr/bin/env bash
# The file layer under an English Windows locale (ANSI code page 1252): the
# engine's paths are code page 932 text, so Japanese file, folder and archive
# names must open, resolve and list as they do under Japanese Windows. Runs the
# file-layer tests and the archive tests that use such names with
# LANG=en_US.UTF-8 (the unit-test runs use ja_JP.UTF-8).
set -euo pipefail
BUILD="$(cd "${1:?usage: file_locale.sh BUILD_DIR}" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/env.sh"
work="$BUILD/testrun/e2e-file-locale"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 MIREL_EXPECT_ACP=1252
export MIREL_SOURCE_DIR="$MIREL_ROOT" MIREL_BUILD_DIR="$BUILD"
wine "$BUILD/test_file.exe"
wine "$BUILD/test_archive.exe" \
  --gtest_filter='ArchiveLookupTest.*:MemoryArchive.NamesUseTheArchivesCodePage:Mireltool.*:PictureArchive.*:*ArchiveRoundTrip*v5_key_compressed*:*ArchiveRoundTrip*v3_nokey_plain*'
