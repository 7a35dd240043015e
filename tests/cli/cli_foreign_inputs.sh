#!/usr/bin/env bash
# Files the recorder's own format does not cover, written by sox and ffmpeg themselves: extensible
# PCM, a bext time stamp in front of the audio. Every output must hold what sox reads of the
# input, and keep the input's time reference where mediainfo and ffprobe find it. Run natively
# and, for the Windows build, under Wine.
#
#   cli_foreign_inputs.sh TOLVANE_CLI MAKE_TEST_WAV [WINE]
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
source "$(dirname "$0")/cli_test_lib.sh"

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

begin "floating point stays refused"
sox -n -e floating-point -b 32 -c 4 -r 48000 f.wav synth 0.1 sine 440 || fail "sox could not write f.wav"
run -q -o out f.wav
expect_rc 2
expect_in err.txt "incompatible WAV format"
expect_files 'out_*'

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
