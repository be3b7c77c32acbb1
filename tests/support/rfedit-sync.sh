# Sourced by the scripts that work rfedit, sortview or gridview once OUT is set; the program ($P) runs with
# --sync "$SYNC". settle presses F12 and waits until the program has handled every input before it and has no
# message left. A press left unanswered for 10 s is pressed again, with the program's stacks printed when gdb
# is there; 20 s more end the script with 5.
SYNC=$OUT/sync
SETTLED=0
synced() { cat "$SYNC" 2>/dev/null | wc -l; }
# Waits until the sync file has $1 lines, for at most $2 tenths of a second.
wait_synced() {
  waited=0
  while [ "$(synced)" -lt "$1" ]; do
    waited=$((waited + 1))
    [ "$waited" -gt "$2" ] && return 1
    sleep 0.1
  done
}
settle() {
  SETTLED=$((SETTLED + 1))
  xdotool key F12
  wait_synced "$SETTLED" 100 && return
  echo "step $SETTLED unanswered after 10 s, F12 again" >&2
  command -v gdb >/dev/null && gdb -q -batch -p "$P" -ex "thread apply all bt 15" >&2 2>&1 </dev/null
  xdotool key F12
  wait_synced "$SETTLED" 200 || { echo "no rest after step $SETTLED" >&2; kill "$P"; exit 5; }
  # Presses are answered in order: once a further one is, none before it is pending, and the count is exact.
  fence=$(($(synced) + 1))
  xdotool key F12
  wait_synced "$fence" 200 || { echo "no rest after step $SETTLED" >&2; kill "$P"; exit 5; }
  SETTLED=$(synced)
}
# save: Ctrl+S into rfedit's --save file, kept as OUT/saved-N.rff for the Nth save.
SAVED=0
save() {
  xdotool key ctrl+s; settle
  SAVED=$((SAVED + 1))
  cp "$OUT/saved.rff" "$OUT/saved-$SAVED.rff"
}
# needs PROGRAM...: ends the script with 1 where one is missing.
needs() {
  for program in "$@"; do
    command -v "$program" >/dev/null || { echo "$(basename "$0"): $program fehlt (tools/install-deps)"; exit 1; }
  done
}
# brief_document RFCONVERT NAME: DOC becomes OUT/NAME.rff holding "Brief", made by rfconvert from a text file.
brief_document() {
  printf 'Brief' >"$OUT/$2.txt"
  "$1" "$OUT/$2.txt" "$OUT/$2.rff" || exit 1
  DOC=$OUT/$2.rff
}
# start_editing: rfedit ($EDIT) on $DOC, saving by Ctrl+S into $SAVE_AS (default OUT/saved.rff), its errors in
# OUT/err.txt; returns once its window is shown (W), focused and settled.
start_editing() {
  "$EDIT" "$DOC" --save "${SAVE_AS:-$OUT/saved.rff}" --sync "$SYNC" 2>"$OUT/err.txt" & P=$!
  . "$(dirname "$0")/../support/await-window.sh"
  await_window 100 --onlyvisible --name rfedit
  xdotool windowfocus --sync "$W" 2>/dev/null; settle
}
# undo_redo_saved: Ctrl+Z, then Ctrl+Shift+Z, each followed by a save.
undo_redo_saved() {
  xdotool key ctrl+z; settle
  save
  xdotool key ctrl+shift+z; settle
  save
}
