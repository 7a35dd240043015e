#!/usr/bin/env bash
# --output given more than once: every destination gets the same files as a run with one, byte for
# byte; a destination that fills up or is read-only fails alone while the others finish, nothing
# of ours is left there, the task line, the summary and the report name it, and --continue then
# completes it. The full and read-only destinations are small tmpfs mounts (skipped where mount is
# refused).
#
#   cli_destinations.sh TOLVANE_CLI MAKE_TEST_WAV
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN"

# same_tree A B: B holds exactly A's files (hidden ones too), each equal byte for byte.
same_tree() {
    local file
    [ "$(cd "$1" && find . -type f | sort)" = "$(cd "$2" && find . -type f | sort)" ] ||
        fail "$2 does not hold the files of $1: $(cd "$2" && find . -type f | sort | tr '\n' ' ')"
    while IFS= read -r file; do
        cmp -s "$1/$file" "$2/$file" || fail "$2/$file differs from $1/$file"
    done < <(cd "$1" && find . -type f)
}

# A card of a chain of two 4-channel members and a stereo take in a sub-folder.
make_card() {
    mkdir -p card/sub
    gen card/QMR01_01.WAV --channels 4 --bits 24 --frames 300000 --seed 1
    gen card/QMR01_02.WAV --channels 4 --bits 24 --frames 200000 --seed 2
    sox -D -n -b 16 -r 48000 -c 2 -t wavpcm card/sub/take.wav synth 1 sine 300 sine 500
}

# ARGS of the run with one destination, then of the runs into two and three; the trees are
# compared with the one's. A trailing separator and a folder and basic name are spelt as users do.
while IFS='|' read -r name one two three; do
    begin "$name: two and three destinations equal one, byte for byte"
    make_card
    mkdir -p one a b x y z
    read -r -a args <<<"$one"
    run "${args[@]}"
    expect_rc 0
    for destinations in "$two" "$three"; do
        read -r -a args <<<"$destinations"
        run "${args[@]}"
        expect_rc 0
        for folder in $(printf '%s\n' "${args[@]}" | grep -x '[abxyz]/\?' | tr -d /); do
            same_tree one "$folder"
        done
    done
done <<'EOF'
a folder INPUT, mirrored|-r --verify -o one card|-r --verify -o a -o b/ card|-r -o x -o y -o z card
one INPUT, a folder and basic name|-o one/Gig card/QMR01_01.WAV|-o a/Gig -o b/Gig card/QMR01_01.WAV|--verify -o x/Gig -o y/Gig -o z/Gig card/QMR01_01.WAV
EOF

begin "the destinations are checked before anything runs"
make_card
mkdir a b
while IFS='|' read -r args line; do
    read -r -a argv <<<"$args"
    run "${argv[@]}"
    expect_rc 2
    [ "$(head -n 1 err.txt)" = "$line" ] || fail "$args: stderr [$(cat err.txt)], expected [$line]"
done <<'EOF'
-o a -o b/Gig card/QMR01_01.WAV|tolvane-cli: --output b/Gig is not, and --output a is an existing directory; give directories only, or none
-o a/Gig -o b card/QMR01_01.WAV|tolvane-cli: --output b is an existing directory, and --output a/Gig is not; give directories only, or none
-o a -o a/ card/QMR01_01.WAV|tolvane-cli: --output a/ is given twice
-o a -o nowhere card/QMR01_01.WAV card/sub/take.wav|tolvane-cli: with several INPUTs, --output must be an existing directory: nowhere
-r -o a -o nowhere card|tolvane-cli: with a folder INPUT, --output must be an existing folder: nowhere
-o a -o b -o c -o d -o e card/QMR01_01.WAV|tolvane-cli: --output is given at most 4 times
--report b/QMR01_01_02.wav -o a -o b card/QMR01_01.WAV|tolvane-cli: --report b/QMR01_01_02.wav: the same file as b/QMR01_01_02.wav, which the run reads or writes; give the report a name of its own
EOF

begin "a full and a read-only destination fail alone; --continue completes them"
sox -D -n -b 24 -r 48000 -c 4 gig.wav synth 3 sine 440 sine 500 sine 600 sine 700
mkdir a
if ! small_mount full size=600k || ! small_mount ro ro,size=8m; then
    echo "SKIPPED: mount is refused here (tmpfs needs root and the right to mount)"
else
    # Refused in one and failing in the other: the task fails whole, each line its own reason.
    run --report r0.csv -o full -o ro gig.wav
    expect_rc 1
    expect_in err.txt "[1/1] gig.wav: Output file can not be created: ro/gig_01.wav (Read-only \
file system)"
    expect_in r0.csv ',gig.wav,,,,,,,,no,failed,"not enough space on full: needs 1.7 MB, 600.0 KB \
free",,,,full'
    expect_in r0.csv ",gig.wav,,,,,,,,no,failed,Output file can not be created: ro/gig_01.wav \
(Read-only file system),,,,ro"
    # Refused by the space check there, or failing on the disk full without it.
    run --report r.csv -o a -o full -o ro gig.wav
    expect_rc 1
    expect_in err.txt "[1/1] gig.wav: Conversion done. Failed in full: not enough space on full: \
needs 1.7 MB, 600.0 KB free. Failed in ro: Output file can not be created: ro/gig_01.wav \
(Read-only file system)."
    expect_files 'a/*' a/gig_01.wav a/gig_02.wav a/gig_03.wav a/gig_04.wav
    expect_files 'full/*' ''
    rm a/* r.csv
    run --no-space-check --verify --report r.csv -o a -o full -o ro gig.wav gig.wav
    expect_rc 2  # the same recording twice is refused before anything runs
    cp gig.wav gig2.wav
    run --no-space-check --verify --report r.csv -o a -o full -o ro gig.wav gig2.wav
    expect_rc 1
    expect_in err.txt "[1/2] gig.wav: Conversion done. Verified. Failed in full: Output file can \
not be written: full/gig_02.wav (No space left on device). Failed in ro: Output file can not be \
created: ro/gig_01.wav (Read-only file system)."
    expect_in err.txt "0 of 2 tasks converted (0 bytes in "
    expect_in err.txt "), 2 failed (2 in full, 2 in ro)."
    [ -z "$(find full ro -mindepth 1)" ] || fail "files left in full or ro: $(find full ro -mindepth 1)"
    expect_in r.csv "a/gig_01.wav,gig.wav,"
    expect_in r.csv ",yes,now,,,,,a"
    expect_in r.csv ",gig.wav,,,,,,,,no,failed,Output file can not be written: full/gig_02.wav \
(No space left on device),,,,full"
    expect_in r.csv ",gig2.wav,,,,,,,,no,failed,Output file can not be created: ro/gig2_01.wav \
(Read-only file system),,,,ro"
    [ "$(head -n 1 r.csv)" = "output,input_members,input_xxh3,channels,sample_rate,bits,frames,\
bytes,xxh3,verified,converted,reason,samples_rounded,samples_clipped,samples_nan,destination" ] ||
        fail "report header: $(head -n 1 r.csv)"
    mount -o remount,size=8m full && mount -o remount,rw ro || fail "the mounts cannot be changed"
    run --verify --continue --report r.csv -o a -o full -o ro gig.wav gig2.wav
    expect_rc 0
    expect_in err.txt "[1/2] gig.wav: Converted earlier; verified. In full: Conversion done. \
Verified. In ro: Conversion done. Verified."
    same_tree a full
    same_tree a ro
    expect_in r.csv "full/gig2_04.wav,gig2.wav,"
    expect_in r.csv ",yes,earlier,,,,,a"
    # A report of a run with one destination is not added to.
    run --continue --report r.csv -o a gig.wav
    expect_rc 2
    expect_in err.txt "r.csv: not a report written by tolvane-cli"
fi
unmount_all

finish
