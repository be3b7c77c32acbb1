#!/bin/sh
# rfedit on the tables document under an X server of its own, worked by xdotool: "Ab" typed into the left cell of
# the table nested under "inner:", double-clicked and dragged with the mouse onto the end of the line "after"
# (Ctrl+S); Ctrl+Z (Ctrl+S); Ctrl+Shift+Z (Ctrl+S). Ctrl+Q ends rfedit.
# Usage: rfedit-nested-move-e2e.sh RFEDIT DOCUMENT OUTDIR; writes OUTDIR/saved-1.rff … saved-3.rff, OUTDIR/err.txt.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
start_editing
xdotool mousemove --window "$W" 106 108 click 1; settle
xdotool type --delay 80 "Ab"; settle
xdotool mousemove --window "$W" 106 106; settle
xdotool click --repeat 2 --delay 80 1; sleep 1  # past the double-click time
xdotool mousedown 1; sleep 0.2
for i in 1 2 3 4 5 6; do
  xdotool mousemove --window "$W" $((106 + (60 - 106) * i / 6)) $((106 + (185 - 106) * i / 6)); sleep 0.15
done
sleep 0.5; xdotool mouseup 1; settle
save
undo_redo_saved
xdotool key ctrl+q
wait $P
