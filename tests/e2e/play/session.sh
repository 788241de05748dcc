# Sourced by the play-through scripts after lib.sh. play_game MODE DIR draws
# the reference pictures (tests/e2e/play/play.py references), starts the game
# in DIR, plays it from the title to the result screen (play.py play), closes
# the window as its close button would and checks that the game ended
# normally: exit status 0, and Log.txt ending with the shut-down and the
# memory report.
play_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

play_game() {
  local mode=$1 dir=$2 wid status
  E2E_BUILD_DIR="$E2E_BUILD_DIR" python3 "$play_dir/play.py" references "$mode" "$dir" ||
    e2e_fail "the reference pictures could not be drawn"
  e2e_start_game "$dir"
  wid=$(e2e_find_window 120)
  [ -n "$wid" ] || e2e_fail "no main window appeared"
  python3 "$play_dir/play.py" play "$mode" "$wid" "$dir" || e2e_fail "the play-through failed"
  python3 "$play_dir/../wm_standin.py" close "$wid"
  status=$(e2e_wait_exit 60)
  [ "$status" = 0 ] || e2e_fail "exit status $status after the window was closed"
  e2e_log_text "$dir" | python3 -c '
import re, sys
text = [re.sub(r"^\d+:", "", l.rstrip("\r\n")) for l in sys.stdin]
assert "ウインドウを閉じようとしています" in text, "the close is not in the log"
assert "ソフトを終了する準備が整いました" in text, "the shut-down is not in the log"
dump = text.index("Alloc memory dump")
assert dump > text.index("ソフトを終了する準備が整いました"), "the memory report comes before the shut-down"
assert all(t == "" or t.startswith("\t") for t in text[dump + 1:]), "the memory report is not last"
assert any(t.startswith("\tTotal size:0(") for t in text[dump + 1:]), "memory left allocated: " + " ".join(text[dump + 1:])
' || e2e_fail "Log.txt does not end as it should (see $dir/Log.txt)"
}
