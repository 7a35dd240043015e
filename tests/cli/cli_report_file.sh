#!/usr/bin/env bash
# The report file (--report) is the run's own: --continue adds only to a report this program
# wrote, never to an input, the --names file or a foreign file (each left byte for byte as it
# was); a line cut by a crash is removed before new lines go on; every line parses, whatever bytes
# the paths hold. Run natively and, for the Windows build, under Wine.
#
#   cli_report_file.sh TOLVANE_CLI MAKE_TEST_WAV [WINE]
set -u

CLI=$(realpath "$1")
GEN=$(realpath "$2")
WINE=${3:-}
source "$(dirname "$0")/cli_test_lib.sh"
use_programs "$CLI" "$GEN" "$WINE"

# parse_report FILE: each line read by Python's csv (members split as the report writes them) or
# json module, strictly as UTF-8; prints "converted output + member + ..." per line.
parse_report() {
    python3 - "$1" "$WINE" <<'PY' || fail "$1 does not parse: $(cat -v "$1")"
import csv, json, sys
path, wine = sys.argv[1], sys.argv[2]
def local(p):  # a path the Windows build wrote, as this shell names it
    return p.replace("\\", "/") if wine else p
with open(path, encoding="utf-8", errors="strict", newline="") as f:
    if path.endswith(".csv"):
        rows = list(csv.DictReader(f))
        for row in rows:
            assert len(row) == 15 and None not in row, row
            members = next(csv.reader([row["input_members"]], delimiter="|"), [])
            row["input_members"] = [{"path": p} for p in members]
    else:
        rows = [json.loads(line) for line in f]
for row in rows:
    print(" + ".join([row["converted"] + " " + local(row["output"] or "")] +
                     [local(m["path"]) for m in row["input_members"]]))
PY
}

begin "--continue --report on a file that is not a report of ours: refused, the file unchanged"
gen take.csv --channels 2 --frames 200 --seed 1
gen QMR01_01.WAV --channels 2 --frames 200 --seed 2
gen QMR01_02.WAV --channels 2 --frames 200 --seed 3
printf 'Kick\nSnare\n' >names.csv
printf 'take,notes\r\nQMR01,"good take"\r\n' >foreign.csv
printf '{"take": "QMR01"}\n' >foreign.jsonl
printf '{"output":"out/a.wav"}\n{"take": 1}\n' >partly.jsonl  # one line of ours, one not
mkdir out
cp take.csv saved.bin
ln QMR01_02.WAV member.csv  # a chain member under a second name
# Each row: the --report path, the INPUTs and options, the whole error line.
while IFS=';' read -r report args line; do
    cp "$report" before.bin
    # shellcheck disable=SC2086
    run -q --continue --report "$report" -o out $args
    expect_rc 2
    grep -qxF "$line" err.txt || fail "$report: $(cat err.txt)"  # the whole line (Wine adds its own)
    cmp -s "$report" before.bin || fail "$report was changed"
    expect_files 'out/*'
done <<'ROWS'
take.csv;take.csv;tolvane-cli: --report take.csv: the same file as take.csv, which the run reads or writes; give the report a name of its own
./take.csv;take.csv;tolvane-cli: --report ./take.csv: the same file as take.csv, which the run reads or writes; give the report a name of its own
member.csv;QMR01_01.WAV;tolvane-cli: --report member.csv: the same file as QMR01_02.WAV, which the run reads or writes; give the report a name of its own
names.csv;--names names.csv take.csv;tolvane-cli: --report names.csv: the same file as names.csv, which the run reads or writes; give the report a name of its own
foreign.csv;take.csv;tolvane-cli: foreign.csv: not a report written by tolvane-cli; --continue adds only to its own reports, and the file was left as it is
foreign.jsonl;take.csv;tolvane-cli: foreign.jsonl: not a report written by tolvane-cli; --continue adds only to its own reports, and the file was left as it is
partly.jsonl;take.csv;tolvane-cli: partly.jsonl: not a report written by tolvane-cli; --continue adds only to its own reports, and the file was left as it is
ROWS
cmp -s take.csv saved.bin || fail "the input take.csv was changed"

begin "a report cut in the middle of a line, then --continue: the cut line goes, every line parses"
gen QMR02_01.WAV --channels 2 --frames 300 --seed 4
long=$(printf 'L%.0s' $(seq 150))
gen "$long.wav" --channels 1 --frames 300 --seed 5
gen other.wav --channels 1 --frames 300 --seed 6
for form in csv jsonl; do
    rm -rf out "record.$form"
    mkdir out
    run -q --report "record.$form" -o out QMR02_01.WAV "$long.wav"
    expect_rc 0
    # The crash: the last task's line (of over 300 bytes) made it to the disk but for its end;
    # the next run's line is shorter than what is left of it.
    truncate -s -30 "record.$form"
    head -n -1 "record.$form" >kept.bin
    run -q --continue --report "record.$form" -o out other.wav
    expect_rc 0
    head -c "$(wc -c <kept.bin)" "record.$form" | cmp -s - kept.bin ||
        fail "$form: the earlier run's whole lines were changed"
    parse_report "record.$form" >lines.txt
    printf '%s\n' "now out/QMR02_01_01.wav + QMR02_01.WAV" "now out/QMR02_01_02.wav + QMR02_01.WAV" \
        "now out/other_01.wav + other.wav" >want.txt
    diff want.txt lines.txt >/dev/null || fail "$form after --continue: $(cat lines.txt)"
done

if [ -z "$WINE" ]; then
    begin "paths with bytes that are not UTF-8 and with '|': JSON stays UTF-8, CSV members apart"
    gen $'take\xff.wav' --channels 1 --frames 100 --seed 6
    mkdir 'a|b'
    gen 'a|b/QMR03_01.WAV' --channels 1 --frames 100 --seed 7
    gen 'a|b/QMR03_02.WAV' --channels 1 --frames 100 --seed 8
    mkdir out
    run -q --report record.jsonl -o out $'take\xff.wav'
    expect_rc 0
    parse_report record.jsonl >lines.txt
    [ "$(cat lines.txt)" = 'now out/take\xff_01.wav + take\xff.wav' ] ||
        fail "the byte 0xff is not \\xff: $(cat lines.txt)"
    run -q --report record.csv -o out 'a|b/QMR03_01.WAV'
    expect_rc 0
    parse_report record.csv >lines.txt
    [ "$(cat lines.txt)" = 'now out/QMR03_01_01.wav + a|b/QMR03_01.WAV + a|b/QMR03_02.WAV' ] ||
        fail "the chain's members: $(cat lines.txt)"
    grep -qF ',"""a|b/QMR03_01.WAV""|""a|b/QMR03_02.WAV""",' record.csv || fail "members: $(cat record.csv)"
fi

finish
