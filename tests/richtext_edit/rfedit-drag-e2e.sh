#!/bin/sh
# rfedit under an X server of its own, worked by xdotool: the first word is double-clicked, then dragged with
# the left button held to the end of the line and dropped there; Ctrl+S saves the document, Ctrl+Q closes.
# Usage: rfedit-drag-e2e.sh RFEDIT DOCUMENT OUTDIR; writes OUTDIR/saved.rff and OUTDIR/err.txt.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
"$EDIT" "$DOC" --save "$OUT/saved.rff" 2>"$OUT/err.txt" & P=$!
W=''; for i in $(seq 1 100); do W=$(xdotool search --name rfedit 2>/dev/null | head -1); [ -n "$W" ] && break; sleep 0.1; done
[ -z "$W" ] && { kill $P; exit 3; }
sleep 0.5; xdotool windowfocus --sync "$W" 2>/dev/null
xdotool mousemove --window "$W" 25 14; sleep 0.2
xdotool click --repeat 2 --delay 80 1; sleep 1  # past the double-click time: the next press starts a drag
xdotool mousedown 1; sleep 0.2
for x in 28 34 45 70 120 200 300 380 420; do xdotool mousemove --window "$W" "$x" 14; sleep 0.1; done
sleep 0.3; xdotool mouseup 1; sleep 0.5
xdotool key ctrl+s; sleep 0.3
xdotool key ctrl+q
wait $P
