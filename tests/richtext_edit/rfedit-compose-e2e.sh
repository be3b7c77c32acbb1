#!/usr/bin/env bash
# rfedit under X with the compose input method on the German layout: "a", the dead acute, "e" and "b" in one burst
# without a pause, five times, at the end of "Brief"; saved by Ctrl+S and read back by rfconvert: every "é" the
# input method composed stands between its "a" and "b".
#   tests/richtext_edit/rfedit-compose-e2e.sh RFEDIT RFCONVERT        (under tools/with-xvfb)
set -u
EDIT=$1 convert=$2
export QT_QPA_PLATFORM=xcb QT_IM_MODULE=compose
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
. "$(dirname "$0")/../support/rfedit-sync.sh"
needs xdotool setxkbmap iconv
brief_document "$convert" brief
setxkbmap de || exit 4
start_editing
xdotool key End; settle
for i in 1 2 3 4 5; do xdotool key --delay 0 a dead_acute e b; settle; done
xdotool key ctrl+s; settle
xdotool key ctrl+q
wait $P || { echo "rfedit endete mit $?"; cat "$OUT/err.txt"; exit 1; }
"$convert" "$OUT/saved.rff" "$OUT/saved.txt" || exit 1
text=$(iconv -f CP1252 -t UTF-8 "$OUT/saved.txt")
[ "$text" = "Briefaébaébaébaébaéb" ] || { echo "FAIL: '$text' statt 'Briefaébaébaébaébaéb'"; exit 1; }
