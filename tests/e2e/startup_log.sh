#!/usr/bin/env bash
# The game run in an empty folder (no pictures, no sounds) starts, writes its
# log in code page 932 with CR LF line ends, and ends normally when closed.
source "$(dirname "$0")/lib.sh" "$1"
dir=$(e2e_workdir startup-log)
e2e_start_game "$dir"
wid=$(e2e_find_window 20)
if [ -n "$wid" ]; then
  sleep 1
  e2e_close_window "$wid"
fi
status=$(e2e_wait_exit 60)
[ "$status" = 0 ] || e2e_fail "exit status $status"

log="$dir/Log.txt"
[ -s "$log" ] || e2e_fail "no Log.txt"
iconv -f CP932 -t UTF-8 "$log" >/dev/null || e2e_fail "Log.txt is not code page 932"
# Every line ends with CR LF and starts with a "<ms>:" stamp.
python3 - "$log" <<'PY' || e2e_fail "line format"
import re, sys
data = open(sys.argv[1], 'rb').read()
assert data.endswith(b'\r\n'), 'last line not ended'
lines = data[:-2].split(b'\r\n')
assert all(b'\n' not in l and b'\r' not in l for l in lines), 'stray line feed'
assert all(re.match(rb'^\d+:', l) for l in lines), 'missing time stamp'
text = [re.sub(rb'^\d+:', b'', l).decode('cp932') for l in lines]
assert text[0] == 'システムの情報を出力します', text[0]
assert text[1] == '\tＭｉｒｅｌライブラリ Ver3.10c', text[1]
assert any(t.startswith('\tＣＰＵベンダ：') for t in text)
# The device objects are made while the window, input and sound come up,
# but their lines stand where the device set-up takes them, in order.
def first(prefix):
    return next(i for i, t in enumerate(text) if t.startswith(prefix))
order = [first(p) for p in ('ウインドウの作成に成功しました', 'DirectInput関係初期化処理',
                            'DirectDraw オブジェクトの取得を行います....  成功', '引き続き初期化処理... 初期化に成功しました',
                            'IDirect3D9Ex オブジェクトを取得します.... 成功', 'IDirect3DDevice9Ex オブジェクトを取得します')]
assert order == sorted(order), order
assert order[2] + 1 == order[3] and order[3] + 1 == order[4], 'device object lines apart'
dump = text.index('Alloc memory dump')
assert text[dump + 1].startswith('\tTotal size:'), text[dump + 1]
assert all(t == '' or t.startswith('\t') for t in text[dump + 1:]), 'memory report is not last'
PY
echo "startup_log: ok"
