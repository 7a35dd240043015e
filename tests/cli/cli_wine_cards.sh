#!/usr/bin/env bash
# The real tolvane-cli.exe under Wine as a Windows user has it: a card with a Recycle Bin and
# entries marked hidden or system, paths of about 330 characters (as given and in the "\\?\" form),
# wildcard INPUTs, output names that differ only in case, and the system's reasons. Outputs are
# read back with sox.
#
#   cli_wine_cards.sh WINE TOLVANE_CLI_EXE
set -u
export LC_ALL=C.UTF-8  # Wine reads the Unix command line and names in the locale's encoding
WINE=$1
CLI=$(realpath "$2")
CLI_RUN=("$WINE" "$CLI")
CHECK_MHL=$(realpath "$(dirname "$0")/check_mhl.py")
source "$(dirname "$0")/cli_test_lib.sh"
# wav FILE CHANNELS: a short sox-written recording.
wav() { sox -D -n -b 16 -r 48000 -c "$2" -t wavpcm "$1" synth 0.05 sine 300 sine 500 sine 700; }
# mark FLAG PATH: sets one attribute (Wine applies only the last flag of "+h +s").
mark() { "$WINE" attrib "$1" "$(winpath "$2")" >/dev/null 2>&1; }

begin "a card as Windows leaves it: only the takes convert, nothing hidden is mirrored"
mkdir -p 'card/$RECYCLE.BIN/S-1-5-21-1' 'card/System Volume Information' card/Hidden card/sub out
wav card/QMR01_01.WAV 2
wav card/sub/take.wav 1
wav 'card/$RECYCLE.BIN/S-1-5-21-1/$RABC123.wav' 1
wav 'card/System Volume Information/x.wav' 1
wav card/Hidden/h.wav 1
wav card/hidden.wav 1
wav card/system.wav 1
printf '[.ShellClassInfo]\r\n' >card/desktop.ini
for entry in '$RECYCLE.BIN' 'System Volume Information' desktop.ini; do
    mark +h "card/$entry"
    mark +s "card/$entry"
done
mark +h card/Hidden
mark +h card/hidden.wav
mark +s card/system.wav
if ! "$WINE" attrib "$(winpath card/hidden.wav)" 2>/dev/null | grep -q '^[A-Z ]*H'; then
    echo "SKIPPED: this file system keeps no DOS attributes for Wine"
else
    run -r -o "$(winpath out)" "$(winpath card)"
    expect_rc 0
    expect_in err.txt "2 of 2 tasks converted ("
    expect_files 'out/*' out/QMR01_01_01.wav out/QMR01_01_02.wav out/sub
    expect_files 'out/sub/*' out/sub/take_01.wav
fi

# --originals copies the card's own files too, hidden ones among them, but no system's folder;
# --mhl lists every file with '/' between folders, as the schema's examples do.
begin "--originals --mhl: the card copied but its Recycle Bin, listed with forward slashes"
mkdir -p 'card/$RECYCLE.BIN/S-1-5-21-1' card/sub out
wav card/QMR01_01.WAV 2
wav card/sub/take.wav 1
wav 'card/$RECYCLE.BIN/S-1-5-21-1/$RABC123.wav' 1
printf 'recorder log\r\n' >card/sub/notes.txt
mark +h card/sub/notes.txt
mark +h 'card/$RECYCLE.BIN'
run -r --originals --verify --mhl -o out card
expect_rc 0
for f in QMR01_01.WAV sub/take.wav sub/notes.txt; do
    cmp -s "card/$f" "out/Originals/card/$f" || fail "out/Originals/card/$f differs from the card"
done
[ -e 'out/Originals/card/$RECYCLE.BIN' ] && fail "the Recycle Bin was copied"
python3 "$CHECK_MHL" out 1 WINE >listed.txt 2>problems.txt ||
    fail "$(cat problems.txt)"
expected=$( (cd out && find . -type f ! -path './ascmhl/*' | sed 's|^\./|1 |') | sort)
[ "$(sort listed.txt)" = "$expected" ] || fail "listed: $(cat listed.txt); written: $expected"
expect_in listed.txt "1 Originals/card/sub/notes.txt"

begin "an unreadable sub-folder is one note with its reason"
if [ "$(id -u)" -eq 0 ]; then
    echo "SKIPPED: root reads every folder (the native cards test runs this as nobody)"
else
    mkdir -p card/a card/locked out
    wav card/a/one.wav 1
    wav card/locked/two.wav 1
    chmod 000 card/locked
    run -r -o "$(winpath out)" "$(winpath card)"
    chmod 755 card/locked
    expect_rc 1
    expect_in err.txt "$(winpath card/locked): skipped: Access denied"
    expect_files 'out/*' out/a
fi

begin "paths of about 330 characters, as given and in the \\\\?\\ form"
long="$WORK/case"
for part in 1 2 3 4 5; do
    long+="/Aufnahme $part des langen Abends im grossen Saal mit allen Mikrofonen"
done
mkdir -p "$long/in/deep" "$long/out" "$long/tree"
[ ${#long} -gt 320 ] || fail "the test folder is only ${#long} characters long"
wav "$long/in/take.wav" 2
wav "$long/in/deep/more.wav" 1
printf 'Kick\nSnare\n' >"$long/names.txt"
run -q -o "$(winpath "$long/out/Gig")" "$(winpath "$long/in/take.wav")"
expect_rc 0
expect_split "$long/out/Gig_01.wav" 1 16 2400 1 "$long/in/take.wav"
run -q -o "\\\\?\\$(winpath "$long/out/Verbatim")" --names "$(winpath "$long/names.txt")" \
    "\\\\?\\$(winpath "$long/in/take.wav")"
expect_rc 0
expect_split "$long/out/Verbatim_02_Snare.wav" 1 16 2400 2 "$long/in/take.wav"
run -n -o "$(winpath "$long/out")" "$(winpath "$long/in/take.wav")"
expect_rc 0
grep -q "no such directory\|cannot be written" err.txt && fail "the dry run: $(cat err.txt)"
expect_in out.txt "$(winpath "$long/out/take_01.wav")"
run -q -r -o "$(winpath "$long/tree")" "$(winpath "$long/in")"
expect_rc 0
expect_split "$long/tree/deep/more_01.wav" 1 16 2400 1 "$long/in/deep/more.wav"
# The report under the long path too: created, then added to by --continue.
mkdir "$long/rep"
hash() { xxhsum -H3 "$1" | sed 's/.* = //'; }
for pass in now earlier; do
    again=()
    [ "$pass" = earlier ] && again=(--continue)
    run -q "${again[@]}" --report "$(winpath "$long/record.csv")" -o "$(winpath "$long/rep")" \
        "$(winpath "$long/in/take.wav")"
    expect_rc 0
    out="$long/rep/take_02.wav"
    line="$(winpath "$out"),$(winpath "$long/in/take.wav"),$(hash "$long/in/take.wav"),1,48000,16"
    line+=",2400,$(stat -c %s "$out"),$(hash "$out"),no,$pass,,,,"  # no --bits: the counts are empty
    grep -qxF "$line" "$long/record.csv" || fail "no line '$line': $(cat "$long/record.csv")"
done
[ "$(wc -l <"$long/record.csv")" = 5 ] || fail "the report: $(cat "$long/record.csv")"

begin "wildcard INPUTs are expanded in name order; a pattern that matches nothing is refused"
mkdir -p w out
wav w/take2.wav 1
wav w/Take1.wav 1
wav w/other.wav 1
run -o "$(winpath out)" "$(winpath w)\\take*.WAV"
expect_rc 0
expect_files 'out/*' out/Take1_01.wav out/take2_01.wav
[ "$(grep -o 'Take1\|take2' err.txt | tr '\n' ' ')" = "Take1 take2 " ] ||
    fail "not in name order: $(cat err.txt)"
run -o "$(winpath out)" "$(winpath w)\\none*.wav"
expect_rc 2
expect_in err.txt "$(winpath w)\\none*.wav: no file matches this pattern"

begin "outputs that differ only in case are refused before anything is written"
mkdir -p a b out
wav a/Take.wav 1
wav b/take.wav 1
for dry in -n -q; do
    run "$dry" -o "$(winpath out)" "$(winpath a/Take.wav)" "$(winpath b/take.wav)"
    expect_rc 2
    expect_in err.txt "$(winpath b/take.wav): Output file name is already in use."
done
expect_files 'out/*'

begin "a file that cannot be opened is refused with the system's reason"
run -n "$(winpath "$WORK/missing.wav")"
expect_rc 2
expect_in err.txt "Can not open selected input file. (File not found)"

finish
