#!/usr/bin/env bash
# What tolvane-cli reports, checked against what it does: the bytes a task converted, a dry run
# that predicts the run's refusals and failures, failures that name the file and the reason,
# lost standard output, texts from files printed without their control characters. Run natively
# and, for the Windows build, under Wine (the same code but for the system calls).
#
#   cli_reports.sh TOLVANE_CLI MAKE_TEST_WAV [WINE]
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
WINE=${3:-}
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN" "$WINE"

no_control_characters() {  # no_control_characters FILE: nothing but line breaks below 0x20
    LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$1" && fail "$1 holds control characters: $(cat -v "$1")"
}

#--- What was converted

begin "a header that claims more than the file holds: the done line says what was converted"
gen claim.wav --channels 2 --frames 1000 --stated-data 4294967294  # 0xFFFFFFFF would be no size at all
gen fine.wav --channels 2 --frames 1000 --seed 2
mkdir quiet loud
run -q -o quiet claim.wav fine.wav
expect_rc 0
expect_in err.txt "[1/2] claim.wav: Conversion done. 3.9 KB converted; the header stated 4.00 GB (in "
grep -q "fine.wav" err.txt && fail "--quiet printed a task that converted in full: $(cat err.txt)"
[ "$(soxi -s quiet/claim_02.wav)" = 1000 ] || fail "quiet/claim_02.wav: not the 1000 frames there are"
run -o loud claim.wav fine.wav
expect_rc 0
expect_in err.txt "[2/2] fine.wav: Conversion done. (3.9 KB in "
expect_in err.txt "2 of 2 tasks converted (7.8 KB in "

begin "a shortfall is said only when whole frames the taken members state are missing"
# Each row: a recording, the options, and whether its done line must tell a shortfall.
gen part.wav --channels 2 --frames 1000 --stated-data 4003  # a partial last frame: not audio
gen frame.wav --channels 2 --frames 1000 --stated-data 4004  # one whole frame more is
for m in 1 2 3 4; do
    gen "QMR05_0$m.WAV" --channels 2 --frames $((100 * m + 1)) --seed $m
done
gen QMR06_01.WAV --channels 2 --frames 301 --seed 5
gen QMR06_02.WAV --channels 2 --frames 303 --seed 6
gen QMR06_03.WAV --channels 2 --frames 100 --rate 44100 --seed 7  # refused: the chain stops
for row in "part.wav -" "frame.wav +" "QMR05_01.WAV - -l 1" "QMR05_01.WAV -" "QMR06_01.WAV -"; do
    read -r input shortfall options <<<"$row"
    rm -f ./*_0?.wav
    run $options "$input"
    expect_rc 0
    expect_in err.txt "$input: Conversion done."
    if [ "$shortfall" = + ]; then
        expect_in err.txt "$input: Conversion done. 4000 bytes converted; the header stated 4004 bytes (in "
    elif grep -q "converted; the header stated" err.txt; then
        fail "$input $options: a shortfall where no whole frame is missing: $(cat err.txt)"
    fi
done

#--- The dry run predicts the run

# Each case: the dry run and the run exit alike, the dry run names the file and the problem, the
# run names the file it failed on, and it leaves none of its outputs.
LONG=$(printf 'n%.0s' {1..250})  # with "_01.wav" 257 bytes: past the usual 255
check_prediction() {  # check_prediction STATUS DRY_TEXT RUN_TEXT OUTPUT_PATTERN ARGS...
    local status=$1 dryText=$2 runText=$3 pattern=$4
    shift 4
    run -n "$@"
    expect_rc "$status"
    expect_in err.txt "$dryText"
    run -q "$@"
    expect_rc "$status"
    expect_in err.txt "$runText"
    expect_files "$pattern"
}
begin "the dry run finds what the run would refuse"
gen dup.wav --channels 3 --frames 10 --track 1:A/B --track 1:A:B --track 2:C
gen one.wav --channels 2 --frames 10
gen odd.wav --channels 3 --frames 10
check_prediction 1 "Gig_I_01_A.B.wav: a second output of the task has this name; the conversion of dup.wav would fail" \
    "dup.wav: Output file can not be created: Gig_I_01_A.B.wav (a second output of the task has this name)" \
    'Gig*' -o Gig dup.wav
check_prediction 1 "${LONG}_01.wav: the file name is longer than the file system allows (257, at most 255)" \
    "one.wav: Output file can not be created: ${LONG}_01.wav (" 'n*' -o "$LONG" one.wav
check_prediction 1 "nodir/Gig_01.wav: no such directory; the conversion of one.wav would fail" \
    "one.wav: Output file can not be created: nodir/Gig_01.wav (" 'nodir*' -o nodir/Gig one.wav
check_prediction 1 "odd.wav: Missmatch: 2 channel format / odd channel count." \
    "odd.wav: Missmatch: 2 channel format / odd channel count." 'odd_*' -f stereo odd.wav
if [ -z "$WINE" ]; then  # a file where the run must create a mirrored sub-folder
    mkdir -p card/sub out
    gen card/a.wav --channels 1 --frames 10
    gen card/sub/d.wav --channels 1 --frames 10
    printf 'not a folder' >out/sub
    check_prediction 1 "out/sub/d_01.wav: the folder out/sub cannot be created: a file of that name is there; the conversion of card/sub/d.wav would fail" \
        "card/sub/d.wav: the output folder cannot be created: out/sub (File exists)" 'out/sub/*' \
        -r -o out card
    [ "$(cat out/sub)" = "not a folder" ] || fail "out/sub was changed"
    rm -rf out card
fi
check_prediction 2 "./one.wav: the same file as one.wav; a recording can be given once" \
    "./one.wav: the same file as one.wav; a recording can be given once" 'one_*' one.wav ./one.wav

begin "an output name of exactly 255 bytes passes the dry run and the run"
gen one.wav --channels 1 --frames 10
NAME248=$(printf 'n%.0s' {1..248})  # with "_01.wav" 255 bytes
run -n -o "$NAME248" one.wav
expect_rc 0
expect_in out.txt "${NAME248}_01.wav"
run -q -o "$NAME248" one.wav
expect_rc 0
expect_files 'n*' "${NAME248}_01.wav"

begin "a failure names the file and the system's reason"
gen take.wav --channels 3 --frames 100
printf 'not ours' >take_02.wav
run take.wav
expect_rc 1
grep -qE '^\[1/1\] take\.wav: Output file can not be created: take_02\.wav \(.+\)$' err.txt ||
    fail "no file and reason in: $(cat err.txt)"
[ "$(cat take_02.wav)" = "not ours" ] || fail "take_02.wav was changed"

#--- Standard output

begin "--dry-run and --info into a full disk fail"
gen one.wav --channels 2 --frames 10
for option in -n -i; do
    "${CLI_RUN[@]}" $option one.wav >/dev/full 2>err.txt
    rc=$?
    strip_cr err.txt
    expect_rc 1
    if [ -z "$WINE" ]; then
        expect_in err.txt "tolvane-cli: write error: No space left on device"
    else  # the system's own words for a full disk
        grep -qE '^tolvane-cli: write error: .*(disk|space)' err.txt || fail "no reason in: $(cat err.txt)"
    fi
done

begin "an output path over 999 characters is named by its base in the failure"
if [ -z "$WINE" ]; then
    gen in.wav --channels 2 --frames 10 --track 1:A --track 2:B
    long=$(printf 'd%.0s' $(seq 1 250))
    mkdir -p "$long/$long/$long"
    base="$PWD/$long/$long/$long/"
    base+=$(printf 'x%.0s' $(seq 1 $((992 - ${#base}))))  # fits; with "_I_01_A.wav" it does not
    run -o "$base" in.wav
    expect_rc 1
    expect_in err.txt "in.wav: Output file can not be created: ${base:0:880}... (an output path \
would be longer than 999 characters)"
fi

#--- Texts from files

begin "control characters from a file are printed escaped"
ixml_copied_as_is=1  # the input's originator holds ESC and BEL: no XML, and copied as it is
gen esc.wav --channels 2 --frames 10 --track 1:A --track 2:B --originator $'\e]0;pwned\a\e[2J' \
    --date 2024-05-01 --time 10:00:00
run -i esc.wav
expect_rc 0
expect_in out.txt 'Valid Track Data incl. Names;'
expect_in out.txt '\x1b]0;pwned\x07\x1b[2J 2024-05-01 10:00:00'
no_control_characters out.txt
if [ -z "$WINE" ]; then  # Windows file names cannot hold control characters
    name=$'t\e[2Jx'
    cp esc.wav "$name.wav"
    for options in -n -i -q; do
        run $options "$name.wav"
        expect_rc 0
        no_control_characters out.txt
    done
    expect_files 't*' "$name.wav" "${name}_I_01_A.wav" "${name}_I_02_B.wav"
    run -n "$name.wav"
    expect_rc 1
    expect_in out.txt 't\x1b[2Jx_I_01_A.wav'
    expect_in err.txt 'tolvane-cli: t\x1b[2Jx_I_01_A.wav: exists; the conversion of t\x1b[2Jx.wav would fail'
    no_control_characters err.txt
fi

finish
