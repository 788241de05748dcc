#!/usr/bin/env bash
# With every picture file missing the game still plays through: each scene
# shows the cleared screen with its texts (and stage model its shapes), the
# result screen the score text alone, and the log names each missing file.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/play/session.sh"
dir=$(e2e_workdir play_without_pictures)
mkdir -p "$dir/file"
ln -s "$MIREL_ROOT/file/music" "$dir/file/music"
play_game bare "$dir"

# Every picture the game loads is named in the log with its failure (as a
# full path: "画像ファイル Z:\...\file\picture\back_get.png がありません").
log=$(e2e_log_text "$dir")
for name in back_get back_fire back_crush back_mix back_model ex_get ex_fire ex_crush ex_mix ex_model \
  player fire cacao choco_d choco_c choco_b choco_a; do
  grep -F "\\file\\picture\\$name.png " <<<"$log" | grep -q "がありません\|のロードに失敗しました" ||
    e2e_fail "the log does not name the missing file/picture/$name.png"
done
echo "play_without_pictures: ok"
