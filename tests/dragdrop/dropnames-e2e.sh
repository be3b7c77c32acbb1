#!/usr/bin/env bash
# Files dragged by another program (the GTK peer) under X keep the names the system gives them. Beside each
# "Ωmega" file lies a "?mega" one, the name Windows-1252 would make of it. Onto sortview's grid: "a*b.csv"
# imports itself; "Ωmega.csv" and a Cyrillic name are refused with their names and import nothing (the grid
# keeps "a*b.csv"'s cells, not "?mega.csv"'s). Onto rfedit: "Ωmega.txt" is refused by name and inserts
# nothing, "?mega.txt" inserts its own text; rfedit saves, rfconvert gives the text.
#   tests/dragdrop/dropnames-e2e.sh SORTVIEW RFEDIT RFCONVERT        (under tools/with-xvfb)
set -uo pipefail
view=$1 EDIT=$2 convert=$3
export QT_QPA_PLATFORM=xcb
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
. "$(dirname "$0")/../support/rfedit-sync.sh"
needs xdotool
/usr/bin/python3 -c 'import gi' 2>/dev/null || { echo "dropnames-e2e: python3-gi fehlt (tools/install-deps)"; exit 1; }
export QZ_RUNTIME_DIR=$OUT/run TMPDIR=$OUT/tmp
mkdir -p "$TMPDIR"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
same() { [ "$2" = "$3" ] || fail "$1: '$2' statt '$3'"; }
files=$OUT/dateien
mkdir "$files"
# Three rows each, so that the grid keeps rows to drop on after an import.
printf 'stern;*\r\nzwei;2\r\ndrei;3\r\n' >"$files/a*b.csv"
printf 'falsch;?\r\nzwei;2\r\ndrei;3\r\n' >"$files/?mega.csv"
printf 'richtig;Ω\r\nzwei;2\r\ndrei;3\r\n' >"$files/Ωmega.csv"
printf 'kyrillisch;Ж\r\nzwei;2\r\ndrei;3\r\n' >"$files/Привет.csv"
printf 'falsch' >"$files/?mega.txt"
printf 'richtig' >"$files/Ωmega.txt"
# The GTK peer at x = 0 drags the file onto (x, y), as a hand drags.
drag_file() {  # file x y
  /usr/bin/python3 "$(dirname "$0")/gtk-peer.py" drag-source "" "$1" 2>>"$OUT/gtk.log" &
  local gtk=$!
  local w
  for _ in $(seq 1 200); do
    w=$(xdotool search --onlyvisible --name '^GTK-Quelle$' 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || { fail "keine GTK-Quelle"; kill $gtk; return 1; }
  xdotool mousemove 100 100 && sleep 0.2 && xdotool mousedown 1 && sleep 0.3
  for x in $(seq 110 40 "$2") "$2"; do xdotool mousemove "$x" "$3"; sleep 0.05; done
  xdotool mousemove "$(($2 + 5))" "$3"; sleep 0.3
  xdotool mouseup 1
  wait $gtk
}
# The message box sortview shows for a refused drop, closed by Return.
close_box() {  # what
  local box
  for _ in $(seq 1 100); do
    box=$(xdotool search --onlyvisible --name '^sortview$' 2>/dev/null | head -1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || { fail "$1: keine Meldung"; return 1; }
  xdotool windowfocus --sync "$box" 2>/dev/null; xdotool key Return
  sleep 0.3
}
# ---- sortview's grid -----------------------------------------------------------------------------------------
"$view" --name Ziel --at 400 --drag --print --sync "$OUT/sync-grid" >"$OUT/grid.txt" 2>"$OUT/grid.log" &
pid_grid=$!
for _ in $(seq 1 200); do
  grid=$(xdotool search --onlyvisible --name '^Ziel$' 2>/dev/null | head -1)
  [ -n "$grid" ] && break
  sleep 0.1
done
if [ -n "$grid" ]; then
  drag_file "$files/a*b.csv" 450 30
  drag_file "$files/Ωmega.csv" 450 30 && close_box "Ωmega.csv"
  drag_file "$files/Привет.csv" 450 30 && close_box "Привет.csv"
  xdotool windowfocus --sync "$grid" 2>/dev/null; xdotool key ctrl+q
else
  fail "kein Fenster Ziel"
fi
wait $pid_grid || fail "sortview endete mit $?"
grep -q '^cells 0: stern|\*$' "$OUT/grid.txt" || fail "Gitter: $(grep '^cells 0' "$OUT/grid.txt")"
grep -q "^error: Datei $files/<U+03A9>mega.csv kann nicht geöffnet werden" "$OUT/grid.txt" ||
  fail "keine Ablehnung von Ωmega.csv: $(cat "$OUT/grid.txt")"
grep -q "^error: Datei $files/<U+041F><U+0440><U+0438><U+0432><U+0435><U+0442>.csv kann nicht" "$OUT/grid.txt" ||
  fail "keine Ablehnung des kyrillischen Namens: $(cat "$OUT/grid.txt")"
grep -q 'falsch\|richtig\|kyrillisch' "$OUT/grid.txt" && fail "eine andere Datei wurde eingelesen: $(cat "$OUT/grid.txt")"
# ---- rfedit --------------------------------------------------------------------------------------------------
brief_document "$convert" brief
"$EDIT" "$DOC" --at 400 --save "$OUT/saved.rff" --sync "$SYNC" 2>"$OUT/err.txt" &
P=$!
. "$(dirname "$0")/../support/await-window.sh"
await_window 100 --onlyvisible --name rfedit
drag_file "$files/Ωmega.txt" 500 100
xdotool windowfocus --sync "$W" 2>/dev/null; settle
drag_file "$files/?mega.txt" 500 100
xdotool windowfocus --sync "$W" 2>/dev/null; settle
xdotool key ctrl+s; settle
xdotool key ctrl+q
wait $P || fail "rfedit endete mit $?"
grep -q "Datei $files/<U+03A9>mega.txt kann nicht geöffnet werden" "$OUT/err.txt" ||
  fail "rfedit: keine Ablehnung von Ωmega.txt: $(cat "$OUT/err.txt")"
"$convert" "$OUT/saved.rff" "$OUT/text.txt" || fail "rfconvert"
same "rfedit" "$(tr -d '\r\n' <"$OUT/text.txt")" "Brieffalsch"
exit $failed
