#!/usr/bin/env bash
# A picture that cannot be written as gridview or sortview ends never keeps the window: whether Ctrl+Q or the
# desktop's close request ends it, the tool says why on stderr (the file and the reason), prints no text of a
# done run (gridview's DATADEF text, sortview's cells) and ends with exit code 1. Under a file size limit with
# its signal at the default the tool does the same and leaves no temporary file; the earlier picture stays.
#   tests/e2e/tool-writes.sh GRIDVIEW SORTVIEW ORDER CLOSEWINDOW        (under tools/with-xvfb)
set -u
grid=$1 view=$2 order=$3 closewindow=$4
export QT_QPA_PLATFORM=xcb
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
. "$(dirname "$0")/../support/rfedit-sync.sh"
. "$(dirname "$0")/../support/await-window.sh"
needs xdotool
failed=0
fail() { echo "FAIL: $*"; failed=1; }
mkdir "$OUT/bilder"
printf 'WICHTIG altes Bild' >"$OUT/bilder/alt.png"
# case NAME TOOL-START CLOSE PICTURE REASON: the tool (by its shell start) ends by CLOSE (key or outside).
case_() {
  local name=$1 start=$2 close=$3 picture=$4 reason=$5 title
  SETTLED=0; rm -f "$SYNC"
  case $name in
    gridview) title=Auftragspositionen
      bash -c "$start exec \"\$0\" \"\$@\"" "$grid" --order "$order" --image "$picture" --sync "$SYNC" \
        >"$OUT/out.txt" 2>"$OUT/err.txt" & ;;
    sortview) title=Bildprobe
      bash -c "$start exec \"\$0\" \"\$@\"" "$view" --name Bildprobe --print --image "$picture" --sync "$SYNC" \
        >"$OUT/out.txt" 2>"$OUT/err.txt" & ;;
  esac
  P=$!
  await_window 100 --onlyvisible --name "$title"
  xdotool windowfocus --sync "$W" 2>/dev/null; settle
  if [ "$close" = key ]; then xdotool key ctrl+q; else "$closewindow" "$W"; fi
  wait $P
  local status=$? what="$name ${start:-} $close"
  [ "$status" -eq 1 ] || fail "$what: Status $status statt 1"
  grep -q "$picture kann nicht erstellt werden. $reason" "$OUT/err.txt" || fail "$what: Meldung: $(cat "$OUT/err.txt")"
  case $name in
    gridview) [ -s "$OUT/out.txt" ] && fail "$what: Text eines gelungenen Laufs: $(head -c 80 "$OUT/out.txt")" ;;
    sortview) grep -q '^cells' "$OUT/out.txt" && fail "$what: Zellen gedruckt" ;;
  esac
  [ "$(cat "$OUT/bilder/alt.png")" = 'WICHTIG altes Bild' ] || fail "$what: das alte Bild ist verändert"
  [ "$(ls "$OUT/bilder")" = alt.png ] || fail "$what: Reste: $(ls "$OUT/bilder")"
}
for tool in gridview sortview; do
  for close in key outside; do
    case_ $tool "" $close "$OUT/fehlt/bild.png" "Das System kann die angegebene Datei nicht finden"
  done
  case_ $tool "ulimit -f 1;" key "$OUT/bilder/alt.png" "Auf dem Datenträger ist nicht genügend Speicherplatz"
done
exit $failed
