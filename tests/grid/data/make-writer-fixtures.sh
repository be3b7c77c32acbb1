#!/bin/sh
# Writes the fixtures of workbooks and text files as other programs write them, all of one price list (texts
# with umlauts and "€", quotes, the delimiters, line breaks, a lone inch sign, blanks at both ends) and, in
# the workbooks, formulas:
#   openpyxl.xlsx           python3-openpyxl: inline texts, formulas without a saved result (<v></v>)
#   xlsxwriter.xlsx         python3-xlsxwriter: shared strings with escaped characters (a CR as _x000D_, a
#                           literal "_x0041_" as _x005F_x0041_), formulas with their saved results
#   xlsxwriter-recalc.xlsx  the same in xlsxwriter's constant-memory mode: inline texts, formulas whose
#                           result is left to recalculation (<v></v>)
#   gnumeric.xlsx           Gnumeric's ssconvert saves openpyxl.xlsx (results computed, indented XML)
#   libreoffice-utf8.csv    LibreOffice (soffice --convert-to csv): ",", every text quoted, UTF-8, LF rows
#   libreoffice-1252.csv    LibreOffice: ";", Windows-1252
#   gnumeric-utf8.csv       ssconvert (stf_assistant): ";", UTF-8, CR LF rows and LF inside quoted cells
#   gnumeric-1252.csv       ssconvert: ",", Windows-1252, CR LF rows
#   bom.csv                 python3's csv module: ";", UTF-8 with a byte-order mark (utf-8-sig), CR LF rows
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$here" <<'PY'
import csv
import sys
import openpyxl
import xlsxwriter

here = sys.argv[1]
rows = [("Artikel", "Preis", "Notiz", "Formel"),
        ('Rohr 3/4"', 12.5, 'er sagte "ja"', "=B2*2"),
        ("Gr\u00f6\u00dfe \u20ac", 25, "zwei\nZeilen", '=A3&"!"'),
        ("a,b;c", 3, 'drei\nganze\nZeilen mit "Zoll"', "=B4>2"),
        ('"', -1, "  Blanks  ", "=B5+B6"),
        ("Ende", 1000, "x", None)]
results = [None, 25, "Gr\u00f6\u00dfe \u20ac!", True, 999, None]

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Daten"
for row in rows:
    sheet.append(row)
book.save(here + "/openpyxl.xlsx")

for name, options in (("xlsxwriter", {}), ("xlsxwriter-recalc", {"constant_memory": True})):
    book = xlsxwriter.Workbook("%s/%s.xlsx" % (here, name), options)
    sheet = book.add_worksheet("Daten")
    for r, row in enumerate(rows):
        for c, value in enumerate(row[:3] if r else row):
            sheet.write(r, c, value)
        if r and row[3]:
            sheet.write_formula(r, 3, row[3], None, "" if options else results[r])
    sheet.write_string(6, 0, "Text mit\r\nZeilen")
    sheet.write_string(6, 1, "_x0041_ bleibt")
    book.close()

with open(here + "/bom.csv", "w", encoding="utf-8-sig", newline="") as f:
    csv.writer(f, delimiter=";", lineterminator="\r\n").writerows(row[:3] for row in rows)
PY
ssconvert -T Gnumeric_Excel:xlsx2 "$here/openpyxl.xlsx" "$here/gnumeric.xlsx" >/dev/null 2>&1
# The text files hold the first three columns: the workbook without its formulas.
/usr/bin/python3 - "$here" "$work" <<'PY'
import sys
import openpyxl
here, work = sys.argv[1:]
book = openpyxl.load_workbook(here + "/openpyxl.xlsx")
book.active.delete_cols(4)
book.save(work + "/texts.xlsx")
PY
convert() {
  soffice --headless -env:UserInstallation="file://$work/profile" --convert-to "csv:Text - txt - csv (StarCalc):$1" \
    --outdir "$work/$2" "$work/texts.xlsx" >/dev/null 2>&1
  mv "$work/$2/texts.csv" "$here/$2.csv"
}
convert 44,34,76,1 libreoffice-utf8
convert 59,34,1,1 libreoffice-1252
ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=; eol=windows charset=UTF-8' "$work/texts.xlsx" "$here/gnumeric-utf8.csv" >/dev/null 2>&1
ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=, eol=windows charset=WINDOWS-1252' "$work/texts.xlsx" "$here/gnumeric-1252.csv" >/dev/null 2>&1
