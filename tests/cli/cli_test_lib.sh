# Helpers of the command-line test scripts, sourced by them. A script sets CLI_RUN (the command
# that runs tolvane-cli: the program, or wine and the program) and GEN_RUN (make-test-wav) first,
# or sets them with use_programs.

# use_programs CLI GEN [WINE]: CLI_RUN and GEN_RUN run tolvane-cli and make-test-wav, under WINE
# when it is given.
use_programs() {
    if [ -n "${3:-}" ]; then
        CLI_RUN=("$3" "$1")
        GEN_RUN=("$3" "$2")
    else
        CLI_RUN=("$1")
        GEN_RUN=("$2")
    fi
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-cli-test.XXXXXX")
# The tmpfs mounts a test made (small_mount) go before its folder.
MOUNTS=()
unmount_all() {
    local mount
    for mount in "${MOUNTS[@]}"; do
        umount "$mount" 2>/dev/null
    done
    MOUNTS=()
}
trap 'unmount_all; rm -rf "$WORK"' EXIT

# small_mount FOLDER OPTIONS: a tmpfs mounted at FOLDER (made here); false where mount is refused.
small_mount() {
    mkdir -p "$1"
    mount -t tmpfs -o "$2" tmpfs "$1" 2>/dev/null || return 1
    MOUNTS+=("$(realpath "$1")")
}

failures=0
current=""

fail() {
    echo "FAIL [$current]: $*" >&2
    failures=$((failures + 1))
}

# Every iXML chunk that a case leaves in its WAV files (outputs and inputs alike) must be
# well-formed XML: checked when the next case begins and at the end. A case whose input holds an
# ill-formed iXML chunk on purpose sets ixml_copied_as_is=1: its outputs copy the input's texts
# as they stand.
CHECK_IXML=$(realpath "$(dirname "${BASH_SOURCE[0]}")/check_ixml.py")
ixml_copied_as_is=0
check_case_ixml() {
    [ -n "$current" ] && [ -d "$WORK/case" ] && [ "$ixml_copied_as_is" = 0 ] || return 0
    local report
    report=$(python3 "$CHECK_IXML" "$WORK/case") || fail "$report"
}

begin() {
    check_case_ixml
    ixml_copied_as_is=0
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

# The Windows form of a path for the Wine scripts, relative ones from the current folder.
winpath() {
    case $1 in
    /*) echo "Z:$1" | tr / '\\' ;;
    *) echo "Z:$PWD/$1" | tr / '\\' ;;
    esac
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
    check_case_ixml
    if [ $failures -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all command-line checks passed"
}

# Permissions bind root only on a read-only mount: as root, the rows about them run the program as
# user nobody. The build folder may lie where nobody cannot enter (a home folder of mode 700, a
# folder from mktemp -d): nobody runs a copy of the program ($CLI) in the tests' own folder
# instead. Where not even that can be reached, those rows are skipped, with the reason.
prepare_as_user() {
    NOBODY_CLI=""
    NOBODY_SKIP=""
    [ "$(id -u)" -eq 0 ] || return 0
    chmod 755 "$WORK"
    mkdir -p "$WORK/bin" && cp "$CLI" "$WORK/bin/tolvane-cli" && chmod 755 "$WORK/bin"
    if setpriv --reuid=65534 --regid=65534 --clear-groups "$WORK/bin/tolvane-cli" --version \
        >/dev/null 2>&1; then
        NOBODY_CLI="$WORK/bin/tolvane-cli"
    else
        NOBODY_SKIP="user nobody cannot run a copy of the program in $WORK"
        echo "SKIPPED rows run as nobody: $NOBODY_SKIP"
    fi
}

# as_user ARGS...: runs the program with ARGS as this user, or (as root) as nobody. Returns 77
# without running it where nobody cannot.
as_user() {
    if [ "$(id -u)" -ne 0 ]; then
        "$CLI" "$@"
    elif [ -n "$NOBODY_CLI" ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups "$NOBODY_CLI" "$@"
    else
        return 77
    fi
}

# run_as_user ARGS...: like run, as nobody when root (as_user). False, with the reason, where that
# cannot be done: the caller skips its checks.
run_as_user() {
    (export -f as_user; export CLI NOBODY_CLI; bash -c 'as_user "$@"' as_user "$@") >out.txt 2>err.txt
    rc=$?
    strip_cr out.txt err.txt
    if [ $rc -eq 77 ]; then
        echo "SKIPPED: $NOBODY_SKIP"
        return 1
    fi
}

# freeze_when FILE PID [CONDITION]: stops process PID (SIGSTOP) as soon as FILE exists (and the
# shell CONDITION holds: a task before ends while the next one runs); false when the process
# ended first or FILE did not appear within two minutes.
freeze_when() {
    local deadline=$((SECONDS + 120))
    while [ $SECONDS -lt $deadline ]; do
        if [ -e "$1" ] && eval "${3:-true}"; then
            kill -STOP "$2" 2>/dev/null
            return
        fi
        kill -0 "$2" 2>/dev/null || return 1
    done
    return 1
}
