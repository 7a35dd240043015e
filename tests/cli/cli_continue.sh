#!/usr/bin/env bash
# Runs that can be repeated: outputs appear under their final names only when whole, a run killed
# in the middle is taken up with --continue, an earlier output that differs is found and kept, a
# name taken by someone else during the run is never replaced. Native only: it kills its own
# child with SIGKILL and uses the test build's hooks (TOLVANE_OCCUPY, TOLVANE_KILL_AFTER_RENAME).
#
#   cli_continue.sh TOLVANE_CLI MAKE_TEST_WAV TOLVANE_CLI_TAMPER
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
TAMPER=$(realpath "$3")
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN"

# same_files DIR_A DIR_B: both hold the same visible and hidden files with the same bytes.
same_files() {
    local a b
    a=$(cd "$1" && find . -type f | sort | tr '\n' ' ')
    b=$(cd "$2" && find . -type f | sort | tr '\n' ' ')
    [ "$a" = "$b" ] || { fail "$1 holds [$a], $2 holds [$b]"; return; }
    diff -r "$1" "$2" >/dev/null || fail "$1 and $2 differ: $(diff -rq "$1" "$2")"
}

# A three-channel recording with track names and a second one: three plus two outputs.
make_inputs() {
    "$GEN" odd.wav --channels 3 --bits 24 --frames 1001 --seed 4 --track 1:A --track 2:B --track 3:C
    "$GEN" two.wav --channels 2 --frames 4000 --seed 5
}

#--- Killed in the middle of a task

begin "a run killed with SIGKILL in the middle of a task: --continue converts the rest"
"$GEN" first.wav --channels 2 --frames 1000
# A quarter of a GiB of silence in a sparse file: the run is frozen while it writes it.
"$GEN" big.wav --channels 2 --sparse-data 268435456
"$GEN" last.wav --channels 2 --frames 1000 --seed 3
mkdir out clean
"$CLI" -q -o out first.wav big.wav last.wav >out.txt 2>err.txt &
pid=$!
caught=no
freeze_when out/.big_02.wav.partial $pid '[ -e out/first_02.wav ]' && caught=yes
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null
[ $caught = yes ] || fail "the run ended before it could be killed in the big task: $(cat err.txt)"
expect_files 'out/big_*'
expect_files 'out/last_*'
expect_files 'out/first_*' out/first_01.wav out/first_02.wav
expect_split out/first_02.wav 1 16 1000 2 first.wav
[ -e out/.big_01.wav.partial ] || fail "no hidden temporary file of the killed task"
# Without --continue the leftovers are in the way, and the run (and its dry run) says what to do.
run -n -o out big.wav
expect_rc 1
expect_in err.txt "out/big_01.wav: its temporary file out/.big_01.wav.partial is an unfinished output that an interrupted run left; --continue removes it or finishes the task; the conversion of big.wav would fail"
run -q -o out big.wav
expect_rc 1
expect_in err.txt "[1/1] big.wav: out/.big_01.wav.partial: an unfinished output that an interrupted run left (no run is writing it); run the same command again with --continue to remove it or finish the task"
run -q --continue -o out first.wav big.wav last.wav
expect_rc 0
run -q -o clean first.wav big.wav last.wav
expect_rc 0
same_files out clean
run --continue -o out first.wav big.wav last.wav
expect_rc 0
expect_in err.txt "[1/3] first.wav: Converted earlier."
expect_in err.txt "[3/3] last.wav: Converted earlier."
rm -f big.wav out/big_* clean/big_*

#--- Killed at random points

begin "a run killed at random points leaves no incomplete file under a final name"
for n in 1 2 3 4 5 6; do
    "$GEN" "take$n.wav" --channels 4 --bits 24 --frames 300000 --seed $n
done
mkdir clean
run -q -o clean take1.wav take2.wav take3.wav take4.wav take5.wav take6.wav
expect_rc 0
seed=$RANDOM
RANDOM=$seed
echo "kill delays from seed $seed"
for round in 1 2 3 4 5 6 7 8; do
    rm -rf out
    mkdir out
    "$CLI" -q -o out take1.wav take2.wav take3.wav take4.wav take5.wav take6.wav \
        >out.txt 2>err.txt &
    pid=$!
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    for named in out/*.wav; do
        [ -e "$named" ] || continue
        cmp -s "$named" "clean/${named#out/}" || fail "round $round: $named is not whole"
    done
done
run -q --continue -o out take1.wav take2.wav take3.wav take4.wav take5.wav take6.wav
expect_rc 0
same_files out clean

#--- Killed between the renames of one task

begin "a crash between two renames: --continue checks the whole temporary files and names them"
make_inputs
mkdir clean
run -q -o clean odd.wav two.wav
for verify in "" --verify; do
    rm -rf out
    mkdir out
    TOLVANE_KILL_AFTER_RENAME=odd_I_01_A.wav "$TAMPER" -q -o out odd.wav two.wav >out.txt 2>err.txt
    rc=$?
    expect_rc 137
    expect_files 'out/odd_*' out/odd_I_01_A.wav
    expect_files 'out/.odd_*' out/.odd_I_02_B.wav.partial out/.odd_I_03_C.wav.partial
    # The next task runs while the first is named: it may have left its own temporary files.
    expect_files 'out/two_*'
    run $verify --continue -o out odd.wav two.wav
    expect_rc 0
    expect_in err.txt "odd.wav: Converted earlier;"
    same_files out clean
done
# A temporary file that is not whole beside a finished output: nothing is changed.
rm -rf out
mkdir out
TOLVANE_KILL_AFTER_RENAME=odd_I_01_A.wav "$TAMPER" -q -o out odd.wav >out.txt 2>err.txt
truncate -s -1 out/.odd_I_03_C.wav.partial
before=$(ls -la out | md5sum)
run --continue -o out odd.wav
expect_rc 1
expect_in err.txt "out/odd_I_03_C.wav (its temporary file out/.odd_I_03_C.wav.partial is not whole)"
[ "$(ls -la out | md5sum)" = "$before" ] || fail "--continue changed the files of a broken task"

#--- Earlier outputs compared

begin "--continue --verify: a changed earlier output fails its task, a partly present task changes nothing"
make_inputs
mkdir out
run -q -o out odd.wav two.wav
expect_rc 0
printf '\x55' | dd of=out/odd_I_02_B.wav bs=1 seek=1000 conv=notrunc status=none
before=$(find out -type f -exec md5sum {} + | sort)
run --continue --verify -o out odd.wav two.wav
expect_rc 1
expect_in err.txt "[1/2] odd.wav: verification failed: out/odd_I_02_B.wav (the bytes behind its header differ from what this run derived from the recording); every file was kept"
expect_in err.txt "two.wav: Converted earlier; verified."
[ "$(find out -type f -exec md5sum {} + | sort)" = "$before" ] || fail "files changed or deleted"
# Without --verify the earlier outputs are taken as they stand.
run --continue -o out odd.wav two.wav
expect_rc 0
# One output missing, no temporary file for it: the task fails, nothing changes.
rm out/odd_I_02_B.wav
before=$(find out -type f -exec md5sum {} + | sort)
for verify in "" --verify; do
    run $verify --continue -o out odd.wav two.wav
    expect_rc 1
    expect_in err.txt "odd.wav: an earlier run left only some of its outputs: out/odd_I_01_A.wav and others stand, missing out/odd_I_02_B.wav; nothing was changed"
    [ "$(find out -type f -exec md5sum {} + | sort)" = "$before" ] || fail "files changed ($verify)"
done

#--- Silent outputs left out

begin "--continue after --skip-silent: the silent outputs left out are not missing ones"
sox -D -n -b 16 -r 48000 -c 1 tone.wav synth 0.2 sine 440
sox -D -n -b 16 -r 48000 -c 1 hush.wav trim 0 0.2
sox -D -M tone.wav hush.wav tone.wav -t wavpcm rec.wav
mkdir out
"$GEN" two.wav --channels 2 --frames 4000 --seed 5
run -q --skip-silent -o out rec.wav two.wav
expect_rc 0
expect_files 'out/rec_*' out/rec_01.wav out/rec_03.wav
before=$(find out -type f -exec md5sum {} + | sort)
for verify in "" --verify; do
    run $verify --skip-silent --continue --report "r$verify.csv" -o out rec.wav two.wav
    expect_rc 0
    expect_in err.txt "rec.wav: Converted earlier"
    expect_in err.txt "1 silent output left out: rec_02.wav."
    [ "$(find out -type f -exec md5sum {} + | sort)" = "$before" ] || fail "files changed ($verify)"
    grep 'rec_01.wav' "r$verify.csv" | grep -q ',earlier,' || fail "report: $(cat "r$verify.csv")"
    grep 'rec_02.wav' "r$verify.csv" | grep -q ',skipped,' || fail "report: $(cat "r$verify.csv")"
done
# A kept output missing: the task fails naming it, and nothing changes.
rm out/rec_03.wav
before=$(find out -type f -exec md5sum {} + | sort)
run --skip-silent --continue -o out rec.wav two.wav
expect_rc 1
expect_in err.txt "rec.wav: an earlier run left only some of its outputs: out/rec_01.wav stands, missing out/rec_03.wav; nothing was changed"
[ "$(find out -type f -exec md5sum {} + | sort)" = "$before" ] || fail "files changed"

#--- A name taken during the run

begin "a final name created by someone else before the rename: the task fails, nothing is replaced"
make_inputs
mkdir out
TOLVANE_OCCUPY=out/odd_I_02_B.wav "$TAMPER" -q -o out odd.wav two.wav >out.txt 2>err.txt
rc=$?
expect_rc 1
expect_in err.txt "odd.wav: Output file can not be created: out/odd_I_02_B.wav (File exists); nothing was replaced"
[ "$(cat out/odd_I_02_B.wav)" = "another program's file" ] || fail "the other program's file was replaced"
expect_files 'out/odd_*' out/odd_I_02_B.wav
expect_files 'out/.??*'
expect_files 'out/two_*' out/two_01.wav out/two_02.wav

finish
