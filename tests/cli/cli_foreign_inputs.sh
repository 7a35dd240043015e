#!/usr/bin/env bash
# Files the recorder's own format does not cover, written by sox and ffmpeg themselves: extensible
# PCM, 32- and 64-bit float, RF64 and BW64, a bext time stamp in front of the audio. Every output
# must hold what sox reads of the input, and keep the input's time reference where mediainfo and
# ffprobe find it. Run natively and, for the Windows build, under Wine.
#
#   cli_foreign_inputs.sh TOLVANE_CLI MAKE_TEST_WAV [WINE]
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
WINE=${3:-}
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN" "$WINE"

# Distinct channels: a channel order mixed up shows.
EXPRS=("sin(2*PI*440*t)" "0.5*sin(2*PI*550*t)" "0.3*random(0)-0.15" "0.2*sin(2*PI*70*t)"
    "0.4*random(1)-0.2" "0.7*sin(2*PI*1000*t)")

# ffmpeg_wav FILE CHANNELS LAYOUT CODEC ARGS...: 0.3 s of the first CHANNELS of EXPRS.
ffmpeg_wav() {
    local file=$1 channels=$2 layout=$3 codec=$4 exprs
    shift 4
    exprs=$(IFS='|'; echo "${EXPRS[*]:0:$channels}")
    ffmpeg -v error -y -f lavfi -i "aevalsrc=exprs=$exprs:c=$layout:s=48000:d=0.3" -c:a "$codec" \
        "$@" "$file" || fail "ffmpeg could not write $file"
}

# fmt_tag FILE: the format tag of the fmt chunk that a plain writer puts at offset 20.
fmt_tag() { od -An -tx2 -j 20 -N 2 "$1" | tr -d ' '; }

# expect_mono_splits INPUT BASE CHANNELS BITS: BASE_01.wav.. each hold channel K as sox reads it.
expect_mono_splits() {
    local input=$1 base=$2 channels=$3 bits=$4 k samples
    samples=$(soxi -s "$input")
    for k in $(seq 1 "$channels"); do
        expect_split "$(printf '%s_%02d.wav' "$base" "$k")" 1 "$bits" "$samples" "$k" "$input"
    done
}

begin "sox: 8 channels of 24 bits, extensible"
sox -n -c 8 -b 24 -r 48000 x.wav synth 0.3 sine 100-900 sine 200 square 300 noise sine 500 \
    sawtooth 600 sine 700 pinknoise || fail "sox could not write x.wav"
[ "$(fmt_tag x.wav)" = fffe ] || fail "sox wrote format tag $(fmt_tag x.wav), not the extensible one"
run -q -o out x.wav
expect_rc 0
expect_mono_splits x.wav out 8 24
[ "$(od -An -tx2 -j 56 -N 2 out_01.wav | tr -d ' ')" = 0001 ] || fail "out_01.wav is not plain PCM"

begin "ffmpeg: 6 channels of 24 bits and 2 of 32 bits, extensible; stereo and multi layouts"
ffmpeg_wav y.wav 6 5.1 pcm_s24le
ffmpeg_wav z.wav 2 stereo pcm_s32le
[ "$(fmt_tag y.wav)" = fffe ] || fail "ffmpeg wrote format tag $(fmt_tag y.wav) for 6 channels"
[ "$(fmt_tag z.wav)" = fffe ] || fail "ffmpeg wrote format tag $(fmt_tag z.wav) for 32 bits"
run -q -o y y.wav
expect_rc 0
expect_mono_splits y.wav y 6 24
run -q -o z z.wav
expect_rc 0
expect_mono_splits z.wav z 2 32
run -q -f stereo -o ys y.wav
expect_rc 0
expect_split ys_03.wav 2 24 "$(soxi -s y.wav)" 3,4 y.wav
run -q -f multi -o ym y.wav
expect_rc 0
expect_split ym_01.wav 6 24 "$(soxi -s y.wav)" 1,2,3,4,5,6 y.wav

# expect_float FILE CHANNELS BITS SAMPLES: ffprobe reads FILE as float of that size and length.
expect_float() {
    local got
    got=$(ffprobe -v error -show_entries stream=codec_name,channels,duration_ts -of default=nw=1 \
        "$1")
    [ "$got" = $'codec_name=pcm_f'"$3"$'le\nchannels='"$2"$'\nduration_ts='"$4" ] ||
        fail "ffprobe reads $1 as: $got"
    [ "$(od -An -tx2 -j 56 -N 2 "$1" | tr -d ' ')" = 0003 ] || fail "$1: format tag is not 3"
}

# Floating-point recordings: every channel's samples moved whole, in every layout and selection.
# Under Wine, fewer shapes keep the run inside its time.
SHAPES=("1 32" "2 32" "6 32" "32 32" "1 64" "2 64" "6 64" "32 64")
[ -n "$WINE" ] && SHAPES=("2 32" "6 64" "32 32")
for shape in "${SHAPES[@]}"; do
    read -r channels bits <<<"$shape"
    begin "sox: $channels channels of $bits-bit float"
    sox -n -e floating-point -b "$bits" -c "$channels" -r 48000 f.wav synth 0.05 whitenoise \
        vol 0.7 || fail "sox could not write f.wav"
    samples=$(soxi -s f.wav)
    run -q --verify -o out f.wav
    expect_rc 0
    expect_mono_splits f.wav out "$channels" "$bits"
    for k in $(seq 1 "$channels"); do
        expect_float "$(printf 'out_%02d.wav' "$k")" 1 "$bits" "$samples"
    done
    run -q -f multi -o m f.wav
    expect_rc 0
    expect_split m_01.wav "$channels" "$bits" "$samples" "$(seq -s, 1 "$channels")" f.wav
    expect_float m_01.wav "$channels" "$bits" "$samples"
    if [ "$channels" -ge 6 ]; then
        run -q -f stereo -o s f.wav
        expect_rc 0
        expect_split s_05.wav 2 "$bits" "$samples" 5,6 f.wav
        expect_float s_05.wav 2 "$bits" "$samples"
        run -q --channels 6,2 -o c f.wav
        expect_rc 0
        expect_files 'c_*' c_06.wav c_02.wav
        expect_split c_06.wav 1 "$bits" "$samples" 6 f.wav
        run -q --pair 3-4 -o p f.wav
        expect_rc 0
        expect_split p_03.wav 2 "$bits" "$samples" 3,4 f.wav
        expect_float p_03.wav 2 "$bits" "$samples"
    fi
done

begin "ffmpeg: 6 channels of 32-bit float, extensible; a bext copy behind the fact chunk"
ffmpeg_wav e.wav 6 5.1 pcm_f32le -write_bext 1 -metadata time_reference=48000
[ "$(fmt_tag e.wav)" = fffe ] || true  # the bext chunk comes first: the tag is checked below
grep -qaobU $'\xfe\xff\x06\x00' e.wav || fail "ffmpeg wrote no extensible fmt for e.wav"
run -q --verify -o e e.wav
expect_rc 0
expect_mono_splits e.wav e 6 32
expect_float e_04.wav 1 32 "$(soxi -s e.wav)"
# fmt (18 bytes), fact with the frame count, then the bext copy, then data.
[ "$(od -An -tu4 -j 82 -N 4 e_04.wav | tr -d ' ')" = "$(soxi -s e.wav)" ] || fail "e_04.wav: fact"
[ "$(head -c 90 e_04.wav | tail -c 4)" = bext ] || fail "e_04.wav has no bext chunk at 86"
delay=$(mediainfo --Output="Audio;%Delay%" e_04.wav)
[ "$delay" = 1000.000000 ] || fail "mediainfo reads e_04.wav's time stamp as '$delay'"

begin "a chain of float members splits as one recording"
sox -n -e floating-point -b 64 -c 4 -r 48000 QMR01_01.WAV synth 0.05 whitenoise || fail "sox"
sox -n -e floating-point -b 64 -c 4 -r 48000 QMR01_02.WAV synth 0.03 whitenoise || fail "sox"
run -q -o out QMR01_01.WAV
expect_rc 0
samples=$(( $(soxi -s QMR01_01.WAV) + $(soxi -s QMR01_02.WAV) ))
expect_split out_03.wav 1 64 "$samples" 3 QMR01_01.WAV QMR01_02.WAV
expect_float out_03.wav 1 64 "$samples"

# Little-endian fields for hand-built headers, as printf %b escapes.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 0xFFFF)); le16 $(($1 >> 16 & 0xFFFF)); }
le64() { le32 $(($1 & 0xFFFFFFFF)); le32 $(($1 >> 32)); }

# wide_header FORM DATA CHANNELS BITS: an RF64/BW64 header, ds64 stating DATA bytes, whose data
# chunk's size field says 0xFFFFFFFF; the audio follows it.
wide_header() {
    local form=$1 data=$2 channels=$3 bits=$4 align=$(($3 * $4 / 8))
    printf '%b' "$form$(le32 0xFFFFFFFF)WAVEds64$(le32 28)$(le64 $((data + 72)))$(le64 "$data")"\
"$(le64 $((data / align)))$(le32 0)fmt $(le32 16)$(le16 1)$(le16 "$channels")$(le32 48000)"\
"$(le32 $((48000 * align)))$(le16 "$align")$(le16 "$bits")data$(le32 0xFFFFFFFF)"
}

RAW24x4=(-t raw -e signed -b 24 -c 4 -r 48000)

begin "ffmpeg: an RF64 file, ds64 first"
ffmpeg -v error -y -f lavfi -i "aevalsrc=exprs=$(IFS='|'; echo "${EXPRS[*]:0:4}"):s=48000:d=0.3" \
    -f s24le -c:a pcm_s24le a.raw || fail "ffmpeg could not write a.raw"
ffmpeg -v error -y -f s24le -ar 48000 -ac 4 -i a.raw -c:a pcm_s24le -rf64 always r.wav ||
    fail "ffmpeg could not write r.wav"
[ "$(head -c 4 r.wav)" = RF64 ] || fail "ffmpeg wrote no RF64 file"
run -q --verify -o r r.wav
expect_rc 0
for k in 1 2 3 4; do
    expect_split "r_0$k.wav" 1 24 14400 "$k" "${RAW24x4[@]}" a.raw
done
run -q -f multi -o rm r.wav
expect_rc 0
expect_split rm_01.wav 4 24 14400 1,2,3,4 "${RAW24x4[@]}" a.raw

begin "BW64 by hand; a ds64 that states more than the file holds"
sox -n "${RAW24x4[@]}" a.raw synth 0.05 whitenoise || fail "sox could not write a.raw"
bytes=$(stat -c %s a.raw)
{ wide_header BW64 "$bytes" 4 24; cat a.raw; } >w.wav
run -q -o w w.wav
expect_rc 0
expect_split w_03.wav 1 24 $((bytes / 12)) 3 "${RAW24x4[@]}" a.raw
{ wide_header BW64 $((bytes + 1200)) 4 24; cat a.raw; } >short.wav
run -o s short.wav
expect_rc 0
expect_split s_02.wav 1 24 $((bytes / 12)) 2 "${RAW24x4[@]}" a.raw
expect_in err.txt "converted; the header stated"
# Chains of BW64 members: joined as one recording; a short member before the last one fails, named.
cp w.wav QMR03_01.WAV
cp w.wav QMR03_02.WAV
run -q -o c QMR03_01.WAV
expect_rc 0
expect_split c_04.wav 1 24 $((bytes / 6)) 4 "${RAW24x4[@]}" a.raw "${RAW24x4[@]}" a.raw
cp short.wav QMR04_01.WAV
cp w.wav QMR04_02.WAV
run -q -o d QMR04_01.WAV
expect_rc 1
expect_in err.txt "QMR04_01.WAV"
expect_files 'd_*'

begin "a ds64 of 5 GiB in a sparse file: --info, -n and --levels take it whole"
big=$((5 * 1024 * 1024 * 1024))
{ wide_header RF64 "$big" 2 16; } >big.wav
truncate -s $((80 + big)) big.wav || fail "truncate failed"
# One loud frame at the very end, far past 4 GiB: --levels must get there.
printf '\xff\x7f\x00\x00' | dd of=big.wav bs=1 seek=$((80 + big - 4)) conv=notrunc status=none
run -i big.wav
expect_rc 0
expect_in out.txt "5.00 GB total"
run -n --no-space-check -o out big.wav
expect_rc 0
expect_in out.txt "out_01.wav"
expect_in out.txt "out_02.wav"
run -q --levels big.wav
expect_rc 0
grep -q '^ *1 .* -0\.0 ' out.txt || fail "channel 1 does not reach its last frame: $(cat out.txt)"
grep -q '^ *2 .*silent' out.txt || fail "channel 2 is not silent: $(cat out.txt)"

# float_wav FILE CHANNELS SAMPLE...: a 32-bit float file by hand, each SAMPLE the bits in hex.
float_wav() {
    local file=$1 channels=$2 data="" sample
    shift 2
    for sample in "$@"; do
        data+=$(le32 "0x$sample")
    done
    local bytes=$(($# * 4))
    printf '%b' "RIFF$(le32 $((50 + bytes)))WAVEfmt $(le32 18)$(le16 3)$(le16 "$channels")"\
"$(le32 48000)$(le32 $((48000 * 4 * channels)))$(le16 $((4 * channels)))$(le16 32)$(le16 0)"\
"fact$(le32 4)$(le32 $(($# / channels)))data$(le32 "$bytes")$data" >"$file"
}

begin "--levels and --skip-silent on float: peaks above 0 dBFS, NaN, infinity, -0.0"
# Channel 1: 1.5, NaN, -0.25, +inf; channel 2: -0.0 throughout; channel 3: 0.05 (-26 dBFS).
float_wav s.wav 3 3fc00000 80000000 3d4ccccd 7fc00000 80000000 3d4ccccd \
    be800000 80000000 bd4ccccd 7f800000 80000000 3d4ccccd
run -q --levels s.wav
expect_rc 0
# Behind the bar, what 16 and 24 bits would do: 1.5, NaN and +inf clip; 0.05 is no 24-bit step.
grep -qE '^ +1 .* \+3\.5 +1  \|#+\|  1 NaN, 1 infinite  24 bits: 3 clipped$' out.txt ||
    fail "channel 1: $(cat out.txt)"
grep -qE '^ +2 .* -inf +0  silent  16 bits lossless$' out.txt || fail "channel 2: $(cat out.txt)"
grep -qE '^ +3 .* -26\.0 +0  \|[#.]+\|  24 bits: 4 rounded$' out.txt || fail "channel 3: $(cat out.txt)"
run -q --skip-silent -o k s.wav
expect_rc 0
expect_files 'k_*' k_01.wav k_03.wav
run -q --skip-silent=-20 -o l s.wav
expect_rc 0
expect_files 'l_*' l_01.wav
run -n --skip-silent=-20 -o l2 s.wav
expect_rc 0
expect_in out.txt "left out: l2_02.wav, l2_03.wav)"

begin "--levels of a float recording against sox stats"
sox -n -e floating-point -b 32 -c 2 -r 48000 f.wav synth 0.2 sine 440 sine 300 remix 1v0.5 2v0.9 ||
    fail "sox could not write f.wav"
run -q --levels f.wav
expect_rc 0
for k in 1 2; do
    want=$(sox f.wav -n remix "$k" stats 2>&1 | awk '/^Pk lev dB/ {printf "%.1f", $4}')
    grep -qE "^ +$k .* $want +0  \|" out.txt || fail "channel $k: not $want dBFS: $(cat out.txt)"
done

begin "bext: every output keeps the input's time reference, with its UMID cleared"
ffmpeg_wav b.wav 3 3c pcm_s24le -write_bext 1 -metadata time_reference=123456789 \
    -metadata coding_history="A=PCM,F=48000,W=24,M=mono,T=take 3" -metadata umid=0x060A2B340101010501010D4313000000AABBCCDD
delay=$(mediainfo --Output="Audio;%Delay%|%Delay_Source%" b.wav)
[ "$delay" = "2572016.437500|Container (bext)" ] || fail "mediainfo reads b.wav's time stamp as '$delay'"
run -q --verify -o b b.wav
expect_rc 0
expect_mono_splits b.wav b 3 24
for k in 1 2 3; do
    out=b_0$k.wav
    got=$(mediainfo --Output="Audio;%Delay%|%Delay_Source%" "$out")
    [ "$got" = "$delay" ] || fail "mediainfo reads $out's time stamp as '$got', not '$delay'"
    tags=$(ffprobe -v error -show_entries format_tags=time_reference,coding_history -of default=nw=1 "$out")
    [ "$tags" = $'TAG:time_reference=123456789\nTAG:coding_history=A=PCM,F=48000,W=24,M=mono,T=take 3' ] ||
        fail "ffprobe reads $out's bext as: $tags"
    # The UMID: 64 bytes at 348 into the bext body, which starts at byte 80.
    umid=$(od -v -An -tx1 -j $((80 + 348)) -N 64 "$out" | tr -d ' \n')
    [ "$umid" = "$(printf '0%.0s' $(seq 1 128))" ] || fail "$out keeps a UMID: $umid"
done
bext=$(grep -obUa bext b.wav | head -1 | cut -d: -f1)
umid=$(od -An -tx1 -j $((bext + 8 + 348)) -N 4 b.wav | tr -d ' \n')
[ "$umid" = 060a2b34 ] || fail "the test input carries no UMID to clear ($umid)"

begin "--no-bext: the outputs have the plain header"
ffmpeg_wav b.wav 3 3c pcm_s24le -write_bext 1 -metadata time_reference=123456789
run -q --no-bext -o b b.wav
expect_rc 0
expect_mono_splits b.wav b 3 24
[ "$(head -c 76 b_01.wav | tail -c 4)" = data ] || fail "b_01.wav has no data chunk at 72"
[ -z "$(mediainfo --Output="Audio;%Delay%" b_01.wav)" ] || fail "b_01.wav still has a time stamp"

finish
