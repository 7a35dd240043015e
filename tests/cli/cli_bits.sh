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
CHECK=$(realpath "$(dirname "$0")/check_bits.py")
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN" "$WINE"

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
    # --levels --bits tells the same counts per channel before the run, at the end of each row.
    run -q --levels --bits "$bits" in.wav
    expect_rc 0
    told=$(tail -n +3 out.txt | sed -E 's/.*(\|  |silent  )//; s/^([0-9]+ (NaN|infinite)(, )?)+  //' |
           paste -sd'|' | sed 's/|/ | /g')
    want=$(python3 -c '
import sys
bits, rows = sys.argv[1], [r.split() for r in sys.argv[2].split(" | ")]
def told(changed, clipped):
    name = "32-bit float" if bits == "float" else bits + " bits"
    if changed == 0 and clipped == 0:
        return name + " lossless"
    parts = [format(n, ",") + " " + w for n, w in ((changed, "rounded"), (clipped, "clipped")) if n]
    return name + ": " + ", ".join(parts)
print(" | ".join(told(int(r[0]), int(r[1])) for r in rows))' "$bits" "$counts")
    [ "$told" = "$want" ] || fail "--levels --bits $bits tells '$told', the run did '$want'"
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

# --levels tells in advance, per channel, at the end of its row: without --bits which of 16 and
# 24 bits hold it exactly (or what 24 bits would do), with --bits what that depth would do.
begin "--levels: each channel's depths, whole rows"
while IFS='@' read -r name bits row1 row2; do
    python3 "$CHECK" write "$name" in.wav || fail "could not write $name"
    run -q --levels ${bits:+--bits "$bits"} in.wav
    expect_rc 0
    [ "$(sed -n 3p out.txt)" = "$row1" ] && [ "$(sed -n 4p out.txt)" = "$row2" ] ||
        fail "$name ${bits:-without --bits}: $(cat out.txt)"
    expect_files '*' in.wav err.txt out.txt
done <<'TABLE'
int32-24bit@@   1                      0.0          1  |##############################|  16 bits lossless@   2                    -26.6          0  |#################.............|  24 bits lossless
int32-24bit@24@   1                      0.0          1  |##############################|  24 bits lossless@   2                    -26.6          0  |#################.............|  24 bits lossless
int32-one@@   1                    -75.0          0  |..............................|  24 bits: 1 rounded@   2                    -59.4          0  |..............................|  24 bits lossless
int32-one@float@   1                    -75.0          0  |..............................|  32-bit float not judged; 24 bits: 1 rounded@   2                    -59.4          0  |..............................|  32-bit float lossless
float@24@   1                     +9.5          5  |##############################|  1 NaN, 2 infinite  24 bits: 1,874 rounded, 7 clipped@   2                     +9.5       1122  |##############################|  1 NaN, 2 infinite  24 bits: 1,213 rounded, 1,124 clipped
float@16@   1                     +9.5          5  |##############################|  1 NaN, 2 infinite  16 bits: 3,000 rounded, 8 clipped@   2                     +9.5       1122  |##############################|  1 NaN, 2 infinite  16 bits: 1,885 rounded, 1,124 clipped
int16@@   1                      0.0          1  |##############################|@   2                     -0.0          0  |##############################|
TABLE

# The dry run reads no audio: it says what the outputs hold, and where rounding or clipping may
# come, that --levels --bits tells it in advance; one line per task behind its outputs.
begin "dry run with --bits"
python3 "$CHECK" write float f.wav
python3 "$CHECK" write int16 s.wav
python3 "$CHECK" write int32-one w.wav
run -n --bits 24 f.wav s.wav w.wav
expect_rc 0
[ "$(cat out.txt)" = "f_01.wav
f_02.wav
(24-bit outputs from 32-bit float: --levels --bits 24 tells per channel what will be rounded or clipped)
s_01.wav
s_02.wav
(24-bit outputs from 16-bit: every sample exact)
w_01.wav
w_02.wav
(24-bit outputs from 32-bit: --levels --bits 24 tells per channel what will be rounded or clipped)" ] ||
    fail "dry run: $(cat out.txt)"
run -n --bits float s.wav w.wav
expect_rc 0
expect_in out.txt "(32-bit float outputs from 16-bit: every sample exact)"
expect_in out.txt "(32-bit float outputs from 32-bit: --levels --bits float tells per channel what will be rounded or clipped)"
run -n s.wav
grep -q '^(' out.txt && fail "a dry run without --bits told a conversion: $(cat out.txt)"
expect_files '*' f.wav s.wav w.wav err.txt out.txt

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
