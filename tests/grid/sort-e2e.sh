#!/bin/sh
# sortview under an X server of its own: the price column's header clicked three times (ascending,
# descending, the rows put back), then Ctrl+Q. Usage: sort-e2e.sh SORTVIEW OUTDIR; writes OUTDIR/out.txt.
set -u
VIEW=$1 OUT=$2
export QT_QPA_PLATFORM=xcb
"$VIEW" >"$OUT/out.txt" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 100 --name Sortierprobe
sleep 0.5; xdotool windowfocus --sync "$W" 2>/dev/null
# The header of the second column (x 101..200, y 0..19).
for i in 1 2 3; do xdotool mousemove --window "$W" 150 10 click 1; sleep 0.5; done
xdotool key ctrl+q
wait $P
