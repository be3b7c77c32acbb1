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
key() { xdotool key "$@"; sleep 0.3; }
# Starts the viewer (further arguments go to it) and waits for its window: P and W.
start() {
  "$VIEW" --order "$ORDER" "$@" 2>>"$OUT/err.txt" & P=$!
  W=''; for i in $(seq 1 100); do W=$(xdotool search --name Auftragspositionen 2>/dev/null | head -1); [ -n "$W" ] && break; sleep 0.1; done
  [ -z "$W" ] && { kill $P; exit 3; }
  sleep 0.5; xdotool windowfocus --sync "$W" 2>/dev/null
}
if [ "$RUN" = secondline ]; then
  # Line 1's long text opened (F8) with its first line selected; after a click on the scroll bar's track,
  # which scrolls the line out of view and leaves the focus with the grid, Ctrl+Insert copies it, Ctrl+Delete
  # deletes it and Shift+Insert puts it behind the second; after one more click F8 goes back to the line's
  # cell, where 9 is typed.
  start --height 160 >"$OUT/secondline.txt"
  key Down; key F8; key shift+End
  xdotool mousemove --window "$W" 632 125 click 1; sleep 0.5
  key ctrl+Insert; key ctrl+Delete; key ctrl+End; key shift+Insert
  xdotool mousemove --window "$W" 632 125 click 1; sleep 0.5
  key F8; xdotool type --delay 80 '9'; sleep 0.5
  key ctrl+q
  wait $P
  exit
fi
start --image "$OUT/shot.png" >"$OUT/out.txt"
# The last line (7, at y 234) dragged by its marker cell onto the first ordinary line (at y 44).
xdotool mousemove --window "$W" 8 234 mousedown 1; sleep 0.3
for y in 200 150 100 60 44; do xdotool mousemove --window "$W" 8 $y; sleep 0.2; done
sleep 1; xdotool search --onlyvisible --pid $P >"$OUT/windows.txt" 2>/dev/null
xdotool mouseup 1; sleep 0.5
# Its price, four columns to the right: 48,5 and Enter.
for i in 1 2 3 4; do key Right; done
xdotool type --delay 80 '48,5'; key Return
# An empty line above it, then the line three below deleted.
key ctrl+Insert; key Down; key Down; key Down; key ctrl+Delete
# The long text of the line now current: "Neu " in front, Esc.
key F8; xdotool type --delay 80 'Neu '; key Escape
# The boundary between "Bezeichnung" and "Preis" dragged 60 pixels to the left.
xdotool mousemove --window "$W" 391 8 mousedown 1; sleep 0.3
for x in 371 351 331; do xdotool mousemove --window "$W" $x 8; sleep 0.2; done
xdotool mouseup 1; sleep 0.5
key ctrl+q
wait $P
# A window too low for the order: Ctrl+Down scrolls twice while the price editor of line 3 is open, then a
# price is typed into the editor where it now stands. One click on the scroll bar's lower arrow takes the
# focus and scrolls line 3 to the top; BackSpace and 7 still reach the editor, which went along with its
# line, its caret still behind the 5.
start --height 160 --image "$OUT/scroll.png" >"$OUT/scroll.txt"
key Down; key Down; key Down; for i in 1 2 3 4; do key Right; done
key ctrl+Down; key ctrl+Down
xdotool type --delay 80 '61,5'; sleep 0.5
xdotool mousemove --window "$W" 632 152 click 1; sleep 0.5
key BackSpace; xdotool type --delay 80 '7'; sleep 0.5
key ctrl+q
wait $P
