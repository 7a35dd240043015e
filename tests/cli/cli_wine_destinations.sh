#!/usr/bin/env bash
# The real tolvane-cli.exe under Wine writing two destinations on two drive letters (M: and N:,
# mapped in this prefix to folders of the test): the same files as a run with one, byte for byte,
# each read back, and the report naming each line's destination; the card copied (--originals)
# and listed (--mhl) on each drive letter.
#
#   cli_wine_destinations.sh WINE TOLVANE_CLI_EXE
set -u
export LC_ALL=C.UTF-8
WINE=$1
CLI=$(realpath "$2")
CLI_RUN=("$WINE" "$CLI")
CHECK_MHL=$(realpath "$(dirname "$0")/check_mhl.py")
source "$(dirname "$0")/cli_test_lib.sh"
DEVICES="${WINEPREFIX:-$HOME/.wine}/dosdevices"
trap 'rm -f "$DEVICES/m:" "$DEVICES/n:"; rm -rf "$WORK"' EXIT

begin "two drive letters get the files of one destination, byte for byte"
mkdir -p card/sub one m n
sox -D -n -b 24 -r 48000 -c 4 -t wavpcm card/QMR01_01.WAV synth 1 sine 300 sine 500 sine 700 sine 900
sox -D -n -b 16 -r 48000 -c 2 -t wavpcm card/sub/take.wav synth 1 sine 300 sine 500
ln -sfn "$PWD/m" "$DEVICES/m:"
ln -sfn "$PWD/n" "$DEVICES/n:"
run -r -o "$(winpath one)" "$(winpath card)"
expect_rc 0
run -r --verify --report "$(winpath r.csv)" -o 'M:\' -o 'N:\' "$(winpath card)"
expect_rc 0
expect_in err.txt "2 of 2 tasks converted ("
for folder in m n; do
    [ "$(cd one && find . -type f | sort)" = "$(cd $folder && find . -type f | sort)" ] ||
        fail "$folder holds $(cd $folder && find . -type f | sort | tr '\n' ' ')"
    for file in $(cd one && find . -type f); do
        cmp -s "one/$file" "$folder/$file" || fail "$folder/$file differs from one/$file"
    done
done
strip_cr r.csv
expect_in r.csv 'M:\QMR01_01_01.wav,'
expect_in r.csv ',yes,now,,,,,M:\'
expect_in r.csv 'N:\sub\take_02.wav,'
expect_in r.csv ',yes,now,,,,,N:\'

# Wine tells no disk of a path, so the verdict cannot say "safe"; the copies and lists are each
# drive's own all the same.
begin "--originals --mhl onto two drive letters: each its own Originals and hash list"
mkdir -p card/sub m n
sox -D -n -b 24 -r 48000 -c 4 -t wavpcm card/QMR01_01.WAV synth 1 sine 300 sine 500 sine 700 sine 900
printf 'recorder log\r\n' >card/sub/notes.txt
ln -sfn "$PWD/m" "$DEVICES/m:"
ln -sfn "$PWD/n" "$DEVICES/n:"
run -r --originals --verify --mhl -o 'M:\' -o 'N:\' "$(winpath card)"
expect_rc 0
strip_cr err.txt
for drive in M N; do
    folder=$(echo $drive | tr MN mn)
    grep -qxF "2 of 2 files of the card copied to $drive:\\Originals, verified." err.txt ||
        fail "$drive: the count: $(cat err.txt)"
    for file in QMR01_01.WAV sub/notes.txt; do
        cmp -s "card/$file" "$folder/Originals/card/$file" || fail "$folder/Originals/card/$file differs"
    done
    python3 "$CHECK_MHL" "$folder" 1 WINE >listed.txt 2>problems.txt || fail "$(cat problems.txt)"
    expected=$( (cd "$folder" && find . -type f ! -path './ascmhl/*' | sed 's|^\./|1 |') | sort)
    [ "$(sort listed.txt)" = "$expected" ] || fail "$folder listed: $(cat listed.txt); written: $expected"
done
[ "$(tail -n 1 err.txt)" = "not safe to format: the disk of $(winpath card) cannot be told" ] ||
    fail "the last line: $(tail -n 1 err.txt)"

finish
