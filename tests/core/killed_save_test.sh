#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Kills `s98tag set` at random moments while it rewrites a folder of files. After each kill
# every file holds its old bytes or its new bytes, and the folder holds nothing else:
#   - a file with one link is replaced by an unnamed temporary file that gets a name only
#     just before the rename; the only thing a kill can leave is that complete new image in
#     the instant between the two, as ".NAME.noku-new";
#   - a file with a second hard link is rewritten in place behind a backup: a kill during
#     the write may leave the file torn, and then its backup ".NAME.noku-backup" holds the old
#     bytes, `show` shows those with a warning, and the next save puts them back first.
# A second run of `set` then leaves every file new and nothing else in the folder.
#   usage: killed_save_test.sh S98TAG [ROUNDS]
set -euo pipefail
s98tag=$1
rounds=${2:-25}
files=8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/proto" "$work/links"

# A file of about 400 KB: one OPNA, a dump of one-tick waits and its end mark.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
{
    printf 'S983'
    le32 10; le32 1000; le32 0; le32 0; le32 48; le32 0; le32 1
    le32 4; le32 7987200; le32 0; le32 0
    head -c 400000 /dev/zero | tr '\0' '\377'
    printf '\375'
} > "$work/proto/song.s98"
"$s98tag" set --title=Old --comment="$(head -c 3000 /dev/zero | tr '\0' 'c')" \
    "$work/proto/song.s98" > /dev/null
cp "$work/proto/song.s98" "$work/old"
"$s98tag" set --title=New "$work/proto/song.s98" > /dev/null
cp "$work/proto/song.s98" "$work/new"

fail() {
    echo "killed_save_test: round $round: $*" >&2
    ls -la "$work/files" >&2
    exit 1
}

leftovers=0
for round in $(seq 1 "$rounds"); do
    rm -rf "$work/files" "$work/links"
    mkdir "$work/files" "$work/links"
    for i in $(seq 1 $files); do
        cp "$work/old" "$work/files/$i.s98"
        # Every other file has a second name, so it is rewritten in place.
        if [ $((i % 2)) -eq 0 ]; then ln "$work/files/$i.s98" "$work/links/$i.s98"; fi
    done

    "$s98tag" set --title=New "$work/files" > /dev/null 2>&1 &
    pid=$!
    sleep "0.$(printf %03d $((RANDOM % 80)))"
    kill -9 "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true

    for i in $(seq 1 $files); do
        f="$work/files/$i.s98"
        backup="$work/files/.$i.s98.noku-backup"
        if [ -e "$backup" ]; then
            cmp -s "$backup" "$work/old" || fail "the backup of $i.s98 is not the old file"
            shown=$("$s98tag" show "$f" 2> "$work/err") || fail "show $i.s98 failed"
            grep -q "title: Old" <<< "$shown" || fail "show $i.s98 does not show the old title"
            grep -q "warning: an interrupted write was found" "$work/err" ||
                fail "show $i.s98 does not warn"
            leftovers=$((leftovers + 1))
            continue
        fi
        cmp -s "$f" "$work/old" || cmp -s "$f" "$work/new" || fail "$i.s98 is neither old nor new"
        if [ $((i % 2)) -eq 0 ]; then
            cmp -s "$f" "$work/links/$i.s98" || fail "the second name of $i.s98 holds other bytes"
        fi
    done
    for extra in "$work"/files/.*.noku-new; do
        [ -e "$extra" ] || continue
        cmp -s "$extra" "$work/new" || fail "$(basename "$extra") is not a complete new image"
        leftovers=$((leftovers + 1))
    done
    count=$(find "$work/files" -mindepth 1 -not -name '.*.noku-*' | wc -l)
    [ "$count" -eq $files ] || fail "the folder holds $count entries, not $files"

    # The next save rolls back what the kill tore, removes what it left and writes.
    "$s98tag" set --title=New "$work/files" > /dev/null || fail "the second set failed"
    for i in $(seq 1 $files); do
        cmp -s "$work/files/$i.s98" "$work/new" || fail "$i.s98 is not new after the second set"
    done
    count=$(find "$work/files" -mindepth 1 | wc -l)
    [ "$count" -eq $files ] || fail "after the second set the folder holds $count entries"
done
echo "killed_save_test: $rounds rounds; $leftovers backup or named temporary file(s) found, checked and cleared"
