#!/usr/bin/env bash
# --bits and --dither through the command line: every output's samples against a reference
# computed in Python (check_bits.py), the done line's and the report's counts against the
# reference's, and every output's format as ffprobe and sox read it. Run natively and, for the
# Windows build, under Wine.
#
#   cli_bits.sh TOLVANE_CLI MAKE_TEST_WAV [WINE]
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
WINE=${3:-}
if [ -n "$WINE" ]; then
    CLI_RUN=("$WINE" "$CLI")
    GEN_RUN=("$WINE" "$GEN")
else
    CLI_RUN=("$CLI")
    GEN_RUN=("$GEN")
fi
CHECK=$(realpath "$(dirname "$0")/check_bits.py")
source "$(dirname "$0")/cli_test_lib.sh"

# expect_format FILE BITS: ffprobe's and sox's reading of the output's sample format.
expect_format() {
    local file=$1 bits=$2 codec encoding
    case $bits in
        16) codec=pcm_s16le encoding="16-bit Signed Integer PCM" ;;
        24) codec=pcm_s24le encoding="24-bit Signed Integer PCM" ;;
        32) codec=pcm_s32le encoding="32-bit Signed Integer PCM" ;;
        float) codec=pcm_f32le encoding="32-bit Floating Point PCM" ;;
    esac
    local probed
    probed=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$file")
    [ "$probed" = "$codec" ] || fail "$file: ffprobe reads $probed, not $codec"
    soxi "$file" 2>/dev/null | grep -qF "Sample Encoding: $encoding" ||
        fail "$file: sox reads $(soxi -e "$file" 2>&1), not $encoding"
}

# One row per conversion: the case and --bits. The done line's words, the report's counts and
# every sample come from the reference.
while read -r name bits; do
    begin "$name to $bits"
    python3 "$CHECK" write "$name" in.wav || fail "could not write $name"
    run --bits "$bits" --report rep.csv in.wav
    expect_rc 0
    reference=$(python3 "$CHECK" expect "$name" "$bits" in_01.wav in_02.wav) || fail "$reference"
    counts=$(sed -n 1p <<<"$reference")
    expect_in err.txt "in.wav: Conversion done. $(sed -n 2p <<<"$reference") ("
    # The report's last three columns are the counts the reference finds, output by output.
    reported=$(tail -n +2 rep.csv | awk -F, '{ print $(NF-2) " " $(NF-1) " " $NF }' | paste -sd'|' |
               sed 's/|/ | /g')
    [ "$reported" = "$counts" ] || fail "report counts '$reported', reference '$counts'"
    for f in in_01.wav in_02.wav; do expect_format "$f" "$bits"; done
done <<'TABLE'
int32-24bit 24
int32-24bit 16
int32-one 24
float 24
float 16
int16 24
int16 float
int24 32
int24 float
TABLE

# The words of the rows whose counts are plain to see, as they stand.
begin "words"
python3 "$CHECK" write int32-24bit in.wav
run --bits 24 in.wav
expect_in err.txt "in.wav: Conversion done. 24-bit, lossless. ("
python3 "$CHECK" write int32-one one.wav
run --bits 24 one.wav
expect_in err.txt "one.wav: Conversion done. 24-bit: 1 sample rounded. ("

# Dither: the same run gives the same bytes, every sample within the bound, exact ones exact.
for row in "float 24" "float 16" "int32-one 16"; do
    read -r name bits <<<"$row"
    begin "dither $name to $bits"
    python3 "$CHECK" write "$name" in.wav || fail "could not write $name"
    run --bits "$bits" --dither in.wav
    expect_rc 0
    counts=$(python3 "$CHECK" dither "$name" "$bits" in_01.wav in_02.wav) || fail "$counts"
    mkdir again && cp in.wav again/ && (cd again && "${CLI_RUN[@]}" --bits "$bits" --dither -q in.wav \
        >/dev/null 2>&1) || fail "second run failed"
    cmp -s in_01.wav again/in_01.wav && cmp -s in_02.wav again/in_02.wav ||
        fail "two runs gave different bytes"
    run --bits "$bits" in.wav -o plain
    cmp -s in_01.wav plain_01.wav && fail "the dithered output equals the plain one"
done

begin "bad usage"
python3 "$CHECK" write int16 in.wav
run --bits 20 in.wav
expect_rc 2
expect_in err.txt "--bits takes 16, 24, 32 or float, not '20'"
run --dither in.wav
expect_rc 2
expect_in err.txt "--dither works with --bits (the outputs' sample format)"
ls in_*.wav >/dev/null 2>&1 && fail "a refused run wrote outputs"

finish
