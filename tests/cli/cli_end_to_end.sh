#!/usr/bin/env bash
# End-to-end tests of tolvane-cli on generated inputs. Outputs are read back with sox, soxi and
# ffprobe, tools that share no code with ours.
#
#   cli_end_to_end.sh TOLVANE_CLI MAKE_TEST_WAV
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-cli-test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

failures=0
current=""

fail() {
    echo "FAIL [$current]: $*" >&2
    failures=$((failures + 1))
}

begin() {
    current=$1
    echo "--- $current"
    rm -rf "$WORK/case"
    mkdir -p "$WORK/case"
    cd "$WORK/case" || exit 1
}

# run ARGS...: runs the CLI with stdout/stderr in out.txt/err.txt and its exit status in $rc.
run() {
    "$CLI" "$@" >out.txt 2>err.txt
    rc=$?
}

expect_rc() {
    [ "$rc" -eq "$1" ] || fail "exit status $rc, expected $1 (stderr: $(cat err.txt))"
}

expect_in() {  # expect_in FILE TEXT: TEXT appears as a fixed string in FILE
    grep -qF -- "$2" "$1" || fail "$1 lacks '$2'; it holds: $(cat "$1")"
}

expect_files() {  # expect_files PATTERN NAME...: the files matching PATTERN are exactly NAME...
    local pattern=$1
    shift
    local actual expected
    actual=$(compgen -G "$pattern" | sort | tr '\n' ' ')
    expected=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
    [ "$actual" = "$expected" ] || fail "files '$pattern': got [$actual], expected [$expected]"
}

# expect_split OUTPUT CHANNELS BITS SAMPLES REMIX INPUT...: OUTPUT has the format that soxi reports
# and holds exactly the audio of channels REMIX (sox's remix list, e.g. "3" or "1,2") of the inputs
# played one after the other.
expect_split() {
    local output=$1 channels=$2 bits=$3 samples=$4 remix=$5
    shift 5
    [ -f "$output" ] || { fail "$output missing"; return; }
    [ "$(soxi -c "$output")" = "$channels" ] || fail "$output: $(soxi -c "$output") channels"
    [ "$(soxi -b "$output")" = "$bits" ] || fail "$output: $(soxi -b "$output") bits"
    [ "$(soxi -s "$output")" = "$samples" ] || fail "$output: $(soxi -s "$output") samples"
    local remixArgs=()
    IFS=, read -r -a remixArgs <<<"$remix"
    sox -V1 "$@" -t raw expected.raw remix "${remixArgs[@]}" || fail "sox could not read $*"
    sox -V1 "$output" -t raw actual.raw || fail "sox could not read $output"
    cmp -s expected.raw actual.raw || fail "$output: audio differs from channels $remix of $*"
}

# A three-file chain, 4 channels 24-bit, with iXML track names on the first file. One name holds a
# slash, which an output file name cannot; channel index 202 is the recorder's output 2.
FRAMES1=48000 FRAMES2=24000 FRAMES3=1001
make_chain() {
    "$GEN" QMR07_01.WAV --channels 4 --bits 24 --frames $FRAMES1 --seed 1 \
        --track 1:Kick --track 2:Snare --track 3:OH --track 202:Mon/R \
        --originator REC --date 2024-05-01 --time 10:00:00
    "$GEN" QMR07_02.WAV --channels 4 --bits 24 --frames $FRAMES2 --seed 2
    "$GEN" QMR07_03.WAV --channels 4 --bits 24 --frames $FRAMES3 --seed 3
}
CHAIN_NAMES=(Gig_I_01_Kick.wav Gig_I_02_Snare.wav Gig_I_03_OH.wav Gig_O_02_Mon.R.wav)

#--- Conversions

begin "chain with iXML into named mono files"
make_chain
mkdir out
run -q -o out/Gig.wav QMR07_01.WAV
expect_rc 0
[ -s err.txt ] && fail "--quiet run printed: $(cat err.txt)"
expect_files 'out/*' "${CHAIN_NAMES[@]/#/out/}"
total=$((FRAMES1 + FRAMES2 + FRAMES3))
for k in 1 2 3 4; do
    expect_split "out/${CHAIN_NAMES[k - 1]}" 1 24 $total $k QMR07_01.WAV QMR07_02.WAV QMR07_03.WAV
done

begin "--last includes only the first members"
make_chain
run -q -l 1 -o Gig QMR07_01.WAV
expect_rc 0
expect_files 'Gig*' "${CHAIN_NAMES[@]}"
expect_split Gig_I_03_OH.wav 1 24 $((FRAMES1 + FRAMES2)) 3 QMR07_01.WAV QMR07_02.WAV
run -q -l 0 -o First QMR07_01.WAV
expect_rc 0
expect_split First_I_01_Kick.wav 1 24 $FRAMES1 1 QMR07_01.WAV
run -l 3 -o Never QMR07_01.WAV
expect_rc 2
expect_in err.txt "--last 3"
expect_files 'Never*'

begin "stereo and multi layouts, read by ffprobe"
make_chain
run -q -f stereo -o Pair QMR07_01.WAV
expect_rc 0
expect_files 'Pair*' Pair_I_01_Kick.wav Pair_I_03_OH.wav
expect_split Pair_I_03_OH.wav 2 24 $((FRAMES1 + FRAMES2 + FRAMES3)) 3,4 \
    QMR07_01.WAV QMR07_02.WAV QMR07_03.WAV
run -q -f multi -o All QMR07_01.WAV
expect_rc 0
expect_files 'All*' All_I_01_Kick.wav
expect_split All_I_01_Kick.wav 4 24 $((FRAMES1 + FRAMES2 + FRAMES3)) 1,2,3,4 \
    QMR07_01.WAV QMR07_02.WAV QMR07_03.WAV
probe=$(ffprobe -v error -show_entries stream=channels,sample_rate,bits_per_sample \
    -of csv=p=0 All_I_01_Kick.wav)
[ "$probe" = "48000,4,24" ] || fail "ffprobe reads All_I_01_Kick.wav as '$probe'"

begin "default output beside each input, several inputs into a directory"
"$GEN" a.wav --channels 2 --frames 500 --seed 4
mkdir sub out
"$GEN" sub/b.WAV --channels 3 --bits 16 --frames 700 --seed 5
run -q a.wav sub/b.WAV
expect_rc 0
expect_files 'a_*' a_01.wav a_02.wav
expect_files 'sub/b_*' sub/b_01.wav sub/b_02.wav sub/b_03.wav
expect_split sub/b_02.wav 1 16 700 2 sub/b.WAV
run -q -o out a.wav sub/b.WAV
expect_rc 0
expect_files 'out/*' out/a_01.wav out/a_02.wav out/b_01.wav out/b_02.wav out/b_03.wav
rm out/*
run -q -o out a.wav  # one input and an existing directory: named after the input inside it
expect_rc 0
expect_files 'out/*' out/a_01.wav out/a_02.wav
run -o missing-dir a.wav sub/b.WAV
expect_rc 2
expect_in err.txt "must be an existing directory"

#--- Failures

begin "stereo on an odd channel count fails with the mismatch"
"$GEN" odd.wav --channels 3 --frames 100
"$GEN" even.wav --channels 2 --frames 100
run -f stereo odd.wav even.wav
expect_rc 1
expect_in err.txt "odd.wav: Missmatch: 2 channel format / odd channel count."
expect_in err.txt "even.wav: Conversion done."
expect_files 'odd_*'
expect_split even_01.wav 2 16 100 1,2 even.wav

begin "a refused input converts nothing"
"$GEN" good.wav --channels 2 --frames 100
"$GEN" tiny.wav --size 44
printf 'not a wave file, but long enough to be read as one at all' >text.wav
run good.wav tiny.wav missing.wav text.wav
expect_rc 2
expect_in err.txt "tiny.wav: File could not be added to list. Selected input file is too small."
expect_in err.txt "missing.wav: File could not be added to list. Can not open selected input file."
expect_in err.txt "text.wav: File could not be added to list. Selected input file has incompatible WAV format."
expect_files 'good_*'

begin "an existing output file fails the task and keeps its bytes"
"$GEN" take.wav --channels 3 --frames 100
"$GEN" other.wav --channels 1 --frames 100
printf 'not ours' >take_02.wav
run take.wav other.wav
expect_rc 1
expect_in err.txt "take.wav: Output file can not be created."
expect_in err.txt "other.wav: Conversion done."
[ "$(cat take_02.wav)" = "not ours" ] || fail "take_02.wav was changed"
expect_files 'take_*' take_02.wav
expect_files 'other_*' other_01.wav

begin "two inputs with one output base are refused before anything runs"
"$GEN" x.wav --channels 1 --frames 10
mkdir sub out
cp x.wav sub/x.wav
run -o out x.wav sub/x.wav
expect_rc 2
expect_in err.txt "sub/x.wav: Output file name is already in use."
expect_files 'out/*'

#--- Dry run and info

begin "--dry-run names equal the files a run writes"
make_chain
for layout in mono stereo multi; do
    mkdir "$layout"
    run -n -f $layout -o "$layout/Gig" QMR07_01.WAV
    expect_rc 0
    listed=$(sort out.txt)
    [ -z "$(ls "$layout")" ] || fail "--dry-run wrote files in $layout"
    run -q -f $layout -o "$layout/Gig" QMR07_01.WAV
    expect_rc 0
    written=$(compgen -G "$layout/*" | sort)
    [ -n "$written" ] && [ "$listed" = "$written" ] ||
        fail "$layout: listed [$listed], written [$written]"
done
run -n -f mono -o mono/Gig QMR07_01.WAV
expect_rc 1
expect_in err.txt "mono/Gig_I_01_Kick.wav: exists"

begin "--info shows members and the five info lines"
make_chain
run -i -l 1 QMR07_01.WAV
expect_rc 0
for text in "Members:    QMR07_01.WAV" "QMR07_02.WAV" "QMR07_03.WAV (not included)" \
    "Audio Data: 4 channels, 48000 Hz" "Audio Time: 00:00:01" \
    "Req. Space: 0.00 GB per file, 0.00 GB total" "State:      File(s) prepared for conversion." \
    "iXML:       Valid Track Data incl. Names;" "REC 2024-05-01 10:00:00"; do
    expect_in out.txt "$text"
done
expect_files 'QMR07_01_*'

#--- Progress and stop

begin "progress: one plain line per task off a terminal, redrawn in place on one"
"$GEN" one.wav --channels 2 --frames 1000
"$GEN" two.wav --channels 2 --frames 1000 --seed 9
run one.wav two.wav
expect_rc 0
[ "$(wc -l <err.txt)" -eq 2 ] || fail "expected one line per task, got: $(cat err.txt)"
expect_in err.txt "[1/2] one.wav: Conversion done."
expect_in err.txt "[2/2] two.wav: Conversion done."
LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f]' err.txt && fail "control characters off a terminal"
rm -f one_* two_*
"$GEN" big.wav --channels 2 --sparse-data 268435456
script -qec "stty cols 100; '$CLI' big.wav" /dev/null >tty.txt 2>&1
grep -q $'\r\\[1/1\\] big.wav \\[#*-*\\] ' tty.txt || fail "no redrawn progress line on a terminal"
expect_in tty.txt "[1/1] big.wav: Conversion done."
[ "$(soxi -s big_02.wav 2>/dev/null)" = 67108864 ] || fail "big_02.wav incomplete"

begin "Ctrl+C deletes the current task's partial outputs and keeps finished ones"
"$GEN" first.wav --channels 2 --frames 1000
"$GEN" big.wav --channels 2 --sparse-data 2147483648
"$GEN" last.wav --channels 2 --frames 1000
"$CLI" first.wav big.wav last.wav >out.txt 2>err.txt &
pid=$!
# Freeze the run as soon as the big task has created its outputs, then deliver Ctrl+C. The loop
# starts polling at once: the command line copies the 2 GiB in a second or two.
while ! [ -e big_02.wav ] && kill -0 $pid 2>/dev/null; do :; done
kill -STOP $pid
[ -e big_01.wav ] && [ -e big_02.wav ] || fail "the run was not caught in the big task"
[ -e last_01.wav ] && fail "the run finished before it could be interrupted"
kill -INT $pid
kill -CONT $pid
wait $pid
rc=$?
expect_rc 130
expect_in err.txt "big.wav: Stopped; its partial output files were deleted."
expect_files 'big_*'
expect_files 'last_*'
expect_split first_02.wav 1 16 1000 2 first.wav

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all command-line checks passed"
