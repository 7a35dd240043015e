#!/usr/bin/env bash
# The man page renders without a warning, and its OPTIONS describe exactly the options that
# `tolvane-cli --help` lists, so an option added to the program cannot be left out of its page.
# The README's usage block names each option too.
# Usage: man_page.sh <tolvane-cli> <tolvane-cli.1> <README.md>
set -euo pipefail
cli="$1" page="$2" readme="$3"
fail() { echo "man_page: $*" >&2; exit 1; }

warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"

# Options are the "-x" and "--name" words at the start of --help's option lines, and the words
# of the tagged paragraphs (.TP) under OPTIONS in the page.
help_options=$("$cli" --help | grep -E '^ +-' | grep -oE '(^|[ ,])--?[a-z][a-z-]*' |
               tr -d ' ,' | sort -u)
[ -n "$help_options" ] || fail "no options found in --help"
page_options=$(awk '/^\.SH /{in_options = ($2 == "OPTIONS")} in_options && prev == ".TP" {print}
                    {prev = $0}' "$page" |
               sed 's/\\-/-/g' | grep -oE '(^|[ "])--?[a-z][a-z-]*' | tr -d ' "' | sort -u)
if [ "$help_options" != "$page_options" ]; then
    diff <(echo "$help_options") <(echo "$page_options") |
        sed 's/^</ --help only:/; s/^>/ page only:/' >&2
    fail "the man page's OPTIONS and --help differ"
fi

usage=$(awk '/^## Command line/{on = 1; next} /^## /{on = 0} on' "$readme")
for option in $help_options; do
    grep -qE -- "(^|[ ,;])$option([ ,;=]|\$)" <<<"$usage" || fail "README's usage lacks $option"
done
echo "man_page: renders cleanly; $(wc -w <<<"$help_options") options in --help, page and README"
