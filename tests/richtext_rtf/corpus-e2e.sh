#!/usr/bin/env bash
# Documents written by real word processors read as their writers show them. From the sources in CORPUS,
# LibreOffice (the .fodt and .html files) and pandoc (the .md files) write RTF, and each writer's own text export
# of the source is the expected text. rfconvert's text of that RTF, of its RFF read back (text and binary form),
# and LibreOffice's text of the RTF and the HTML rfconvert writes of it must all give the expected text.
# Normalised alike on both sides: a byte order mark, CR, empty lines, white space at the end of a line and the list
# markers at the start of one; on pandoc's side its wording of note references ("[1]"), of the notes below the text
# and of pictures ("[alt]"); in LibreOffice's text of HTML, the no-break spaces of a marker's tab, the indent of
# list items and the notes below the text.
# With RFEDIT (under tools/with-xvfb), rfedit opens each RTF and saves it (Ctrl+S): rfconvert's text of the saved
# file must give the expected text too.
#   tests/richtext_rtf/corpus-e2e.sh RFCONVERT CORPUS [RFEDIT]   Exit 77: soffice or pandoc missing (skipped).
set -uo pipefail
convert=$1 corpus=$2 edit=${3:-}
for program in soffice pandoc; do
  command -v "$program" >/dev/null 2>&1 || { echo "SKIP: $program missing (tools/install-deps)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# LibreOffice converts many files in one start: FORMAT, input filter (or ""), output folder, files.
office() {
  local format=$1 filter=$2 out=$3
  shift 3
  soffice --headless --norestore -env:UserInstallation="file://$work/lo" ${filter:+--infilter="$filter"} \
    --convert-to "$format" --outdir "$out" "$@" >/dev/null 2>&1
}
text='txt:Text (encoded):UTF8'
web='HTML (StarWriter)'

normalised() {  # file
  sed -e '1s/^\xEF\xBB\xBF//' -e 's/\r$//' -e 's/[[:space:]]*$//' \
      -e 's/^[[:space:]]*\([0-9]\{1,\}[.)]\|[a-z][.)]\|[•◦▪∙·*–-]\)[[:space:]]\{1,\}//' -e '/^$/d' -e '$a\' "$1"
}
html_normalised() {  # file: HTML lays out a marker's tab with no-break spaces; the notes follow the text
  sed -e 's/\xC2\xA0/ /g' -e 's/^[[:space:]]*//' -e '/^[0-9]\{1,\} \{0,1\}[^0-9 .)]/d' "$1" >"$1.html"
  normalised "$1.html"
}
pandoc_normalised() {  # file: pandoc's notes below the text, its note references and pictures
  sed -e '/^\[[0-9]\{1,\}\] /d' -e 's/\[\([0-9]\{1,\}\)\]/\1/g' -e 's/\[[^]]*\]//g' "$1" >"$1.pandoc"
  normalised "$1.pandoc"
}

mkdir -p "$work"/{src,expected,rtf,txt,written,peer}
cp "$corpus"/* "$work/src/"
office rtf "" "$work/rtf" "$work"/src/*.fodt
office "$text" "" "$work/expected" "$work"/src/*.fodt
office rtf "$web" "$work/rtf" "$work"/src/*.html
office "$text" "$web" "$work/expected" "$work"/src/*.html
names=()
for source in "$work"/src/*.fodt "$work"/src/*.html; do
  name=$(basename "${source%.*}")
  normalised "$work/expected/$name.txt" >"$work/expected/$name"
  names+=("$name")
done
for source in "$work"/src/*.md; do
  name=$(basename "$source" .md)
  (cd "$work/src" && pandoc -s -t rtf "$name.md" -o "$work/rtf/$name.rtf" &&
     pandoc -t plain --wrap=none "$name.md" -o "$work/expected/$name.txt") || fail "pandoc: $name"
  pandoc_normalised "$work/expected/$name.txt" >"$work/expected/$name"
  names+=("$name")
done

same() {  # what, expected file, text file[, normalising function]
  diff "$2" <("${4:-normalised}" "$3") >"$work/diff" || { fail "$1:"; cat "$work/diff"; }
}

# rfedit shows the RTF and saves it with Ctrl+S; F12 is answered in the sync file once every key before it is
# handled. Its saved file as rfconvert's text.
edited() {  # name, RTF
  local window="" sync=$work/edit/$1.sync saved=$work/edit/$1.rff
  QT_QPA_PLATFORM=xcb "$edit" "$2" --save "$saved" --sync "$sync" 2>"$work/edit/$1.log" &
  local pid=$!
  for _ in $(seq 1 200); do
    window=$(xdotool search --onlyvisible --name "^rfedit - $1.rtf\$" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key ctrl+s F12
    for _ in $(seq 1 400); do [ -s "$sync" ] && break; sleep 0.05; done
    xdotool key ctrl+q
  else
    fail "$1: rfedit shows no window"
    kill "$pid"
  fi
  wait "$pid" || { fail "$1: rfedit ended with $?"; tail -20 "$work/edit/$1.log"; }
  "$convert" "$saved" "$saved.txt" 2>"$work/log" || { fail "$1: rfconvert of rfedit's file"; cat "$work/log"; }
  same "$1: rfedit's saved file" "$work/expected/$1" "$saved.txt"
}
mkdir -p "$work/edit"

for name in "${names[@]}"; do
  rtf=$work/rtf/$name.rtf
  [ -s "$rtf" ] || { fail "$name: no RTF written"; continue; }
  grep -q . "$work/expected/$name" || fail "$name: the writer's text is empty"
  "$convert" "$rtf" "$work/txt/$name.txt" 2>"$work/log" || { fail "$name: rfconvert to text"; cat "$work/log"; }
  same "$name: rfconvert's text" "$work/expected/$name" "$work/txt/$name.txt"
  for form in "" --binary; do
    rff=$work/txt/$name$form.rff
    "$convert" $form "$rtf" "$rff" 2>"$work/log" && "$convert" "$rff" "$rff.txt" 2>>"$work/log" ||
      { fail "$name: rfconvert $form to RFF and back"; cat "$work/log"; }
    same "$name: rfconvert's RFF $form read back" "$work/expected/$name" "$rff.txt"
  done
  [ -n "$edit" ] && edited "$name" "$rtf"
  "$convert" "$rtf" "$work/written/$name.rtf" 2>"$work/log" || { fail "$name: rfconvert to RTF"; cat "$work/log"; }
  "$convert" "$rtf" "$work/written/$name-html.html" 2>"$work/log" || { fail "$name: rfconvert to HTML"; cat "$work/log"; }
done
office "$text" "" "$work/peer" "$work"/written/*.rtf
office "$text" "$web" "$work/peer" "$work"/written/*.html
for name in "${names[@]}"; do
  same "$name: LibreOffice reading rfconvert's RTF" "$work/expected/$name" "$work/peer/$name.txt"
  same "$name: LibreOffice reading rfconvert's HTML" "$work/expected/$name" "$work/peer/$name-html.txt" html_normalised
done
[ $failed = 0 ] && echo PASS
exit $failed
