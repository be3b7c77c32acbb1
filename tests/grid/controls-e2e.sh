#!/bin/sh
# sortview --controls under an X server of its own: the second radio item clicked, the button cell pressed,
# "Meier" typed into the CONTROL edit field and Enter, "34" then letters pasted at the end of the numeric
# cell and Enter, the first column's border double-clicked; Ctrl+Q prints the cells. Each step waits until
# sortview has handled it (F12 answered in the sync file). Usage: controls-e2e.sh SORTVIEW OUTDIR; writes
# OUTDIR/out.txt and OUTDIR/err.txt.
set -u
VIEW=$1 OUT=$2
export QT_QPA_PLATFORM=xcb
"$VIEW" --controls --print --sync "$OUT/sync" >"$OUT/out.txt" 2>"$OUT/err.txt" & P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 300 --name Sortierprobe
. "$(dirname "$0")/../support/rfedit-sync.sh"
xdotool windowfocus --sync "$W" 2>/dev/null
settle
# Column 0 is 150 pixels wide, column 1 starts at x 151; rows: header 0..19, radio 21..80 (items of at
# least 16 pixels from its top), button 82..105, CONTROL field 107..130, number 132..151.
click() { xdotool mousemove --window "$W" "$1" "$2" click 1; settle; }
# Puts text on the clipboard; once xclip serves it back and sortview has heard of the new owner, a paste
# reads it.
copy() {
  printf %s "$1" | xclip -selection clipboard -i >/dev/null 2>>"$OUT/err.txt"
  for i in $(seq 1 100); do [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ] && break; sleep 0.1; done
  settle
}
click 159 45
click 220 93
click 175 117
xdotool type --delay 20 Meier; xdotool key Return; settle
click 250 141
copy 34
xdotool key End ctrl+v; settle
copy ab
xdotool key ctrl+v Return; settle
# Two presses within the double-click time on the header's border right of column 0.
xdotool mousemove --window "$W" 149 10 click --repeat 2 --delay 80 1; settle
xdotool key ctrl+q
wait $P
