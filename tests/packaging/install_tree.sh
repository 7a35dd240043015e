#!/usr/bin/env bash
# `cmake --install` puts the command line, its man page and the licence under the prefix, and
# the installed program runs.
# Usage: install_tree.sh <native build dir> <version>
set -euo pipefail
build="$1" version="$2"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr local" >/dev/null
for file in bin/tolvane-cli share/man/man1/tolvane-cli.1 share/doc/tolvane-cli/LICENSE; do
    [ -f "$prefix/usr local/$file" ] || { echo "install_tree: $file not installed" >&2; exit 1; }
done
installed=$(cd "$prefix/usr local" && find . -type f | sort | tr '\n' ' ')
[ "$installed" = "./bin/tolvane-cli ./share/doc/tolvane-cli/LICENSE ./share/man/man1/tolvane-cli.1 " ] ||
    { echo "install_tree: unexpected files: $installed" >&2; exit 1; }
"$prefix/usr local/bin/tolvane-cli" --version | grep -qx "tolvane-cli $version" ||
    { echo "install_tree: the installed program does not run" >&2; exit 1; }
echo "install_tree: $installed"
