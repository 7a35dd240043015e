#!/usr/bin/env bash
# `cmake --install` puts the command line, its man page and the licence under the prefix, and
# the installed program runs.
# Usage: install_tree.sh <native build dir> <version>
set -euo pipefail
build="$1" version="$2"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr local" >/dev/null
installed=$(cd "$prefix/usr local" && find . -type f | sort | tr '\n' ' ')
expected="./bin/tolvane-cli ./share/doc/tolvane-cli/LICENSE ./share/man/man1/tolvane-cli.1 "
[ "$installed" = "$expected" ] ||
    { echo "install_tree: installed: $installed; expected: $expected" >&2; exit 1; }
"$prefix/usr local/bin/tolvane-cli" --version | grep -qx "tolvane-cli $version" ||
    { echo "install_tree: the installed program does not say version $version" >&2; exit 1; }
echo "install_tree: $installed"
