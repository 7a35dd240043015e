#!/usr/bin/env bash
# The record of a run (--report) checked against the files themselves: every hash against
# `xxhsum -H3` (Debian's xxhash package), formats against soxi, CSV quoting and JSON Lines read
# by Python's own parsers, a report left by a run stopped with SIGTERM. Then an interrupted run's
# hidden temporary files, taken up with --continue. Run natively and, for the Windows build, under
# Wine (Windows paths in the report, the hidden attribute).
#
#   cli_run_record.sh TOLVANE_CLI MAKE_TEST_WAV [WINE]
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
WINE=${3:-}
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN" "$WINE"

# check_report FILE: every line read by Python's csv or json module; each output's and each input
# member's XXH3-64 as xxhsum -H3 computes it, its format as soxi reads it. Prints one line per
# report line: "converted output" (failed: "failed reason").
check_report() {
    python3 - "$1" <<'PY' || fail "$1: $(cat "$1")"
import csv, json, subprocess, sys
path = sys.argv[1]
def local(p):  # a path the Windows build wrote, as this shell names it
    return p.replace("\\", "/")
def xxh3(p):
    out = subprocess.run(["xxhsum", "-H3", local(p)], capture_output=True, text=True, check=True)
    return out.stdout.split(" = ")[-1].strip()
def soxi(flag, p):
    return subprocess.run(["soxi", flag, local(p)], capture_output=True, text=True).stdout.strip()
with open(path, encoding="utf-8", newline="") as f:
    if path.endswith(".csv"):
        rows = list(csv.DictReader(f))
        for row in rows:
            # Members separated by '|', a path holding '|' or '"' in double quotes.
            members = next(csv.reader([row["input_members"]], delimiter="|"))
            row["input_members"] = [{"path": p, "xxh3": h} for p, h in
                                    zip(members, row["input_xxh3"].split("|"))]
    else:
        rows = [json.loads(line) for line in f]
ok = True
for row in rows:
    converted = row["converted"] in ("now", "earlier")
    for member in row["input_members"]:
        if member["xxh3"] != (xxh3(member["path"]) if converted else ""):
            print("input hash differs:", member, file=sys.stderr); ok = False
    if converted:
        out = row["output"]
        want = {"xxh3": xxh3(out), "channels": soxi("-c", out), "sample_rate": soxi("-r", out),
                "bits": soxi("-p", out), "frames": soxi("-s", out)}
        for key, value in want.items():
            if str(row[key]) != value:
                print("output", out, key, row[key], "!=", value, file=sys.stderr); ok = False
        print(row["converted"], local(out))
    else:
        print(row["converted"], row.get("reason") or "")
sys.exit(0 if ok else 1)
PY
}

# dos_hidden FILE: "yes" or "no" as Wine's record of the file's DOS attributes (an extended
# attribute) says, "unknown" where the file system keeps none.
dos_hidden() {
    python3 -c '
import os, sys
try:
    text = os.getxattr(sys.argv[1], "user.DOSATTRIB").decode().strip("\0")
except OSError:
    print("unknown"); sys.exit(0)
print("yes" if int(text.split(",")[0], 0) & 2 else "no")' "$1"
}

begin "--report: hashes as xxhsum -H3 has them, formats as soxi reads them, CSV and JSON Lines"
gen QMR07_01.WAV --channels 2 --bits 24 --frames 3000 --seed 1 --track 1:Kick --track 2:Snare
gen QMR07_02.WAV --channels 2 --bits 24 --frames 1001 --seed 2
# Windows file names hold no double quote: there the name has a comma and a non-ASCII letter.
if [ -n "$WINE" ]; then
    odd='Gig, take é' quoted='"out\Gig, take é_01.wav"'
else
    odd='Gig, "take" é' quoted='"out/Gig, ""take"" é_01.wav"'
fi
gen "$odd.wav" --channels 1 --frames 500 --seed 3
gen taken.wav --channels 1 --frames 100 --seed 4
for form in csv jsonl; do
    rm -rf out
    mkdir out
    printf 'not ours' >out/taken_01.wav
    run -q --verify --report "record.$form" -o out QMR07_01.WAV "$odd.wav" taken.wav
    expect_rc 1
    strip_cr "record.$form"
    check_report "record.$form" >lines.txt
    expect_in lines.txt "now out/QMR07_01_I_01_Kick.wav"
    expect_in lines.txt "now out/QMR07_01_I_02_Snare.wav"
    expect_in lines.txt "now out/${odd}_01.wav"
    expect_in lines.txt "failed Output file can not be created: out"
    [ "$(wc -l <lines.txt)" -eq 4 ] || fail "$form: expected 4 lines, got: $(cat lines.txt)"
done
# The CSV as it stands: a header, fields with commas and quotes in quotes, quotes doubled.
head -1 record.csv | grep -qx \
    'output,input_members,input_xxh3,channels,sample_rate,bits,frames,bytes,xxh3,verified,converted,reason,samples_rounded,samples_clipped,samples_nan' ||
    fail "CSV header: $(head -1 record.csv)"
grep -qF "$quoted" record.csv ||
    fail "the name with a comma and quotes is not quoted: $(cat record.csv)"
grep -q 'QMR07_02.WAV' record.csv || fail "the chain's second member is missing: $(cat record.csv)"
# A report that exists is added to by --continue only.
run -q --report record.csv -o out QMR07_01.WAV
expect_rc 2
expect_in err.txt "record.csv: the report file exists"
run -q --continue --report record.csv -o out QMR07_01.WAV
expect_rc 0
check_report record.csv >lines.txt
expect_in lines.txt "earlier out/QMR07_01_I_01_Kick.wav"
[ "$(grep -c '^output,' record.csv)" -eq 1 ] || fail "a second CSV header: $(cat record.csv)"

begin "--report: the hashes taken as the bytes pass, for a chain with a bext copy and chunks behind its audio"
# The first member: a bext chunk in front of the audio (copied into every output), iXML and an
# odd-sized LIST chunk behind it; the second: a LIST chunk behind its audio, its last frame cut.
gen QMR09_01.WAV --channels 4 --bits 24 --frames 70001 --seed 6 --bext 172800000 \
    --track 1:Kick --track 2:Snare --track 3:Hat --track 4:Room --trailing 301
gen QMR09_02.WAV --channels 4 --bits 24 --frames 3001 --seed 7 --trailing 1000
truncate -s -5 QMR09_02.WAV
mkdir out
for row in mono:4 stereo:2 multi:1; do
    layout=${row%:*}
    run -q --report "$layout.jsonl" -f $layout -o out/$layout QMR09_01.WAV
    expect_rc 0
    strip_cr "$layout.jsonl"
    check_report "$layout.jsonl" >lines.txt
    [ "$(grep -c '^now ' lines.txt)" -eq "${row#*:}" ] || fail "$layout: $(cat lines.txt)"
done
for out in out/mono_I_01_Kick.wav out/multi_I_01_Kick.wav; do
    [ "$(head -c 76 "$out" | tail -c 4)" = bext ] || fail "$out carries no bext copy"
done
# Run again with --continue --verify: the outputs are compared with what the run derives (the
# inputs read again, their hashes as they pass), the earlier files hashed where they stand.
run -q --continue --verify --report again.jsonl -f stereo -o out/stereo QMR09_01.WAV
expect_rc 0
strip_cr again.jsonl
check_report again.jsonl >lines.txt
expect_in lines.txt "earlier out/stereo_I_01_Kick.wav"
# An output past 2 GiB is RF64 (its header planned with the ds64 at the start); the input a sparse
# file, read through. Native only: it writes 2 GiB.
if [ -z "$WINE" ]; then
    gen wide.wav --channels 1 --bits 16 --sparse-data 2147483700
    run -q --report wide.csv -o out/wide wide.wav
    expect_rc 0
    [ "$(head -c 4 out/wide_01.wav)" = RF64 ] || fail "out/wide_01.wav is not RF64"
    check_report wide.csv >lines.txt
    expect_in lines.txt "now out/wide_01.wav"
    rm -f out/wide_01.wav wide.wav
fi

begin "an interrupted run leaves hidden temporary files and a report; --continue takes it up"
gen first.wav --channels 2 --frames 1000
gen big.wav --channels 2 --sparse-data 268435456
mkdir out
"${CLI_RUN[@]}" -q --report record.jsonl -o out first.wav big.wav >out.txt 2>err.txt &
pid=$!
caught=no
freeze_when out/.big_02.wav.partial $pid 'grep -q first_02 record.jsonl' && caught=yes
[ $caught = yes ] || fail "the run ended before it could be stopped in the big task: $(cat err.txt)"
if [ -n "$WINE" ]; then
    [ "$(dos_hidden out/.big_01.wav.partial)" = yes ] || fail "the temporary file is not hidden"
    kill -KILL $pid
    wait $pid
else
    kill -TERM $pid
    kill -CONT $pid
    wait $pid
    rc=$?
    expect_rc 143
    expect_files 'out/.??*'
fi
expect_files 'out/big_*'
strip_cr record.jsonl
check_report record.jsonl >lines.txt
expect_in lines.txt "now out/first_01.wav"
expect_in lines.txt "now out/first_02.wav"
grep -q "now out/big" lines.txt && fail "a stopped task reported as converted: $(cat lines.txt)"
[ -n "$WINE" ] || expect_in lines.txt "failed stopped; its unfinished outputs were deleted"
rm -f big.wav
gen big.wav --channels 2 --frames 2000 --seed 5  # smaller now: only its name matters
run -q --continue --report after.jsonl -o out first.wav big.wav
expect_rc 0
expect_files 'out/.??*'
check_report after.jsonl >lines.txt
expect_in lines.txt "earlier out/first_01.wav"
expect_in lines.txt "now out/big_02.wav"
expect_split out/big_02.wav 1 16 2000 2 big.wav
if [ -n "$WINE" ]; then
    [ "$(dos_hidden out/big_01.wav)" != yes ] || fail "an output under its final name is hidden"
fi

finish
