#!/usr/bin/env bash
# Offloading a card: --originals copies every file of the card bit for bit beside the outputs
# (sub-folders, files that are no recordings, hidden ones; never what a system keeps for itself),
# with its modification time, from the same read that feeds the split; --verify reads every copy
# back and the card a second time, and a difference in either fails. The read-back is changed on
# the disk by the test build's file layer (TOLVANE_TAMPER_UNCACHED).
#
#   cli_offload.sh TOLVANE_CLI_TAMPER MAKE_TEST_WAV
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN"
# The hash lists: check_mhl.py holds each manifest and the chain to the public schemas' order,
# each hash to xxhsum's and each manifest's C4 id to its bytes.
CHECK_MHL=$(realpath "$(dirname "$0")/check_mhl.py")

# make_card: a card as a recorder and two systems leave it.
make_card() {
    mkdir -p card/ZOOM0001 card/ZOOM0002/SUB 'card/$RECYCLE.BIN/S-1-5' \
        'card/System Volume Information' card/.Trashes out
    gen card/ZOOM0001/ZOOM0001.WAV --channels 4 --bits 24 --frames 30000 --trailing 37
    gen card/ZOOM0002/ZOOM0002.WAV --channels 2 --bits 16 --frames 5001
    printf 'recorder log\n' >card/ZOOM0001/ZOOM0001.LOG
    head -c 70001 /dev/urandom >card/ZOOM0002/SUB/session.dat
    head -c 9 /dev/urandom >card/.hidden
    : >card/ZOOM0002/empty.txt
    echo deleted >'card/$RECYCLE.BIN/S-1-5/$R1.WAV'
    echo index >'card/System Volume Information/IndexerVolumeGuid'
    echo mac >card/.Trashes/x
    touch -d '2024-05-01 20:15:30.25' card/ZOOM0001/ZOOM0001.LOG card/ZOOM0002/SUB/session.dat
    touch -d '2023-12-31 23:59:59' card/ZOOM0002/ZOOM0002.WAV
}
CARD_FILES="ZOOM0001/ZOOM0001.WAV ZOOM0001/ZOOM0001.LOG ZOOM0002/ZOOM0002.WAV \
ZOOM0002/SUB/session.dat ZOOM0002/empty.txt .hidden"

# expect_card_copied [DESTINATION]: every file of the card is in DESTINATION/Originals/card (out
# unless given) byte for byte, and the run said so, every copy read back.
expect_card_copied() {
    local to=${1:-out} f
    grep -qx "6 of 6 files of the card copied to $to/Originals, verified." err.txt ||
        fail "the count: $(cat err.txt)"
    for f in $CARD_FILES; do
        cmp -s "card/$f" "$to/Originals/card/$f" || fail "$to/Originals/card/$f differs from the card"
    done
}

begin "the card's files copied bit for bit, with their times, beside the outputs"
make_card
run -r --originals --verify -o out card
expect_rc 0
expect_card_copied
for f in $CARD_FILES; do
    [ "$(stat -c %y "card/$f")" = "$(stat -c %y "out/Originals/card/$f")" ] ||
        fail "$f: modified $(stat -c %y "out/Originals/card/$f"), the card's $(stat -c %y "card/$f")"
done
copies=$(cd out/Originals/card && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$copies" = ".hidden ZOOM0001 ZOOM0001/ZOOM0001.LOG ZOOM0001/ZOOM0001.WAV ZOOM0002 \
ZOOM0002/SUB ZOOM0002/SUB/session.dat ZOOM0002/ZOOM0002.WAV ZOOM0002/empty.txt " ] ||
    fail "the copies: $copies"
expect_files "out/ZOOM000?/*.wav" out/ZOOM0001/ZOOM0001_0{1,2,3,4}.wav out/ZOOM0002/ZOOM0002_0{1,2}.wav

# The verdict is the run's last line, and leaves the exit status alone; a run of one destination
# never says "safe" (two destinations on their own disks are OffloadVerdictTest's).
begin "the verdict: not safe with one destination or without --verify"
while IFS='|' read -r flags line; do
    rm -rf card out
    make_card
    # shellcheck disable=SC2086
    TOLVANE_DISKS="card=mmcblk0;out=sda" run -r --originals $flags -o out card
    expect_rc 0
    [ "$(tail -n 1 err.txt)" = "$line" ] || fail "$flags: the last line: $(tail -n 1 err.txt)"
done <<'ROWS'
--verify|not safe to format: one destination only; copies on two disks are needed
|not safe to format: the copies were not read back (--verify)
ROWS

# -o given twice: each destination gets the outputs, its own Originals/ and its own hash list of
# what the run wrote there, from one read of the card. On two disks (as the test's disk seam
# says) the card is safe to format; on one it is not.
begin "two destinations: each its own copies and hash list; the verdict from their disks"
while IFS='|' read -r disks line; do
    rm -rf card out out2
    make_card
    mkdir out2
    TOLVANE_DISKS="$disks" run -r --originals --verify --mhl -o out -o out2 card
    expect_rc 0
    [ "$(tail -n 1 err.txt)" = "$line" ] || fail "$disks: the last line: $(tail -n 1 err.txt)"
    expect_card_copied out
    expect_card_copied out2
    for d in out out2; do
        python3 "$CHECK_MHL" "$d" 1 >listed.txt 2>problems.txt || fail "$d: $(cat problems.txt)"
        expected=$( (cd "$d" && find . -type f ! -path './ascmhl/*' | sed 's|^\./|1 |') | sort)
        [ "$(sort listed.txt)" = "$expected" ] || fail "$d listed: $(cat listed.txt); written: $expected"
        [ "$(grep -c '' listed.txt)" = 12 ] || fail "$d: 12 files expected: $(cat listed.txt)"
        manifest=$(ls "$d"/ascmhl/0001_"$d"_*.mhl)
        grep -qx "hash list $manifest: 12 files, generation 1." err.txt ||
            fail "$d: no line: $(cat err.txt)"
        [ "$(grep -c 'action="verified"' "$manifest")" = 24 ] || fail "$d: not every hash verified"
    done
    cmp -s out/ZOOM0001/ZOOM0001_01.wav out2/ZOOM0001/ZOOM0001_01.wav || fail "the outputs differ"
done <<'ROWS'
card=mmcblk0;out=sda;out2=sdb|safe to format: every file of card verified on 2 copies on 2 disks
card=mmcblk0;out=sda;out2=sda|not safe to format: out and out2 lie on one disk
ROWS

# Each destination's space check leaves room for the card's files still to be copied there: out
# holds every copy from a run before, small none, so its first task is refused there (its outputs
# alone would fit) and the copies all fit.
begin "the space check counts each destination's own copies still to come"
if ! small_mount small size=600k; then
    echo "SKIPPED: mount is refused here (tmpfs needs root and the right to mount)"
else
    make_card
    run -r --originals -o out card
    expect_rc 0
    run -r --continue --originals --verify -o out -o small card
    expect_rc 1
    grep -qxF "[1/2] card/ZOOM0001/ZOOM0001.WAV: Converted earlier; verified. Failed in small: not \
enough space on small/ZOOM0001: needs 804.0 KB, 600.0 KB free." err.txt ||
        fail "no refusal in small: $(cat err.txt)"
    expect_card_copied small
    unmount_all
fi

# The card is read once: its recordings are copied from the reads of the split, as many bytes as
# a run with --report reads (whose hashes take every byte of a member from those reads too).
begin "a recording is copied from the read that splits it"
make_card
# One trace file per thread (-ff): a call another thread interrupts would be split in two lines,
# its file on one and its length on the other.
strace -ff -y -e trace=read,pread64 -o reads "$CLI" -q -r --report r.csv -o out card \
    >/dev/null 2>&1
alone=$(cat reads.* | grep -F 'ZOOM0001.WAV>' | awk '{s += $NF} END {print s}')
rm -rf out reads.* && mkdir out
strace -ff -y -e trace=read,pread64 -o reads "$CLI" -q -r --originals -o out card \
    >/dev/null 2>&1
both=$(cat reads.* | grep -F 'card/ZOOM0001/ZOOM0001.WAV>' | awk '{s += $NF} END {print s}')
[ "$both" = "$alone" ] || fail "the card's ZOOM0001.WAV: $alone bytes read for the split, $both with --originals"
cmp -s card/ZOOM0001/ZOOM0001.WAV out/Originals/card/ZOOM0001/ZOOM0001.WAV || fail "copy differs"

# A task that reads nothing (refused: an output's name is taken) leaves its recording to a read
# of its own: the card is copied whole all the same, and the run says the task failed.
begin "a refused task's recording is copied by a read of its own"
make_card
mkdir -p out/ZOOM0001
echo mine >out/ZOOM0001/ZOOM0001_03.wav
run -r --originals --verify -o out card
expect_rc 1
expect_card_copied
[ "$(tail -n 1 err.txt)" = "not safe to format: one destination only; copies on two disks are needed" ] ||
    fail "the last line: $(tail -n 1 err.txt)"

# Each row: the file changed on the disk as it is read bypassing the cache, and the line that
# must say so. A copy (under its temporary name while it is read back) is kept under that name;
# the card's own file read differently fails each of its copies.
begin "a copy or the card's file read back differently fails"
while IFS='|' read -r tamper line kept; do
    rm -rf card out
    make_card
    TOLVANE_TAMPER_UNCACHED="$tamper" run -r --originals --verify -o out card
    expect_rc 1
    grep -qxF "tolvane-cli: $line" err.txt || fail "$tamper: no line '$line': $(cat err.txt)"
    grep -qx "5 of 6 files of the card copied to out/Originals." err.txt ||
        fail "$tamper: the count: $(cat err.txt)"
    [ -e "$kept" ] || fail "$tamper: $kept is not kept"
done <<'ROWS'
ZOOM0001/.ZOOM0001.WAV.partial:5000|verification failed: out/Originals/card/ZOOM0001/ZOOM0001.WAV (its bytes differ from the card's)|out/Originals/card/ZOOM0001/.ZOOM0001.WAV.partial
SUB/.session.dat.partial:0|verification failed: out/Originals/card/ZOOM0002/SUB/session.dat (its bytes differ from the card's)|out/Originals/card/ZOOM0002/SUB/.session.dat.partial
card/ZOOM0001/ZOOM0001.LOG:3|verification failed: card/ZOOM0001/ZOOM0001.LOG (the card's file read differently the second time)|out/Originals/card/ZOOM0001/.ZOOM0001.LOG.partial
ROWS

begin "--mhl lists every file the run wrote, and a later run adds a generation"
make_card
run -r --originals --verify --mhl --mhl-author "Ana & Bo" --mhl-comment "night 1" -o out card
expect_rc 0
python3 "$CHECK_MHL" out 1 >listed.txt 2>problems.txt || fail "$(cat problems.txt)"
expected=$( (cd out && find . -type f ! -path './ascmhl/*' | sed 's|^\./|1 |') | sort)
[ "$(sort listed.txt)" = "$expected" ] || fail "listed: $(cat listed.txt); written: $expected"
[ "$(grep -c '' listed.txt)" = 12 ] || fail "12 files expected: $(cat listed.txt)"
manifest=$(ls out/ascmhl/0001_out_*.mhl)
grep -qx "hash list $manifest: 12 files, generation 1." err.txt || fail "no line: $(cat err.txt)"
[ "$(grep -c 'action="verified"' "$manifest")" = 24 ] || fail "not every hash verified"
grep -qF '<author>Ana &amp; Bo</author>' "$manifest" || fail "no author"
grep -qF '<comment>night 1</comment>' "$manifest" || fail "no comment"
cp "$manifest" first.mhl
gen take.wav --channels 2 --bits 16 --frames 100
run --mhl -o out/take take.wav
expect_rc 0
python3 "$CHECK_MHL" out 2 >listed.txt 2>problems.txt || fail "$(cat problems.txt)"
[ "$(grep '^2 ' listed.txt | tr '\n' ' ')" = "2 take_01.wav 2 take_02.wav " ] ||
    fail "generation 2: $(cat listed.txt)"
cmp -s first.mhl "$manifest" || fail "generation 1 changed"
grep -q 'action="original"' out/ascmhl/0002_*.mhl || fail "an unverified file is not original"

# The outputs' hashes in the list come from their bytes as they were written: without --verify
# or --report as well, no output is read for the list.
begin "--mhl alone reads no output back"
gen take.wav --channels 2 --bits 16 --frames 100
mkdir out
strace -f -y -e trace=read,pread64 -o reads.txt "$CLI" -q --mhl -o out/take take.wav \
    >/dev/null 2>&1
grep -q 'ascmhl' <(ls out) || fail "no hash list: $(ls out)"
grep -qF 'out/take_0' reads.txt && fail "an output was read for the list"
python3 "$CHECK_MHL" out 1 >listed.txt 2>problems.txt || fail "$(cat problems.txt)"
[ "$(tr '\n' ' ' <listed.txt)" = "1 take_01.wav 1 take_02.wav " ] || fail "listed: $(cat listed.txt)"

begin "a copy's name taken stops the run before it writes"
make_card
mkdir -p out/Originals/card/ZOOM0002
echo mine >out/Originals/card/ZOOM0002/empty.txt
run -r --originals -o out card
expect_rc 2
grep -qxF "tolvane-cli: Output file can not be created: out/Originals/card/ZOOM0002/empty.txt (File exists)" err.txt ||
    fail "no refusal: $(cat err.txt)"
[ "$(cat out/Originals/card/ZOOM0002/empty.txt)" = mine ] || fail "the file was replaced"
[ -e out/ZOOM0001 ] && fail "the run wrote outputs"

# --continue keeps the copies an earlier run named (read back with --verify like the new ones),
# removes what it left unfinished and copies what is missing.
begin "--continue completes the copies an earlier run left"
make_card
run -r --originals -o out card
expect_rc 0
rm out/Originals/card/ZOOM0002/SUB/session.dat
printf 'cut off' >out/Originals/card/ZOOM0001/.ZOOM0001.LOG.partial
run -r --originals -o out card
expect_rc 2
grep -qxF "tolvane-cli: Output file can not be created: out/Originals/card/.hidden (File exists)" err.txt ||
    fail "a second run without --continue: $(cat err.txt)"
run -r --continue --originals --verify -o out card
expect_rc 0
expect_card_copied
[ -e out/Originals/card/ZOOM0001/.ZOOM0001.LOG.partial ] && fail "the unfinished copy is left"
# An earlier copy that no longer holds the card's bytes fails the read-back.
printf 'recorder lod\n' >out/Originals/card/ZOOM0001/ZOOM0001.LOG
run -r --continue --originals --verify -o out card
expect_rc 1
grep -qxF "tolvane-cli: verification failed: out/Originals/card/ZOOM0001/ZOOM0001.LOG (its bytes differ from the card's)" err.txt ||
    fail "a changed earlier copy: $(cat err.txt)"

begin "--originals needs --output"
make_card
run --originals card/ZOOM0001/ZOOM0001.WAV
expect_rc 2
expect_in err.txt "--originals needs --output: the copies and hash lists never go onto the card"

finish
