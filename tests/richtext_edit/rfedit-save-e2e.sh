#!/usr/bin/env bash
# rfedit's writes over an earlier file when they cannot finish, under X. Ctrl+S with no space left (a file size
# limit, SIGXFSZ ignored by the shell or left at its default: rfedit ignores it) names the file and the reason,
# the document stays open, the earlier file is byte for byte as it was and no temporary file is left; Ctrl+Q then
# ends rfedit with exit code 1. Ctrl+P into a PDF under the limit or into a missing folder does the same for the
# PDF. A window picture (--image) that cannot be written at the end is said on stderr and gives exit code 1,
# whether Ctrl+Q or the desktop's close request ends rfedit. With space again, Ctrl+S saves the whole document.
#   tests/richtext_edit/rfedit-save-e2e.sh RFEDIT RFCONVERT [CLOSEWINDOW]        (under tools/with-xvfb)
set -u
EDIT=$1 convert=$2 closewindow=${3:-}
export QT_QPA_PLATFORM=xcb
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
. "$(dirname "$0")/../support/rfedit-sync.sh"
. "$(dirname "$0")/../support/await-window.sh"
needs xdotool
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# A document of about 60,000 bytes, and earlier files where it is saved and printed.
for i in $(seq 1 2000); do printf 'Zeile %d des Briefs\r\n' "$i"; done >"$OUT/brief.txt"
"$convert" "$OUT/brief.txt" "$OUT/brief.rff" || exit 1
DOC=$OUT/brief.rff
printf 'WICHTIG alte Datei' >"$OUT/saved.rff"
printf '%%PDF-1.4 WICHTIG alter Druck' >"$OUT/druck.pdf"
FILES="$(printf '%s\n' brief.rff brief.txt druck.pdf err.txt saved.rff sync)"
# rfedit with the shell's start (a file size limit), then its arguments after the document.
run() {  # SHELL-START ARGS...
  local start=$1
  shift
  SETTLED=0; rm -f "$SYNC"
  bash -c "$start exec \"\$0\" \"\$@\"" "$EDIT" "$DOC" --sync "$SYNC" "$@" 2>"$OUT/err.txt" &
  P=$!
  await_window 100 --onlyvisible --name rfedit
  xdotool windowfocus --sync "$W" 2>/dev/null; settle
}
# ends PATTERN CODE WHAT: Ctrl+Q ends rfedit with CODE, and stderr holds PATTERN.
ends() {
  xdotool key ctrl+q
  wait $P
  local status=$?
  [ "$status" -eq "$2" ] || fail "$3: Ctrl+Q endete mit $status statt $2"
  grep -q "$1" "$OUT/err.txt" || fail "$3: keine Meldung: $(cat "$OUT/err.txt")"
}
unchanged() {  # WHAT
  [ "$(cat "$OUT/saved.rff")" = 'WICHTIG alte Datei' ] || fail "$1: die alte Datei ist verändert"
  [ "$(cat "$OUT/druck.pdf")" = '%PDF-1.4 WICHTIG alter Druck' ] || fail "$1: der alte Druck ist verändert"
  [ "$(ls "$OUT")" = "$FILES" ] || fail "$1: Reste: $(ls "$OUT")"
}
FULL="Auf dem Datenträger ist nicht genügend Speicherplatz"
# ---- no space left, the signal ignored or at its default: a message, the document stays open ---------------
for start in "trap '' XFSZ; ulimit -f 16;" "ulimit -f 16;"; do
  run "$start" --save "$OUT/saved.rff" --print-pdf "$OUT/druck.pdf"
  xdotool key ctrl+End x; settle
  xdotool key ctrl+s; settle
  xdotool key ctrl+p; settle
  grep -q "$OUT/saved.rff kann nicht erstellt werden. $FULL" "$OUT/err.txt" ||
    fail "$start Ctrl+S: keine Meldung mit Name und Grund: $(cat "$OUT/err.txt")"
  kill -0 "$P" 2>/dev/null || fail "$start: rfedit ist nicht mehr offen"
  unchanged "$start"
  ends "$OUT/druck.pdf kann nicht erstellt werden. $FULL" 1 "$start Ctrl+P"
  unchanged "$start"
done
# ---- a print into a missing folder ----------------------------------------------------------------------------
run "" --save "$OUT/saved.rff" --print-pdf "$OUT/fehlt/druck.pdf"
xdotool key ctrl+p; settle
ends "$OUT/fehlt/druck.pdf kann nicht erstellt werden. Das System kann die angegebene Datei nicht finden" 1 \
  "Druck in fehlenden Ordner"
unchanged "Druck in fehlenden Ordner"
# ---- a picture that cannot be written at the end: Ctrl+Q, the desktop's close request -------------------------
run "" --image "$OUT/fehlt/bild.png"
ends "$OUT/fehlt/bild.png kann nicht erstellt werden" 1 "Bild mit Ctrl+Q"
if [ -n "$closewindow" ]; then
  run "" --image "$OUT/fehlt/bild.png"
  "$closewindow" "$W"
  wait $P
  status=$?
  [ "$status" -eq 1 ] || fail "Bild beim Schließen von außen: Status $status statt 1"
  grep -q "$OUT/fehlt/bild.png kann nicht erstellt werden" "$OUT/err.txt" || fail "von außen: $(cat "$OUT/err.txt")"
fi
unchanged "Bild"
# ---- space again: the whole document, which reads back, and the PDF -------------------------------------------
run "" --save "$OUT/saved.rff" --print-pdf "$OUT/druck.pdf"
xdotool key ctrl+End z; settle
xdotool key ctrl+s; settle
xdotool key ctrl+p; settle
xdotool key ctrl+q
wait $P || fail "rfedit endete mit $?"
"$convert" "$OUT/saved.rff" "$OUT/back.txt" || fail "die gespeicherte Datei liest sich nicht"
# The whole document and the "z" typed last, on the line after it.
tr -d '\r\n' <"$OUT/back.txt" | grep -q '^Zeile 1 des Briefs.*Zeile 2000 des Briefsz$' ||
  fail "gespeichert: $(tail -c 40 "$OUT/back.txt")"
if command -v pdftotext >/dev/null; then
  pdftotext "$OUT/druck.pdf" - | grep -q 'Zeile 2000 des Briefs' || fail "der Druck hält nicht das Dokument"
fi
exit $failed
