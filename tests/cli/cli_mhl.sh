#!/usr/bin/env bash
# The ASC MHL of a destination, written by the command line's writer (write-test-mhl) and read
# by Python's XML parser: the manifest and the chain hold what the public schemas require, in
# their order; each hash is what xxhsum says of the file; each manifest's C4 id is right; a second
# generation keeps the first byte for byte. Natively and, for the Windows build, under Wine, where
# the listed paths take '/' although they were given with '\'.
#
#   cli_mhl.sh WRITE_TEST_MHL [WINE]
set -u

WRITER=$(realpath "$1")
WINE=${2:-}
if [ -n "$WINE" ]; then
    WRITE_RUN=("$WINE" "$WRITER")
    SEP='\'
    ODD="R&B [1].wav"  # its arguments come in the ANSI code page: names stay ASCII
else
    WRITE_RUN=("$WRITER")
    SEP=/
    ODD="R&B <1> é.wav"
fi
CHECK_MHL=$(realpath "$(dirname "$0")/check_mhl.py")
source "$(dirname "$0")/cli_test_lib.sh"

# write CREATED ARGS...: one generation into ./Gig; its line in out.txt, its exit status in $rc.
write() {
    "${WRITE_RUN[@]}" Gig "$@" >out.txt 2>err.txt
    rc=$?
    strip_cr out.txt err.txt
}

# check GENERATIONS: check_mhl.py's listing of every generation's files in listed.txt.
check() {
    python3 "$CHECK_MHL" Gig "$1" >listed.txt 2>problems.txt || fail "$(cat problems.txt)"
}

begin "two generations"
mkdir -p "Gig/Card/ZOOM0001" "Gig/Gig"
head -c 70001 /dev/urandom >"Gig/Card/ZOOM0001/ZOOM0001.WAV"
printf 'recorder log\n' >"Gig/Card/ZOOM0001/ZOOM0001.LOG"
head -c 4097 /dev/urandom >"Gig/Gig/$ODD"
: >"Gig/Gig/empty.wav"
write 1714594530 "Card${SEP}ZOOM0001${SEP}ZOOM0001.WAV" "Card${SEP}ZOOM0001${SEP}ZOOM0001.LOG"
expect_rc 0
first=$(cut -d' ' -f1 out.txt)
[ "$(basename "${first//\\//}")" = "0001_Gig_2024-05-01_201530Z.mhl" ] ||
    fail "first manifest: $(cat out.txt)"
check 1
expect_in listed.txt "1 Card/ZOOM0001/ZOOM0001.LOG"
grep -c '' listed.txt | grep -qx 2 || fail "generation 1 lists: $(cat listed.txt)"
grep -q 'action="original"' Gig/ascmhl/0001_*.mhl || fail "generation 1 is not original"
cp Gig/ascmhl/0001_Gig_2024-05-01_201530Z.mhl first.mhl
write 1714594620 --verified --author "Ana & Bo" --comment "night 2" "Gig${SEP}$ODD" \
    "Gig${SEP}empty.wav"
expect_rc 0
check 2
expect_in listed.txt "2 Gig/$ODD"
expect_in listed.txt "2 Gig/empty.wav"
cmp -s first.mhl Gig/ascmhl/0001_Gig_2024-05-01_201530Z.mhl || fail "generation 1 changed"
[ -f Gig/ascmhl/0002_Gig_2024-05-01_201700Z.mhl ] || fail "no generation 2: $(ls Gig/ascmhl)"
grep -q '<author>Ana &amp; Bo</author>' Gig/ascmhl/0002_*.mhl || fail "no author"
grep -q 'action="verified"' Gig/ascmhl/0002_*.mhl || fail "generation 2 is not verified"
[ "$(ls -A Gig/ascmhl | grep -c '^\.')" = 0 ] || fail "temporary files left: $(ls -A Gig/ascmhl)"

# A file changed after it was listed: the check must see it (the check itself can fail).
begin "a changed file is caught"
mkdir -p Gig
printf 'abc' >Gig/a.wav
write 1714594530 a.wav
expect_rc 0
printf 'abd' >Gig/a.wav
python3 "$CHECK_MHL" Gig 1 >/dev/null 2>problems.txt && fail "a changed file passed the check"
expect_in problems.txt "a.wav xxh64"

# A chain this writer cannot follow stays as it was, and no manifest is added.
begin "a foreign chain it cannot read"
mkdir -p Gig/ascmhl
printf 'x' >Gig/a.wav
printf '<chain/>' >Gig/ascmhl/ascmhl_chain.xml
write 1714594530 a.wav
expect_rc 1
expect_in err.txt "not a chain of hash lists this program can add to"
[ "$(cat Gig/ascmhl/ascmhl_chain.xml)" = "<chain/>" ] || fail "the chain was changed"
[ "$(ls -A Gig/ascmhl)" = "ascmhl_chain.xml" ] || fail "files were added: $(ls -A Gig/ascmhl)"

finish
