#!/usr/bin/env bash
# rfedit under X on the US layout: xdotool types "aЖ😀€b" three times at the end of "Brief" (the three in the middle
# have no key there: xdotool binds each to a spare key code for the moment of its key only), then Ctrl+B and Ctrl+C
# on the Greek layout; saved by Ctrl+S and read back by rfconvert as HTML: every character stands in its place, none
# lost, none typed as another, no chord's letter typed.
#   tests/richtext_edit/rfedit-spare-keys-e2e.sh RFEDIT RFCONVERT        (under tools/with-xvfb)
set -u
EDIT=$1 convert=$2
export QT_QPA_PLATFORM=xcb
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
. "$(dirname "$0")/../support/rfedit-sync.sh"
needs xdotool setxkbmap
brief_document "$convert" brief
setxkbmap us || exit 4
start_editing
xdotool key End; settle
for i in 1 2 3; do xdotool type --delay 60 "aЖ😀€b"; done; settle
# Chords on letters the Greek layout lacks (xdotool lends a key code to "b" and "c") act as chords, in bursts too:
# bold on and off, copy; none types its letter.
setxkbmap gr || exit 4
xdotool key ctrl+b ctrl+c ctrl+b ctrl+c; xdotool key --delay 0 ctrl+b ctrl+c ctrl+b ctrl+c ctrl+c; settle
setxkbmap us || exit 4
xdotool key ctrl+s; settle
xdotool key ctrl+q
wait $P || { echo "rfedit endete mit $?"; cat "$OUT/err.txt"; exit 1; }
"$convert" "$OUT/saved.rff" "$OUT/saved.htm" || exit 1
# The body's text (rfconvert writes UTF-8 HTML), character references read as characters.
text=$(sed -n 's/.*<div>\(.*\)<\/div>.*/\1/p' "$OUT/saved.htm" | sed 's/&#1046;/Ж/g; s/&#128512;/😀/g; s/&#8364;/€/g')
[ "$text" = "BriefaЖ😀€baЖ😀€baЖ😀€b" ] || { echo "FAIL: '$text' statt 'BriefaЖ😀€baЖ😀€baЖ😀€b'"; exit 1; }
