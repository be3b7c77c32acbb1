#!/bin/sh
# rfedit under an X server of its own, worked by xdotool: the document is scrolled by three notches of
# the mouse wheel, a word is double-clicked and copied with Ctrl+C (xclip reads the clipboard), a click
# elsewhere drops the selection, then Ctrl+Q writes the window's picture. Usage: rfedit-e2e.sh RFEDIT
# DOCUMENT OUTDIR; writes OUTDIR/shot.png, OUTDIR/clip.txt and OUTDIR/err.txt.
set -u
VIEW=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
"$VIEW" "$DOC" --image "$OUT/shot.png" --sync "$SYNC" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 100 --onlyvisible --name rfedit
xdotool windowfocus --sync "$W" 2>/dev/null; settle
xdotool mousemove --window "$W" 300 200; settle
for i in 1 2 3; do xdotool click 5; settle; done
xdotool mousemove --window "$W" 95 183; settle
xdotool click --repeat 2 --delay 80 1; settle
xdotool key ctrl+c; settle
xclip -o -selection clipboard >"$OUT/clip.txt" 2>>"$OUT/err.txt"
xdotool mousemove --window "$W" 500 300 click 1; settle
xdotool key ctrl+q
wait $P
