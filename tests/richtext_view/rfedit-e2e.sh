#!/bin/sh
# rfedit under an X server of its own, worked by xdotool: the document is scrolled by three notches of
# the mouse wheel, then Ctrl+Q writes the window's picture. Usage: rfedit-e2e.sh RFEDIT DOCUMENT OUTDIR;
# writes OUTDIR/shot.png and OUTDIR/err.txt.
set -u
VIEW=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
"$VIEW" "$DOC" --image "$OUT/shot.png" 2>"$OUT/err.txt" & P=$!
W=''; for i in $(seq 1 100); do W=$(xdotool search --name rfedit 2>/dev/null | head -1); [ -n "$W" ] && break; sleep 0.1; done
[ -z "$W" ] && { kill $P; exit 3; }
sleep 0.5; xdotool windowfocus --sync "$W" 2>/dev/null
xdotool mousemove --window "$W" 300 200; sleep 0.3
for i in 1 2 3; do xdotool click 5; sleep 0.3; done
xdotool key ctrl+q
wait $P
