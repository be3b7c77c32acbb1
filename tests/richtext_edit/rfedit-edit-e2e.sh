#!/bin/sh
# rfedit as an editor under an X server of its own, worked by xdotool: the first word is double-clicked and
# made bold with Ctrl+B; at the end of the line " Größe" is typed, two characters are undone with Ctrl+Z and
# one redone with Ctrl+Shift+Z; Ctrl+S saves the document, Ctrl+Q writes the window's picture. Usage:
# rfedit-edit-e2e.sh RFEDIT DOCUMENT OUTDIR; writes OUTDIR/saved.rff, OUTDIR/shot.png and OUTDIR/err.txt.
# The German layout is set before rfedit starts, so "ö" and "ß" have keys of their own: xdotool would
# otherwise map them onto a spare key for each press and back, and a press read after the mapping went back
# would be lost.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
setxkbmap de || exit 4
"$EDIT" "$DOC" --image "$OUT/shot.png" --save "$OUT/saved.rff" 2>"$OUT/err.txt" & P=$!
W=''; for i in $(seq 1 100); do W=$(xdotool search --name rfedit 2>/dev/null | head -1); [ -n "$W" ] && break; sleep 0.1; done
[ -z "$W" ] && { kill $P; exit 3; }
sleep 0.5; xdotool windowfocus --sync "$W" 2>/dev/null
xdotool mousemove --window "$W" 25 14; sleep 0.2
xdotool click --repeat 2 --delay 80 1; sleep 0.3
xdotool key ctrl+b; sleep 0.3
xdotool key End; sleep 0.2
xdotool type --delay 80 ' Gr'; xdotool key --delay 80 odiaeresis ssharp; xdotool type --delay 80 e; sleep 0.3
xdotool key --delay 80 ctrl+z ctrl+z ctrl+shift+z; sleep 0.3
xdotool key ctrl+s; sleep 0.3
xdotool key ctrl+q
wait $P
