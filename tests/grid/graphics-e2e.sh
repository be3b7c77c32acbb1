#!/bin/sh
# sortview with its column of graphic cells under an X server of its own: once the window shows, a click
# flags row 1 and a Ctrl-click row 3, then Ctrl+Q (pressed again while the window stays) writes its
# picture. Usage: graphics-e2e.sh SORTVIEW OUTDIR; writes OUTDIR/shot.png.
set -u
VIEW=$1 OUT=$2
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
"$VIEW" --graphics --image "$OUT/shot.png" --sync "$SYNC" >"$OUT/out.txt" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 100 --onlyvisible --name Sortierprobe
xdotool windowfocus --sync "$W" 2>/dev/null; settle
# The X server hands the clicks over before the keys that follow them.
xdotool mousemove --sync --window "$W" 150 31 click 1
xdotool mousemove --sync --window "$W" 150 73 keydown ctrl click 1 keyup ctrl
for i in $(seq 1 50); do
  kill -0 $P 2>/dev/null || break
  xdotool windowfocus --sync "$W" 2>/dev/null
  xdotool key ctrl+q
  sleep 0.5
done
wait $P
