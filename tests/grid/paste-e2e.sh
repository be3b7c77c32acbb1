#!/bin/sh
# sortview --clipboard under an X server of its own: xclip puts three tab-separated rows with LF line ends on the
# clipboard as UTF-8, as other programs write text, the first cell of two lines in double quotes as a spreadsheet
# copies it; a click on the grid's second row and Ctrl+V paste them, and Ctrl+Q prints the cells. Each step
# waits until sortview has handled it (F12 answered in the sync file).
# Usage: paste-e2e.sh SORTVIEW OUTDIR; writes OUTDIR/out.txt and OUTDIR/err.txt.
set -u
VIEW=$1 OUT=$2
export QT_QPA_PLATFORM=xcb
"$VIEW" --clipboard --print --sync "$OUT/sync" >"$OUT/out.txt" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 300 --name Sortierprobe
. "$(dirname "$0")/../support/rfedit-sync.sh"
xdotool windowfocus --sync "$W" 2>/dev/null
settle
# Once xclip serves the text back and sortview has heard of the new owner, a paste reads it.
printf '"Fliese ""matt""\näöü"\t12,50\nKleber\t7,25\n"Zoll"\t1,00\n' >"$OUT/clip"
xclip -selection clipboard -i <"$OUT/clip" >/dev/null 2>>"$OUT/err.txt"
for i in $(seq 1 100); do
  xclip -o -selection clipboard >"$OUT/served" 2>/dev/null && cmp -s "$OUT/clip" "$OUT/served" && break
  sleep 0.1
done
settle
# Cells are 100 by 20 pixels with a 1-pixel line; the header row is row 0.
xdotool mousemove --window "$W" 50 31 click 1; settle
xdotool key ctrl+v; settle
xdotool key ctrl+q
wait $P
