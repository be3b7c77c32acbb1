#!/bin/sh
# A word processor's numbered lists survive rfconvert: LibreOffice's plain text of the RTF that rfconvert writes
# from its RTF numbers the items as LibreOffice's plain text of the original does.
# Usage: richtext-lists.sh RFCONVERT RTF   Exit 77: soffice missing (skipped).
set -u
RFCONVERT=$1
SOURCE=$2
. "$(dirname "$0")/peer-tools.sh"
peer_tools soffice

mkdir "$TMP/original" "$TMP/written"
cp "$SOURCE" "$TMP/original/lists.rtf"
"$RFCONVERT" "$SOURCE" "$TMP/written/lists.rtf" || fail "rfconvert could not convert"
for dir in original written; do
  soffice --headless --norestore -env:UserInstallation="file://$TMP/lo" --convert-to "txt:Text (encoded):UTF8" \
    --outdir "$TMP/$dir" "$TMP/$dir/lists.rtf" >/dev/null 2>&1 || fail "soffice could not convert the $dir file"
done
# the markers and the texts, without the indents
numbers() { sed 's/^\xEF\xBB\xBF//; s/^[[:space:]]*//; s/[[:space:]]\{1,\}/ /g; s/ $//' "$1"; }
numbers "$TMP/original/lists.txt" >"$TMP/original.txt"
numbers "$TMP/written/lists.txt" >"$TMP/written.txt"
grep -qF 'Nr. 1. Fliesen verlegen' "$TMP/original.txt" || fail "the original is not numbered: $(cat "$TMP/original.txt")"
diff "$TMP/original.txt" "$TMP/written.txt" || fail "the written lists are numbered otherwise"
echo "PASS"
