#!/bin/sh
# The order viewer under an X server of its own, worked by xdotool: a row moved with the mouse, a price
# typed, a row inserted and one deleted, a long text written, a column boundary dragged; then, in a lower
# window, a price typed after the grid scrolled under the open editor and mended after a scroll-bar click.
# With "secondline", only a long text worked by its keys after clicks on the scroll bar's track.
# Usage:
# viewer-e2e.sh GRIDVIEW ORDER OUTDIR; writes OUTDIR/out.txt (the DATADEF text), OUTDIR/shot.png,
# OUTDIR/windows.txt (the viewer's visible windows while the row is dragged), OUTDIR/scroll.txt and
# OUTDIR/scroll.png (the lower window).
# viewer-e2e.sh GRIDVIEW ORDER OUTDIR secondline; writes OUTDIR/secondline.txt.
set -u
VIEW=$1 ORDER=$2 OUT=$3 RUN=${4:-edits}
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/await-window.sh"
. "$(dirname "$0")/../support/rfedit-sync.sh"
# Each step waits until the viewer has handled it (F12 answered in the sync file).
key() { xdotool key "$@"; settle; }
typed() { xdotool type --delay 80 "$1"; settle; }
click() { xdotool mousemove --window "$W" "$1" "$2" click 1; settle; }
# A drag by the left button from (X, Y) through the further points "X Y" pairs, at a hand's pace.
drag() {
  xdotool mousemove --window "$W" "$1" "$2" mousedown 1; sleep 0.3; shift 2
  while [ $# -ge 2 ]; do xdotool mousemove --window "$W" "$1" "$2"; sleep 0.2; shift 2; done
}
# Starts the viewer (further arguments go to it) and waits for its window: P and W.
start() {
  rm -f "$SYNC"; SETTLED=0
  "$VIEW" --order "$ORDER" --sync "$SYNC" "$@" 2>>"$OUT/err.txt" & P=$!
  await_window 100 --name Auftragspositionen
  xdotool windowfocus --sync "$W" 2>/dev/null; settle
}
if [ "$RUN" = secondline ]; then
  # Line 1's long text opened (F8) with its first line selected; after a click on the scroll bar's track,
  # which scrolls the line out of view and leaves the focus with the grid, Ctrl+Insert copies it, Ctrl+Delete
  # deletes it and Shift+Insert puts it behind the second; after one more click F8 goes back to the line's
  # cell, where 9 is typed.
  start --height 160 >"$OUT/secondline.txt"
  key Down; key F8; key shift+End
  click 632 125
  key ctrl+Insert; key ctrl+Delete; key ctrl+End; key shift+Insert
  click 632 125
  key F8; typed 9
  xdotool key ctrl+q
  wait $P
  exit
fi
start --image "$OUT/shot.png" >"$OUT/out.txt"
# The last line (7, at y 234) dragged by its marker cell onto the first ordinary line (at y 44).
drag 8 234 8 200 8 150 8 100 8 60 8 44
sleep 1; xdotool search --onlyvisible --pid $P >"$OUT/windows.txt" 2>/dev/null
xdotool mouseup 1; settle
# Its price, four columns to the right: 48,5 and Enter.
for i in 1 2 3 4; do key Right; done
typed '48,5'; key Return
# An empty line above it, then the line three below deleted.
key ctrl+Insert; key Down; key Down; key Down; key ctrl+Delete
# The long text of the line now current: "Neu " in front, Esc.
key F8; typed 'Neu '; key Escape
# The boundary between "Bezeichnung" and "Preis" dragged 60 pixels to the left.
drag 391 8 371 8 351 8 331 8
xdotool mouseup 1; settle
xdotool key ctrl+q
wait $P
# A window too low for the order: Ctrl+Down scrolls twice while the price editor of line 3 is open, then a
# price is typed into the editor where it now stands. One click on the scroll bar's lower arrow takes the
# focus and scrolls line 3 to the top; BackSpace and 7 still reach the editor, which went along with its
# line, its caret still behind the 5.
start --height 160 --image "$OUT/scroll.png" >"$OUT/scroll.txt"
key Down; key Down; key Down; for i in 1 2 3 4; do key Right; done
key ctrl+Down; key ctrl+Down
typed '61,5'
click 632 152
key BackSpace; typed 7
xdotool key ctrl+q
wait $P
