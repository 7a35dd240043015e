#!/usr/bin/env bash
# A real full disk: the command line converts into a 1 MiB tmpfs. The free-space check must refuse
# the task before any file exists (also in the dry run); with --no-space-check the task must fail
# with the write error naming the file and the reason, exit 1, and leave nothing in the full
# folder. Mounting needs root (CI has it); without it the test reports itself skipped (exit 77)
# with the reason, never a false pass.
#
#   full_disk.sh TOLVANE_CLI MAKE_TEST_WAV
set -u
CLI=$(realpath "$1")
GEN=$(realpath "$2")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-full-disk.XXXXXX")
FULL="$WORK/full"
mkdir -p "$FULL"
cleanup() {
    mountpoint -q "$FULL" && umount "$FULL"
    rm -rf "$WORK"
}
trap cleanup EXIT

if ! mount -t tmpfs -o size=1m tolvane-full "$FULL" 2>"$WORK/mount.err"; then
    echo "SKIPPED: cannot mount a small tmpfs here ($(head -c 200 "$WORK/mount.err"))"
    exit 77
fi

# Two outputs of about 1.5 MB each: the second cannot fit.
"$GEN" "$WORK/in.wav" --channels 2 --bits 16 --frames 400000 || exit 1
before=$(sha256sum "$WORK/in.wav")
failed=0
for dry in "" -n; do
    # Nothing may exist in the folder at any time: the refusal comes before the first file.
    "$CLI" -q $dry -o "$FULL/take" "$WORK/in.wav" >"$WORK/out.txt" 2>&1 &
    pid=$!
    seen=""
    while kill -0 $pid 2>/dev/null; do
        seen+=$(ls -A "$FULL")
    done
    wait $pid
    rc=$?
    seen+=$(ls -A "$FULL")
    if [ "$rc" -ne 1 ]; then
        echo "FAIL: space check${dry:+ in the dry run}: exit status $rc, expected 1"; failed=1
    fi
    if ! grep -qE "in\.wav: not enough space on $FULL: needs 1\.5 MB, [0-9.]+ (KB|MB) free" \
        "$WORK/out.txt"; then
        echo "FAIL: space check${dry:+ in the dry run}: no refusal"; failed=1
    fi
    if [ -n "$seen" ]; then
        echo "FAIL: space check${dry:+ in the dry run}: files appeared: $seen"; failed=1
    fi
    cat "$WORK/out.txt"
done

"$CLI" -q --no-space-check -o "$FULL/take" "$WORK/in.wav" >"$WORK/out.txt" 2>&1
rc=$?
if [ "$rc" -ne 1 ]; then
    echo "FAIL: exit status $rc, expected 1"; failed=1
fi
if ! grep -qE "Output file can not be written: $FULL/take_0[12]\.wav \(No space left on device\)" \
    "$WORK/out.txt"; then
    echo "FAIL: no write error naming the file and the reason"; failed=1
fi
left=$(ls -A "$FULL")
if [ -n "$left" ]; then
    echo "FAIL: left behind in the full folder: $left"; failed=1
fi
# The dry run counts space as the run does: only for the tasks that would convert, and each task
# against what the ones before it take. Outputs of about 0.6 MB each: one fits, two do not.
"$GEN" "$WORK/a.wav" --channels 2 --bits 16 --frames 150000 --seed 1 || exit 1
"$GEN" "$WORK/b.wav" --channels 2 --bits 16 --frames 150000 --seed 2 || exit 1
# A two-file chain whose last file states 0xFFFFFFF0 bytes but holds 10 frames needs almost none.
mkdir -p "$WORK/chain"
"$GEN" "$WORK/chain/QMR01_01.WAV" --channels 2 --frames 10 --seed 3 || exit 1
"$GEN" "$WORK/chain/QMR01_02.WAV" --channels 2 --frames 10 --seed 4 --stated-data 4294967280 ||
    exit 1
# predict CASE STATUS EXPECTED_REFUSAL UNEXPECTED_REFUSAL ARGS...: the dry run and the run exit
# with STATUS; a refusal (grep -E) is printed for EXPECTED (none when empty), never for UNEXPECTED.
predict() {
    local name=$1 status=$2 expected=$3 unexpected=$4
    shift 4
    for dry in -n ""; do
        rm -f "$FULL"/*
        [ "$name" = "a failing task beside one that fits" ] && printf 'x' >"$FULL/a_01.wav"
        "$CLI" -q $dry -o "$FULL" "$@" >"$WORK/out.txt" 2>&1
        rc=$?
        if [ "$rc" -ne "$status" ]; then
            echo "FAIL: $name${dry:+ (dry run)}: exit status $rc, expected $status"; failed=1
        fi
        if [ -n "$expected" ] && ! grep -qE "$expected" "$WORK/out.txt"; then
            echo "FAIL: $name${dry:+ (dry run)}: no '$expected'"; failed=1
        fi
        if grep -qE "$unexpected" "$WORK/out.txt"; then
            echo "FAIL: $name${dry:+ (dry run)}: '$unexpected' printed"; failed=1
        fi
        cat "$WORK/out.txt"
    done
    rm -f "$FULL"/*
}
predict "two tasks that fit alone but not together" 1 "b\.wav: not enough space on $FULL"     "a\.wav: not enough" "$WORK/a.wav" "$WORK/b.wav"
predict "a failing task beside one that fits" 1 "a_01\.wav" "not enough space"     "$WORK/a.wav" "$WORK/b.wav"
predict "a chain whose last file states far more than it holds" 0 "" "not enough space"     "$WORK/chain/QMR01_01.WAV"

# The report on a full disk, the outputs elsewhere. Full from the start: the report cannot be
# opened, the reason is given and no file is left. One page free: the first task's lines fit, the
# second task's do not; the run ends with the reason, exit 1, and the report holds whole lines.
"$GEN" "$WORK/m1.wav" --channels 16 --frames 100 --seed 5 || exit 1
"$GEN" "$WORK/m2.wav" --channels 16 --frames 100 --seed 6 || exit 1
for free in 0 4096; do
    rm -rf "$FULL"/* "$WORK/outs"
    mkdir "$WORK/outs"
    dd if=/dev/zero of="$FULL/fill" bs=4096 2>/dev/null
    truncate -s "-$free" "$FULL/fill"
    "$CLI" -q --report "$FULL/r.csv" -o "$WORK/outs" "$WORK/m1.wav" "$WORK/m2.wav" \
        >"$WORK/out.txt" 2>&1
    rc=$?
    cat "$WORK/out.txt"
    last=$(tail -n 1 "$WORK/out.txt")
    want="tolvane-cli: $FULL/r.csv: the report cannot be written (No space left on device)"
    if [ "$last" != "$want" ]; then
        echo "FAIL: report with $free bytes free: the last line is not '$want'"; failed=1
    fi
    if [ "$free" = 0 ]; then
        [ "$rc" -eq 2 ] || { echo "FAIL: a report that cannot be opened: exit $rc, not 2"; failed=1; }
        [ -e "$FULL/r.csv" ] && { echo "FAIL: the report that could not be opened is left"; failed=1; }
        [ -z "$(ls -A "$WORK/outs")" ] || { echo "FAIL: converted without its report"; failed=1; }
    else
        [ "$rc" -eq 1 ] || { echo "FAIL: a report cut short by a full disk: exit $rc, not 1"; failed=1; }
        rows=$(python3 -c 'import csv, sys; print(len(list(csv.DictReader(open(sys.argv[1])))))' \
            "$FULL/r.csv") || rows="unparsable"
        [ "$rows" = 16 ] || { echo "FAIL: the report holds $rows rows, not the first task's 16"; failed=1; }
    fi
done
rm -rf "$FULL"/*

if [ "$before" != "$(sha256sum "$WORK/in.wav")" ]; then
    echo "FAIL: the input changed"; failed=1
fi
cat "$WORK/out.txt"
[ $failed -eq 0 ] && echo "full disk: refused before the first file; with --no-space-check exit 1, write error named, nothing left behind; a report on it fails with the reason"
exit $failed
