#!/bin/sh
# sortview under an X server of its own: the price column's header clicked three times (ascending,
# descending, the rows put back), then Ctrl+Q. Each click waits until sortview has handled it (F12 answered in
# the sync file). Usage: sort-e2e.sh SORTVIEW OUTDIR; writes OUTDIR/out.txt.
set -u
VIEW=$1 OUT=$2
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
"$VIEW" --sync "$SYNC" >"$OUT/out.txt" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 100 --onlyvisible --name Sortierprobe
xdotool windowfocus --sync "$W" 2>/dev/null; settle
# The header of the second column (x 101..200, y 0..19); the clicks on one spot lie apart by more than the
# double-click time, so that each is a click of its own.
for i in 1 2 3; do xdotool mousemove --window "$W" 150 10 click 1; settle; sleep 0.5; done
xdotool key ctrl+q
wait $P
