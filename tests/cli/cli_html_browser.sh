#!/usr/bin/env bash
# The HTML report's page in a real browser: chromium, headless, loads the page a driver writes
# from a known card and one a killed writer left behind. Each must load with no console message
# and no request of its own; the DOM must hold its lanes, labels, clip mark, shading and member
# boundary (check_html_page.py). Screenshots stay in ARTEFACTS for a person to look at.
# cli_html_browser.sh MAKE_HTML_REPORT ARTEFACTS
set -u
DRIVER=$1
ARTEFACTS=$2
HERE=$(dirname "$(realpath "$0")")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-html-test.XXXXXX")
holder=""
trap '[ -n "$holder" ] && kill -9 "$holder" 2>/dev/null; rm -rf "$WORK"' EXIT
mkdir -p "$ARTEFACTS"
failures=0

# browse NAME PAGE: the DOM, network log, browser log and screenshot of PAGE in $WORK/NAME.*
browse() {
    local name=$1 page=$2
    local flags=(--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking
                 --disable-component-update --user-data-dir="$WORK/profile-$name"
                 --enable-logging=stderr --v=0 --window-size=1200,900)
    timeout 120 chromium "${flags[@]}" --log-net-log="$WORK/$name.netlog" --dump-dom \
        "file://$page" >"$WORK/$name.dom" 2>"$WORK/$name.err" ||
        { echo "FAIL [$name]: chromium could not load the page" >&2; failures=$((failures + 1)); }
    timeout 120 chromium "${flags[@]}" --screenshot="$ARTEFACTS/$name.png" "file://$page" \
        >/dev/null 2>>"$WORK/$name.err" ||
        { echo "FAIL [$name]: no screenshot" >&2; failures=$((failures + 1)); }
}

check() {
    local name=$1 expect=$2
    local problems
    problems=$(python3 "$HERE/check_html_page.py" "$WORK/$name.dom" "$WORK/$name.netlog" \
        "$WORK/$name.err" "$expect") ||
        { echo "FAIL [$name]:" >&2; echo "$problems" >&2; failures=$((failures + 1)); }
}

echo "--- a whole page"
"$DRIVER" "$WORK/report.html" || { echo "FAIL: the driver failed" >&2; exit 1; }
cp "$WORK/report.html" "$ARTEFACTS/report.html"
browse whole "$WORK/report.html"
check whole whole

echo "--- the page a killed writer left"
"$DRIVER" "$WORK/killed.html" --hold >"$WORK/hold.out" &
holder=$!
for _ in $(seq 100); do
    grep -q written "$WORK/hold.out" 2>/dev/null && break
    sleep 0.1
done
kill -9 "$holder"
wait "$holder" 2>/dev/null
holder=""
browse interrupted "$WORK/killed.html"
check interrupted interrupted
leftovers=$(find "$WORK" -maxdepth 1 -name '.*.partial')
[ -z "$leftovers" ] || { echo "FAIL: left behind: $leftovers" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
