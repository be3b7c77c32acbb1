#!/usr/bin/env bash
# File names and file contents as the system gives them, under X: gridview and sortview write their window's
# picture under the name given ("Bild gö €.png", not its bytes read as Windows-1252), sortview reads a UTF-8
# --cells file as UTF-8, and a name that is not UTF-8 is refused, saying so.
#   tests/e2e/tool-names.sh GRIDVIEW SORTVIEW ORDER        (under tools/with-xvfb)
set -u
grid=$1 view=$2 order=$3
export QT_QPA_PLATFORM=xcb
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
. "$(dirname "$0")/../support/rfedit-sync.sh"
. "$(dirname "$0")/../support/await-window.sh"
needs xdotool
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# ---- gridview --image -----------------------------------------------------------------------------------------
mkdir "$OUT/grid"
"$grid" --order "$order" --image "$OUT/grid/Bild gö €.png" --sync "$SYNC" >/dev/null 2>"$OUT/grid.log" & P=$!
await_window 100 --onlyvisible --name Auftragspositionen
xdotool windowfocus --sync "$W" 2>/dev/null; settle
xdotool key ctrl+q
wait $P || fail "gridview endete mit $?"
[ "$(ls "$OUT/grid")" = "Bild gö €.png" ] || fail "gridview schrieb: $(ls "$OUT/grid")"
# ---- sortview --cells (UTF-8) and --image -----------------------------------------------------------------------
mkdir "$OUT/view"
printf 'Grüße\t12,50 €\nΩmega\t1\n' >"$OUT/zellen.txt"
SETTLED=0; rm -f "$SYNC"
"$view" --name Namen --cells "$OUT/zellen.txt" --print --image "$OUT/view/Bild gö €.png" --sync "$SYNC" \
  >"$OUT/view.txt" 2>"$OUT/view.log" & P=$!
await_window 100 --onlyvisible --name Namen
xdotool windowfocus --sync "$W" 2>/dev/null; settle
xdotool key ctrl+q
wait $P || fail "sortview endete mit $?"
[ "$(ls "$OUT/view")" = "Bild gö €.png" ] || fail "sortview schrieb: $(ls "$OUT/view")"
# Windows-1252 holds "Grüße" and "€"; "Ω" it cannot.
grep -qx 'cells 1: Grüße|12,50 €' "$OUT/view.txt" || fail "sortview las: $(grep '^cells 1' "$OUT/view.txt")"
grep -qx 'cells 2: ?mega|1' "$OUT/view.txt" || fail "sortview las: $(grep '^cells 2' "$OUT/view.txt")"
# ---- a name that is not UTF-8 ---------------------------------------------------------------------------------
"$view" --image "$(printf "$OUT/Caf\351.png")" 2>"$OUT/latin1.txt"
code=$?
[ "$code" -eq 2 ] || fail "sortview mit Latin-1-Namen: Code $code statt 2"
grep -q 'Caf\\xE9.png: the file name is not UTF-8' "$OUT/latin1.txt" || fail "Meldung: $(cat "$OUT/latin1.txt")"
exit $failed
