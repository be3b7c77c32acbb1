#!/bin/sh
# rfedit with tables under an X server of its own, worked by xdotool: at the end of the line Ctrl+T inserts
# a table of 3 x 3 cells, Ctrl+Z takes it back and Ctrl+Shift+Z brings it again; a click into the first cell
# opens its editor, "Lohn" is typed there, Tab moves on and "Material" is typed; Shift+Right leaves the cell
# into a selection of it and the cell right of it, Ctrl+M merges the two and "+" is typed into the merged cell,
# two Ctrl+Z take the "+" and the merge back and two Ctrl+Shift+Z make them again; "Zeile" and "Summe" are
# typed into the first two cells of the second row, one click into the last cell and "Q" typed there, and
# Ctrl+P prints the document; a drag over those two cells selects them, Delete empties them, a click below the
# table ends the selection; Ctrl+S saves the document, Ctrl+Q writes the window's picture. Usage: rfedit-table-e2e.sh RFEDIT DOCUMENT OUTDIR;
# writes OUTDIR/saved.rff, OUTDIR/printed.pdf, OUTDIR/shot.png and OUTDIR/err.txt.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
"$EDIT" "$DOC" --image "$OUT/shot.png" --save "$OUT/saved.rff" --print-pdf "$OUT/printed.pdf" --sync "$SYNC" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 100 --onlyvisible --name rfedit
xdotool windowfocus --sync "$W" 2>/dev/null; settle
xdotool key End; settle
xdotool key ctrl+t; settle
xdotool key ctrl+z; settle
xdotool key ctrl+shift+z; settle
# the cell editor is a window of its own, made and focused before anything is typed into it
xdotool mousemove --window "$W" 55 37 click 1; settle
xdotool type --delay 80 Lohn; settle
xdotool key Tab; settle
xdotool type --delay 80 Material; settle
xdotool key shift+Right; settle
xdotool key ctrl+m; settle
xdotool type --delay 80 +; settle
xdotool key ctrl+z; settle
xdotool key ctrl+z; settle
xdotool key ctrl+shift+z; settle
xdotool key ctrl+shift+z; settle
xdotool mousemove --window "$W" 55 62 click 1; settle
xdotool type --delay 80 Zeile; settle
xdotool key Tab; settle
xdotool type --delay 80 Summe; settle
# one click into another cell while a cell is edited
xdotool mousemove --window "$W" 230 87 click 1; settle
xdotool type --delay 80 Q; settle
xdotool key ctrl+p; settle
xdotool mousemove --window "$W" 30 62; settle
xdotool mousedown 1; settle
for x in 80 140 160; do xdotool mousemove --window "$W" "$x" 62; settle; done
xdotool mouseup 1; settle
xdotool key Delete; settle
xdotool mousemove --window "$W" 300 300 click 1; settle
xdotool key ctrl+s; settle
xdotool key ctrl+q
wait $P
