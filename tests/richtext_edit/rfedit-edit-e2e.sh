#!/bin/sh
# rfedit as an editor under an X server of its own, worked by xdotool in one session: at the end of the line
# " Größe" is typed, two characters are undone with Ctrl+Z and one redone with Ctrl+Shift+Z; Ctrl+Shift+Left
# selects the typed word, Ctrl+B makes it bold, Ctrl+Z takes that back and Ctrl+Shift+Z again; the word is
# double-clicked, dragged with the left button held to the start of the line and dropped there; End leaves it;
# "Extra" is typed at the line's end and Ctrl+Backspace deletes it again; Ctrl+S saves the document, Ctrl+Q writes the window's picture. Usage: rfedit-edit-e2e.sh RFEDIT DOCUMENT OUTDIR; writes
# OUTDIR/saved.rff, OUTDIR/shot.png and OUTDIR/err.txt.
# The German layout is set before rfedit starts, so "ö" and "ß" have keys of their own: xdotool would
# otherwise map them onto a spare key for each press and back, and a press read after the mapping went back
# would be lost.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
setxkbmap de || exit 4
. "$(dirname "$0")/../support/rfedit-sync.sh"
"$EDIT" "$DOC" --image "$OUT/shot.png" --save "$OUT/saved.rff" --sync "$SYNC" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 100 --onlyvisible --name rfedit
xdotool windowfocus --sync "$W" 2>/dev/null; settle
xdotool key End; settle
xdotool type --delay 80 ' Gr'; xdotool key --delay 80 odiaeresis ssharp; xdotool type --delay 80 e; settle
xdotool key --delay 80 ctrl+z ctrl+z ctrl+shift+z; settle
xdotool key ctrl+shift+Left; settle
xdotool key --delay 150 ctrl+b ctrl+z ctrl+shift+z; settle
xdotool mousemove --window "$W" 250 14; settle
xdotool click --repeat 2 --delay 80 1; sleep 1  # undo and redo left no selection; past the double-click time
xdotool mousedown 1; sleep 0.2
for x in 246 240 230 200 150 100 50 20 8 5; do xdotool mousemove --window "$W" "$x" 14; sleep 0.1; done
sleep 0.3; xdotool mouseup 1; settle
xdotool key End; settle  # the moved word is shown unselected
xdotool type --delay 80 Extra; settle
xdotool key ctrl+BackSpace; settle
xdotool key ctrl+s; settle
xdotool key ctrl+q
wait $P
