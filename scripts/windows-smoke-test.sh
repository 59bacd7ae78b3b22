#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries the Windows build in BIN under wine as a user would (WINEPREFIX and LANG as the caller
# set them): s98tag.exe sets and shows a Japanese title of files with Japanese names, through
# a pipe and on a console; NOKU.exe, on Xvfb under openbox, loads a folder named on its
# command line, fills the title of every row and writes the files, which s98tag.exe then
# reads back. Screenshots of the window are left in OUT (default: BIN/../smoke).
set -euo pipefail
bin=$(cd "$1" && pwd)
out=${2:-$bin/../smoke}
rm -rf "$out"
mkdir -p "$out/songs"
python3 - "$out/songs" <<'PY'
import struct, sys
dump = bytes([0x00, 0x10, 0x20, 0xFF, 0xFD])
header = b'S983' + struct.pack('<IIIIIII', 10, 1000, 0, 0, 48, 0, 1) + struct.pack('<IIII', 4, 7987200, 0, 0)
for name in ['曲1.s98', '曲2.s98']:
    open(sys.argv[1] + '/' + name, 'wb').write(header + dump)
PY
songs=$(winepath -w "$out/songs")

fail() { echo "windows-smoke-test: $*" >&2; exit 1; }

# Titles as s98tag.exe shows them, one line per file: "NAME TITLE".
titles() {
  wine "$bin/s98tag.exe" show --json "$songs" |
    python3 -c 'import json, sys
for line in sys.stdin:
    entry = json.loads(line)
    print(entry["file"].replace("\\", "/").rsplit("/", 1)[1], (entry["tag"] or {}).get("title", ""))'
}

wine "$bin/s98tag.exe" set --title=日本語〜 "$songs" > /dev/null
[ "$(titles)" = "$(printf '曲1.s98 日本語〜\n曲2.s98 日本語〜')" ] || fail "s98tag.exe: $(titles)"

# A walk with -r leaves a link to a folder alone (wine shows a link made on Linux as one),
# so a link back to a parent loops nowhere.
mkdir -p "$out/walk/sub"
cp "$out/songs/曲1.s98" "$out/walk/sub/"
ln -s .. "$out/walk/sub/up"
walked=$(wine "$bin/s98tag.exe" show -r --json "$(winepath -w "$out/walk")" | wc -l)
[ "$walked" -eq 1 ] || fail "s98tag.exe -r went through a link to a folder: $walked files"

# Two names that differ only in case (a Linux folder tells them apart; Windows programs
# cannot make them): the save of one is refused, and both stay as they were.
mkdir -p "$out/case"
cp "$out/songs/曲1.s98" "$out/case/Song.S98"
cp "$out/songs/曲2.s98" "$out/case/song.s98"
refusal=$(wine "$bin/s98tag.exe" set --title=Upper "$(winepath -w "$out/case")" 2>&1 > /dev/null || true)
case "$refusal" in
  *"Song.S98: cannot write: another file's name differs from this one's only in case"*) ;;
  *) fail "a save beside a name that differs only in case: $refusal" ;;
esac
[ "$(LC_ALL=C ls -A "$out/case")" = "$(printf 'Song.S98\nsong.s98')" ] &&
  cmp -s "$out/case/Song.S98" "$out/songs/曲1.s98" &&
  cmp -s "$out/case/song.s98" "$out/songs/曲2.s98" ||
  fail "a save lost or changed a name that differs only in case: $(ls -A "$out/case")"

# A file named with backslashes is renamed in its own folder, whatever the current folder.
mkdir -p "$out/rename"
cp "$out/songs/曲2.s98" "$out/rename/old.s98"
renamed=$(winepath -w "$out/rename/old.s98")
wine "$bin/s98tag.exe" set --title=新しい名前 "$renamed" > /dev/null
(cd "$out" && wine "$bin/s98tag.exe" rename --pattern=%title% "$renamed" > /dev/null) ||
  fail "s98tag.exe rename failed"
[ "$(ls -A "$out/rename")" = "新しい名前.s98" ] && [ ! -e "$out/新しい名前.s98" ] ||
  fail "s98tag.exe rename put the file elsewhere: $(ls -A "$out/rename" "$out")"

# On a console (wine makes one for a terminal) s98tag.exe shows its text through
# WriteConsoleW; `script` gives it a terminal and keeps what was shown.
script -qec "wine '$bin/s98tag.exe' show '$songs\\曲1.s98'" "$out/console.txt" < /dev/null > /dev/null
tr -d '\r' < "$out/console.txt" | grep -q 'title: 日本語〜$' || fail "s98tag.exe showed nothing on a console"

[ -f "$bin/NOKU.exe" ] || exit 0
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1
openbox > /dev/null 2>&1 &
openbox=$!
wine "$bin/NOKU.exe" "$songs" > "$out/noku.log" 2>&1 &
noku=$!
cleanup() {
  kill "$noku" 2>/dev/null || true
  kill "$openbox" "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# Waits for a window whose title is $1; its id on stdout.
window() {
  for _ in $(seq 1 100); do
    if id=$(xdotool search --name "$1" 2>/dev/null | head -1) && [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  import -window root "$out/failed.png" 2>/dev/null || true
  fail "no window \"$1\""
}
keys() { sleep 0.5; xdotool key --delay 100 "$@"; }

main=$(window '^NOKU ')
xdotool windowactivate --sync "$main" > /dev/null 2>&1 || xdotool windowfocus "$main"
sleep 2  # the folder loads
import -window root "$out/loaded.png" 2>/dev/null || true
keys alt+l f                       # 編集 > タグ一括埋込
fill=$(window '^タグ一括埋込$')
keys Down Down                     # the title
keys Tab                           # to the text box
sleep 0.3
xdotool type --delay 50 "Smoke"
keys Return                        # fill, after the question
window '^確認$' > /dev/null
keys y
sleep 1
keys Escape                        # the dialog closes
import -window root "$out/filled.png" 2>/dev/null || true
keys alt+f Down Down Right s       # ファイル > タグ書き込み > チェック付をまとめて
window '^確認$' > /dev/null
keys y
for _ in $(seq 1 50); do
  [ "$(titles)" = "$(printf '曲1.s98 Smoke\n曲2.s98 Smoke')" ] && break
  sleep 0.2
done
import -window root "$out/written.png" 2>/dev/null || true
[ "$(titles)" = "$(printf '曲1.s98 Smoke\n曲2.s98 Smoke')" ] || fail "NOKU.exe did not write: $(titles)"
leftovers=$(ls -A "$out/songs" | grep -v '^曲[12]\.s98$' || true)
[ -z "$leftovers" ] || fail "left beside the files: $leftovers"
echo "windows-smoke-test: s98tag.exe and NOKU.exe under wine: passed"
