#!/usr/bin/env bash
# The tracks you used: --levels against sox's own measure, --channels and --pair in each layout,
# --skip-silent (also in a dry run of a chain), --names with and without iXML; every output read
# back by sox, byte for byte. Run natively and, for the Windows build, under Wine.
#
#   cli_outputs.sh TOLVANE_CLI MAKE_TEST_WAV [WINE]
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
WINE=${3:-}
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN" "$WINE"

# An 8-second 24-bit recording of 8 channels as sox writes it (plain PCM): digital silence on 2, 5
# and 8, a channel at about -80 dBFS on 3, audio that starts only after 6 seconds on 6 (past the
# runner's first 4 MiB block).
make_gig() {
    local bits=${1:-24}
    sox -D -n -b "$bits" -r 48000 -c 1 loud.wav synth 8 sine 440 gain -3
    sox -D -n -b "$bits" -r 48000 -c 1 quiet.wav synth 8 sine 300 gain -80
    sox -D -n -b "$bits" -r 48000 -c 1 zero.wav trim 0 8
    sox -D -n -b "$bits" -r 48000 -c 1 late.wav synth 2 sine 500 gain -20 pad 6 0
    sox -D -n -b "$bits" -r 48000 -c 1 mid.wav synth 8 sine 1000 gain -12
    sox -M loud.wav zero.wav quiet.wav mid.wav zero.wav late.wav loud.wav zero.wav -t wavpcm gig.wav
    rm loud.wav quiet.wav zero.wav late.wav mid.wav
}

# expect_remix OUTPUT REMIX: OUTPUT holds channels REMIX of gig.wav ("6,7"), byte for byte.
expect_remix() {
    local output=$1 remix=$2
    expect_split "$output" "$(tr ',' '\n' <<<"$remix" | wc -l)" "$(soxi -b gig.wav)" \
        "$(soxi -s gig.wav)" "$remix" gig.wav
}

# The peak column of --levels for position K (the third field from the end of its row).
level_of() { awk -v k="$1" '$1 == k { print $(NF - 2) }' out.txt; }

#--- --levels

begin "--levels: the peaks sox measures, silent channels said to be silent"
make_gig
run --levels gig.wav
expect_rc 0
for k in 1 2 3 4 5 6 7 8; do
    ours=$(level_of $k)
    theirs=$(sox gig.wav -n remix $k stats 2>&1 | awk '/Pk lev dB/ { print $4 }')
    if [ "$theirs" = "-inf" ]; then
        [ "$ours" = "-inf" ] || fail "channel $k: $ours, sox finds digital silence"
        awk -v k=$k '$1 == k' out.txt | grep -q ' silent$' || fail "channel $k not said silent"
    else
        awk -v a="$ours" -v b="$theirs" 'BEGIN { d = a - b; exit !(d <= 0.1 && d >= -0.1) }' ||
            fail "channel $k: peak $ours dBFS, sox says $theirs"
    fi
done
expect_files '*' gig.wav err.txt out.txt

begin "--levels of 8-bit audio: silence is 128"
make_gig 8
run --levels gig.wav
expect_rc 0
[ "$(level_of 2)" = "-inf" ] || fail "8-bit channel 2: $(level_of 2), not -inf"
theirs=$(sox gig.wav -n remix 1 stats 2>&1 | awk '/Pk lev dB/ { print $4 }')
awk -v a="$(level_of 1)" -v b="$theirs" 'BEGIN { d = a - b; exit !(d <= 0.1 && d >= -0.1) }' ||
    fail "8-bit channel 1: $(level_of 1) dBFS, sox says $theirs"

#--- --skip-silent

begin "--skip-silent leaves out exactly the channels of digital silence"
make_gig
mkdir out
run --verify --skip-silent -o out/Gig gig.wav
expect_rc 0
expect_files 'out/*' out/Gig_01.wav out/Gig_03.wav out/Gig_04.wav out/Gig_06.wav out/Gig_07.wav
for k in 1 3 4 6 7; do
    expect_remix out/Gig_0$k.wav $k
done
expect_in err.txt "3 silent outputs left out: Gig_02.wav, Gig_05.wav, Gig_08.wav."
expect_in err.txt "Verified."

begin "--skip-silent=-70 also leaves out the quiet channel; 8-bit silence too"
make_gig
run -q --skip-silent=-70 -o Gig gig.wav
expect_rc 0
expect_files 'Gig*' Gig_01.wav Gig_04.wav Gig_06.wav Gig_07.wav
make_gig 8
run -q --skip-silent -o Eight gig.wav
# At 8 bits the -80 dBFS channel is digital silence too.
expect_files 'Eight*' Eight_01.wav Eight_04.wav Eight_06.wav Eight_07.wav
expect_remix Eight_06.wav 6

begin "--skip-silent in stereo and multi: an output goes only when all its channels are silent"
make_gig
run -q -f stereo --skip-silent -o St gig.wav
expect_files 'St*' St_01.wav St_03.wav St_05.wav St_07.wav
expect_remix St_05.wav 5,6
run --channels 2,5,8 -f multi --skip-silent -o Mu gig.wav
expect_rc 0
expect_files 'Mu*'
expect_in err.txt "1 silent output left out: Mu_02.wav."
run -q --channels 2,3 -f multi --skip-silent -o Mu gig.wav
expect_files 'Mu*' Mu_02.wav
expect_remix Mu_02.wav 2,3

begin "a dry run of --skip-silent on a chain predicts the run"
make_gig
# Two members cut at 5 s: channel 6 is silent all through the first one.
sox gig.wav -t wavpcm QMR01_01.WAV trim 0 5
sox gig.wav -t wavpcm QMR01_02.WAV trim 5
mkdir out
run -n --skip-silent -o out/Gig QMR01_01.WAV
expect_rc 0
cp out.txt dry.txt
expect_in err.txt "reading the levels of every recording"
run --skip-silent -o out/Gig QMR01_01.WAV
expect_rc 0
[ "$(grep -v '^(' dry.txt | sort)" = "$(compgen -G 'out/*' | sort)" ] ||
    fail "the dry run listed $(cat dry.txt), the run left $(ls out)"
left=$(sed -n 's/^(\(.*\))$/\1/p' dry.txt)
[ -n "$left" ] || fail "the dry run named no silent outputs: $(cat dry.txt)"
expect_in err.txt "$left."
expect_remix out/Gig_06.wav 6
# --levels takes the members a run takes: with -l 0 channel 6 has no audio yet.
run --levels -l 0 QMR01_01.WAV
expect_rc 0
[ "$(level_of 6)" = "-inf" ] || fail "-l 0: channel 6 at $(level_of 6), not -inf"
run --levels QMR01_01.WAV
[ "$(level_of 6)" != "-inf" ] || fail "the whole chain: channel 6 still -inf"

begin "a folder INPUT with pairs and silent outputs left out: the dry run predicts the run"
make_gig
mkdir card out
mv gig.wav card/A.wav
sox card/A.wav -t wavpcm card/B.wav remix 8 7 6 5 4 3 2 1
run -n --pair 6-7 --skip-silent -o out card
expect_rc 0
# The Windows build joins a folder INPUT's files with a backslash.
grep '^  out[/\\]' out.txt | sed 's/^  //; s|\\|/|g' | sort >dry.txt
run --pair 6-7 --skip-silent --verify -o out card
expect_rc 0
[ "$(cat dry.txt)" = "$(compgen -G 'out/*' | sort)" ] ||
    fail "the dry run listed $(cat dry.txt), the run left $(ls out)"
expect_files 'out/*' out/A_01.wav out/A_03.wav out/A_04.wav out/A_06.wav out/B_02.wav \
    out/B_03.wav out/B_05.wav out/B_06.wav out/B_08.wav
expect_in err.txt "A.wav: Conversion done. 3 silent outputs left out: A_02.wav, A_05.wav, A_08.wav."
mv card/A.wav gig.wav
expect_remix out/A_06.wav 6,7

#--- --channels

begin "--channels in each layout: the listed channels in the listed order"
make_gig
run -q --channels 3,1-2 -o Mono gig.wav
expect_rc 0
expect_files 'Mono*' Mono_01.wav Mono_02.wav Mono_03.wav
for k in 1 2 3; do expect_remix Mono_0$k.wav $k; done
run -q --channels 7,1,3 -f multi -o Multi gig.wav
expect_files 'Multi*' Multi_07.wav
expect_remix Multi_07.wav 7,1,3
run -q --channels 5,1,2,8 -f stereo -o Pairs gig.wav
expect_files 'Pairs*' Pairs_05.wav Pairs_02.wav
expect_remix Pairs_05.wav 5,1
expect_remix Pairs_02.wav 2,8

begin "--channels errors: out of range, repeated, malformed, odd for stereo"
make_gig
while IFS='|' read -r args message; do
    read -r -a argv <<<"$args"
    run "${argv[@]}" -o Bad gig.wav
    expect_rc 2
    expect_in err.txt "$message"
done <<'TABLE'
--channels 1,9|there is no channel 9
--channels 2,1-3|channel 2 is given twice
--channels 1-|'1-' is not a channel position
--channels 0|'0' is not a channel position
--channels 4-2|the range 4-2 runs backwards
--channels 1,,2|'' is not a channel position
--channels 1,2,3 -f stereo|an even count
TABLE
expect_files 'Bad*'

#--- --pair

begin "--pair: neighbouring channels as 2-channel files, the others mono"
make_gig
run -q --pair 6-7,3-4 --verify -o P gig.wav
expect_rc 0
expect_files 'P*' P_01.wav P_02.wav P_03.wav P_05.wav P_06.wav P_08.wav
expect_remix P_03.wav 3,4
expect_remix P_06.wav 6,7
expect_remix P_08.wav 8
run -q --pair 7-8 --channels 8,7,1 -o Q gig.wav
expect_files 'Q*' Q_07.wav Q_01.wav
expect_remix Q_07.wav 7,8
run -i --pair 7-8 --channels 8,7,1 -o Q gig.wav
expect_rc 0
expect_in out.txt "Req. Space: 2 files, 0.00 GB total"

begin "--pair errors: not neighbours, overlapping, outside, not mono"
make_gig
while IFS='|' read -r args message; do
    read -r -a argv <<<"$args"
    run "${argv[@]}" -o Bad gig.wav
    expect_rc 2
    expect_in err.txt "$message"
done <<'TABLE'
--pair 2-4|2-4 is not two neighbouring channels
--pair 3-2|3-2 is not two neighbouring channels
--pair 2-3,3-4|3-4 shares a channel with 2-3
--pair 8-9|--pair 8-9 lies outside the recording
--pair 1-2 -f stereo|--pair works with mono files
--pair 1-2 --channels 1,3|channel 2 is not in --channels
TABLE
expect_files 'Bad*'

#--- --names

begin "--names without iXML: names after the channel positions, empty lines keep the number"
make_gig
printf 'Kick\n\nBass/DI\r\n' >names.txt
run -q --names names.txt --channels 1-4 -o N gig.wav
expect_rc 0
expect_files 'N*' N_01_Kick.wav N_02.wav N_03_Bass.DI.wav N_04.wav
expect_remix N_03_Bass.DI.wav 3
grep -q '<NAME>Kick</NAME>' N_01_Kick.wav || fail "N_01_Kick.wav: no iXML name"
printf '1\n2\n3\n4\n5\n6\n7\n8\n9\n' >many.txt
run --names many.txt -o M gig.wav
expect_rc 2
expect_in err.txt "has 9 lines, more than the 8 channels"
expect_files 'M*'
# Files that are no UTF-8 text of names are refused with the line to mend, nothing written: a
# UTF-16 file without its byte order mark reads as UTF-8 with NUL bytes between the letters.
while IFS='|' read -r content reason; do
    printf "$content" >bad.txt
    run --names bad.txt -o M gig.wav
    expect_rc 2
    expect_in err.txt "tolvane-cli: --names: bad.txt $reason"
    expect_files 'M*'
done <<'TABLE'
a\xff\n|line 1 is not UTF-8 text
\xff\xfeK\0i\0c\0k\0\n\0|line 1 is not UTF-8 text
K\0i\0c\0k\0\n\0S\0n\0\n\0|line 1 holds a NUL byte (a UTF-16 file? names are read as UTF-8 text)
Kick\nSn\x1bare\n|line 2 holds the control character 0x1b
Kick\n\nTom\tL\n|line 3 holds the control character 0x09
Kick\nSnare\x7f\n|line 2 holds the control character 0x7f
TABLE
run --names . -o M gig.wav
expect_rc 2
expect_in err.txt "tolvane-cli: --names: . is a folder"

begin "--names from a pipe or standard input; empty lines at the end name nothing"
gen two.wav --channels 2 --frames 100
if [ -z "$WINE" ]; then  # pipes and /dev/fd are the shell's, not Wine's
    run -q --names <(printf 'Kick\nSnare\n\n\n') -o P two.wav
    expect_rc 0
    expect_files 'P*' P_01_Kick.wav P_02_Snare.wav
    printf 'Tom\n' | "${CLI_RUN[@]}" -q --names - -o S two.wav >out.txt 2>err.txt
    rc=$?
    expect_rc 0
    expect_files 'S*' S_01_Tom.wav S_02.wav
    run --names /dev/null -o D two.wav
    expect_rc 2
    expect_in err.txt "tolvane-cli: --names: /dev/null is not a regular file or a pipe"
fi

begin "--names over iXML names; a pair's iXML chunk names both tracks"
gen rec.wav --channels 4 --bits 24 --frames 1000 --track 1:Kick --track 2:Snare --track 3:OH_L \
    --track 4:OH_R
printf '\nSn top\nOverhead L & R\n' >names.txt
run -q --names names.txt --pair 3-4 -o G rec.wav
expect_rc 0
expect_files 'G*' G_I_01_Kick.wav G_I_02_Sn\ top.wav G_I_03_Overhead\ L\ \&\ R.wav
grep -q '<TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Overhead L &amp; R</NAME></TRACK><TRACK><CHANNEL_INDEX>4</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>OH_R</NAME></TRACK></TRACK_LIST>' \
    "G_I_03_Overhead L & R.wav" || fail "the pair's iXML chunk does not name its two tracks"
[ "$(soxi -c "G_I_03_Overhead L & R.wav")" = 2 ] || fail "the pair is not 2 channels"
run --levels --names names.txt rec.wav
expect_rc 0
expect_in out.txt "I_02   Sn top"

finish
