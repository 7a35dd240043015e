# Helpers of the command-line test scripts, sourced by them. A script sets CLI_RUN (the command
# that runs tolvane-cli: the program, or wine and the program) and GEN_RUN (make-test-wav) first.

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-cli-test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

failures=0
current=""

fail() {
    echo "FAIL [$current]: $*" >&2
    failures=$((failures + 1))
}

begin() {
    current=$1
    echo "--- $current"
    rm -rf "$WORK/case"
    mkdir -p "$WORK/case"
    cd "$WORK/case" || exit 1
}

# The C runtime of the Windows build writes its lines with CR LF; the checks read plain lines.
strip_cr() {
    local file
    for file in "$@"; do
        [ -f "$file" ] && sed -i 's/\r$//' "$file"
    done
}

# run ARGS...: runs the CLI with stdout/stderr in out.txt/err.txt and its exit status in $rc.
run() {
    "${CLI_RUN[@]}" "$@" >out.txt 2>err.txt
    rc=$?
    strip_cr out.txt err.txt
}

gen() {
    "${GEN_RUN[@]}" "$@" || fail "make-test-wav $* failed"
}

expect_rc() {
    [ "$rc" -eq "$1" ] || fail "exit status $rc, expected $1 (stderr: $(cat err.txt))"
}

expect_in() {  # expect_in FILE TEXT: TEXT appears as a fixed string in FILE
    grep -qF -- "$2" "$1" || fail "$1 lacks '$2'; it holds: $(cat "$1")"
}

expect_files() {  # expect_files PATTERN NAME...: the files matching PATTERN are exactly NAME...
    local pattern=$1
    shift
    local actual expected
    actual=$(compgen -G "$pattern" | sort | tr '\n' ' ')
    expected=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
    [ "$actual" = "$expected" ] || fail "files '$pattern': got [$actual], expected [$expected]"
}

# expect_split OUTPUT CHANNELS BITS SAMPLES REMIX INPUT...: OUTPUT has the format that soxi reports
# and holds exactly the audio of channels REMIX (sox's remix list, e.g. "3" or "1,2") of the inputs
# played one after the other.
expect_split() {
    local output=$1 channels=$2 bits=$3 samples=$4 remix=$5
    shift 5
    [ -f "$output" ] || { fail "$output missing"; return; }
    [ "$(soxi -c "$output")" = "$channels" ] || fail "$output: $(soxi -c "$output") channels"
    [ "$(soxi -b "$output")" = "$bits" ] || fail "$output: $(soxi -b "$output") bits"
    [ "$(soxi -s "$output")" = "$samples" ] || fail "$output: $(soxi -s "$output") samples"
    local remixArgs=()
    IFS=, read -r -a remixArgs <<<"$remix"
    sox -V1 "$@" -t raw expected.raw remix "${remixArgs[@]}" || fail "sox could not read $*"
    sox -V1 "$output" -t raw actual.raw || fail "sox could not read $output"
    cmp -s expected.raw actual.raw || fail "$output: audio differs from channels $remix of $*"
}

finish() {
    if [ $failures -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all command-line checks passed"
}

# freeze_when FILE PID: stops process PID (SIGSTOP) as soon as FILE exists; false when the process
# ended first or FILE did not appear within two minutes.
freeze_when() {
    local deadline=$((SECONDS + 120))
    while [ $SECONDS -lt $deadline ]; do
        if [ -e "$1" ]; then
            kill -STOP "$2" 2>/dev/null
            return
        fi
        kill -0 "$2" 2>/dev/null || return 1
    done
    return 1
}
