#!/usr/bin/env bash
# --flac through the command line: each output decoded by Debian's flac equals the WAV output's
# audio byte for byte (16 and 24 bits; 1, 2 and 8 channels), flac -d --keep-foreign-metadata gives
# back the WAV output's bext and iXML chunks, metaflac lists the riff blocks and the comments;
# float and a 9-channel multi file are refused with nothing written; --verify catches a changed
# byte of a .flac output. Run natively and, for the Windows build, under Wine.
#
#   cli_flac.sh TOLVANE_CLI MAKE_TEST_WAV [TOLVANE_CLI_TAMPER | WINE]
set -u

source "$(dirname "$0")/cli_test_lib.sh"
# The third argument: the tests' tamper build (native), or wine (the Windows build).
TAMPER=""
case ${3:-} in
    *wine*) use_programs "$(realpath "$1")" "$(realpath "$2")" "$3" ;;
    ?*) TAMPER=$(realpath "$3") ;&
    *) use_programs "$(realpath "$1")" "$(realpath "$2")" ;;
esac

# chunk WAV TAG: the body of the first chunk TAG of WAV as hex ("none" without one).
chunk() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 12
while at + 8 <= len(data):
    tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
    if tag == sys.argv[2].encode():
        print(data[at + 8:at + 8 + size].hex())
        sys.exit(0)
    at += 8 + size + (size & 1)
print("none")
PY
}

# One row per case: channels, bits, layout, the outputs' names (a space between them).
while read -r channels bits layout names; do
    begin "--flac, $channels channels of $bits bits, $layout"
    tracks=()
    for ((c = 1; c <= channels; c++)); do tracks+=(--track "$c:T$c"); done
    gen in.wav --channels "$channels" --bits "$bits" --frames 30000 --bext 4800 "${tracks[@]}"
    mkdir wav flac
    run -q -f "$layout" -o wav/in in.wav
    expect_rc 0
    run -q -f "$layout" --flac -o flac/in in.wav
    expect_rc 0
    expect_files 'flac/*' $(for n in $names; do echo "flac/in_$n.flac"; done)
    for n in $names; do
        f=flac/in_$n.flac w=wav/in_$n.wav
        flac -s -d -f -o plain.wav "$f" 2>/dev/null || fail "flac -d $f failed"
        [ "$(chunk plain.wav data)" = "$(chunk "$w" data)" ] || fail "$f: its audio is not $w's"
        flac -s -d -f --keep-foreign-metadata -o kept.wav "$f" 2>/dev/null
        for tag in bext iXML; do
            [ "$(chunk kept.wav $tag)" = "$(chunk "$w" $tag)" ] || fail "$f: its $tag is not $w's"
            [ "$(chunk "$w" $tag)" != none ] || fail "$w has no $tag chunk"
        done
        [ "$(metaflac --list "$f" | grep -c 'application ID: 72696666')" = 5 ] ||
            fail "$f: not the 5 riff blocks (RIFF, fmt, bext, data, iXML)"
        first=${n#I_}
        first=$((10#${first%%_*}))
        title=$(for ((c = first; c < first + $(soxi -c "$w"); c++)); do echo "T$c"; done |
                paste -sd'/' | sed 's|/| / |g')
        [ "$(metaflac --export-tags-to=- "$f")" = "TITLE=$title
TRACKNUMBER=$first" ] || fail "$f: comments $(metaflac --export-tags-to=- "$f")"
    done
done <<'ROWS'
1 16 mono I_01_T1
2 24 stereo I_01_T1
8 24 multi I_01_T1
8 16 multi I_01_T1
ROWS

# What FLAC cannot hold is refused before anything is written, with what to do.
while IFS='|' read -r expected make; do
    begin "--flac refuses: $make"
    eval "$make" || fail "could not make in.wav"
    run --flac -f multi in.wav
    expect_rc 2
    [ "$(cat err.txt)" = "tolvane-cli: in.wav: $expected" ] || fail "stderr: $(cat err.txt)"
    expect_files '*' in.wav err.txt out.txt
done <<'ROWS'
FLAC holds no float samples: add --bits 24|sox -n -b 32 -e floating-point -c 2 -r 48000 in.wav synth 0.1 sine 440
a FLAC file holds at most 8 channels, and this multi file would hold 9: split to mono files or pairs (--format mono or stereo), or take at most 8 with --channels|gen in.wav --channels 9 --bits 24 --frames 1000
ROWS

begin "--flac --bits 24 of a float recording, and --flac=0 and =8 give the same audio"
sox -n -b 32 -e floating-point -c 2 -r 48000 in.wav synth 0.5 sine 440 sine 1000
run -q --flac=0 --bits 24 -o a in.wav
expect_rc 0
run -q --flac=8 --bits 24 -o b in.wav
expect_rc 0
run -q --bits 24 -o c in.wav
expect_rc 0
for n in 01 02; do
    flac -s -d -f -o a.wav a_$n.flac 2>/dev/null
    flac -s -d -f -o b.wav b_$n.flac 2>/dev/null
    [ "$(chunk a.wav data)" = "$(chunk c_$n.wav data)" ] || fail "level 0: not the WAV's audio"
    [ "$(chunk b.wav data)" = "$(chunk c_$n.wav data)" ] || fail "level 8: not the WAV's audio"
done
run --flac=9 in.wav
expect_rc 2
expect_in err.txt "--flac takes a compression level from 0 to 8, not '9'"

begin "--flac with --report, --continue, --channels and --skip-silent"
gen in.wav --channels 4 --bits 24 --frames 30000 --track 1:A --track 2:B --track 3:C --track 4:D
run -q --flac --channels 2,4 --report rep.csv in.wav
expect_rc 0
expect_files 'in_*' in_I_02_B.flac in_I_04_D.flac
# The report's line of each output: its STREAMINFO's facts and the XXH3-64 of the file.
for f in in_I_02_B.flac in_I_04_D.flac; do
    hash=$(xxhsum -H3 "$f" | sed -E 's/.*= //')
    expect_in rep.csv "$f,in.wav,$(xxhsum -H3 in.wav | sed -E 's/.*= //'),1,48000,24,30000,$(stat -c %s "$f"),$hash,no,now"
done
run --flac --channels 2,4 --continue --verify in.wav
expect_rc 0
expect_in err.txt "in.wav: Converted earlier; verified."
printf '\x01' | dd of=in_I_04_D.flac bs=1 seek=20000 conv=notrunc 2>/dev/null
run --flac --channels 2,4 --continue --verify in.wav
expect_rc 1
expect_in err.txt "in.wav: verification failed: in_I_04_D.flac (the bytes behind its header differ from what this run derived from the recording); every file was kept"
gen quiet.wav --channels 2 --bits 16 --sparse-data 40000
run -q --flac --skip-silent quiet.wav
expect_rc 0
expect_files 'quiet_*'

if [ -n "$TAMPER" ]; then
    # The flip seam of the --verify tests: a byte of the metadata, one of the frames.
    while read -r offset reason; do
        begin "--verify catches a changed byte at $offset of a .flac output"
        gen in.wav --channels 2 --bits 24 --frames 30000 --track 1:A --track 2:B
        TOLVANE_TAMPER=in_I_02_B.flac.partial:$offset "$TAMPER" --flac --verify in.wav \
            >out.txt 2>err.txt
        rc=$?
        expect_rc 1
        expect_in err.txt "in.wav: verification failed: in_I_02_B.flac ($reason)"
    done <<'ROWS'
20 its header read back differs from the header written
10000 the bytes read back behind its header differ from the bytes written
ROWS
    begin "--flac --verify of whole outputs"
    gen in.wav --channels 2 --bits 24 --frames 30000 --track 1:A --track 2:B
    run --flac --verify in.wav
    expect_rc 0
    expect_in err.txt "in.wav: Conversion done. Verified."
fi

finish
