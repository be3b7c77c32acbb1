#!/usr/bin/env bash
# The clipboard and drags with other processes under X: two processes of ours, xclip and a GTK 3 peer, and
# sortview's string grid as a drop target.
#   tests/dragdrop/peers-e2e.sh TEST_DRAGDROP SORTVIEW [PART]        (under tools/with-xvfb)
# PART 1, 2 or 3 runs a third of the sections (CTest runs them side by side, each on an X server of its own);
# without it every section runs.
# A missing peer program fails the run.
set -uo pipefail
bin=$1
view=$2
part=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
for program in xclip xdotool pngtopnm iconv cmp; do
  command -v "$program" >/dev/null || { echo "peers-e2e: $program fehlt (tools/install-deps)"; exit 1; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' ||
  { echo "peers-e2e: python3-gi oder gir1.2-gtk-3.0 fehlt (tools/install-deps)"; exit 1; }
export QT_QPA_PLATFORM=xcb
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Pipes, named mutexes and temporary files of the run stay in its folder.
export QZ_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

fail() { echo "FAIL $case: $*"; failed=1; }
same() {  # what, got, want
  [ "$2" = "$3" ] || fail "$1: '$2' statt '$3'"
}
same_file() {  # dir of what arrived, dir of what was offered, name
  cmp -s "$1/got-$3" "$2/want-$3" || fail "$3: $(od -c "$1/got-$3" | head -3) statt $(od -c "$2/want-$3" | head -3)"
}
wait_for() {  # file, seconds
  for _ in $(seq 1 $(($2 * 20))); do [ -e "$1" ] && return 0; sleep 0.05; done
  fail "$(basename "$1") kam nicht"
  return 1
}
# Waits for a shown window of that exact name; false (and a failure) after 20 s.
visible() {
  for _ in $(seq 1 200); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "kein Fenster $1"
  return 1
}
# F12 to the window of that name: answered by a line in the sync file ($2) once the program has handled every
# input before it; false (and a failure) when no line comes within 20 s.
answered() {  # window name, sync file
  local lines window
  lines=$(cat "$2" 2>/dev/null | wc -l)
  window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  # GTK takes no key sent to a window: F12 goes to the focus.
  [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null && xdotool key F12 2>/dev/null
  for _ in $(seq 1 400); do
    [ "$(cat "$2" 2>/dev/null | wc -l)" -gt "$lines" ] && return 0
    sleep 0.05
  done
  fail "$1 antwortete nicht auf F12"
  return 1
}
role() {  # dir, role
  QZ_PEER_DIR=$1 "$bin" --gtest_filter="PeersE2E.$2" >"$1/$2.log" 2>&1
}
logs() { for f in "$1"/*.log; do echo "== $f"; tail -20 "$f"; done; }
new_case() {
  case=$1
  dir="$work/$1"
  mkdir -p "$dir"
  touch "$dir/a b.txt" "$dir/ü.txt"
}
# Presses at (x1, y), moves in steps to (x2, y) and releases there; y is 100 unless given.
drag() {
  local x y=${3:-100}
  xdotool mousemove "$1" "$y" && sleep 0.2 && xdotool mousedown 1 && sleep 0.3
  for x in $(seq $(($1 + 10)) 20 "$2") "$2"; do xdotool mousemove "$x" "$y"; sleep 0.05; done
  sleep 0.3
  xdotool mouseup 1
}
# A GTK window at x = 400 in the peer's mode and a role of ours at x = 0 that drags onto it; false when the role
# did not get ready.
drag_onto_gtk() {  # case, GTK mode, role
  new_case "$1"
  /usr/bin/python3 "$here/gtk-peer.py" "$2" "$dir" >"$dir/gtk.log" 2>&1 & target=$!
  wait_for "$dir/gtk-ready" 20 && role "$dir" "$3" & source=$!
  wait_for "$dir/ready" 20 && visible Quelle && visible GTK-Ziel || return 1
  drag 100 500
}
# The source's formats in the order it names them (by number: the predefined ones, then by registration).
order="text dib files rtf html block url "
files="file://$work/%s/a%%20b.txt\r\nfile://$work/%s/%%C3%%BC.txt\r\n"

# ---- the OLE clipboard read by a process of ours, xclip and GTK ------------------------------------------
section_clipboard() {
  new_case clipboard
  role "$dir" ClipboardSource & source=$!
  if wait_for "$dir/ready" 20; then
    clip() { xclip -o -selection clipboard -t "$1"; }
    same text/plain "$(clip text/plain)" "Platzhalter äöü €"
    same text/rtf "$(clip text/rtf)" '{\rtf1 a\{b\}\par}'
    same text/html "$(clip text/html)" "<html><body><!--StartFragment--><b>fett</b><!--EndFragment--></body></html>"
    same text/uri-list "$(clip text/uri-list | od -c)" "$(printf "$files" clipboard clipboard | od -c)"
    same image/png "$(clip image/png | pngtopnm | head -c 10 | od -c | head -1)" "$(printf 'P6\n2 2\n255' | od -c | head -1)"
    same image/bmp "$(clip image/bmp | head -c 2)" "BM"
    role "$dir" ClipboardReader || fail "ClipboardReader"
    for name in text rtf html files block url; do same_file "$dir" "$dir" "$name"; done
    same Reihenfolge "$(tr '\n' ' ' <"$dir/order")" "$order"
    same "DIB-Pixel" "$(tail -c 16 "$dir/got-dib" | od -An -tx1)" "$(tail -c 16 "$dir/want-dib" | od -An -tx1)"
    clip application/x-qz-CF_QZDragDropData >"$dir/xclip-block"
    cmp -s "$dir/xclip-block" "$dir/want-block" || fail "application/x-qz-CF_QZDragDropData"
    /usr/bin/python3 "$here/gtk-peer.py" clipboard >"$dir/gtk.txt" 2>"$dir/gtk.log"
    same "GTK" "$(cat "$dir/gtk.txt")" "text=Platzhalter äöü €
uris=file://$work/clipboard/a%20b.txt file://$work/clipboard/%C3%BC.txt
html=<html><body><!--StartFragment--><b>fett</b><!--EndFragment--></body></html>
png=2x2"
  fi
  touch "$dir/done"
  wait $source || fail "ClipboardSource"
  [ $failed = 0 ] || logs "$dir"
}

# ---- a link alone: text/x-moz-url, encoded as in text/uri-list ------------------------------------------
section_link() {
  new_case link
  role "$dir" ClipboardLink & source=$!
  if wait_for "$dir/ready" 20; then
    same text/x-moz-url "$(xclip -o -selection clipboard -t text/x-moz-url | iconv -f UTF-16LE -t UTF-8 | tr -d '\r')" \
      "https://example.invalid/%C3%A4"
  fi
  touch "$dir/done"
  wait $source || fail ClipboardLink
  [ $failed = 0 ] || logs "$dir"
}

# ---- a drag from one process of ours to another -----------------------------------------------------------
section_drag() {
  new_case drag
  role "$dir" DropTarget & target=$!
  mkdir -p "$dir/source" && touch "$dir/source/a b.txt" "$dir/source/ü.txt"
  wait_for "$dir/ready" 20 && role "$dir/source" DragSource & source=$!
  if wait_for "$dir/source/ready" 20 && visible Quelle && visible Ziel; then
    drag 100 500
    if wait_for "$dir/dropped" 20; then
      for name in text rtf html files block url contents0 contents1; do same_file "$dir" "$dir/source" "$name"; done
      same Reihenfolge "$(tr '\n' ' ' <"$dir/order")" "$order"
      same "DIB-Pixel" "$(tail -c 16 "$dir/got-dib" | od -An -tx1)" "$(tail -c 16 "$dir/source/want-dib" | od -An -tx1)"
    fi
    wait_for "$dir/source/effect" 10 && same Wirkung "$(cat "$dir/source/effect")" "drop 1"
  fi
  touch "$dir/done" "$dir/source/done"
  wait $target || fail DropTarget
  wait $source || fail DragSource
  [ $failed = 0 ] || { logs "$dir"; logs "$dir/source"; }
}

# ---- a drag of ours onto a GTK window: text, files, HTML and PNG --------------------------------------------
section_gtk_target() {
  if drag_onto_gtk gtk-target drop-target DragSource; then
    if wait_for "$dir/gtk-3" 20; then
      same text/plain "$(cat "$dir/gtk-0")" "Platzhalter äöü €"
      same text/uri-list "$(od -c "$dir/gtk-1")" "$(printf "$files" gtk-target gtk-target | od -c)"
      same text/html "$(cat "$dir/gtk-2")" "<html><body><!--StartFragment--><b>fett</b><!--EndFragment--></body></html>"
      same image/png "$(pngtopnm "$dir/gtk-3" | head -c 10 | od -c | head -1)" "$(printf 'P6\n2 2\n255' | od -c | head -1)"
    fi
    wait_for "$dir/effect" 10 && same Wirkung "$(cat "$dir/effect")" "drop 1"
  fi
  touch "$dir/done"
  wait $target || fail "GTK-Ziel"
  wait $source || fail DragSource
  [ $failed = 0 ] || logs "$dir"
}

# ---- beyond our windows the source is still asked: a veto on release, Esc -------------------------------------
section_watched() {
  for how in veto escape; do
    new_case "watched-$how"
    /usr/bin/python3 "$here/gtk-peer.py" drop-target "$dir" >"$dir/gtk.log" 2>&1 & target=$!
    wait_for "$dir/gtk-ready" 20 && { [ $how = veto ] && export QZ_VETO=1; role "$dir" WatchedDragSource; } & source=$!
    if wait_for "$dir/ready" 20 && visible Quelle && visible GTK-Ziel; then
      if [ $how = veto ]; then
        drag 100 500
      else
        xdotool mousemove 100 100 && sleep 0.2 && xdotool mousedown 1 && sleep 0.3
        for x in $(seq 110 20 500); do xdotool mousemove "$x" 100; sleep 0.05; done
        sleep 0.3
        xdotool key Escape && sleep 0.3
        xdotool mouseup 1
      fi
      wait_for "$dir/effect" 10 && same Wirkung "$(cat "$dir/effect")" "cancel 0"
      wait_for "$dir/asked" 10
      if [ $how = veto ]; then same Gefragt "$(cat "$dir/asked")" "0 0 told 1"
      else same Gefragt "$(cat "$dir/asked")" "1 1 told 1"; fi
      # Once GTK has handled every event up to now, no drop has come.
      answered GTK-Ziel "$dir/gtk-sync" && { [ -e "$dir/gtk-dropped" ] || [ -e "$dir/gtk-0" ]; } && fail "GTK nahm den Abwurf"
    fi
    touch "$dir/done"
    kill $target 2>/dev/null
    wait $source || fail WatchedDragSource
    [ $failed = 0 ] || logs "$dir"
  done
}

# ---- virtual files dragged onto a GTK window arrive as temporary files, gone after the drag ----------------
section_virtual() {
  for tmp in writable unwritable; do
    new_case "virtual-$tmp"
    mkdir -p "$dir/tmp"
    tmpdir="$dir/tmp"
    [ $tmp = unwritable ] && touch "$dir/no-folder" && tmpdir="$dir/no-folder"  # no folder can be made in a file
    /usr/bin/python3 "$here/gtk-peer.py" drop-files "$dir" >"$dir/gtk.log" 2>&1 & target=$!
    wait_for "$dir/gtk-ready" 20 && TMPDIR="$tmpdir" role "$dir" VirtualFilesSource & source=$!
    if wait_for "$dir/ready" 20 && visible Quelle && visible GTK-Ziel; then
      drag 100 500
      if [ $tmp = writable ] && wait_for "$dir/gtk-names" 20; then
        same Namen "$(cat "$dir/gtk-names")" "Brief.txt|Brief (2).txt|x"
        cmp -s "$dir/gtk-file-0" "$dir/want-contents0" || fail "Inhalt 0"
        cmp -s "$dir/gtk-file-1" "$dir/want-contents1" || fail "Inhalt 1"
        same "Inhalt 2" "$(wc -c <"$dir/gtk-file-2")" 0
      fi
      [ $tmp = unwritable ] && wait_for "$dir/gtk-0" 20 && same "ohne Ordner" "$(wc -c <"$dir/gtk-0")" 0
    fi
    touch "$dir/done"
    wait $target || fail "GTK-Ziel"
    wait $source || fail VirtualFilesSource
    same "Ordner danach" "$(ls -A "$dir/tmp" | grep qz-drag)" ""
    [ $failed = 0 ] || logs "$dir"
  done
}

# ---- a GTK drag onto a window of ours: text and files --------------------------------------------------------
section_gtk_source() {
  new_case gtk-source
  role "$dir" DropTarget & target=$!
  if wait_for "$dir/ready" 20; then
    /usr/bin/python3 "$here/gtk-peer.py" drag-source "Platzhalter äöü €" "$dir/a b.txt" "$dir/ü.txt" >"$dir/gtk.log" 2>&1 &
    source=$!
    visible Ziel && visible GTK-Quelle && drag 100 500
    if wait_for "$dir/dropped" 20; then
      same_file "$dir" "$dir" text
      same_file "$dir" "$dir" files
    fi
    wait $source
  fi
  touch "$dir/done"
  wait $target || fail DropTarget
  [ $failed = 0 ] || logs "$dir"
}

# ---- GTK drags that allow only copying onto a string grid: text with LF line ends lands as rows, a CSV file is
# imported, also one with an umlaut in its name ------------------------------------------------------------------
# A sortview at x = 400 takes the GTK window's drag onto its row 1 and writes the cells it then prints; it gets the
# options in $grid_options, and $grid_before runs once it shows.
# The message boxes sortview shows (titled by the program's name).
boxes() { xdotool search --name '^sortview$' 2>/dev/null | wc -l; }
grid_options=
grid_before=true
grid_drag() {  # case, x of the drop, the GTK window's text, its file…
  new_case "$1"
  local x=$2
  shift 2
  # shellcheck disable=SC2086
  "$view" --name Gitterziel --at 400 --drag --print --sync "$dir/sync" $grid_options >"$dir/cells" 2>"$dir/sortview.log" &
  target=$!
  visible Gitterziel || { kill $target; wait $target; return 1; }
  grid=$(xdotool search --onlyvisible --name '^Gitterziel$' 2>/dev/null | head -1)
  $grid_before
  /usr/bin/python3 "$here/gtk-peer.py" drag-source "$@" >"$dir/gtk.log" 2>&1 & source=$!
  visible GTK-Quelle && drag 100 "$x" 31
  wait $source
}
# F12 is answered once sortview has handled all before it; Ctrl+Q prints the cells.
grid_settle() {
  local lines
  lines=$(cat "$dir/sync" 2>/dev/null | wc -l)
  xdotool windowfocus --sync "$grid" 2>/dev/null && xdotool key F12
  for _ in $(seq 1 400); do [ "$(cat "$dir/sync" 2>/dev/null | wc -l)" -gt "$lines" ] && return 0; sleep 0.05; done
  fail "sortview antwortete nicht auf F12"
}
grid_close() {
  grid_settle
  xdotool key ctrl+q
  wait $target || fail "sortview endete mit $?"
}
gtk_onto_grid() {  # case, the GTK window's text, its file…
  local name=$1
  shift
  grid_drag "$name" 450 "$@" && grid_close
}
section_grid() {
  gtk_onto_grid grid-text $'Fliese\t12,50\nKleber\t7,25\n'
  same Zellen "$(cat "$dir/cells")" "$(printf '%s\n' 'cells 0: Artikel|Preis' 'cells 1: Fliese|12,50' 'cells 2: Kleber|7,25' \
    'cells 3: Haken|10,00' 'cells 4: Winkel|50,00')"
  [ $failed = 0 ] || logs "$dir"
  printf 'Artikel;Preis\nMöbelgriff;12,50\n' >"$work/Möbel.csv"
  gtk_onto_grid grid-file "" "$work/Möbel.csv"
  same Zellen "$(cat "$dir/cells")" "$(printf '%s\n' 'cells 0: Artikel|Preis' 'cells 1: Möbelgriff|12,50')"
  [ $failed = 0 ] || logs "$dir"
}
# A smaller CSV dropped under an edit on a lower row (4 of an editing grid): the current cell comes up to the last
# row, and what is typed there lands in it; a message box (of a failure) is closed so that sortview can end.
edit_row_4() {
  xdotool mousemove 450 140 click 1 && xdotool type 25
  grid_settle
}
section_grid_smaller() {
  grid_options=--controls grid_before=edit_row_4
  printf 'Artikel;Preis\nFliese;12,50\nKleber;7,25\n' >"$work/kurz.csv"
  if grid_drag grid-file-smaller 450 "" "$work/kurz.csv"; then
    xdotool windowfocus --sync "$grid" 2>/dev/null && xdotool type Q && xdotool key Return
    if ! grid_settle && [ "$(boxes)" -gt 0 ]; then
      xdotool windowactivate --sync "$(xdotool search --name '^sortview$' | head -1)" 2>/dev/null; xdotool key Return
    fi
    grid_close
    same Meldungen "$(grep '^error: ' "$dir/cells")" ""
    same Zellen "$(grep -a '^cells ' "$dir/cells")" "$(printf '%s\n' 'cells 0: Artikel|Preis' 'cells 1: Fliese|12,50' 'cells 2: Q|7,25')"
  fi
  grid_options= grid_before=true
  [ $failed = 0 ] || logs "$dir"
}

# ---- a damaged workbook dragged onto the grid: the message once after the drop, the drop marker gone, the rows
# kept, and sortview ends cleanly ------------------------------------------------------------------------------
# The lime pixels of the drop marker in sortview's window.
marker_pixels() {
  xwd -screen -silent -id "$grid" | xwdtopnm 2>/dev/null | /usr/bin/python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace(): at += 1
    end = at
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[at:end]); at = end
pixels = data[at + 1:]
print(sum(1 for i in range(0, len(pixels) - 2, 3) if pixels[i:i + 3] == b"\x00\xff\x00"))'
}
section_damaged() {
  cp "$here/../grid/data/damaged.xls" "$work/kaputt.xls"
  if grid_drag grid-damaged 550 "" "$work/kaputt.xls"; then  # onto column 1: the marker lies in the window
    for _ in $(seq 1 100); do [ "$(boxes)" -gt 0 ] && break; sleep 0.1; done
    same Meldungsfenster "$(boxes)" 1
    box=$(xdotool search --name '^sortview$' 2>/dev/null | head -1)
    [ -n "$box" ] && xdotool windowactivate --sync "$box" 2>/dev/null; xdotool key Return
    for _ in $(seq 1 200); do [ "$(boxes)" -eq 0 ] && break; sleep 0.1; done
    same "Meldungsfenster danach" "$(boxes)" 0
    grid_settle
    same Markierung "$(marker_pixels)" 0
    grid_close
    same Meldungen "$(grep '^error: ' "$dir/cells")" "error: Cannot open file $work/kaputt.xls"
    same Zellen "$(grep '^cells ' "$dir/cells")" "$(printf '%s\n' 'cells 0: Artikel|Preis' 'cells 1: Leiste|20,00' \
      'cells 2: Schraube|100,00' 'cells 3: Haken|10,00' 'cells 4: Winkel|50,00')"
  fi
  [ $failed = 0 ] || logs "$dir"
}

# ---- HTML between GTK and our text drags: our text target takes the fragment, GTK gets our HTML ------------
# A GTK drag of HTML alone onto the window of a role of ours, and what reached the role's text.
gtk_html_onto() {  # case, role, html, what the role got
  new_case "$1"
  role "$dir" "$2" & target=$!
  if wait_for "$dir/ready" 20; then
    /usr/bin/python3 "$here/gtk-peer.py" drag-html "$3" >"$dir/gtk.log" 2>&1 & source=$!
    visible Ziel && visible GTK-Quelle && drag 100 500
    wait_for "$dir/dropped" 20 && same "Text" "$(cat "$dir/got-text")" "$4"
    wait $source
  fi
  touch "$dir/done"
  wait $target || fail "$2"
  [ $failed = 0 ] || logs "$dir"
}
# A text drag of a role of ours onto a GTK window that reads text and HTML.
text_onto_gtk() {  # case, role, text, fragment (as printf reads it)
  if drag_onto_gtk "$1" drop-text "$2" && wait_for "$dir/gtk-1" 20; then
    same text/plain "$(cat "$dir/gtk-0")" "$3"
    same text/html "$(tr -d '\r' <"$dir/gtk-1")" \
      "$(printf "<HTML>\n<BODY>\n<!--StartFragment-->$4\n<!--EndFragment-->\n</BODY>\n</HTML>")"
  fi
  touch "$dir/done"
  wait $target || fail "GTK-Ziel"
  wait $source || fail "$2"
  [ $failed = 0 ] || logs "$dir"
}
section_html() {
  gtk_html_onto gtk-html-source TextDropTarget "<b>fett</b>" "<b>fett</b>"
  text_onto_gtk gtk-html-target TextDragSource "<b>fett</b>" "<b>fett</b>"
}

# ---- a drag whose source raises for its data: GTK gets nothing, the source lives on ------------------------------
section_raising() {
  if drag_onto_gtk raising-source drop-text RaisingDragSource; then
    wait_for "$dir/gtk-1" 20 && same "Daten" "$(cat "$dir/gtk-0" "$dir/gtk-1")" ""
    wait_for "$dir/effect" 10
  fi
  touch "$dir/done"
  wait $target || fail "GTK-Ziel"
  wait $source || fail RaisingDragSource
  wait_for "$dir/alive" 5 && same "Quelle" "$(cat "$dir/alive")" "asked"
  [ $failed = 0 ] || logs "$dir"
}

# ---- the form binding: a placeholder's "§" reaches a program that reads HTML as UTF-8, and HTML alone from GTK
# reaches the text-drop callback in Windows-1252 ----------------------------------------------------------------
section_binding() {
  text_onto_gtk binding-html-target BindingDragSource "[§ 35a Summe Netto]" '[\302\247 35a Summe Netto]'
  gtk_html_onto binding-html-source BindingDropTarget "für Grüße" "edit für Grüße"
}

# ---- a GTK source that goes away in the middle of its drag over our window -----------------------------------
section_vanished() {
  new_case vanished
  role "$dir" DropTargetOutlivesItsPeer & target=$!
  if wait_for "$dir/ready" 20; then
    /usr/bin/python3 "$here/gtk-peer.py" drag-source "weg" "$dir/a b.txt" >"$dir/gtk.log" 2>&1 & source=$!
    visible Ziel && visible GTK-Quelle
    xdotool mousemove 100 100 && sleep 0.2 && xdotool mousedown 1 && sleep 0.3
    for x in $(seq 110 20 500); do xdotool mousemove "$x" 100; sleep 0.05; done
    kill -9 $source; wait $source 2>/dev/null
    for x in $(seq 500 -10 450); do xdotool mousemove "$x" 100; sleep 0.05; done
    xdotool mouseup 1
    # The target has handled the drag's end before it is told to finish.
    answered Ziel "$dir/sync"
  fi
  touch "$dir/done"
  wait $target || fail DropTargetOutlivesItsPeer
  wait_for "$dir/alive" 5
  [ $failed = 0 ] || logs "$dir"
}

parts=("clipboard link drag gtk_target watched" "virtual gtk_source grid damaged" "grid_smaller html raising binding vanished")
if [ -n "$part" ]; then sections=${parts[$((part - 1))]}; else sections=${parts[*]}; fi
for section in $sections; do "section_$section"; done
exit $failed
