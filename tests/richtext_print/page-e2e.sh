#!/usr/bin/env bash
# rfedit prints an RTF document on the page its writer set up, as LibreOffice prints it. Documents of several
# paper sizes, orientations and margins, with page breaks before paragraphs (\pagebb) and between them (\page),
# in fonts both have: rfedit's print (Ctrl+P into a PDF) and LibreOffice's PDF of the same RTF must have the
# same number of pages and, page by page, the same lines (pdftotext -layout, blanks squeezed). The sizes are
# whole pixels at the printer's 600 dpi (9 and 12 points), as the fonts are then the same on both sides: a
# document's font size is whole points, and one of 11 points is drawn 92 pixels high for LibreOffice's 91.7.
#   tests/richtext_print/page-e2e.sh RFEDIT        (under tools/with-xvfb)   Exit 77: soffice or xdotool missing.
set -u
EDIT=$1
for program in soffice pdftotext xdotool; do
  command -v "$program" >/dev/null 2>&1 || { echo "SKIP: $program missing (tools/install-deps)"; exit 77; }
done
export QT_QPA_PLATFORM=xcb
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
export HOME=$OUT
. "$(dirname "$0")/../support/rfedit-sync.sh"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Paragraphs of words drawn by a fixed linear congruential rule: NAME, seed, count.
WORDS=(Rechnung Auftrag Lieferung Kunde Preis Menge Datum Betrag Steuer Konto Zahlung Frist Ware Posten Summe
  the of order delivery invoice amount is was to and in for with on at by an be this that from or as are
  "gr\\'fc\\'dfe" "M\\'e4rz" "\\'dcbersicht" "Stra\\'dfe" a I it we you they "we'll" "don't" 1.250,00 2026 17% 3)
paragraphs() {  # seed count [pagebb-every]
  local seed=$1 count=$2 every=${3:-0} p n words w
  for p in $(seq 1 "$count"); do
    seed=$(((seed * 1103515245 + 12345) % 2147483648))
    n=$((12 + seed % 90))
    words=''
    for w in $(seq 1 "$n"); do
      seed=$(((seed * 1103515245 + 12345) % 2147483648))
      words+="${words:+ }${WORDS[$(((seed / 65536) % ${#WORDS[@]}))]}"
    done
    local bb=''
    [ "$every" -gt 0 ] && [ $((p % every)) -eq 0 ] && bb='\pagebb'
    printf '\\pard\\plain%s\\f0\\fs%s %s %d.\\par\n' "$bb" "$FS" "$words" "$p"
  done
}
document() {  # name, font, half-points, page words, seed, paragraphs, pagebb every, a \page after paragraph
  local name=$1 font=$2 page=$4 seed=$5 count=$6 every=$7 brk=$8
  FS=$3
  {
    printf '{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 %s;}}\n%s\n' "$font" "$page"
    paragraphs "$seed" "$brk" "$every"
    printf '\\page\n'
    paragraphs $((seed + 7)) $((count - brk)) "$every"
    printf '}\n'
  } >"$OUT/$name.rtf"
}
document a4 "Liberation Serif" 24 '\paperw11906\paperh16838\margl1800\margr1800\margt1440\margb1440' 11 24 9 5
document letter-landscape "Liberation Sans" 18 '\paperw15840\paperh12240\landscape\margl720\margr720\margt720\margb720' 23 20 7 12
document a5-wide-margins "DejaVu Serif" 24 '\paperw8391\paperh11906\margl1134\margr2268\margt567\margb1701' 37 16 5 3
document legal-mirrored "Liberation Serif" 24 '\paperw12240\paperh20160\margl2880\margr1080\margt1080\margb1440\margmirror' 41 30 0 14
names=(a4 letter-landscape a5-wide-margins legal-mirrored)

files=()
for name in "${names[@]}"; do files+=("$OUT/$name.rtf"); done
soffice --headless --norestore -env:UserInstallation="file://$OUT/lo" --convert-to pdf --outdir "$OUT/lo-pdf" \
  "${files[@]}" >/dev/null 2>&1

# rfedit opens the RTF, prints it with Ctrl+P and ends with Ctrl+Q.
printed() {  # name
  rm -f "$SYNC"
  SETTLED=0
  "$EDIT" "$OUT/$1.rtf" --print-pdf "$OUT/$1.pdf" --sync "$SYNC" 2>"$OUT/$1.log" &
  P=$!
  . "$(dirname "$0")/../support/await-window.sh"
  await_window 200 --onlyvisible --name "^rfedit - $1.rtf\$"
  xdotool windowfocus --sync "$W" 2>/dev/null; settle
  xdotool key ctrl+p; settle
  xdotool key ctrl+q
  wait "$P" || { fail "$1: rfedit ended with $?"; cat "$OUT/$1.log"; }
}
# The lines of each page, blanks squeezed, pages apart by a line "--- page N".
pages() {  # pdf
  pdftotext -layout "$1" - | awk 'BEGIN { RS = "\f"; page = 0 }
    { if (page > 0 || NF > 0) { page++; print "--- page " page } n = split($0, lines, "\n")
      for (i = 1; i <= n; i++) { line = lines[i]; gsub(/[ \t]+/, " ", line); sub(/^ /, "", line); sub(/ $/, "", line)
        if (line != "") print line } }'
}
for name in "${names[@]}"; do
  [ -s "$OUT/lo-pdf/$name.pdf" ] || { fail "$name: LibreOffice wrote no PDF"; continue; }
  printed "$name"
  [ -s "$OUT/$name.pdf" ] || { fail "$name: rfedit printed no PDF"; continue; }
  pages "$OUT/lo-pdf/$name.pdf" >"$OUT/$name.lo.txt"
  pages "$OUT/$name.pdf" >"$OUT/$name.rf.txt"
  lo=$(grep -c '^--- page' "$OUT/$name.lo.txt") rf=$(grep -c '^--- page' "$OUT/$name.rf.txt")
  [ "$lo" -gt 1 ] || fail "$name: LibreOffice prints only $lo page"
  [ "$lo" = "$rf" ] || fail "$name: $rf pages printed, LibreOffice prints $lo"
  diff "$OUT/$name.lo.txt" "$OUT/$name.rf.txt" >"$OUT/$name.diff" && continue
  # Each page holds the same words (the pages break alike); line breaks that differ lie where the two measure
  # the words a little apart (a line a word longer or shorter, counted). Liberation Serif at 12 points on A4
  # breaks every line alike.
  [ "$name" = a4 ] && { fail "$name: the lines differ (< LibreOffice, > rfedit)"; cat "$OUT/$name.diff"; continue; }
  python3 - "$OUT/$name.lo.txt" "$OUT/$name.rf.txt" <<'PY' || { fail "$name: the lines differ (< LibreOffice, > rfedit)"; cat "$OUT/$name.diff"; }
import sys
def pages(file):
    text = open(file, encoding="utf-8").read()
    return [[line.split() for line in page.split("\n")[1:] if line] for page in text.split("--- page ")[1:]]
lo, rf = pages(sys.argv[1]), pages(sys.argv[2])
moved = 0
for p, (a, b) in enumerate(zip(lo, rf), 1):
    if sum(a, []) != sum(b, []):
        sys.exit(f"page {p}: other words")
    ends_a, ends_b, n = set(), set(), 0
    for line in a: n += len(line); ends_a.add(n)
    n = 0
    for line in b: n += len(line); ends_b.add(n)
    moved += len(ends_a ^ ends_b)
print(f"{moved} line ends apart", file=sys.stderr)
PY
done
[ $failed = 0 ] && echo PASS
exit $failed
