#!/usr/bin/env bash
# --report FILE.html through the real command line: a card of generated recordings (a chain whose
# bext time stamps leave a gap, a chain cut inside a frame on time, a chain without time stamps, a
# float file; a clipped channel, a silent one, a song that starts late) converted with the page,
# which headless chromium then loads (check_cli_page.py: every lane against the samples, the clip,
# the shading, the member boundaries, the outputs' hashes). Then --levels drawing the same
# pictures without converting, a run killed in the middle that leaves a page that opens, and
# --continue, which builds the page anew. Screenshots stay in ARTEFACTS.
#   cli_html_report.sh TOLVANE_CLI ARTEFACTS
set -u
CLI=$1
ARTEFACTS=$2
HERE=$(dirname "$(realpath "$0")")
CARD="python3 $HERE/make_card.py"
CLI_RUN=("$CLI")
GEN_RUN=(false)
source "$HERE/cli_test_lib.sh"
mkdir -p "$ARTEFACTS"
holder=""
trap '[ -n "$holder" ] && kill -9 "$holder" 2>/dev/null; rm -rf "$WORK"' EXIT

R=8000  # a low rate keeps the generated card small; the picture's columns are the same
GAP_LINE="QMR03_02.WAV starts 0.50 s after QMR03_01.WAV ends: the recorder may have lost audio there"

# The card, in the current folder.
make_card() {
    local four=(--channel Kick:noise:0.3 --channel Vox:clip:5.25 --channel Spare:silent
                --channel Late:song:5:10)
    # QMR03: 6 s from 10:00:00, then 4 s that begin half a second late.
    $CARD QMR03_01.WAV --rate $R --bits 24 --frames $((10 * R)) --data-to $((6 * R * 12)) \
        --start 36000 "${four[@]}"
    $CARD QMR03_02.WAV --rate $R --bits 24 --frames $((10 * R)) --data-from $((6 * R * 12)) \
        --start 36006.5 "${four[@]}"
    # QMR05: 16-bit, cut 2 bytes into a frame, the second member stamped where its first whole
    # frame... is: 3 s in (the frame the cut divides counts as the second member's).
    local cut=$((3 * R * 4 + 2))
    $CARD QMR05_01.WAV --rate $R --bits 16 --frames $((5 * R)) --data-to $cut --start 43200 \
        --channel Room:noise:0.1 --channel Floor:song:1:4
    $CARD QMR05_02.WAV --rate $R --bits 16 --frames $((5 * R)) --data-from $cut --start 43203 \
        --channel Room:noise:0.1 --channel Floor:song:1:4
    # QMR06: no time stamps at all: not judged.
    $CARD QMR06_01.WAV --rate $R --bits 24 --frames $((4 * R)) --data-to $((2 * R * 3)) \
        --channel Solo:noise:0.01
    $CARD QMR06_02.WAV --rate $R --bits 24 --frames $((4 * R)) --data-from $((2 * R * 3)) \
        --channel Solo:noise:0.01
    $CARD float.wav --rate $R --bits 32f --frames $((3 * R)) --channel L:noise:0.9 \
        --channel R:clip:1.5
}

# expect_json NAME OUTPUTS STATE TASKS: what check_cli_page.py is to find on the card's page.
# OUTPUTS: "yes" (the outputs in out/ with their hashes) or "no" (no outputs table); the
# picture of every recording is checked against its members' samples.
expect_json() {
    local outputs=$2 state=$3 tasks=$4
    python3 - "$outputs" "$state" "$tasks" >"$1" <<'EOF'
import json, sys, glob
outputs, state, tasks = sys.argv[1:4]
def out(prefix):
    return sorted(glob.glob("out/" + prefix + "*.wav")) if outputs == "yes" else []
four = [[1, "1 Kick"], [2, "2 Vox"], [3, "3 Spare"], [4, "4 Late"]]
recordings = [
    dict(name="QMR03_01.WAV", inputs=["QMR03_01.WAV", "QMR03_02.WAV"], labels=four,
         clipped=[2], first_clip="10:00:05.250", silent=[3], members=["QMR03_02.WAV"],
         boundaries=[6.0], first_tick="10:00:00", seconds=10,
         warnings=["warning: QMR03_02.WAV starts 0.50 s after QMR03_01.WAV ends: the recorder "
                   "may have lost audio there"], outputs=out("QMR03_01")),
    dict(name="QMR05_01.WAV", inputs=["QMR05_01.WAV", "QMR05_02.WAV"],
         labels=[[1, "1 Room"], [2, "2 Floor"]], clipped=[], first_clip="", silent=[],
         members=["QMR05_02.WAV"], boundaries=[3.0], first_tick="12:00:00", seconds=5,
         warnings=[], outputs=out("QMR05_01")),
    dict(name="QMR06_01.WAV", inputs=["QMR06_01.WAV", "QMR06_02.WAV"], labels=[[1, "1 Solo"]],
         clipped=[], first_clip="", silent=[], members=["QMR06_02.WAV"], boundaries=[2.0],
         first_tick="0:00", seconds=4, warnings=[], outputs=out("QMR06_01")),
    dict(name="float.wav", inputs=["float.wav"], labels=[[1, "1 L"], [2, "2 R"]], clipped=[2],
         first_clip="0:01.500", silent=[], members=[], boundaries=[], first_tick="0:00",
         seconds=3, warnings=[], outputs=out("float")),
]
json.dump(dict(state=state, tasks=tasks, recordings=recordings), sys.stdout)
EOF
}

# browse NAME PAGE EXPECT: the page in chromium, checked; its screenshot into ARTEFACTS.
browse() {
    local name=$1 page=$2 expect=$3
    local flags=(--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking
                 --disable-component-update --user-data-dir="$WORK/profile-$name"
                 --enable-logging=stderr --v=0 --window-size=1200,1400)
    timeout 120 chromium "${flags[@]}" --log-net-log="$WORK/$name.netlog" --dump-dom \
        "file://$page" >"$WORK/$name.dom" 2>"$WORK/$name.err" || fail "chromium could not load $page"
    timeout 120 chromium "${flags[@]}" --screenshot="$ARTEFACTS/$name.png" "file://$page" \
        >/dev/null 2>>"$WORK/$name.err" || fail "no screenshot of $page"
    cp "$page" "$ARTEFACTS/$name.html"
    local problems
    problems=$(cd "$(dirname "$page")" && python3 "$HERE/check_cli_page.py" "$WORK/$name.dom" \
        "$WORK/$name.netlog" "$WORK/$name.err" "$expect") || fail "$name: $problems"
}

begin "a run with --report page.html: the gap warned of, the page shows the card"
make_card
mkdir out
run -q -o out --report page.html QMR03_01.WAV QMR05_01.WAV QMR06_01.WAV float.wav
expect_rc 0
[ "$(cat err.txt)" = "warning: QMR03_01.WAV: $GAP_LINE" ] || fail "stderr: $(cat err.txt)"
expect_json expect.json yes "The run has ended." "4 converted, 0 failed, 0 converted earlier"
browse run "$PWD/page.html" "$PWD/expect.json"
[ -z "$(find . -name '.page.html*')" ] || fail "left behind: $(find . -name '.page.html*')"
run -q -o out --report page.html float.wav
expect_rc 2
expect_in err.txt "page.html: the report file exists; give another name"

begin "the gap in --info and the dry run, exactly where it is"
make_card
run --info QMR03_01.WAV QMR05_01.WAV QMR06_01.WAV
expect_rc 0
grep -qxF "              warning: $GAP_LINE" out.txt || fail "--info: $(cat out.txt)"
[ "$(grep -c 'starts .* after\|starts .* before' out.txt)" = 1 ] || fail "--info: $(cat out.txt)"
run --dry-run QMR03_01.WAV QMR05_01.WAV QMR06_01.WAV
expect_rc 0
[ "$(cat err.txt)" = "warning: QMR03_01.WAV: $GAP_LINE" ] || fail "dry run stderr: $(cat err.txt)"

begin "--levels --report levels.html: the same pictures, nothing converted"
make_card
run -q --levels --report levels.html QMR03_01.WAV QMR05_01.WAV QMR06_01.WAV float.wav
expect_rc 0
expect_in out.txt "QMR03_01.WAV"
[ -z "$(find . -name '*_I_*' -o -name 'float_*')" ] || fail "--levels wrote $(ls)"
expect_json expect.json no "The run has ended." "4 read, 0 failed; nothing converted (--levels)"
browse levels "$PWD/levels.html" "$PWD/expect.json"
run -q --levels --report levels.csv float.wav
expect_rc 2
expect_in err.txt "--report and --levels exclude each other: --levels converts nothing"

begin "a run killed in the middle leaves a page that opens"
make_card
# A long second task: an hour of sparse silence, still being written when the child is killed.
$CARD big.wav --rate $R --bits 24 --frames 8 --channel Big:silent
python3 - <<'EOF'
import struct
# Make big.wav state a data chunk of 1.5 GiB of zeros behind its header (a sparse file).
raw = bytearray(open("big.wav", "rb").read())
at = raw.index(b"data")
size = 3 * 512 * 1024 * 1024
head = raw[:at] + b"data" + struct.pack("<I", size)
with open("big.wav", "wb") as f:
    f.write(head)
    f.truncate(len(head) + size)
EOF
mkdir out
"$CLI" -q -o out --report page.html QMR03_01.WAV big.wav >out.txt 2>err.txt &
holder=$!
for _ in $(seq 300); do
    grep -q "1 of 2 tasks done" page.html 2>/dev/null && break
    sleep 0.05
done
kill -9 "$holder"
wait "$holder" 2>/dev/null
holder=""
grep -q "1 of 2 tasks done" page.html || fail "the page did not show the first task before the kill"
python3 - <<'EOF' >expect.json
import json, glob
print(json.dumps(dict(state="The run is in progress: 1 of 2 tasks done.",
    tasks="1 converted, 0 failed, 0 converted earlier", recordings=[dict(
    name="QMR03_01.WAV", inputs=["QMR03_01.WAV", "QMR03_02.WAV"],
    labels=[[1, "1 Kick"], [2, "2 Vox"], [3, "3 Spare"], [4, "4 Late"]], clipped=[2],
    first_clip="10:00:05.250", silent=[3], members=["QMR03_02.WAV"], boundaries=[6.0],
    first_tick="10:00:00", seconds=10,
    warnings=["warning: QMR03_02.WAV starts 0.50 s after QMR03_01.WAV ends: the recorder "
              "may have lost audio there"], outputs=sorted(glob.glob("out/QMR03_01*.wav")))])))
EOF
browse killed "$PWD/page.html" "$PWD/expect.json"
rm -rf out

begin "--continue with a page: built anew from what the run finds; a page not ours is refused"
make_card
mkdir out
run -q -o out --report page.html QMR03_01.WAV float.wav
expect_rc 0
run -q -o out --continue --report page.html QMR03_01.WAV float.wav
expect_rc 0
grep -qF "2 converted earlier" page.html || fail "--continue's page: $(grep -o 'Tasks.\{0,80\}' page.html)"
[ "$(grep -c '<svg' page.html)" = 0 ] || fail "a picture of outputs that were not read"
grep -qF "$(xxhsum -H3 out/float_I_01_L.wav | awk "{print \$NF}")" page.html ||
    fail "the hash of float_I_01_L.wav is not on the page"
run -q -o out --continue --verify --report page.html QMR03_01.WAV float.wav
expect_rc 0
[ "$(grep -c '<svg' page.html)" = 2 ] || fail "--continue --verify reads both: two pictures"
echo "<html><title>mine</title></html>" >mine.html
cp mine.html before.html
run -q -o out --continue --report mine.html float.wav
expect_rc 2
[ "$(tail -n1 err.txt)" = "tolvane-cli: mine.html: not a report page written by tolvane-cli; --continue replaces only its own pages, and the file was left as it is" ] ||
    fail "$(cat err.txt)"
cmp -s mine.html before.html || fail "mine.html was changed"

finish
