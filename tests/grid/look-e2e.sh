#!/bin/sh
# sortview with its floating footer under an X server of its own: the price column's header clicked once
# (ascending; the last row stands for the footer and stays), the cell of row 2 clicked (the footer shows
# that row), then Ctrl+Q writes the window's picture. Usage: look-e2e.sh SORTVIEW OUTDIR; writes OUTDIR/shot.png.
set -u
VIEW=$1 OUT=$2
export QT_QPA_PLATFORM=xcb
"$VIEW" --footer --image "$OUT/shot.png" >"$OUT/out.txt" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 100 --name Sortierprobe
sleep 0.5; xdotool windowfocus --sync "$W" 2>/dev/null
xdotool mousemove --window "$W" 150 10 click 1; sleep 0.5
xdotool mousemove --window "$W" 50 52 click 1; sleep 0.5
xdotool mousemove --window "$W" 300 150; sleep 0.3
xdotool key ctrl+q
wait $P
