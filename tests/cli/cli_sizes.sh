#!/usr/bin/env bash
# Sizes as files hold them: a data size the header does not state (0 after a power loss,
# 0xFFFFFFFF from a writer to a pipe) is read to the end of the file, past 4 GiB too; a size 0
# is an empty take only when chunks alone follow it; a task after such an earlier file starts
# on its first whole frame; outputs with a long bext copy are read back whole. Sparse files
# stand for the large ones: only a few megabytes are ever written.
#
#   cli_sizes.sh TOLVANE_CLI MAKE_TEST_WAV TOLVANE_CLI_TAMPER
set -u

CLI_RUN=("$(realpath "$1")")
GEN_RUN=("$(realpath "$2")")
TAMPER=$(realpath "$3")
source "$(dirname "$0")/cli_test_lib.sh"

# wav_header FILE TAG CHANNELS BITS DATA_FIELD [BEXT_BYTES]: a RIFF header of format TAG (1 PCM,
# 3 float: an 18-byte fmt chunk and a fact chunk), a bext chunk of BEXT_BYTES in front of fmt
# when given, and a data chunk whose size field says DATA_FIELD; the audio is the caller's.
wav_header() {
    python3 - "$@" <<'EOF' || fail "could not write $1"
import struct, sys
path, tag, channels, bits, field = sys.argv[1], *(int(a, 0) for a in sys.argv[2:6])
bext = int(sys.argv[6]) if len(sys.argv) > 6 else 0
align = channels * bits // 8
body = b"WAVE"
if bext:
    history = (b"A=PCM,F=48000,W=24,M=stereo,T=take\r\n" * (bext // 36 + 1))[: bext - 602]
    body += b"bext" + struct.pack("<I", bext) + bytes(602) + history
fmt = struct.pack("<HHIIHH", tag, channels, 48000, 48000 * align, align, bits)
if tag == 3:
    body += b"fmt " + struct.pack("<I", 18) + fmt + bytes(2) + b"fact" + struct.pack("<II", 4, 0)
else:
    body += b"fmt " + struct.pack("<I", 16) + fmt
body += b"data" + struct.pack("<I", field)
open(path, "wb").write(b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + body)
EOF
}

# chunks FILE: the identifiers and sizes of the file's chunks: "JUNK:28 fmt :16 data:400".
chunks() {
    python3 - "$1" <<'EOF'
import struct, sys
data, at, out = open(sys.argv[1], "rb").read(), 12, []
while at + 8 <= len(data):
    tag, size = data[at:at + 4].decode("latin-1"), struct.unpack("<I", data[at + 4:at + 8])[0]
    out.append("%s:%d" % (tag, size))
    at += 8 + size + size % 2
print(" ".join(out))
EOF
}

# The note of a member whose size its header does not state.
unstated_note() {
    echo "$1: the header stated no data size (the recorder did not finish it); its audio is read up to the end of the file"
}

RAW16x2=(-t raw -e signed -b 16 -c 2 -r 48000)
RAWF32x2=(-t raw -e floating-point -b 32 -c 2 -r 48000)
FOUR_GIB=$((4 * 1024 * 1024 * 1024))

begin "0xFFFFFFFF with more than 4 GiB behind it: read to the end of the file, the note given"
# 80 channels of 16 bits: channel 80 alone is 1/80 of the data, about 54 MB.
frames=$(((FOUR_GIB + 160 * 7) / 160))
wav_header pipe.wav 1 80 16 0xFFFFFFFF
truncate -s $((44 + frames * 160)) pipe.wav || fail "truncate failed"
# The very last sample of channel 80: far past 4 GiB.
printf '\x34\x12' | dd of=pipe.wav bs=1 seek=$((44 + frames * 160 - 2)) conv=notrunc status=none
run -i pipe.wav
expect_rc 0
expect_in out.txt "$(unstated_note pipe.wav)"
expect_in out.txt "4.00 GB total"
run --channels 80 -o p pipe.wav
expect_rc 0
expect_in err.txt "$(unstated_note pipe.wav)"
[ "$(soxi -s p_80.wav 2>/dev/null)" = "$frames" ] || fail "p_80.wav: $(soxi -s p_80.wav) frames, not $frames"
[ "$(tail -c 2 p_80.wav | od -An -tx1 | tr -d ' ')" = 3412 ] || fail "p_80.wav: the last sample is lost"
rm -f pipe.wav  # the iXML check of the case would read its 4 GiB

begin "a size-0 float recording whose first bytes read as a chunk header: its audio converted"
# Channel 1 starts with the bytes "abcd"; channel 2 with 0.0 (a chunk of 0 bytes) or with the
# bits 0x10 (a chunk of 16 bytes that fits in the file).
sox -n "${RAWF32x2[@]}" noise.raw synth 0.01 whitenoise || fail "sox could not write noise.raw"
for second in '\x00\x00\x00\x00' '\x10\x00\x00\x00'; do
    cp noise.raw a.raw
    printf "abcd$second" | dd of=a.raw bs=1 conv=notrunc status=none
    wav_header f.wav 3 2 32 0
    cat a.raw >>f.wav
    rm -f out_*.wav
    run -o out f.wav
    expect_rc 0
    expect_in err.txt "$(unstated_note f.wav)"
    for k in 1 2; do
        expect_split "out_0$k.wav" 1 32 $(($(stat -c %s a.raw) / 8)) "$k" "${RAWF32x2[@]}" a.raw
    done
done

begin "an empty take followed by a real iXML chunk and a JUNK chunk: still empty"
gen t.wav --channels 2 --frames 0 --stated-data 0 --track 1:A --track 2:B
printf 'JUNK\x03\x00\x00\x00abc\x00' >>t.wav
run -q -o e t.wav
expect_rc 0
expect_files 'e_*' e_I_01_A.wav e_I_02_B.wav
[ "$(soxi -s e_I_01_A.wav)" = 0 ] || fail "e_I_01_A.wav: $(soxi -s e_I_01_A.wav) frames of an empty take"
grep -q "stated no data size" err.txt && fail "an empty take noted as unfinished: $(cat err.txt)"

begin "a task after an unfinished earlier file past 4 GiB starts on its first whole frame"
# 01 holds 4 GiB + 1001 bytes behind a size of 0: 02 begins 1 byte into a frame, so its first
# 3 bytes end that frame. (A size cut to 0xFFFFFFFF would skip 1 byte.)
wav_header QMR01_01.WAV 1 2 16 0
truncate -s $((44 + FOUR_GIB + 1001)) QMR01_01.WAV || fail "truncate failed"
sox -n "${RAW16x2[@]}" a.raw synth 0.05 whitenoise || fail "sox could not write a.raw"
wav_header QMR01_02.WAV 1 2 16 "$(stat -c %s a.raw)"
cat a.raw >>QMR01_02.WAV
whole=$((($(stat -c %s a.raw) - 3) / 4))
tail -c +4 a.raw | head -c $((whole * 4)) >b.raw
run -q -o s QMR01_02.WAV
expect_rc 0
for k in 1 2; do
    expect_split "s_0$k.wav" 1 16 "$whole" "$k" "${RAW16x2[@]}" b.raw
done
rm -f QMR01_01.WAV

begin "outputs with a 64 KiB bext copy: the report's frames, and --continue finishes the renames"
sox -n "${RAW16x2[@]}" a.raw synth 0.05 whitenoise || fail "sox could not write a.raw"
wav_header long.wav 1 2 16 "$(stat -c %s a.raw)" 65536
cat a.raw >>long.wav
frames=$(($(stat -c %s a.raw) / 4))
mkdir out
run -q --report r.csv -o out/long long.wav
expect_rc 0
[ "$(chunks out/long_01.wav)" = "JUNK:28 fmt :16 bext:65536 data:$((frames * 2))" ] ||
    fail "out/long_01.wav: not the 64 KiB bext copy in front of its data: $(chunks out/long_01.wav)"
[ "$(awk -F, 'NR > 1 {print $7}' r.csv | sort -u)" = "$frames" ] ||
    fail "the report's frames are not $frames: $(cat r.csv)"
rm -rf out
mkdir out
TOLVANE_KILL_AFTER_RENAME=long_01.wav "$TAMPER" -q -o out/long long.wav >out.txt 2>err.txt
rc=$?
expect_rc 137
expect_files 'out/.long_*' out/.long_02.wav.partial
run --continue --report r2.csv -o out/long long.wav
expect_rc 0
expect_in err.txt "long.wav: Converted earlier;"
expect_files 'out/*' out/long_01.wav out/long_02.wav
for k in 1 2; do
    expect_split "out/long_0$k.wav" 1 16 "$frames" "$k" "${RAW16x2[@]}" a.raw
done

begin "--info with --channels: the (RF64) note counts the 94-byte float header"
# One channel of 2^31 - 92 bytes is RF64 behind a 94-byte header (not behind 80 bytes); one of
# 2^31 - 96 bytes stays RIFF.
for row in "2147483556:1 file (RF64), 2.00 GB total" "2147483552:1 file, 2.00 GB total"; do
    bytes=${row%%:*}
    wav_header f.wav 3 2 32 $((2 * bytes))
    truncate -s $((58 + 2 * bytes)) f.wav || fail "truncate failed"
    run -i --channels 2 f.wav
    expect_rc 0
    grep -qxF "  Req. Space: ${row#*:}" out.txt || fail "not '${row#*:}': $(cat out.txt)"
    rm -f f.wav
done

finish
