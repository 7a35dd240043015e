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

finish
