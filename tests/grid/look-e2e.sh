#!/bin/sh
# sortview with its floating footer under an X server of its own: the price column's header clicked once
# (ascending; the last row stands for the footer and stays), the cell of row 2 clicked (the footer shows
# that row), then Ctrl+Q writes the window's picture. Each step waits until sortview has handled it (F12
# answered in the sync file). Usage: look-e2e.sh SORTVIEW OUTDIR; writes OUTDIR/shot.png.
set -u
VIEW=$1 OUT=$2
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
"$VIEW" --footer --image "$OUT/shot.png" --sync "$SYNC" >"$OUT/out.txt" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 100 --onlyvisible --name Sortierprobe
xdotool windowfocus --sync "$W" 2>/dev/null; settle
xdotool mousemove --window "$W" 150 10 click 1; settle
xdotool mousemove --window "$W" 50 52 click 1; settle
xdotool mousemove --window "$W" 300 150; settle
xdotool key ctrl+q
wait $P
