#!/usr/bin/env bash
# rfedit on an .rff document whose style sheet has no Unicode style, under X: "Ω" typed on its key of the Greek
# layout at the end of "Brief", then RTF holding \u937 put on the clipboard by another program (xclip) and
# pasted after it; saved by Ctrl+S and read back by rfconvert: both are "Ω", none "?". The files' names hold
# umlauts, as the system gives them (UTF-8).
#   tests/richtext_edit/rfedit-unicode-e2e.sh RFEDIT RFCONVERT        (under tools/with-xvfb)
set -u
EDIT=$1 convert=$2
export QT_QPA_PLATFORM=xcb
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
. "$(dirname "$0")/../support/rfedit-sync.sh"
needs xdotool xclip setxkbmap
brief_document "$convert" "Brief für Müller"
SAVE_AS="$OUT/gespeichert ä.rff"
start_editing
xdotool key End; settle
setxkbmap gr || exit 4
xdotool key Greek_OMEGA; settle
setxkbmap us
printf '{\\rtf1\\ansi\\uc1 R\\u937?\\par}' | xclip -selection clipboard -t text/rtf 2>/dev/null
xdotool key ctrl+v; settle
xdotool key ctrl+s; settle
xdotool key ctrl+q
wait $P || { echo "rfedit endete mit $?"; cat "$OUT/err.txt"; exit 1; }
"$convert" "$OUT/gespeichert ä.rff" "$OUT/saved.rtf" || exit 1
# The RTF's text: "Brief", the typed and the pasted "Ω", the pasted "R" between them.
text=$(tr -d '\r\n' <"$OUT/saved.rtf" | grep -o 'Brief.*' | sed 's/\\par.*//; s/\\u937 /Ω/g; s/\\[a-z0-9]* \{0,1\}//g; s/[{} ]//g')
[ "$text" = "BriefΩRΩ" ] || { echo "FAIL: '$text' statt 'BriefΩRΩ'"; cat "$OUT/saved.rtf"; exit 1; }
