#!/usr/bin/env bash
# A real full disk: the command line converts into a 1 MiB tmpfs. The task must fail with the
# write error naming the file and the reason, exit 1, and leave nothing in the full folder. Mounting needs root (CI has it);
# without it the test reports itself skipped (exit 77) with the reason, never a false pass.
#
#   full_disk.sh TOLVANE_CLI MAKE_TEST_WAV
set -u
CLI=$(realpath "$1")
GEN=$(realpath "$2")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-full-disk.XXXXXX")
FULL="$WORK/full"
mkdir -p "$FULL"
cleanup() {
    mountpoint -q "$FULL" && umount "$FULL"
    rm -rf "$WORK"
}
trap cleanup EXIT

if ! mount -t tmpfs -o size=1m tolvane-full "$FULL" 2>"$WORK/mount.err"; then
    echo "SKIPPED: cannot mount a small tmpfs here ($(head -c 200 "$WORK/mount.err"))"
    exit 77
fi

# Two outputs of about 1.5 MB each: the second cannot fit.
"$GEN" "$WORK/in.wav" --channels 2 --bits 16 --frames 400000 || exit 1
before=$(sha256sum "$WORK/in.wav")
"$CLI" -q -o "$FULL/take" "$WORK/in.wav" >"$WORK/out.txt" 2>&1
rc=$?
failed=0
if [ "$rc" -ne 1 ]; then
    echo "FAIL: exit status $rc, expected 1"; failed=1
fi
if ! grep -qE "Output file can not be written: $FULL/take_0[12]\.wav \(No space left on device\)" \
    "$WORK/out.txt"; then
    echo "FAIL: no write error naming the file and the reason"; failed=1
fi
left=$(ls -A "$FULL")
if [ -n "$left" ]; then
    echo "FAIL: left behind in the full folder: $left"; failed=1
fi
if [ "$before" != "$(sha256sum "$WORK/in.wav")" ]; then
    echo "FAIL: the input changed"; failed=1
fi
cat "$WORK/out.txt"
[ $failed -eq 0 ] && echo "full disk: exit 1, write error named, nothing left behind"
exit $failed
