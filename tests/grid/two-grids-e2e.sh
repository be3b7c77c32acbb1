#!/bin/sh
# Two sortview processes under an X server of its own: "Quelle" at x 0 with its articles, or with the rows of
# CELLS (sortview --cells), and "Ziel" at x 400 with blank rows. In Quelle the block of rows 1 to ROWS
# (default 2) is selected (a click, a Shift+click), then either copied with Ctrl+C and pasted with Ctrl+V at
# Ziel's row 1 (MODE clipboard; xclip reads the clipboard in between and, with CELLS, puts the copy back as
# another program's text), or dragged with the mouse onto Ziel's row 2 (row 1 with CELLS; MODE drag). Ctrl+Q
# closes both, which print their cells.
# Usage: two-grids-e2e.sh SORTVIEW OUTDIR MODE [CELLS ROWS]; writes OUTDIR/source.txt, OUTDIR/target.txt,
# OUTDIR/clip.txt (clipboard) and OUTDIR/err.txt.
set -u
VIEW=$1 OUT=$2 MODE=$3 CELLS=${4:-} ROWS=${5:-2}
export QT_QPA_PLATFORM=xcb
case $MODE in
  clipboard) FLAG=--clipboard ;;
  *) FLAG=--drag ;;
esac
window() {  # caption; prints the window id
  for i in $(seq 1 100); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# Polls the clipboard for at most 10 s until it serves a text (into $1) for which the check $2 holds.
served() {
  for i in $(seq 1 100); do
    xclip -o -selection clipboard >"$1" 2>/dev/null && eval "$2" && return 0
    sleep 0.1
  done
  return 1
}
if [ -n "$CELLS" ]; then
  "$VIEW" --name Quelle --cells "$CELLS" $FLAG --print >"$OUT/source.txt" 2>"$OUT/err.txt" & A=$!
  DROPY=31
else
  "$VIEW" --name Quelle $FLAG --print >"$OUT/source.txt" 2>"$OUT/err.txt" & A=$!
  DROPY=52
fi
"$VIEW" --name Ziel --at 400 --empty $FLAG --print >"$OUT/target.txt" 2>>"$OUT/err.txt" & B=$!
WA=$(window Quelle) && WB=$(window Ziel) || { kill $A $B; exit 3; }
sleep 0.5
# Cells are 100 by 20 pixels with a 1-pixel line; the header row is row 0.
xdotool windowfocus --sync "$WA" 2>/dev/null
xdotool mousemove --window "$WA" 50 31 click 1; sleep 0.3
xdotool keydown shift; xdotool mousemove --window "$WA" 150 $((21 * ROWS + 10)) click 1; xdotool keyup shift
sleep 0.3
if [ "$MODE" = clipboard ]; then
  # The clipboard of the fresh X server has no owner until Quelle has handled Ctrl+C.
  xdotool key ctrl+c
  served "$OUT/clip.txt" true
  if [ -n "$CELLS" ]; then
    # Once xclip serves the copy back, the clipboard is another program's.
    xclip -selection clipboard -i <"$OUT/clip.txt" >/dev/null 2>>"$OUT/err.txt"
    served "$OUT/served" 'cmp -s "$OUT/clip.txt" "$OUT/served"'
    sleep 0.3
  fi
  xdotool windowfocus --sync "$WB" 2>/dev/null
  xdotool mousemove --window "$WB" 50 31 click 1; sleep 0.3
  xdotool key ctrl+v; sleep 0.5
else
  xdotool mousemove 50 31; sleep 0.2; xdotool mousedown 1; sleep 0.3
  for x in $(seq 60 20 440) 450; do xdotool mousemove "$x" $DROPY; sleep 0.05; done
  sleep 0.3; xdotool mouseup 1; sleep 0.5
fi
xdotool windowfocus --sync "$WB" 2>/dev/null; xdotool key ctrl+q
wait $B; RB=$?
xdotool windowfocus --sync "$WA" 2>/dev/null; xdotool key ctrl+q
wait $A; RA=$?
[ $RA = 0 ] && [ $RB = 0 ]
