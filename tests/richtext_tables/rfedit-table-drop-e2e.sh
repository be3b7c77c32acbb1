#!/bin/sh
# rfedit with a table under an X server of its own, worked by xdotool: at the end of the line Ctrl+T inserts
# a table of 3 x 3 cells; the line's first word is double-clicked, dragged with the left button held into the
# table's first cell and dropped there, and "X" is typed at once (into the cell, over the dropped word); a
# click below the table ends the cell's editing, Ctrl+S saves the document and Ctrl+Q ends rfedit.
# Usage: rfedit-table-drop-e2e.sh RFEDIT DOCUMENT OUTDIR; writes OUTDIR/saved.rff and OUTDIR/err.txt.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
start_editing
xdotool key End; settle
xdotool key ctrl+t; settle
xdotool mousemove --window "$W" 30 14; settle
xdotool click --repeat 2 --delay 80 1; sleep 1  # past the double-click time
xdotool mousedown 1; sleep 0.2
for p in 34,16 40,20 45,25 50,30 53,34 55,37; do xdotool mousemove --window "$W" "${p%,*}" "${p#*,}"; sleep 0.1; done
sleep 0.3; xdotool mouseup 1; settle
xdotool type --delay 80 X; settle
xdotool mousemove --window "$W" 300 300 click 1; settle
xdotool key ctrl+s; settle
xdotool key ctrl+q
wait $P
