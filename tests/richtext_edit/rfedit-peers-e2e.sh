#!/usr/bin/env bash
# Drags from other processes onto rfedit under X: rfedit at x = 640 shows "Brief" and "Ende"; sortview (cells
# that need quoting) and then a second rfedit (a plain and a bold word) at x = 0 are the sources. A drag of
# each that passes over rfedit's text and is let go below the windows leaves rfedit's picture as it was (no
# drop caret); the grid's block dropped behind "Brief" arrives as the grid's text, the bold word dropped below
# the text (behind "Ende") arrives bold. Last a GTK program drags a UTF-8 text file with "Ω" and an emoji
# below the text: rfedit has no default Unicode style, yet both arrive. Then "XYZ" pasted and a file list
# without pictures pasted after it (nothing goes in): one Ctrl+Z takes "XYZ" back; the last line copied reaches
# another program (xclip) whole. rfedit saves, rfconvert gives its text (without a display) and RTF.
#   tests/richtext_edit/rfedit-peers-e2e.sh SORTVIEW RFEDIT RFCONVERT        (under tools/with-xvfb)
set -uo pipefail
view=$1 edit=$2 convert=$3
for program in xdotool xwd; do
  command -v "$program" >/dev/null || { echo "rfedit-peers-e2e: $program fehlt (tools/install-deps)"; exit 1; }
done
/usr/bin/python3 -c 'import gi' 2>/dev/null || { echo "rfedit-peers-e2e: python3-gi fehlt (tools/install-deps)"; exit 1; }
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QZ_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
same() { [ "$2" = "$3" ] || fail "$1: '$2' statt '$3'"; }
# The id of the shown window of that exact name, waited for up to 20 s.
window() {
  local w
  for _ in $(seq 1 200); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  fail "kein Fenster $1"
  return 1
}
# F12 to the window: answered by a line in the sync file once the program has handled every input before it.
answered() {  # window id, sync file
  local lines
  lines=$(cat "$2" 2>/dev/null | wc -l)
  xdotool windowfocus --sync "$1" 2>/dev/null; xdotool key F12
  for _ in $(seq 1 400); do [ "$(cat "$2" 2>/dev/null | wc -l)" -gt "$lines" ] && return 0; sleep 0.05; done
  fail "keine Antwort auf F12 in $2"
  return 1
}
# Presses at (x1, y1) and moves in steps to (x2, y2); there it lets go, or moves on below the windows and lets
# go there.
drag() {  # x1 y1 x2 y2 [away]
  local x
  xdotool mousemove "$1" "$2" && sleep 0.2 && xdotool mousedown 1 && sleep 0.3
  for x in $(seq $(($1 + 10)) 40 "$3") "$3"; do xdotool mousemove "$x" "$4"; sleep 0.05; done
  xdotool mousemove "$(($3 + 20))" "$4"; sleep 0.3
  if [ "${5:-}" = away ]; then
    for y in 200 400 600; do xdotool mousemove "$3" "$y"; sleep 0.05; done
    sleep 0.3
  fi
  xdotool mouseup 1
}
picture() { xwd -silent -id "$target" | md5sum; }
# rfedit's picture once two taken a tenth of a second apart agree (its focus may just have gone).
steady_picture() {
  local a b
  b=$(picture)
  for _ in $(seq 1 20); do
    sleep 0.1
    a=$b b=$(picture)
    [ "$a" = "$b" ] && break
  done
  echo "$b"
}
# rfedit shows the picture again within 2 s; focusing it would repaint it, so it is looked at without.
shows_again() {  # what, picture
  for _ in $(seq 1 40); do [ "$(picture)" = "$2" ] && return 0; sleep 0.05; done
  fail "$1: rfedit zeigt anderes als vorher"
}

# From the source window, a drag that passes over rfedit and leaves it must leave rfedit's picture as it was;
# then a drag that drops on rfedit.
pass_then_drop() {  # what, select function, source window, its sync file, press x y, pass-over y, drop x y
  local before
  "$2"
  before=$(steady_picture)
  drag "$5" "$6" 760 "$7" away
  answered "$3" "$4"
  shows_again "$1" "$before"
  "$2"
  drag "$5" "$6" "$8" "$9"
  answered "$3" "$4" && answered "$target" "$work/sync-target"
}

printf '{\\rtf1 Brief\\par Ende\\par}' >"$work/brief.rtf"
"$edit" "$work/brief.rtf" --at 640 --save "$work/saved.rff" --sync "$work/sync-target" 2>"$work/target.log" &
pid_target=$!
target=$(window "rfedit - brief.rtf") || exit 1

# ---- sortview: a block of quoted cells ------------------------------------------------------------------------
printf 'Schraube\t100,00\na "b"\\r\\nc\t"Zoll\n' >"$work/cells.txt"
"$view" --name Quelle --cells "$work/cells.txt" --drag --print --sync "$work/sync-grid" >"$work/grid.txt" \
  2>"$work/grid.log" &
pid_grid=$!
if grid=$(window Quelle); then
  # Row 1 and 2 of both columns; the block is dragged from its first cell.
  select_block() {
    xdotool windowfocus --sync "$grid" 2>/dev/null
    xdotool mousemove 50 31 click 1; sleep 0.3
    xdotool keydown shift; xdotool mousemove 150 52 click 1; xdotool keyup shift
    answered "$grid" "$work/sync-grid"
  }
  pass_then_drop "Zug aus sortview" select_block "$grid" "$work/sync-grid" 50 31 14 800 10
  xdotool windowfocus --sync "$grid" 2>/dev/null; xdotool key ctrl+q
fi
wait $pid_grid || fail "sortview endete mit $?"
same "sortview" "$(cat "$work/grid.txt")" "$(printf '%s\n' 'drag stop 1' 'cells 0: Artikel|Preis' \
  'cells 1: Schraube|100,00' "cells 2: a \"b\"$(printf '\r')" 'c|"Zoll')"

# ---- a second rfedit: a bold word ---------------------------------------------------------------------------
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 normal {\\b fett}\\par}' >"$work/quelle.rtf"
"$edit" "$work/quelle.rtf" --sync "$work/sync-source" 2>"$work/source.log" &
pid_source=$!
if source=$(window "rfedit - quelle.rtf"); then
  # The bold word selected by a double click, then dragged with the button pressed again.
  select_word() {
    xdotool windowfocus --sync "$source" 2>/dev/null
    xdotool mousemove 72 12 click --repeat 2 --delay 80 1
    answered "$source" "$work/sync-source"; sleep 0.6  # past the double-click time
  }
  pass_then_drop "Zug aus rfedit" select_word "$source" "$work/sync-source" 72 12 30 800 200
  xdotool windowfocus --sync "$source" 2>/dev/null; xdotool key ctrl+q
fi
wait $pid_source || fail "das zweite rfedit endete mit $?"

# ---- GTK: a UTF-8 text file, dragged as a file ----------------------------------------------------------------
printf 'Ω \360\237\230\200' >"$work/zeichen.txt"
/usr/bin/python3 "$(dirname "$0")/../dragdrop/gtk-peer.py" drag-source "" "$work/zeichen.txt" 2>"$work/gtk.log" &
pid_gtk=$!
if window GTK-Quelle >/dev/null; then
  drag 100 100 800 200
  answered "$target" "$work/sync-target"
fi
wait $pid_gtk || fail "die GTK-Quelle endete mit $?"

# ---- the clipboard: "XYZ" pasted at the end, then a file list without pictures (a .doc as a file manager
# copies it), which inserts nothing: one Ctrl+Z takes "XYZ" back ---------------------------------------------------
if command -v xclip >/dev/null; then
  printf 'Brief' >"$work/brief.doc"
  xdotool windowfocus --sync "$target" 2>/dev/null
  printf XYZ | xclip -selection clipboard; xdotool key ctrl+End ctrl+v; answered "$target" "$work/sync-target"
  printf 'file://%s\r\n' "$work/brief.doc" | xclip -selection clipboard -t text/uri-list
  xdotool key ctrl+v; answered "$target" "$work/sync-target"
  xdotool key ctrl+z; answered "$target" "$work/sync-target"
  # The last line copied reaches another program whole.
  xdotool key ctrl+End shift+Home ctrl+c; answered "$target" "$work/sync-target"
  same "Ctrl+C" "$(xclip -o -selection clipboard -t UTF8_STRING)" "EndefettΩ 😀"
else
  fail "xclip fehlt (tools/install-deps)"
fi

xdotool windowfocus --sync "$target" 2>/dev/null; xdotool key ctrl+s
answered "$target" "$work/sync-target"
xdotool key ctrl+q
wait $pid_target || fail "rfedit endete mit $?"
env -u DISPLAY "$convert" "$work/saved.rff" "$work/saved.txt" || fail "rfconvert txt without a display"
"$convert" "$work/saved.rff" "$work/saved.rtf" || fail "rfconvert rtf"
# UTF-8 with its mark: Windows-1252 cannot hold the text.
same Text "$(tr -d '\r' <"$work/saved.txt")" "$(printf '\357\273\277BriefSchraube\t100,00\n"a ""b""\nc"\t"""Zoll"\nEndefettΩ 😀')"
grep -q '\\b[ \\].*fett' "$work/saved.rtf" || fail "fett nicht fett: $(cat "$work/saved.rtf")"
# The text file's characters: "Ω" and the emoji's two UTF-16 units.
grep -q '\\u937 .*\\u55357 \\u56832 ' "$work/saved.rtf" || fail "Ω und Emoji fehlen: $(cat "$work/saved.rtf")"
[ $failed = 0 ] || for f in "$work"/*.log; do echo "== $f"; tail -20 "$f"; done
exit $failed
