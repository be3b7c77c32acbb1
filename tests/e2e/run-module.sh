#!/bin/sh
# tools/run-module without a display for one example order: it must end with 0 and print every text given.
# Usage: run-module.sh BINDIR ORDER TEXT...   Exit 77: Xvfb or xdotool missing (skipped).
set -u
BIN=$1 ORDER=$2
shift 2
OUT=$(env -u DISPLAY "$(dirname "$0")/../../tools/run-module" --bin "$BIN" "$ORDER" 2>&1)
RC=$?
printf '%s\n' "$OUT"
[ $RC -eq 77 ] && exit 77
[ $RC -eq 0 ] || { echo "FAIL: run-module $RC"; exit 1; }
for text; do
  printf '%s\n' "$OUT" | grep -qF -- "$text" || { echo "FAIL: missing: $text"; exit 1; }
done
echo "PASS"
