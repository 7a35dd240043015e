#!/usr/bin/env bash
# The real tolvane-cli.exe under Wine on paths as Windows reads them: a drive-relative INPUT,
# an --output base with a character no Windows name holds, output paths of 999 and 1000
# characters, and card folders and files whose names Windows would cut or take for a device
# ("Probe.", "Abend ", "Aux", "NUL.wav"). Outputs are read back with sox.
#
#   cli_wine_paths.sh WINE TOLVANE_CLI_EXE
set -u
export LC_ALL=C.UTF-8  # Wine reads the Unix command line and names in the locale's encoding
WINE=$1
CLI=$(realpath "$2")
CLI_RUN=("$WINE" "$CLI")
source "$(dirname "$0")/cli_test_lib.sh"
# wav FILE CHANNELS: a short sox-written recording.
wav() { sox -D -n -b 16 -r 48000 -c "$2" -t wavpcm "$1" synth 0.05 sine 300 sine 500; }

begin "a drive-relative INPUT is read from that drive's current folder"
# Drive Q: of this prefix is the card; cmd keeps Q:'s current folder (\sub) for the program.
DRIVE="${WINEPREFIX:-$HOME/.wine}/dosdevices/q:"
mkdir -p card/sub out
wav card/sub/QMR02_01.WAV 2
ln -sfn "$PWD/card" "$DRIVE"
for dry in -n ""; do
    "$WINE" cmd /c "cd /d Q:\\sub & cd /d $(winpath .) & $(winpath "$CLI") $dry -o \
$(winpath out) Q:QMR02_*.WAV" >out.txt 2>err.txt
    rc=$?
    strip_cr out.txt err.txt
    expect_rc 0
    [ -n "$dry" ] && expect_in out.txt "$(winpath out)\\QMR02_01_01.wav"
done
expect_files 'out/*' out/QMR02_01_01.wav out/QMR02_01_02.wav
expect_split out/QMR02_01_02.wav 1 16 2400 2 card/sub/QMR02_01.WAV
expect_in err.txt "Q:\\sub\\QMR02_01.WAV: Conversion done."
# The drive alone is its current folder, as a folder INPUT.
mkdir out2
"$WINE" cmd /c "cd /d Q:\\sub & cd /d $(winpath .) & $(winpath "$CLI") -n -o $(winpath out2) Q:" \
    >out.txt 2>err.txt
rc=$?
strip_cr out.txt err.txt
expect_rc 0
expect_in out.txt "Q:\\sub\\QMR02_01.WAV"
rm -f "$DRIVE"

begin "an --output base with a character no Windows name holds is refused, naming it"
mkdir -p out
wav take.wav 1
for dry in -n -q; do
    run "$dry" -o "$(winpath out)\\Take:1" take.wav
    expect_rc 2
    [ "$(cat err.txt)" = "tolvane-cli: --output $(winpath out)\\Take:1: ':' cannot be in a file \
name" ] || fail "$dry: $(cat err.txt)"
    run "$dry" -o "$(winpath out)\\Take?" take.wav
    expect_rc 2
    expect_in err.txt "'?' cannot be in a file name"
done
expect_files 'out/*'

begin "an output path of 999 characters converts; one of 1000 is refused naming the limit"
deep="$PWD"
while [ $((${#deep} + 2 + 101)) -lt 920 ]; do
    deep+="/$(printf 'f%.0s' $(seq 1 100))"
done
mkdir -p "$deep"
wav take.wav 2
name=$(printf 'b%.0s' $(seq 1 $((999 - 2 - ${#deep} - 1 - 7))))  # "Z:" ... "\" name "_01.wav"
base="$(winpath "$deep")\\$name"
[ $((${#base} + 7)) -eq 999 ] || fail "the test's path is $((${#base} + 7)) characters long"
run -n -o "$base" take.wav
expect_rc 0
expect_in out.txt "${base}_02.wav"
run -q -o "$base" take.wav
expect_rc 0
expect_split "$deep/${name}_01.wav" 1 16 2400 1 take.wav
expect_split "$deep/${name}_02.wav" 1 16 2400 2 take.wav
expect_files "$deep/.*.partial"
run -n -o "${base}x" take.wav
expect_rc 1
[ "$(cat err.txt)" = "tolvane-cli: take.wav: an output path would be longer than 999 \
characters" ] || fail "the dry run: $(cat err.txt)"
run -q -o "${base}x" take.wav
expect_rc 1
expect_in err.txt "(an output path would be longer than 999 characters)"
expect_files "$deep/${name}x*"
long_input="${base}xxxxx.wav"  # 1000 characters
run -n "$long_input"
expect_rc 2
[ "$(cat err.txt)" = "tolvane-cli: $long_input: File could not be added to list. Can not open \
selected input file. (the path is longer than 999 characters)" ] || fail "input: $(cat err.txt)"

begin "card folders and files named as Windows would cut them or take them for a device"
mkdir -p 'card/Probe.' 'card/Abend ' card/Aux out
wav 'card/Probe./A.wav' 1
wav 'card/Abend /B.wav' 1
wav card/Aux/C.wav 2
wav card/NUL.wav 1
run -n -r -o "$(winpath out)" "$(winpath card)"
expect_rc 0
for output in 'Probe.\A_01.wav' 'Abend \B_01.wav' 'Aux\C_02.wav' 'NUL_01.wav'; do
    expect_in out.txt "$(winpath out)\\$output"
done
run -q -r -o "$(winpath out)" "$(winpath card)"
expect_rc 0
expect_files 'out/*' 'out/Probe.' 'out/Abend ' out/Aux out/NUL_01.wav
expect_split 'out/Probe./A_01.wav' 1 16 2400 1 'card/Probe./A.wav'
expect_split 'out/Abend /B_01.wav' 1 16 2400 1 'card/Abend /B.wav'
expect_split out/Aux/C_02.wav 1 16 2400 2 card/Aux/C.wav
expect_split out/NUL_01.wav 1 16 2400 1 card/NUL.wav
# Given as file INPUTs, with their outputs beside them.
run -q "$(winpath card)\\Probe.\\A.wav" "$(winpath card)\\Aux\\C.wav" "$(winpath card)\\NUL.wav"
expect_rc 0
expect_files 'card/Probe./*' 'card/Probe./A.wav' 'card/Probe./A_01.wav'
expect_files 'card/Aux/*' card/Aux/C.wav card/Aux/C_01.wav card/Aux/C_02.wav
expect_split card/NUL_01.wav 1 16 2400 1 card/NUL.wav
# A names file is read through the same form of its path.
printf 'Kick\nSnare\n' >'card/Probe./names.txt'
run -q --names "$(winpath card)\\Probe.\\names.txt" -o "$(winpath out)\\Named" card/Aux/C.wav
expect_rc 0
expect_files 'out/Named*' out/Named_01_Kick.wav out/Named_02_Snare.wav

begin "a wildcard's trailing '*' matches an empty rest"
mkdir -p w out
wav w/QMR01.wav 1
wav w/QMR01_02.wav 1
run -q -o "$(winpath out)" "$(winpath w)\\QMR01.wav*"
expect_rc 0
expect_files 'out/*' out/QMR01_01.wav

finish
