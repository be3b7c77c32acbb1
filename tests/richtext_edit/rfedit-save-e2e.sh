#!/usr/bin/env bash
# rfedit's Ctrl+S over an earlier file when the save cannot finish, under X: with no space left (a file size
# limit, SIGXFSZ ignored) a message names the file and the reason, the document stays open and the earlier
# file is byte for byte as it was; the next Ctrl+S, with space again, saves the whole document, which reads
# back. Killed in the middle of the write (the limit without ignoring it), rfedit leaves the earlier file whole.
#   tests/richtext_edit/rfedit-save-e2e.sh RFEDIT RFCONVERT        (under tools/with-xvfb)
set -u
EDIT=$1 convert=$2
export QT_QPA_PLATFORM=xcb
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
. "$(dirname "$0")/../support/rfedit-sync.sh"
needs xdotool
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# A document of about 60,000 bytes, and an earlier file where it is saved.
for i in $(seq 1 2000); do printf 'Zeile %d des Briefs\r\n' "$i"; done >"$OUT/brief.txt"
"$convert" "$OUT/brief.txt" "$OUT/brief.rff" || exit 1
DOC=$OUT/brief.rff
printf 'WICHTIG alte Datei' >"$OUT/saved.rff"
# rfedit with a file size limit of 16 KiB; SIGXFSZ ignored (a full disk) or not (killed in the write).
limited() {  # trap|kill
  local ignore=''
  [ "$1" = trap ] && ignore="trap '' XFSZ;"
  bash -c "$ignore ulimit -f 16; exec \"\$0\" \"\$@\"" "$EDIT" "$DOC" --save "$OUT/saved.rff" --sync "$SYNC" \
    2>"$OUT/err.txt" &
  P=$!
  . "$(dirname "$0")/../support/await-window.sh"
  await_window 100 --onlyvisible --name rfedit
  xdotool windowfocus --sync "$W" 2>/dev/null; settle
}
# ---- no space left: a message, the document stays open, the earlier file whole ----------------------------
limited trap
xdotool key ctrl+End x; settle
xdotool key ctrl+s; settle
[ "$(cat "$OUT/saved.rff")" = 'WICHTIG alte Datei' ] || fail "voller Datenträger: die alte Datei ist verändert"
grep -q "$OUT/saved.rff kann nicht erstellt werden. Auf dem Datenträger ist nicht genügend Speicherplatz" \
  "$OUT/err.txt" || fail "voller Datenträger: keine Meldung mit Name und Grund: $(cat "$OUT/err.txt")"
kill -0 "$P" 2>/dev/null || fail "voller Datenträger: rfedit ist nicht mehr offen"
[ "$(ls "$OUT")" = "$(printf '%s\n' brief.rff brief.txt err.txt saved.rff sync)" ] || fail "Reste: $(ls "$OUT")"
xdotool key ctrl+q
wait $P
# ---- killed in the write: the earlier file whole ------------------------------------------------------------
SETTLED=0; rm -f "$SYNC"
limited kill
xdotool key ctrl+End y; settle
xdotool key ctrl+s
wait $P 2>/dev/null
status=$?
[ "$status" -eq $((128 + 25)) ] || fail "im Schreiben beendet: Status $status statt SIGXFSZ"
[ "$(cat "$OUT/saved.rff")" = 'WICHTIG alte Datei' ] || fail "im Schreiben beendet: die alte Datei ist verändert"
# ---- space again: the whole document, which reads back ------------------------------------------------------
SETTLED=0; rm -f "$SYNC"
start_editing
xdotool key ctrl+End z; settle
xdotool key ctrl+s; settle
xdotool key ctrl+q
wait $P || fail "rfedit endete mit $?"
"$convert" "$OUT/saved.rff" "$OUT/back.txt" || fail "die gespeicherte Datei liest sich nicht"
# The whole document and the "z" typed last, on the line after it.
tr -d '\r\n' <"$OUT/back.txt" | grep -q '^Zeile 1 des Briefs.*Zeile 2000 des Briefsz$' ||
  fail "gespeichert: $(tail -c 40 "$OUT/back.txt")"
exit $failed
