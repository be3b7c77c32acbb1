#!/bin/sh
# rfedit saving a document with a background colour and picture, under an X server of its own, worked by
# xdotool: at the end of the line " Farbe" is typed and Ctrl+S saves the document, Ctrl+Q closes it; the saved
# file is opened in rfedit again and Ctrl+Q writes the window's picture. Usage: rfedit-background-e2e.sh RFEDIT
# DOCUMENT OUTDIR; writes OUTDIR/saved.rff, OUTDIR/shot.png and OUTDIR/err.txt.
set -u
EDIT=$1 DOC=$2 OUT=$3
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
# Starts rfedit with the given arguments and focuses its window.
open_rfedit() {
  "$EDIT" "$@" --sync "$SYNC" 2>>"$OUT/err.txt" & P=$!
  W=''; for i in $(seq 1 100); do W=$(xdotool search --onlyvisible --name rfedit 2>/dev/null | head -1); [ -n "$W" ] && break; sleep 0.1; done
  [ -z "$W" ] && { kill $P; exit 3; }
  xdotool windowfocus --sync "$W" 2>/dev/null; settle
}
open_rfedit "$DOC" --save "$OUT/saved.rff"
xdotool key End; settle
xdotool type --delay 80 ' Farbe'; settle
xdotool key ctrl+s; settle
xdotool key ctrl+q
wait $P
open_rfedit "$OUT/saved.rff" --image "$OUT/shot.png"
xdotool key ctrl+q
wait $P
