#!/usr/bin/env bash
# Runs beside runs and on every disk: a run's temporary files are held while it writes them, and
# another run leaves such a task alone; --continue keeps an earlier output only when its header
# tells what this run would write; the renames where the disk has no no-replace rename (the test
# build's hooks stand in for such disks and for crashes); flushes before renames. Native only: it
# freezes its own child with SIGSTOP.
#
#   cli_runs_beside.sh TOLVANE_CLI MAKE_TEST_WAV TOLVANE_CLI_TAMPER
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
TAMPER=$(realpath "$3")
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN"

# snapshot DIR: every file, hidden ones too, with its inode, length and bytes.
snapshot() {
    (cd "$1" && find . -type f -printf '%p %i %s\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# same_files DIR_A DIR_B: both hold the same visible and hidden files with the same bytes.
same_files() {
    local a b
    a=$(cd "$1" && find . -type f | sort | tr '\n' ' ')
    b=$(cd "$2" && find . -type f | sort | tr '\n' ' ')
    [ "$a" = "$b" ] || { fail "$1 holds [$a], $2 holds [$b]"; return; }
    diff -r "$1" "$2" >/dev/null || fail "$1 and $2 differ: $(diff -rq "$1" "$2")"
}

# A three-channel recording with track names: three outputs.
make_odd() {
    "$GEN" odd.wav --channels 3 --bits 24 --frames 1001 --seed 4 --track 1:A --track 2:B --track 3:C
}

#--- A second run while the first writes

begin "a --continue beside a run that is writing: nothing of the first is touched, it ends whole"
"$GEN" big.wav --channels 2 --sparse-data 268435456
"$GEN" last.wav --channels 2 --frames 1000 --seed 3
mkdir out clean
"$CLI" -q --report first.csv -o out big.wav last.wav >first.txt 2>first-err.txt &
pid=$!
caught=no
freeze_when out/.big_02.wav.partial $pid && caught=yes
[ $caught = yes ] || fail "the first run ended before it could be frozen: $(cat first-err.txt)"
before=$(snapshot out)
# The first run holds its input: the second takes a copy of it, whose outputs have the same names.
mkdir copy
cp --sparse=always big.wav copy/big.wav
run -n -o out copy/big.wav
expect_rc 1
expect_in err.txt "out/big_01.wav: its temporary file out/.big_01.wav.partial is in use by another run, which is writing this output; the conversion of copy/big.wav would fail"
for mode in --continue ""; do
    run -q $mode -o out copy/big.wav
    expect_rc 1
    expect_in err.txt "[1/1] copy/big.wav: out/.big_01.wav.partial: in use by another run, which is writing this output; nothing of the task was changed"
    [ "$(snapshot out)" = "$before" ] || fail "the second run ($mode) changed the first one's files"
done
kill -CONT $pid
wait $pid
rc=$?
expect_rc 0
run -q -o clean big.wav last.wav
same_files out clean
[ "$(grep -c ',now,' first.csv)" = 4 ] || fail "the first run's report: $(cat first.csv)"
grep ',now,' first.csv | grep -qv ',[0-9a-f]\{16\},' && fail "a report row without a hash: $(cat first.csv)"
rm -f big.wav copy/big.wav
# Frozen later, after its outputs were written and closed, while --verify reads them back: the
# run's hold alone keeps them.
make_odd
rm -rf out clean
mkdir out clean
cp odd.wav copy/odd.wav
TOLVANE_INTERRUPT=.odd_I_01_A.wav.partial:19 "$TAMPER" -q --verify -o out odd.wav \
    >first.txt 2>first-err.txt &
pid=$!
for _ in $(seq 600); do
    [ "$(cut -d' ' -f3 /proc/$pid/stat 2>/dev/null)" = T ] && break
    sleep 0.1
done
[ "$(cut -d' ' -f3 /proc/$pid/stat 2>/dev/null)" = T ] || fail "the first run did not stop itself"
before=$(snapshot out)
run -q --continue -o out copy/odd.wav
expect_rc 1
expect_in err.txt "[1/1] copy/odd.wav: out/.odd_I_01_A.wav.partial: in use by another run, which is writing this output; nothing of the task was changed"
[ "$(snapshot out)" = "$before" ] || fail "the second run changed the first one's files"
kill -CONT $pid
wait $pid
rc=$?
expect_rc 0
run -q -o clean odd.wav
same_files out clean

#--- What --continue keeps without --verify

begin "--continue takes an earlier output only when its header tells what this run would write"
make_odd
"$GEN" QMR09_01.WAV --channels 2 --bits 16 --frames 3000 --seed 6
mkdir out
run -q -o out odd.wav
expect_rc 0
# Each case: how the earlier output came to differ, the options, and the line the task fails with.
while IFS='|' read -r damage options line; do
    rm -rf out
    mkdir out
    run -q -o out odd.wav
    eval "$damage"
    before=$(snapshot out)
    run -q --continue $options -o out odd.wav
    expect_rc 1
    expect_in err.txt "[1/1] odd.wav: $line; nothing was changed"
    [ "$(snapshot out)" = "$before" ] || fail "--continue changed files after: $damage"
done <<'EOF'
truncate -s 1000 out/odd_I_02_B.wav||out/odd_I_02_B.wav: the file is 1000 bytes long, not the length its header states
sox -D out/odd_I_03_C.wav -b 16 t.wav && mv t.wav out/odd_I_03_C.wav||out/odd_I_03_C.wav: its header states 16 bits per sample; this run would write 24
sox -D out/odd_I_01_A.wav -t wavpcm -r 44100 t.wav && mv t.wav out/odd_I_01_A.wav||out/odd_I_01_A.wav: its header states 44100 Hz; this run would write 48000
sox -D out/odd_I_01_A.wav t.wav && mv t.wav out/odd_I_01_A.wav||out/odd_I_01_A.wav: its header states the extensible format; this run would write integer PCM samples
sox -D out/odd_I_03_C.wav t.flac && mv t.flac out/odd_I_03_C.wav||out/odd_I_03_C.wav: not a WAV or RF64 file of this program's form
true|-f multi|out/odd_I_01_A.wav: its header states 1 channel(s); this run would write 3
EOF
# A chain that gained a member since: the outputs are one member short.
rm -rf out
mkdir out
run -q -o out QMR09_01.WAV
"$GEN" QMR09_02.WAV --channels 2 --bits 16 --frames 500 --seed 7
before=$(snapshot out)
run -q --continue -o out QMR09_01.WAV
expect_rc 1
expect_in err.txt "[1/1] QMR09_01.WAV: out/QMR09_01_01.wav: its header states 3000 frames; this run would write 3500; nothing was changed"
[ "$(snapshot out)" = "$before" ] || fail "--continue changed the outputs of the shorter chain"
# --verify still compares the audio: one changed byte behind a right header.
rm -rf out
mkdir out
run -q -o out odd.wav
run -q --continue -o out odd.wav
expect_rc 0
printf '\x55' | dd of=out/odd_I_02_B.wav bs=1 seek=1000 conv=notrunc status=none
run -q --continue -o out odd.wav
expect_rc 0
run -q --continue --verify -o out odd.wav
expect_rc 1
expect_in err.txt "[1/1] odd.wav: verification failed: out/odd_I_02_B.wav (the bytes behind its header differ from what this run derived from the recording); every file was kept"
# A whole temporary file of a task cut between its renames is the file compared, and named.
rm -rf out
mkdir out
TOLVANE_KILL_AFTER_RENAME=odd_I_01_A.wav "$TAMPER" -q -o out odd.wav >out.txt 2>err.txt
printf '\x55' | dd of=out/.odd_I_03_C.wav.partial bs=1 seek=500 conv=notrunc status=none
before=$(snapshot out)
run -q --continue --verify -o out odd.wav
expect_rc 1
expect_in err.txt "[1/1] odd.wav: verification failed: out/.odd_I_03_C.wav.partial (the bytes behind its header differ from what this run derived from the recording); every file was kept"
[ "$(snapshot out)" = "$before" ] || fail "--continue --verify changed files"

begin "the done line of a task converted earlier is exactly 'Converted earlier.'"
make_odd
mkdir out
run -q -o out odd.wav
for quiet in "" -q; do
    run $quiet --continue -o out odd.wav
    expect_rc 0
    if [ -z "$quiet" ]; then
        strip_cr err.txt
        [ "$(cat err.txt)" = "[1/1] odd.wav: Converted earlier." ] || fail "the done line: $(cat err.txt)"
    else
        [ ! -s err.txt ] || fail "-q printed: $(cat err.txt)"
    fi
done
# A leftover temporary file beside a finished output goes.
cp out/odd_I_02_B.wav out/.odd_I_02_B.wav.partial
run --continue -o out odd.wav
expect_rc 0
expect_files 'out/.??*'

begin "--continue --skip-silent: a silent output that an earlier run kept stays"
sox -D -n -b 16 -r 48000 -c 1 tone.wav synth 0.2 sine 440
sox -D -n -b 16 -r 48000 -c 1 hush.wav trim 0 0.2
sox -D -M tone.wav hush.wav tone.wav -t wavpcm rec.wav
mkdir out
run -q -o out rec.wav
expect_files 'out/rec_*' out/rec_01.wav out/rec_02.wav out/rec_03.wav
before=$(snapshot out)
for verify in "" --verify; do
    run $verify --skip-silent --continue -o out rec.wav
    expect_rc 0
    strip_cr err.txt
    # With --verify the task is read again to be compared: its line gives what was read.
    done_line="[1/1] rec.wav: Converted earlier${verify:+; verified}."
    [ "$(sed 's/ ([0-9.]* KB in [0-9.]* s)$//' err.txt)" = "$done_line" ] ||
        fail "the done line ($verify): $(cat err.txt)"
    [ "$(snapshot out)" = "$before" ] || fail "the kept silent output changed ($verify)"
done

#--- Renames on disks without the no-replace rename

begin "the link fallback cut between its link and its unlink: --continue finishes the task"
make_odd
mkdir out clean
run -q -o clean odd.wav
TOLVANE_RENAME_FALLBACK=links TOLVANE_CRASH_AFTER_LINK=odd_I_02_B.wav "$TAMPER" -q -o out odd.wav \
    >out.txt 2>err.txt
rc=$?
expect_rc 137
expect_files 'out/odd_*' out/odd_I_01_A.wav out/odd_I_02_B.wav
expect_files 'out/.??*' out/.odd_I_02_B.wav.partial out/.odd_I_03_C.wav.partial
[ out/odd_I_02_B.wav -ef out/.odd_I_02_B.wav.partial ] || fail "not one file under two names"
run --continue -o out odd.wav
expect_rc 0
expect_in err.txt "[1/1] odd.wav: Converted earlier; the outputs it left under temporary names got their names."
same_files out clean

begin "a disk without hard links: a rename after the check that the name is free"
make_odd
mkdir out clean
run -q -o clean odd.wav
TOLVANE_RENAME_FALLBACK=none "$TAMPER" -q -o out odd.wav >out.txt 2>err.txt
rc=$?
expect_rc 0
same_files out clean
rm -rf out
mkdir out
TOLVANE_RENAME_FALLBACK=none TOLVANE_OCCUPY=out/odd_I_02_B.wav "$TAMPER" -q -o out odd.wav \
    >out.txt 2>err.txt
rc=$?
expect_rc 1
expect_in err.txt "odd.wav: Output file can not be created: out/odd_I_02_B.wav (File exists); nothing was replaced"
[ "$(cat out/odd_I_02_B.wav)" = "another program's file" ] || fail "the other program's file was replaced"

#--- Flushes and renames

begin "outputs reach the device before their renames, the folder after them"
make_odd
mkdir out
TOLVANE_CALL_LOG=calls.txt "$TAMPER" -q -o out odd.wav >out.txt 2>err.txt
rc=$?
expect_rc 0
expected=$'flush out/.odd_I_01_A.wav.partial\nflush out/.odd_I_02_B.wav.partial\nflush out/.odd_I_03_C.wav.partial\nrename out/odd_I_01_A.wav\nrename out/odd_I_02_B.wav\nrename out/odd_I_03_C.wav\nflush folder out'
[ "$(cat calls.txt)" = "$expected" ] || fail "the calls: $(cat calls.txt)"

begin "tasks end aside in their order: each one's flushes, then its renames and its folder"
# The first task is the largest: its flushes take longest, while the others are split.
"$GEN" first.wav --channels 2 --sparse-data 33554432
make_odd
"$GEN" two.wav --channels 2 --frames 4000 --seed 5
mkdir out
TOLVANE_CALL_LOG=calls.txt "$TAMPER" --report record.jsonl -o out first.wav odd.wav two.wav \
    >out.txt 2>err.txt
rc=$?
expect_rc 0
# Each task's record lines are flushed once it has ended, before the next task's flushes.
expected=$'flush out/.first_01.wav.partial\nflush out/.first_02.wav.partial\nrename out/first_01.wav\nrename out/first_02.wav\nflush folder out\nflush record.jsonl\nflush out/.odd_I_01_A.wav.partial\nflush out/.odd_I_02_B.wav.partial\nflush out/.odd_I_03_C.wav.partial\nrename out/odd_I_01_A.wav\nrename out/odd_I_02_B.wav\nrename out/odd_I_03_C.wav\nflush folder out\nflush record.jsonl\nflush out/.two_01.wav.partial\nflush out/.two_02.wav.partial\nrename out/two_01.wav\nrename out/two_02.wav\nflush folder out\nflush record.jsonl'
[ "$(cat calls.txt)" = "$expected" ] || fail "the calls: $(cat calls.txt)"
[ "$(grep -o '^\[[0-9]/3\] [a-z]*\.wav: Conversion done' err.txt | tr '\n' ' ')" = \
    "[1/3] first.wav: Conversion done [2/3] odd.wav: Conversion done [3/3] two.wav: Conversion done " ] ||
    fail "the done lines: $(cat err.txt)"
[ "$(grep -o '"output": *"[a-z]*/[a-z_A-Z0-9]*\.wav"' record.jsonl | tr -d ' ' | tr '\n' ' ')" = \
    '"output":"out/first_01.wav" "output":"out/first_02.wav" "output":"out/odd_I_01_A.wav" "output":"out/odd_I_02_B.wav" "output":"out/odd_I_03_C.wav" "output":"out/two_01.wav" "output":"out/two_02.wav" ' ] ||
    fail "the record: $(cat record.jsonl)"

begin "a stop during the second task: the first gets its names, the second leaves nothing"
"$GEN" first.wav --channels 2 --frames 1000
"$GEN" big.wav --channels 2 --sparse-data 268435456
mkdir out
"$CLI" -o out first.wav big.wav >out.txt 2>err.txt &
pid=$!
caught=no
freeze_when out/.big_02.wav.partial $pid && caught=yes
[ $caught = yes ] || fail "the run ended before it could be stopped in the big task: $(cat err.txt)"
kill -INT $pid
kill -CONT $pid
wait $pid
rc=$?
expect_rc 130
expect_files 'out/*' out/first_01.wav out/first_02.wav
expect_files 'out/.??*'
expect_split out/first_02.wav 1 16 1000 2 first.wav
expect_in err.txt "[1/2] first.wav: Conversion done"

begin "a temporary file gone before its rename fails the task, and nothing of it stays"
make_odd
mkdir out
TOLVANE_VANISH=.odd_I_02_B.wav.partial "$TAMPER" -q -o out odd.wav >out.txt 2>err.txt
rc=$?
expect_rc 1
expect_in err.txt "[1/1] odd.wav: the finished output cannot be given its name: out/odd_I_02_B.wav (No such file or directory)"
expect_files 'out/*'
expect_files 'out/.??*'

finish
