#!/bin/sh
# Bookmarks and the links to them survive rfconvert into RTF and HTML as LibreOffice reads them: every bookmark
# of its name (letters beyond Windows-1252 too) and every link to "#" and that name.
# Usage: richtext-bookmarks.sh RFCONVERT   Exit 77: soffice or unzip missing (skipped).
set -u
RFCONVERT=$1
. "$(dirname "$0")/peer-tools.sh"
peer_tools soffice unzip

# "Ziel", "GrЖe" (a \u) and "Größe" (Windows-1252 bytes, linked to from a run in a Cyrillic font)
cat >"$TMP/source.rtf" <<'RTF'
{\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset204 Arial Cyr;}}\f0 {\*\bkmkstart Ziel}{\*\bkmkend Ziel}Eins
{\*\bkmkstart Gr\u1046?e}{\*\bkmkend Gr\u1046?e}Zwei {\*\bkmkstart Gr\'f6\'dfe}{\*\bkmkend Gr\'f6\'dfe}Drei\par
{\field{\*\fldinst HYPERLINK \\l "Ziel"}{\fldrslt a}} {\field{\*\fldinst HYPERLINK \\l "Gr\u1046?e"}{\fldrslt b}}
{\f1 {\field{\*\fldinst HYPERLINK \\l "Gr\u246?\u223?e"}{\fldrslt c}}}\par}
RTF
expected=$(printf '%s\n' 'name="Größe"' 'name="GrЖe"' 'name="Ziel"' 'href="#Größe"' 'href="#GrЖe"' 'href="#Ziel"' | sort)
for out in written.rtf written.html; do
  "$RFCONVERT" "$TMP/source.rtf" "$TMP/$out" || fail "rfconvert could not write $out"
  filter=""
  [ "$out" = written.html ] && filter="--infilter=HTML (StarWriter)"
  rm -f "$TMP/written.odt"
  soffice --headless --norestore -env:UserInstallation="file://$TMP/lo" ${filter:+"$filter"} --convert-to odt \
    --outdir "$TMP" "$TMP/$out" >/dev/null 2>&1 || fail "soffice could not convert $out"
  found=$(unzip -p "$TMP/written.odt" content.xml | grep -o 'text:bookmark text:name="[^"]*"\|xlink:href="[^"]*"' |
          sed 's/^text:bookmark text://; s/^xlink://' | sort -u)
  [ "$found" = "$expected" ] || fail "$out: LibreOffice reads
$found
where the document holds
$expected"
done
echo "PASS"
