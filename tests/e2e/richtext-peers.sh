#!/bin/sh
# Other programs read the golden HTML and RTF of the rich text model: headless Chromium shows the HTML's
# text, LibreOffice converts the RTF to ODT with its paragraphs, bookmarks, notes, pictures and lists.
# Usage: richtext-peers.sh GOLDENDIR   Exit 77: chromium or soffice missing (skipped).
set -u
GOLDEN=$1
. "$(dirname "$0")/peer-tools.sh"
peer_tools chromium soffice unzip

for html in every-kind.htm every-kind-xhtml.htm; do
  DOM=$(chromium --headless --no-sandbox --disable-gpu --user-data-dir="$TMP/chromium" --dump-dom \
        "file://$GOLDEN/$html" 2>/dev/null)
  for text in 'Plain &amp; &lt;text&gt;' 'labelI' '<li value="1">numbered item</li>' 'bullet item'; do
    printf '%s\n' "$DOM" | grep -qF -- "$text" || fail "$html: chromium shows no: $text"
  done
done

cp "$GOLDEN/every-kind.rtf" "$TMP/"
soffice --headless --norestore -env:UserInstallation="file://$TMP/lo" --convert-to odt --outdir "$TMP" \
  "$TMP/every-kind.rtf" >/dev/null 2>&1 || fail "soffice could not convert"
XML=$(unzip -p "$TMP/every-kind.odt" content.xml) || fail "no content.xml"
for text in 'numbered item' 'bullet item' 'text:bookmark' 'example.com/?q=%22x%22' 'text:note' 'note text' 'draw:image' 'text:list' \
            'label'; do
  printf '%s\n' "$XML" | grep -qF -- "$text" || fail "ODT holds no: $text"
done
echo "PASS"
