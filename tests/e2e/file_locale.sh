#!/usr/bin/env bash
# The file layer under an English Windows locale (ANSI code page 1252): the
# engine's paths are code page 932 text, so Japanese file, folder and archive
# names must open, resolve and list as they do under Japanese Windows. Runs the
# file-layer tests, the archive tests that use such names and the picture
# reload from a folder with a Japanese name with LANG=en_US.UTF-8 (the
# unit-test runs use ja_JP.UTF-8); then the game itself, from a folder with a
# Japanese name, must write its log there and load its pictures and sounds
# ("くるみっこ　道中？.ogg", "オリャ.wav") with no failure.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1"
BUILD="$E2E_BUILD_DIR"
# Wine maps Unix file names through the Unix locale's character set: with a
# locale that is not generated it falls back to ASCII, and no Japanese name
# opens at all, whatever the program does.
locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$' ||
  e2e_fail "the en_US.UTF-8 locale is not generated (tools/setup/setup.sh generates it)"
work=$(e2e_workdir file-locale)
(
  cd "$work"
  export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 MIREL_EXPECT_ACP=1252
  export MIREL_SOURCE_DIR="$MIREL_ROOT" MIREL_BUILD_DIR="$BUILD"
  wine "$BUILD/test_file.exe"
  wine "$BUILD/test_archive.exe" \
    --gtest_filter='ArchiveLookupTest.*:MemoryArchive.NamesUseTheArchivesCodePage:Mireltool.*:PictureArchive.*:*ArchiveRoundTrip*v5_key_compressed*:*ArchiveRoundTrip*v3_nokey_plain*'
  wine "$BUILD/test_graphics.exe" --gtest_filter='RestoreTest.PicturesFromAFolderWithAJapaneseNameComeBack'
)

game="$work/くるみっこの家"
mkdir "$game"
ln -s "$MIREL_ROOT/file" "$game/file"
e2e_start_game "$game" en_US.UTF-8
wid=$(e2e_find_window 60)
[ -n "$wid" ] || e2e_fail "the game showed no window under en_US"
e2e_wait_started "$game" 60 || e2e_fail "no start-up log in the folder $game"
e2e_wait_title "$wid" 90 "$game/title.png" || e2e_fail "the title did not appear (see $game/title.png)"
e2e_close_window "$wid"
status=$(e2e_wait_exit 60)
[ "$status" = 0 ] || e2e_fail "exit status $status under en_US"
failures=$(e2e_load_failures "$game")
[ -z "$failures" ] || e2e_fail "load failures in the log under en_US:"$'\n'"$failures"
echo "file_locale: ok"
