#!/bin/sh
# rfedit with a table under an X server of its own, worked by xdotool: Ctrl+T at the end of the line inserts a
# table of 3 x 3 cells and "Zelle Wort" is typed into its first cell. With the cell's editor open, "Wort" is
# double-clicked, pressed, moved 8 pixels within itself and released (Ctrl+S); double-clicked again and dragged
# into the second cell (Ctrl+S); Ctrl+Z (Ctrl+S). Ctrl+Q ends rfedit.
# Usage: rfedit-cell-drag-e2e.sh RFEDIT DOCUMENT OUTDIR; writes OUTDIR/saved-1.rff … saved-3.rff and OUTDIR/err.txt.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
start_editing
# "Wort" in the first cell double-clicked, then pressed and moved in steps to X, Y and released there.
drag_word() {
  xdotool mousemove --window "$W" 70 37; settle
  xdotool click --repeat 2 --delay 80 1; sleep 1  # past the double-click time
  xdotool mousedown 1; sleep 0.2
  for i in 1 2 3 4 5 6; do
    xdotool mousemove --window "$W" $((70 + ($1 - 70) * i / 6)) $((37 + ($2 - 37) * i / 6)); sleep 0.15
  done
  sleep 0.5; xdotool mouseup 1; settle
}
xdotool key End ctrl+t; settle
xdotool mousemove --window "$W" 40 37 click 1; settle
xdotool type --delay 80 "Zelle Wort"; settle
drag_word 78 37
save
drag_word 160 37
save
xdotool key ctrl+z; settle
save
xdotool key ctrl+q
wait $P
