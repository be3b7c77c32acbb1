#!/bin/sh
# rfedit under an X server of its own, worked by xdotool: two drops after another step, each undone and redone
# once. The line's last word is copied and pasted at its end, then its first word double-clicked and dragged
# with Ctrl held behind it (a copy); Ctrl+Z, Ctrl+S, Ctrl+Shift+Z, Ctrl+S. Then Ctrl+T inserts a table at the
# end of the line, "Zelle" is typed into its first cell and a click on the line ends the cell's editing; a click
# on the cell opens it again, "Zelle" is double-clicked there and dragged to the line's end; Ctrl+Z, Ctrl+S,
# Ctrl+Shift+Z, Ctrl+S. Last "Zelle" is typed into the first cell of the second row and, its editor still open,
# "Wort" of a second rfedit is dragged onto that cell; Ctrl+S, Ctrl+Z, Ctrl+S, Ctrl+Shift+Z, Ctrl+S. Each saved
# document is kept as OUTDIR/saved-N.rff.
# Usage: rfedit-drop-undo-e2e.sh RFEDIT DOCUMENT OUTDIR; writes OUTDIR/saved-1.rff … saved-7.rff and OUTDIR/err.txt.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
start_editing
# drag X0 Y0 X1 Y1 [ctrl]: the left button pressed at the first point, moved in steps and released at the second.
drag() {
  xdotool mousemove --window "$W" "$1" "$2"; settle
  xdotool mousedown 1; sleep 0.2
  [ $# -gt 4 ] && xdotool keydown ctrl
  for i in 1 2 3 4 5 6; do
    xdotool mousemove --window "$W" $(($1 + ($3 - $1) * i / 6)) $(($2 + ($4 - $2) * i / 6)); sleep 0.1
  done
  sleep 0.3; xdotool mouseup 1
  [ $# -gt 4 ] && xdotool keyup ctrl
  settle
}
xdotool key End ctrl+shift+Left ctrl+c End ctrl+v; settle
xdotool mousemove --window "$W" 30 14; settle
xdotool click --repeat 2 --delay 80 1; sleep 1  # past the double-click time
drag 30 14 620 14 ctrl
undo_redo_saved
xdotool key End ctrl+t; settle
xdotool mousemove --window "$W" 40 37 click 1; settle
xdotool type --delay 80 Zelle; settle
xdotool mousemove --window "$W" 620 14 click 1; settle
xdotool mousemove --window "$W" 40 37 click 1; settle
xdotool mousemove --window "$W" 25 37; settle
xdotool click --repeat 2 --delay 80 1; sleep 1
drag 25 37 620 14
undo_redo_saved
# The second rfedit at x = 640, answering F12 in its own sync file once it shows "Wort".
printf '{\\rtf1 Wort\\par}' >"$OUT/quelle.rtf"
"$EDIT" "$OUT/quelle.rtf" --at 640 --sync "$OUT/sync-source" 2>>"$OUT/err.txt" & Q=$!
S=$(xdotool search --sync --onlyvisible --name 'quelle' | head -1)
xdotool windowfocus --sync "$S"; xdotool key F12
until [ -s "$OUT/sync-source" ]; do sleep 0.1; done
xdotool windowfocus --sync "$W"; settle
xdotool mousemove --window "$W" 40 63 click 1; settle
xdotool type --delay 80 Zelle; settle
# "Wort" dragged from the source onto the cell, then the document saved. The source has selected the word
# before the press (F12 answered) and has begun its drag before the pointer leaves it: a loaded machine may take
# a while for either.
drop_word() {
  xdotool mousemove --window "$S" 20 12 click --repeat 2 --delay 80 1; sleep 1
  SOURCE_SYNCED=$((SOURCE_SYNCED + 1)); xdotool key --window "$S" F12
  until [ "$(wc -l <"$OUT/sync-source")" -ge $SOURCE_SYNCED ]; do sleep 0.1; done
  xdotool mousedown 1; sleep 0.2
  xdotool mousemove --window "$S" 30 14; sleep 0.5
  for p in 600,40 300,60 120,63 95,63 90,63; do xdotool mousemove --window "$W" "${p%,*}" "${p#*,}"; sleep 0.2; done
  sleep 0.5; xdotool mouseup 1
  xdotool windowfocus --sync "$W"; settle
  save
}
SOURCE_SYNCED=1
drop_word
# On a loaded machine the X server's transfer of the dragged data can come back empty: nothing goes in and no
# step is recorded, so the word is dragged once more.
grep -q Wort "$OUT/saved.rff" || { SAVED=$((SAVED - 1)); drop_word; }
xdotool windowfocus --sync "$S"; xdotool key ctrl+q
wait $Q
xdotool windowfocus --sync "$W"; settle
undo_redo_saved
xdotool key ctrl+q
wait $P
