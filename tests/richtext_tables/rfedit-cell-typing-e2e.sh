#!/bin/sh
# rfedit with a table under an X server of its own, worked by xdotool: Ctrl+T at the end of the line inserts a
# table of 3 x 3 narrow cells; a sentence that wraps several times is typed into the first cell at a typist's
# pace, then, after Tab, into the second cell a key at a time, each key handled before the next (Ctrl+S).
# Ctrl+Q ends rfedit.
# Usage: rfedit-cell-typing-e2e.sh RFEDIT DOCUMENT OUTDIR; writes OUTDIR/saved-1.rff and OUTDIR/err.txt.
set -u
EDIT=$1 DOC=$2 OUT=$3
SENTENCE="eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf"
export QT_QPA_PLATFORM=xcb
. "$(dirname "$0")/../support/rfedit-sync.sh"
start_editing
xdotool key End ctrl+t; settle
xdotool mousemove --window "$W" 40 37 click 1; settle
xdotool type --delay 80 "$SENTENCE"; settle
xdotool key Tab; settle
rest=$SENTENCE
while [ -n "$rest" ]; do
  c=${rest%"${rest#?}"} rest=${rest#?}
  xdotool type "$c"; settle
done
save
xdotool key ctrl+q
wait $P
