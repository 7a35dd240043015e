#!/usr/bin/env bash
# The real tolvane-cli.exe under Wine on names from outside the ANSI code page: folders named in
# Japanese and with umlauts, fullwidth letters and a fullwidth backslash. Each argument must name
# exactly its file: never a look-alike (ｔａｋｅ.wav is not take.wav, ＼ is no folder separator).
# Outputs are read back with sox.
#
#   cli_wine_names.sh WINE TOLVANE_CLI_EXE
set -u
export LC_ALL=C.UTF-8  # Wine reads the Unix command line and names in the locale's encoding
WINE=$1
CLI=$(realpath "$2")
CLI_RUN=("$WINE" "$CLI")
source "$(dirname "$0")/cli_test_lib.sh"
cd "$WORK" || exit 1  # where run leaves out.txt and err.txt
winpath() { echo "Z:$1" | tr / '\\'; }
# expect_same_audio OUTPUT INPUT CHANNEL...: OUTPUT holds exactly these channels of INPUT.
expect_same_audio() {
    local output=$1 input=$2
    shift 2
    [ -f "$output" ] || { fail "$output missing"; return; }
    [ "$(sox "$output" -t raw - | md5sum)" = "$(sox "$input" -t raw - remix "$@" | md5sum)" ] ||
        fail "$output is not channels $* of $input"
}
# The files under $WORK now, one a line, without the tool's own.
files() { (cd "$WORK" && find . -type f ! -name out.txt ! -name err.txt | sed 's|^\./||' | sort); }

folder="$WORK/録音 Größe"
mkdir -p "$folder/out"
sox -D -n -b 16 -r 48000 -c 4 -t wavpcm "$folder/take.wav" synth 0.2 sine 300 sine 500 sine 700 sine 900
sox -D -n -b 16 -r 48000 -c 6 -t wavpcm "$folder/ｔａｋｅ.wav" synth 0.2 sine 200 sine 400 sine 600 \
    sine 800 sine 1000 sine 1200

current="non-ASCII folders: outputs named correctly in the chosen folder"
run -q -f stereo -o "$(winpath "$folder/out/Gig Ü")" "$(winpath "$folder/take.wav")"
expect_rc 0
expect_same_audio "$folder/out/Gig Ü_01.wav" "$folder/take.wav" 1 2
expect_same_audio "$folder/out/Gig Ü_03.wav" "$folder/take.wav" 3 4

current="-i prints the non-ASCII path as it is"
run -i "$(winpath "$folder/ｔａｋｅ.wav")"
expect_rc 0
grep -qxF "$(winpath "$folder/ｔａｋｅ.wav")" "$WORK/out.txt" ||
    fail "the path is not printed as given: $(head -1 "$WORK/out.txt")"
grep -qF "6 channels" "$WORK/out.txt" || fail "not the 6-channel ｔａｋｅ.wav: $(cat "$WORK/out.txt")"

current="fullwidth letters read exactly the file named"
run -q -f mono -o "$(winpath "$folder/out/wide")" "$(winpath "$folder/ｔａｋｅ.wav")"
expect_rc 0
expect_same_audio "$folder/out/wide_06.wav" "$folder/ｔａｋｅ.wav" 6

current="fullwidth letters never read the ASCII look-alike"
mv "$folder/ｔａｋｅ.wav" "$WORK/aside.wav"
before=$(files)
run -i "$(winpath "$folder/ｔａｋｅ.wav")"
expect_rc 2
[ "$(files)" = "$before" ] || fail "files changed"
grep -q "6 channels\|4 channels" "$WORK/out.txt" && fail "read a file: $(cat "$WORK/out.txt")"
mv "$WORK/aside.wav" "$folder/ｔａｋｅ.wav"

current="a fullwidth backslash is part of the name, not a way out of the folder"
before=$(files)
run -q -f stereo -o "$(winpath "$folder/out")\\sub＼..＼..＼escaped" "$(winpath "$folder/take.wav")"
expect_rc 0
expect_same_audio "$folder/out/sub＼..＼..＼escaped_01.wav" "$folder/take.wav" 1 2
new=$(comm -13 <(echo "$before") <(files) | tr '\n' ' ')
[ "$new" = "録音 Größe/out/sub＼..＼..＼escaped_01.wav 録音 Größe/out/sub＼..＼..＼escaped_03.wav " ] ||
    fail "written: $new"

current="track names in UTF-8 keep their letters in the output names"
# add_ixml WAV NAME...: appends an iXML chunk naming the tracks 1.. to the sox-written WAV.
add_ixml() {
    local wav=$1 doc="" k=1
    shift
    doc='<?xml version="1.0" encoding="UTF-8"?><BWFXML><TRACK_LIST>'
    doc+="<TRACK_COUNT>$#</TRACK_COUNT>"
    for name in "$@"; do
        doc+="<TRACK><CHANNEL_INDEX>$k</CHANNEL_INDEX><INTERLEAVE_INDEX>$k</INTERLEAVE_INDEX>"
        doc+="<NAME>$name</NAME></TRACK>"
        k=$((k + 1))
    done
    doc+='</TRACK_LIST></BWFXML>'
    DOC=$doc perl -e 'open(my $f, "+<:raw", $ARGV[0]) or die; seek($f, 0, 2);
        my $doc = $ENV{DOC}; $doc .= " " if length($doc) % 2;
        print $f "iXML", pack("V", length($doc)), $doc;
        my $size = tell($f); seek($f, 4, 0); print $f pack("V", $size - 8); close($f)' "$wav"
}
sox -D -n -b 16 -r 48000 -c 4 -t wavpcm "$folder/names.wav" synth 0.1 sine 300 sine 500 sine 700 \
    sine 900
add_ixml "$folder/names.wav" "Gesang Jürgen" "ボーカル" "R&amp;B" $'J\xe9rgen'
run -q -o "$(winpath "$folder/out/Names")" "$(winpath "$folder/names.wav")"
expect_rc 0
expect_same_audio "$folder/out/Names_I_01_Gesang Jürgen.wav" "$folder/names.wav" 1
expect_same_audio "$folder/out/Names_I_02_ボーカル.wav" "$folder/names.wav" 2
expect_same_audio "$folder/out/Names_I_03_R&B.wav" "$folder/names.wav" 3
expect_same_audio "$folder/out/Names_I_04_J.rgen.wav" "$folder/names.wav" 4
grep -qaF "<NAME>R&amp;B</NAME>" "$folder/out/Names_I_03_R&B.wav" ||
    fail "the output's iXML chunk does not keep the name as written"

finish
