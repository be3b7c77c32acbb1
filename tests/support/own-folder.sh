#!/bin/sh
# Runs a test program from a folder of its own: a fresh folder beside the program holds a hard link to it (a copy
# where no link can be made) and is removed afterwards, so that the files a test writes beside the program are
# its own while other runs of the program go on beside it.
#   own-folder.sh PROGRAM ARGUMENTS...
set -u
program=$1
shift
folder=$(mktemp -d "$program.run-XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
own=$folder/$(basename "$program")
ln "$program" "$own" 2>/dev/null || cp "$program" "$own" || exit 1
"$own" "$@"
exit $?
