#!/usr/bin/env bash
# End-to-end tests of tolvane-cli on generated inputs. Outputs are read back with sox, soxi and
# ffprobe, tools that share no code with ours.
#
#   cli_end_to_end.sh TOLVANE_CLI MAKE_TEST_WAV TOLVANE_CLI_TAMPER
#
# TOLVANE_CLI_TAMPER is the command line on the tests' file layer: TOLVANE_TAMPER=NAME:OFFSET makes
# it change one byte of an output on the disk between its writing and its reading back.
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
TAMPER=$(realpath "$3")
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN"

prepare_as_user  # rows about permissions run the program as nobody when root (cli_test_lib.sh)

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
expect_in err.txt "[1/2] take.wav: Output file can not be created: take_02.wav (File exists)"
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
# Exactly the members left out are marked: whole lines.
for line in "  Members:    QMR07_01.WAV" "              QMR07_02.WAV" \
    "              QMR07_03.WAV (not included)"; do
    grep -qxF -- "$line" out.txt || fail "no line '$line' in: $(cat out.txt)"
done
for text in "Members:    QMR07_01.WAV" "QMR07_02.WAV" "QMR07_03.WAV (not included)" \
    "Audio Data: 4 channels, 48000 Hz" "Audio Time: 00:00:01" \
    "Req. Space: 0.00 GB per file, 0.00 GB total" "State:      File(s) prepared for conversion." \
    "iXML:       Valid Track Data incl. Names;" "REC 2024-05-01 10:00:00"; do
    expect_in out.txt "$text"
done
expect_files 'QMR07_01_*'

#--- Chains cut short and inputs that are not files

# chain_stops REASON [as_user]: --info on the chain keeps QMR07_01 and 02 and names QMR07_03.WAV
# and REASON in a warning at load and under the member list. A run that blocks is ended after 20 s.
chain_stops() {
    local reason=$1
    if [ "${2:-}" = as_user ]; then
        (export -f as_user; export CLI NOBODY_CLI; timeout 20 bash -c 'as_user -i QMR07_01.WAV') \
            >out.txt 2>err.txt
        rc=$?
        if [ $rc -eq 77 ]; then
            echo "SKIPPED: $NOBODY_SKIP"
            return
        fi
    else
        timeout 20 "$CLI" -i QMR07_01.WAV >out.txt 2>err.txt
        rc=$?
    fi
    expect_rc 0
    local note="warning: the chain QMR07_01.WAV stops before QMR07_03.WAV: $reason"
    expect_in err.txt "$note"
    expect_in out.txt "$note"
    expect_in out.txt "QMR07_02.WAV"
    grep -qE '^ +QMR07_03\.WAV' out.txt && fail "QMR07_03.WAV listed as a member"
}

begin "a chain that stops at a refused member says which file and why"
chmod 755 "$WORK" "$WORK/case"
OPEN_REASON="Can not open selected input file."
make_chain
rm QMR07_03.WAV
run -i QMR07_01.WAV
expect_rc 0
[ -s err.txt ] && fail "a missing member is not worth a warning: $(cat err.txt)"
"$GEN" QMR07_03.WAV --channels 4 --bits 24 --rate 44100 --frames 100
chain_stops "Following input file does not match start file format."
make_chain
exec 9<QMR07_03.WAV
flock -x -n 9 || fail "could not lock QMR07_03.WAV"
chain_stops "$OPEN_REASON"  # held by this shell, another process
exec 9<&-
chmod 000 QMR07_03.WAV
chain_stops "$OPEN_REASON (Permission denied)" as_user  # the system's reason too
rm -f QMR07_03.WAV
mkdir QMR07_03.WAV
chain_stops "$OPEN_REASON (Is a directory)"
rmdir QMR07_03.WAV
mkfifo QMR07_03.WAV
chain_stops "$OPEN_REASON"

begin "a named pipe as input is refused at once"
mkfifo pipe.wav
timeout 20 "$CLI" -i pipe.wav >out.txt 2>err.txt
rc=$?
expect_rc 2
expect_in err.txt "pipe.wav: File could not be added to list. Can not open selected input file."

#--- Progress and stop

begin "progress: one plain line per task off a terminal, redrawn in place on one"
"$GEN" one.wav --channels 2 --frames 1000
"$GEN" two.wav --channels 2 --frames 1000 --seed 9
run one.wav two.wav
expect_rc 0
[ "$(wc -l <err.txt)" -eq 3 ] || fail "expected one line per task and the total, got: $(cat err.txt)"
expect_in err.txt "[1/2] one.wav: Conversion done. (3.9 KB in "
expect_in err.txt "[2/2] two.wav: Conversion done. (3.9 KB in "
expect_in err.txt "2 of 2 tasks converted (7.8 KB in "
LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f]' err.txt && fail "control characters off a terminal"
rm -f one_* two_*
"$GEN" big.wav --channels 2 --sparse-data 268435456
script -qec "stty cols 100; '$CLI' big.wav" /dev/null >tty.txt 2>&1
grep -q $'\r\\[1/1\\] big.wav \\[#*-*\\] ' tty.txt || fail "no redrawn progress line on a terminal"
expect_in tty.txt "[1/1] big.wav: Conversion done."
[ "$(soxi -s big_02.wav 2>/dev/null)" = 67108864 ] || fail "big_02.wav incomplete"

begin "Ctrl+C deletes the current task's partial outputs and keeps finished ones"
"$GEN" first.wav --channels 2 --frames 1000
# Nearly 4 GiB of silence in a sparse file: seconds of work even on a fast, idle machine.
"$GEN" big.wav --channels 2 --sparse-data 4294000000
"$GEN" last.wav --channels 2 --frames 1000
"$CLI" first.wav big.wav last.wav >out.txt 2>err.txt &
pid=$!
# Freeze the run as soon as the big task has created its outputs, then deliver Ctrl+C. Polled
# without any list built first, so the polling starts with the run.
caught=no
deadline=$((SECONDS + 120))
while [ $SECONDS -lt $deadline ]; do
    if [ -e .big_02.wav.partial ]; then
        kill -STOP $pid 2>/dev/null && caught=yes
        break
    fi
    kill -0 $pid 2>/dev/null || break
done
if [ $caught = yes ] && [ -e .big_01.wav.partial ] && [ -e .big_02.wav.partial ]; then
    kill -INT $pid
    kill -CONT $pid
else
    fail "the run ended (or never reached the big task) before it could be interrupted:" \
        "$(cat err.txt)"
    kill -CONT $pid 2>/dev/null
    kill -INT $pid 2>/dev/null
fi
wait $pid
rc=$?
grep -qF "big.wav: Conversion done." err.txt &&
    fail "the run finished the big task before it could be interrupted"
expect_rc 130
expect_in err.txt "big.wav: Stopped; its partial output files were deleted."
expect_files 'big_*'
expect_files '.big_*'
expect_files 'last_*'
expect_split first_02.wav 1 16 1000 2 first.wav

#--- Signals and standard output (POSIX)

begin "the file size limit fails the task like a full disk and leaves nothing"
# Two outputs of about 2.4 MB each from two 4 MiB blocks: the copy's two workers both write past
# the limit, and the line names the file and the reason of the write that failed.
"$GEN" long.wav --channels 2 --frames 1200000
"$GEN" short.wav --channels 1 --frames 1000
(ulimit -f 256 && exec "$CLI" long.wav short.wav) >out.txt 2>err.txt  # 256 KiB
rc=$?
expect_rc 1
expect_in err.txt "[1/2] long.wav: Output file can not be written: long_01.wav (File too large)"
expect_in err.txt "[2/2] short.wav: Conversion done."
expect_files 'long_*'
expect_split short_01.wav 1 16 1000 1 short.wav

begin "a closed pipe on stderr does not end the run"
"$GEN" one.wav --channels 2 --frames 1000
"$GEN" two.wav --channels 2 --frames 1000 --seed 9
# stderr is a pipe whose reader is gone before the program starts: every line it writes fails.
perl -e 'pipe(my $r, my $w) or die; close $r; open(STDERR, ">&", $w) or die;
         $SIG{PIPE} = "DEFAULT"; exec @ARGV' "$CLI" one.wav two.wav >out.txt
rc=$?
expect_rc 0
expect_split two_02.wav 1 16 1000 2 two.wav

begin "--dry-run and --info into a closed standard output fail"
"$GEN" one.wav --channels 2 --frames 10
for option in -n -i; do
    "$CLI" $option one.wav >&- 2>err.txt
    rc=$?
    expect_rc 1
    expect_in err.txt "tolvane-cli: write error: Bad file descriptor"
done

begin "the dry run names a folder that cannot be written, as the run fails on it"
chmod 755 "$WORK"
"$GEN" one.wav --channels 2 --frames 10
mkdir locked
chmod 555 locked
as_user -n -o locked/Gig one.wav >out.txt 2>err.txt
rc=$?
if [ $rc -eq 77 ]; then
    echo "SKIPPED: $NOBODY_SKIP"
else
    expect_rc 1
    expect_in err.txt "tolvane-cli: locked/Gig_01.wav: the directory cannot be written (Permission denied)"
    as_user -o locked/Gig one.wav >out.txt 2>err.txt
    rc=$?
    expect_rc 1
    expect_in err.txt "one.wav: Output file can not be created: locked/Gig_01.wav (Permission denied)"
    expect_files 'locked/*'
fi


#--- Offload: --verify, a folder as INPUT

begin "--verify reads every byte of every output back; a changed output fails its task and is kept"
make_chain
"$GEN" odd.wav --channels 3 --bits 24 --frames 1001 --seed 6 --track 1:A --track 2:B --track 3:C
"$GEN" quad.wav --channels 4 --frames 500 --seed 7
mkdir out
run --verify -o out QMR07_01.WAV odd.wav
expect_rc 0
expect_in err.txt "[1/2] QMR07_01.WAV: Conversion done. Verified."
expect_in err.txt "[2/2] odd.wav: Conversion done. Verified."
expect_split out/odd_I_02_B.wav 1 24 1001 2 odd.wav
ixmlByte=$(($(stat -c %s out/odd_I_03_C.wav) - 20))
run --verify -f stereo -o out quad.wav
expect_rc 0
expect_in err.txt "quad.wav: Conversion done. Verified."
rm -f out/*
# Header bytes 58 (channels), 60 (sample rate), 70 (bits), 72 ("data"); audio; the iXML chunk.
header="its header read back differs from the header written"
rest="the bytes read back behind its header differ from the bytes written"
# The outputs are read back under their temporary names; a failed task keeps them there.
for tamper in "odd_I_01_A.wav:58 $header" "odd_I_02_B.wav:60 $header" "odd_I_03_C.wav:70 $header" \
    "odd_I_01_A.wav:72 $header" "odd_I_02_B.wav:500 $rest" "odd_I_03_C.wav:$ixmlByte $rest"; do
    rm -f out/* out/.??*
    read -r spot reason <<<"$tamper"
    TOLVANE_TAMPER=${spot%%:*}.partial:${spot#*:} "$TAMPER" --verify -o out QMR07_01.WAV odd.wav \
        >out.txt 2>err.txt
    rc=$?
    expect_rc 1
    expect_in err.txt "[1/2] QMR07_01.WAV: Conversion done. Verified."
    expect_in err.txt "[2/2] odd.wav: verification failed: out/${spot%%:*} ($reason); its outputs are kept under their temporary names"
    expect_files 'out/odd_*'
    expect_files 'out/.odd_*' out/.odd_I_01_A.wav.partial out/.odd_I_02_B.wav.partial \
        out/.odd_I_03_C.wav.partial
done
rm -f out/* out/.??*
TOLVANE_TAMPER=quad_03.wav.partial:72 "$TAMPER" --verify -f stereo -o out quad.wav >out.txt 2>err.txt
rc=$?
expect_rc 1
expect_in err.txt "quad.wav: verification failed: out/quad_03.wav ($header)"
# Ctrl+C while the second output is read back: the run stops, and the task's unverified files go
# with it; nothing failed.
rm -f out/* out/.??*
TOLVANE_INTERRUPT=odd_I_02_B.wav.partial "$TAMPER" --verify -o out odd.wav QMR07_01.WAV >out.txt 2>err.txt
rc=$?
expect_rc 130
expect_in err.txt "[1/2] odd.wav: Conversion done; stopped before its outputs were verified, and they were deleted."
grep -qF "verification failed" err.txt && fail "a stopped read-back reported: $(cat err.txt)"
expect_files 'out/*'
expect_files 'out/.??*'
# SIGTERM and SIGHUP stop alike, with their own exit statuses.
for stop in "15 143" "1 129"; do
    read -r signal status <<<"$stop"
    rm -f out/* out/.??*
    TOLVANE_INTERRUPT=odd_I_01_A.wav.partial:$signal "$TAMPER" --verify -o out odd.wav >out.txt 2>err.txt
    rc=$?
    expect_rc "$status"
    expect_in err.txt "odd.wav: Conversion done; stopped before its outputs were verified, and they were deleted."
    expect_files 'out/*'
    expect_files 'out/.??*'
done

begin "a folder is a card: every recording in name order, chains once, -r takes sub-folders"
mkdir card card/sub out
"$GEN" card/QMR01_01.WAV --channels 2 --frames 300 --seed 1
"$GEN" card/QMR01_02.WAV --channels 2 --frames 200 --seed 2
"$GEN" card/QMR01_03.WAV --channels 2 --frames 100 --seed 3
"$GEN" card/QMR02_05.WAV --channels 2 --frames 400 --seed 4  # a chain that starts at _05
"$GEN" card/QMR02_06.WAV --channels 2 --frames 50 --seed 5
mkdir card/sub/deep
for name in c.wav a.wav b.WAV sub/d.wav sub/deep/e.wav; do
    "$GEN" "card/$name" --channels 1 --frames 100 --seed 6
done
printf 'not a recording' >card/notes.txt
tasks() { grep -v '^ ' out.txt | sed '/^$/d' | tr '\n' ' '; }
run -i card
expect_rc 0
[ "$(tasks)" = "card/QMR01_01.WAV card/QMR02_05.WAV card/a.wav card/b.WAV card/c.wav " ] ||
    fail "tasks of the card: $(tasks)"
run -i -r card
expect_rc 0
[ "$(tasks)" = "card/QMR01_01.WAV card/QMR02_05.WAV card/a.wav card/b.WAV card/c.wav \
card/sub/d.wav card/sub/deep/e.wav " ] || fail "tasks of the card with -r: $(tasks)"
run -n -r -o out card  # the mirrored sub-folder does not exist yet: the run creates it
expect_rc 0
expected="card/QMR01_01.WAV
  out/QMR01_01_01.wav
  out/QMR01_01_02.wav
card/QMR02_05.WAV
  out/QMR02_05_01.wav
  out/QMR02_05_02.wav
card/a.wav
  out/a_01.wav
card/b.WAV
  out/b_01.wav
card/c.wav
  out/c_01.wav
card/sub/d.wav
  out/sub/d_01.wav
card/sub/deep/e.wav
  out/sub/deep/e_01.wav"
[ "$(cat out.txt)" = "$expected" ] || fail "the dry run of the card lists: $(cat out.txt)"
listed=$(grep '^  ' out.txt | sed 's/^  //' | sort | tr '\n' ' ')
run -q -r --verify -o out card
expect_rc 0
expect_files 'out/*' out/QMR01_01_01.wav out/QMR01_01_02.wav out/QMR02_05_01.wav \
    out/QMR02_05_02.wav out/a_01.wav out/b_01.wav out/c_01.wav out/sub
expect_files 'out/sub/*' out/sub/d_01.wav out/sub/deep
expect_files 'out/sub/deep/*' out/sub/deep/e_01.wav
expect_split out/sub/deep/e_01.wav 1 16 100 1 card/sub/deep/e.wav
[ "$listed" = "$({ compgen -G 'out/*.wav'; compgen -G 'out/sub/*.wav'; compgen -G 'out/sub/deep/*'; } |
    sort | tr '\n' ' ')" ] || fail "the dry run listed [$listed]"
expect_split out/QMR02_05_02.wav 1 16 450 2 card/QMR02_05.WAV card/QMR02_06.WAV
expect_split out/QMR01_01_01.wav 1 16 600 1 card/QMR01_01.WAV card/QMR01_02.WAV card/QMR01_03.WAV
run -o out/Gig card
expect_rc 2
expect_in err.txt "with a folder INPUT, --output must be an existing folder: out/Gig"
# A chain broken by a member of another format: the file the chain detection does not take starts a
# task of its own, with the member after it, instead of being left out as a later member.
mkdir broken
"$GEN" broken/QMR03_01.WAV --channels 2 --frames 100
"$GEN" broken/QMR03_02.WAV --channels 4 --frames 100
"$GEN" broken/QMR03_03.WAV --channels 4 --frames 100
run -i broken
expect_rc 0
[ "$(tasks)" = "broken/QMR03_01.WAV broken/QMR03_02.WAV " ] || fail "tasks of a broken chain: $(tasks)"
expect_in out.txt "QMR03_03.WAV"
# A symbolic link in the card to a recording elsewhere is a recording of the card.
mkdir linked elsewhere
"$GEN" elsewhere/x.wav --channels 1 --frames 10 --seed 8
ln -s ../elsewhere/x.wav linked/link.wav
run -i linked
expect_rc 0
[ "$(tasks)" = "linked/link.wav " ] || fail "tasks of a card with a link: $(tasks)"
mkdir empty
run -r -o out empty
expect_rc 2
expect_in err.txt "no WAV recordings found in empty"

begin "a folder INPUT meets the checks of every INPUT: once per recording, one base, escaped names"
mkdir card out
"$GEN" card/a.wav --channels 1 --frames 10
"$GEN" $'card/t\x1b]0;x\x07.wav' --channels 1 --frames 10 --seed 2
for option in -n ""; do
    run $option -o out card ./card/a.wav
    expect_rc 2
    expect_in err.txt "./card/a.wav: the same file as card/a.wav; a recording can be given once"
    expect_files 'out/*'
done
run -n -o out card
expect_rc 0
expect_in out.txt 'card/t\x1b]0;x\x07.wav'
expect_in out.txt '  out/t\x1b]0;x\x07_01.wav'
grep -q $'\x1b' out.txt err.txt && fail "a control character reached the terminal raw"
# More than 30 tasks: the same recording, and the same output base, in the first round and again
# in the second.
mkdir more again
for i in $(seq -w 1 30); do
    "$GEN" "more/x$i.wav" --channels 1 --frames 10 --seed "$i"
done
"$GEN" again/x01.wav --channels 1 --frames 10 --seed 99
run -n -o out card more more/../card/a.wav
expect_rc 2
expect_in err.txt "more/../card/a.wav: the same file as card/a.wav; a recording can be given once"
run -o out more again
expect_rc 2
expect_in err.txt "again/x01.wav: Output file name is already in use."
expect_files 'out/*'
run -n -o out more card
expect_rc 0

begin "35 recordings in a folder run in two rounds and all convert"
mkdir many out
for i in $(seq -w 1 35); do
    "$GEN" "many/take$i.wav" --channels 1 --frames 10 --seed "$i"
done
run -o out many
expect_rc 0
[ "$(compgen -G 'out/*' | wc -l)" -eq 35 ] || fail "$(compgen -G 'out/*' | wc -l) outputs, not 35"
expect_in err.txt "[30/35] many/take30.wav: Conversion done."
expect_in err.txt "[31/35] many/take31.wav: Conversion done."
expect_in err.txt "[35/35] many/take35.wav: Conversion done."
expect_in err.txt "35 of 35 tasks converted (700 bytes in"
expect_split out/take33_01.wav 1 16 10 1 many/take33.wav

begin "31 recordings whose first fails: the second round runs all the same"
mkdir many out
for i in $(seq -w 1 31); do
    "$GEN" "many/take$i.wav" --channels 1 --frames 10 --seed "$i"
done
printf 'not ours' >out/take01_01.wav
run -o out many
expect_rc 1
expect_in err.txt "[1/31] many/take01.wav: Output file can not be created: out/take01_01.wav (File exists)"
expect_in err.txt "[31/31] many/take31.wav: Conversion done."
expect_split out/take31_01.wav 1 16 10 1 many/take31.wav
[ "$(cat out/take01_01.wav)" = "not ours" ] || fail "out/take01_01.wav was changed"
last=$(tail -n 1 err.txt)
[[ "$last" == "30 of 31 tasks converted ("*", 1 failed." ]] || fail "the totals line: $last"

finish
