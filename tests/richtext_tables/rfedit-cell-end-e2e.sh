#!/bin/sh
# rfedit with a table under an X server of its own, worked by xdotool: Ctrl+T at the end of the line inserts a
# table of 3 x 3 cells; in the first cell "abc", End, "X", Left Left, Shift+End, "Y", End, Shift+End, "QQ"; Tab
# into the second cell, "de", Home, Shift+Home, End, "f", Home, Shift+End, "g" (Ctrl+S). Ctrl+Q ends rfedit.
# Usage: rfedit-cell-end-e2e.sh RFEDIT DOCUMENT OUTDIR; writes OUTDIR/saved-1.rff and OUTDIR/err.txt.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
start_editing
xdotool key End ctrl+t; settle
xdotool mousemove --window "$W" 40 37 click 1; settle
for step in "type abc" "key End" "type X" "key Left Left" "key shift+End" "type Y" "key End" "key shift+End" \
            "type QQ" "key Tab" "type de" "key Home" "key shift+Home" "key End" "type f" "key Home" \
            "key shift+End" "type g"; do
  xdotool $step; settle
done
save
xdotool key ctrl+q
wait $P
