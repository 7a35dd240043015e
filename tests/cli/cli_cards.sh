#!/usr/bin/env bash
# Chains and cards as recorders and users leave them: chains cut in the middle of frames and
# started at a later member, unfinalised headers, chains given as a glob or copied with lower-case
# names, 24-bit sizes that are no whole samples, short members, and cards with stray files.
# Outputs are read back with sox.
#
#   cli_cards.sh TOLVANE_CLI MAKE_TEST_WAV
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN"
prepare_as_user  # the unreadable folder is unreadable to nobody when root (cli_test_lib.sh)

# cut_recording WHOLE PREFIX CHANNELS BITS BYTES [FIRST]: cuts the data of the sox-written WHOLE
# into members PREFIX01.WAV, PREFIX02.WAV, ... (from PREFIX<FIRST>.WAV) of BYTES data bytes each,
# as a recorder does: in the middle of frames. Each member gets a canonical 44-byte header that
# states its size.
cut_recording() {
    local whole=$1 prefix=$2 channels=$3 bits=$4 bytes=$5 first=${6:-1}
    sox -V1 "$whole" -t raw whole.raw || fail "sox cannot read $whole"
    rm -f piece.*
    split -b "$bytes" -d -a 2 whole.raw piece.
    local n=$first piece
    for piece in piece.*; do
        "$GEN" header.wav --channels "$channels" --bits "$bits" --frames 0 \
            --stated-data "$(stat -c %s "$piece")"
        cat header.wav "$piece" >"$(printf '%s%02d.WAV' "$prefix" $n)"
        n=$((n + 1))
    done
    rm -f piece.* header.wav whole.raw
}

# expect_channel_from OUTPUT WHOLE K FRAME: OUTPUT holds channel K of WHOLE from frame FRAME on.
expect_channel_from() {
    local output=$1 whole=$2 k=$3 frame=$4
    sox -V1 "$whole" -t raw expected.raw remix "$k" trim "${frame}s" || fail "sox: $whole"
    sox -V1 "$output" -t raw actual.raw || fail "sox cannot read $output"
    cmp -s expected.raw actual.raw || fail "$output: not channel $k of $whole from frame $frame"
}

#--- Chains

begin "a task started inside a recording starts on its first whole frame"
sox -V1 -n -b 24 -c 5 -r 48000 -t wavpcm whole.wav synth 0.5 sine 300 sine 410 sine 520 sine 630 \
    sine 740
mkdir rec
cut_recording whole.wav rec/QMR05_ 5 24 100002
# Members 01 and 02 hold 200004 bytes: 13333 frames of 15 bytes and 9; member 03 starts with the
# 6 bytes that end frame 13333, and its first whole frame is frame 13334.
mkdir out
run -o out/from3 rec/QMR05_03.WAV
expect_rc 0
[ -s err.txt ] && grep -q "warning" err.txt && fail "a warning for a recording whose start is known"
for k in 1 3 5; do
    expect_channel_from "out/from3_0$k.wav" whole.wav "$k" 13334
done
# With member 02 gone the skip is unknown: converted as the file stands, with the warning.
mv rec/QMR05_02.WAV rec/aside
run -o out/gap rec/QMR05_03.WAV
expect_rc 0
expect_in err.txt "warning: rec/QMR05_03.WAV: QMR05_03.WAV does not start its recording \
(QMR05_02.WAV is missing): if the recorder cut the file in the middle of a frame, its channels \
are shifted."
run -i rec/QMR05_03.WAV
expect_in out.txt "warning: QMR05_03.WAV does not start its recording (QMR05_02.WAV is missing)"
mv rec/aside rec/QMR05_02.WAV

begin "a task at 01 counts the 00 before it; later members given first are left out"
sox -V1 -n -b 24 -c 3 -r 48000 -t wavpcm whole.wav synth 0.3 sine 300 sine 410 sine 520
mkdir rec out
cut_recording whole.wav rec/QMR06_ 3 24 20001 0
# Member 00 holds 20001 bytes: 2222 frames of 9 bytes and 3; 01 starts inside frame 2222.
run -o out/at1 rec/QMR06_01.WAV
expect_rc 0
grep -q "warning" err.txt && fail "a warning for a recording whose start is known: $(cat err.txt)"
for k in 1 2 3; do
    expect_channel_from "out/at1_0$k.wav" whole.wav "$k" 2223
done
# Whatever the order of the INPUTs, with or without a folder: the chain from 00, once.
while IFS='|' read -r inputs later; do
    rm -rf out/*
    run -q -o out $inputs
    expect_rc 0
    expect_in err.txt "note: $later: part of the chain of rec/QMR06_00.WAV"
    expect_files 'out/*' out/QMR06_00_01.wav out/QMR06_00_02.wav out/QMR06_00_03.wav
    expect_channel_from out/QMR06_00_02.wav whole.wav 2 0
done <<'TABLE'
rec/QMR06_03.WAV rec/QMR06_00.WAV|rec/QMR06_03.WAV
rec/QMR06_02.WAV rec|rec/QMR06_02.WAV
rec/QMR06_05.WAV rec/QMR06_01.WAV rec/QMR06_00.WAV|rec/QMR06_01.WAV
TABLE

begin "a chain given as a glob is converted once; lower-case copies are joined"
mkdir card out
"$GEN" card/QMR01_01.WAV --channels 2 --frames 300 --seed 1
"$GEN" card/QMR01_02.WAV --channels 2 --frames 200 --seed 2
"$GEN" card/QMR01_03.WAV --channels 2 --frames 100 --seed 3
run -q -o out card/QMR01_*.WAV
expect_rc 0
expect_in err.txt "note: card/QMR01_02.WAV: part of the chain of card/QMR01_01.WAV"
expect_in err.txt "note: card/QMR01_03.WAV: part of the chain of card/QMR01_01.WAV"
expect_files 'out/*' out/QMR01_01_01.wav out/QMR01_01_02.wav
expect_split out/QMR01_01_02.wav 1 16 600 2 card/QMR01_0{1,2,3}.WAV
mkdir lower
for m in 1 2 3; do
    cp "card/QMR01_0$m.WAV" "lower/QMR01_0$m.wav"
done
run -o out/low lower/QMR01_01.wav
expect_rc 0
expect_split out/low_01.wav 1 16 600 1 card/QMR01_0{1,2,3}.WAV

begin "a header that states no data size is read to the end of its file"
"$GEN" take.wav --channels 2 --frames 1000 --stated-data 0
"$GEN" empty.wav --channels 2 --frames 0 --stated-data 0 --track 1:A --track 2:B
run -i take.wav
expect_in out.txt "note: take.wav: the header stated no data size"
run -o out take.wav
expect_rc 0
expect_in err.txt "take.wav: the header stated no data size (the recorder did not finish it)"
[ "$(soxi -s out_01.wav)" = 1000 ] || fail "out_01.wav holds $(soxi -s out_01.wav) samples"
run -o eout empty.wav  # a take stopped at once: 0 bytes, its iXML behind
expect_rc 0
grep -q "stated no data size" err.txt && fail "an empty take read as unfinalised"
[ "$(soxi -s eout_I_01_A.wav)" = 0 ] || fail "the empty take converted audio"

begin "24-bit sizes that are not whole samples are reported before the last member"
"$GEN" QMR02_01.WAV --channels 2 --bits 24 --frames 1000 --seed 1 --stated-data 6001
"$GEN" QMR02_02.WAV --channels 2 --bits 24 --frames 1000 --seed 2 --stated-data 6001
run -n QMR02_01.WAV
expect_in err.txt "warning: QMR02_01.WAV: QMR02_01.WAV states 6001 data bytes, not whole 24-bit \
samples: its last byte is skipped and the audio after it may be wrong."
grep -q "QMR02_02.WAV states" err.txt && fail "the last member taken was reported"
run -n -l 0 QMR02_01.WAV
grep -q "states 6001" err.txt && fail "a last member taken was reported: $(cat err.txt)"

begin "a member shorter than its stated size is found by the dry run and named by the run"
"$GEN" QMR03_01.WAV --channels 2 --frames 1000 --seed 1 --size 3544  # 500 of 4000 bytes missing
"$GEN" QMR03_02.WAV --channels 2 --frames 1000 --seed 2
run -n QMR03_01.WAV
expect_rc 1
expect_in err.txt "QMR03_01.WAV: QMR03_01.WAV ends 500 bytes before its stated data size: the \
conversion would fail on it (choose it as the last file to convert the part before it)"
run -i QMR03_01.WAV
expect_rc 0
expect_in out.txt "warning: QMR03_01.WAV ends 500 bytes before its stated data size"
run QMR03_01.WAV
expect_rc 1
expect_in err.txt "Input file can not be read: QMR03_01.WAV (it ends 500 bytes before its stated \
data size; choose it as the last file to convert the part before it)"
expect_files 'QMR03_01_*'
run -n -l 0 QMR03_01.WAV
expect_rc 0

begin "--levels reads the recordings and says so, never converted"
"$GEN" a.wav --channels 2 --frames 1000 --seed 1
"$GEN" cut.wav --channels 2 --frames 1000 --seed 2 --size 2044  # 2000 of 4000 data bytes
run --levels a.wav cut.wav
expect_rc 0
expect_in err.txt "2 of 2 recordings read ("
expect_in err.txt "cut.wav: Levels read. 2.0 KB read; the header stated 3.9 KB"
grep -q "converted" err.txt && fail "--levels said converted: $(cat err.txt)"
run --levels --channels 2 a.wav
expect_rc 0
expect_in err.txt "note: --levels shows every channel of each recording; --channels chooses the \
outputs of a run"
[ "$(grep -c '^ *[12] ' out.txt)" = 2 ] || fail "--levels --channels 2: $(cat out.txt)"

#--- Cards

begin "a card converts around its bad files, never into itself"
mkdir card card/sub
"$GEN" card/QMR01_01.WAV --channels 2 --frames 300 --seed 1
"$GEN" card/QMR01_02.WAV --channels 2 --frames 200 --seed 2
"$GEN" card/take.wav --channels 1 --frames 100 --seed 3
printf 'Mac OS X resource fork' >card/._QMR01_01.WAV
: >card/zero.wav
"$GEN" card/tiny.wav --channels 1 --frames 0  # 44 bytes: a header without audio
if [ "$(id -u)" -ne 0 ]; then
    "$GEN" card/locked.wav --channels 1 --frames 10
    chmod 000 card/locked.wav
else
    ln -s /nonexistent/take.wav card/locked.wav  # root reads any file: a link to nothing
fi
run -o card/out card
expect_rc 2
expect_in err.txt "card/out"
mkdir card/out
run card
expect_rc 2
expect_in err.txt "a folder INPUT needs --output"
run -l 0 -o card/out card
expect_rc 2
expect_in err.txt "--last names the members of one recording"
run -o card/out card
expect_rc 1
expect_in err.txt "card/zero.wav: skipped: File could not be added to list. Selected input file is too small."
expect_in err.txt "card/tiny.wav: skipped: File could not be added to list."
expect_in err.txt "card/locked.wav: skipped: File could not be added to list. Can not open selected input file."
grep -q "\._QMR01_01" err.txt && fail "the hidden file was read: $(cat err.txt)"
expect_in err.txt "2 of 2 tasks converted ("
expect_in err.txt "), 3 files could not be added."
expect_files 'card/out/*' card/out/QMR01_01_01.wav card/out/QMR01_01_02.wav card/out/take_01.wav
expect_split card/out/take_01.wav 1 16 100 1 card/take.wav
# A second run into the same folder, into the card: nothing under card/out is read as input.
run -i -r -o card/out card
grep -q "^card/out/" out.txt && fail "the output folder was read as input: $(cat out.txt)"
run -n -r -o card/out card
expect_rc 1  # the outputs of the first run exist; the refused files are reported again
grep -q "^card/out/" out.txt && fail "the output folder was read as input: $(cat out.txt)"
# An empty folder among several INPUTs is named; a link to a folder gets a note with -r.
mkdir nothing
run -n -o card/out card nothing
expect_rc 2
expect_in err.txt "no WAV recordings found in nothing"
ln -s ../../nothing card/sub/linked
"$GEN" card/sub/s.wav --channels 1 --frames 10
run -i -r card
expect_in err.txt "note: card/sub/linked: a link to a folder, not followed"

begin "a glob of a long chain, more than 30 file INPUTs, a file under two names, hidden folders"
mkdir long out
for m in $(seq -w 1 40); do
    "$GEN" "long/QMR08_$m.WAV" --channels 2 --frames 10 --seed "$m"
done
run -q -o out long/QMR08_*.WAV
expect_rc 0
expect_in err.txt "note: long/QMR08_40.WAV: part of the chain of long/QMR08_01.WAV"
expect_files 'out/*' out/QMR08_01_01.wav out/QMR08_01_02.wav
expect_split out/QMR08_01_02.wav 1 16 400 2 long/QMR08_*.WAV
mkdir many out2
for i in $(seq -w 1 31); do
    "$GEN" "many/x$i.wav" --channels 1 --frames 10 --seed "$i"
done
run -q -o out2 many/x*.wav
expect_rc 0
[ "$(compgen -G 'out2/x*_01.wav' | wc -l)" = 31 ] || fail "31 file INPUTs: $(ls out2)"
expect_split out2/x31_01.wav 1 16 10 1 many/x31.wav
# A link between two WAV files of a card: the file once, under its first name, and a note.
mkdir card out3 card/.Trashes card/.sub
"$GEN" card/a.wav --channels 1 --frames 10 --seed 1
ln -s a.wav card/b.wav
"$GEN" card/.Trashes/QMR09_01.WAV --channels 1 --frames 10 --seed 2
"$GEN" card/.sub/take.wav --channels 1 --frames 10 --seed 3
run -r -q -o out3 card
expect_rc 0
expect_in err.txt "note: card/b.wav: the same file as card/a.wav, taken once"
expect_files 'out3/*' out3/a_01.wav
run -i -r card
grep -q "Trashes\|\.sub" out.txt err.txt && fail "a hidden folder was read: $(cat out.txt err.txt)"

begin "a card holding a file under two names (a hard link) and a chain: each taken once"
mkdir card card2 out
"$GEN" card/a.wav --channels 1 --frames 10 --seed 1
ln card/a.wav card/b.wav
"$GEN" card/QMR01_01.WAV --channels 1 --frames 10 --seed 2
"$GEN" card/QMR01_02.WAV --channels 1 --frames 10 --seed 3
ln card/QMR01_02.WAV card/copy.wav  # a later member under a second name is that member
for dry in -n ""; do
    run $dry -o out card
    expect_rc 0
    expect_in err.txt "note: card/b.wav: the same file as card/a.wav, taken once"
done
expect_files 'out/*' out/QMR01_01_01.wav out/a_01.wav
expect_split out/QMR01_01_01.wav 1 16 20 1 card/QMR01_01.WAV card/QMR01_02.WAV
# The same file given by two folder INPUTs is a recording given twice: refused, nothing written.
rm -r out/*
ln card/a.wav card2/c.wav
for dry in -n ""; do
    run $dry -o out card card2
    expect_rc 2
    expect_in err.txt "card2/c.wav: the same file as card/a.wav; a recording can be given once"
done
expect_files 'out/*'

begin "a chain copied in mixed letter cases is joined; several spellings stop it with a note"
"$GEN" QMR09_01.WAV --channels 2 --frames 100 --seed 1
"$GEN" QMR09_02.wav --channels 2 --frames 100 --seed 2
"$GEN" qmr09_03.Wav --channels 2 --frames 100 --seed 3
run -q -o mixed QMR09_01.WAV
expect_rc 0
expect_split mixed_02.wav 1 16 300 2 QMR09_01.WAV QMR09_02.wav qmr09_03.Wav
"$GEN" QMR09_04.wav --channels 2 --frames 100 --seed 4
"$GEN" qmr09_04.WAV --channels 2 --frames 100 --seed 5
run -i QMR09_01.WAV
expect_in out.txt "the chain QMR09_01.WAV stops before QMR09_04.WAV: 2 files have that name in \
other letter cases"
run -q -o twice QMR09_01.WAV
expect_rc 0
expect_in err.txt "warning: the chain QMR09_01.WAV stops before QMR09_04.WAV: 2 files have that \
name in other letter cases"
expect_split twice_01.wav 1 16 300 1 QMR09_01.WAV QMR09_02.wav qmr09_03.Wav

begin "folders made for a task that failed are removed again"
mkdir -p card/sub out
"$GEN" card/sub/QMR04_01.WAV --channels 2 --frames 1000 --seed 1 --size 3000
"$GEN" card/sub/QMR04_02.WAV --channels 2 --frames 1000 --seed 2
run -r -o out card
expect_rc 1
expect_files 'out/*'

begin "a card written by Windows: its own folders are left alone by name"
mkdir -p 'card/$RECYCLE.BIN/S-1-5-21-1' 'card/System Volume Information' card/RECYCLER card/sub out
"$GEN" card/QMR01_01.WAV --channels 2 --frames 100 --seed 1
"$GEN" card/sub/take.wav --channels 1 --frames 50 --seed 2
"$GEN" 'card/$RECYCLE.BIN/S-1-5-21-1/$RABC123.wav' --channels 1 --frames 10
"$GEN" 'card/System Volume Information/x.wav' --channels 1 --frames 10
"$GEN" card/RECYCLER/old.wav --channels 1 --frames 10
run -r -o out card
expect_rc 0
expect_in err.txt "2 of 2 tasks converted ("
expect_files 'out/*' out/QMR01_01_01.wav out/QMR01_01_02.wav out/sub
expect_files 'out/sub/*' out/sub/take_01.wav

begin "an unreadable sub-folder is one note with its reason; the rest converts"
mkdir -p card/a card/locked card/z out
"$GEN" card/a/one.wav --channels 1 --frames 50 --seed 1
"$GEN" card/locked/hidden.wav --channels 1 --frames 50 --seed 2
"$GEN" card/z/two.wav --channels 1 --frames 50 --seed 3
chmod 755 . card card/a card/z out && chmod 644 card/a/one.wav card/z/two.wav && chmod 777 out
chmod 000 card/locked
if run_as_user -r -o out card; then
    expect_rc 1
    expect_in err.txt "tolvane-cli: card/locked: skipped: Permission denied"
    expect_in err.txt "2 of 2 tasks converted ("
    expect_in err.txt "), 1 folder could not be read."
    expect_files 'out/*' out/a out/z
    expect_split out/z/two_01.wav 1 16 50 1 card/z/two.wav
fi
chmod 755 card/locked

begin "a file that cannot be opened is refused with the system's reason"
run -n missing.wav
expect_rc 2
expect_in err.txt "missing.wav: File could not be added to list. Can not open selected input file. (No such file or directory)"
mkdir card out
"$GEN" card/held.wav --channels 1 --frames 10
"$GEN" card/take.wav --channels 1 --frames 10
exec 9<card/held.wav
flock -x -n 9 || fail "could not lock card/held.wav"
run -o out card  # held by this shell, another process
exec 9<&-
expect_rc 1
expect_in err.txt "card/held.wav: skipped: File could not be added to list. Can not open selected input file. (Resource temporarily unavailable)"
expect_files 'out/*' out/take_01.wav

finish
