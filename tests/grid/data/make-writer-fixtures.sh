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
# and of an address list (a quoted address over two lines with commas in its first, characters outside
# Windows-1252):
#   address-python.csv      python3's csv module: ";", UTF-8, CR LF rows and LF inside the quoted cells
#   address-libreoffice.csv LibreOffice: ";", UTF-8
#   address-utf16le.txt     LibreOffice's "Unicode" text: TAB, UTF-16 little-endian with a byte-order mark
#   address-utf16be.txt     python3's csv module: TAB, UTF-16 big-endian with a byte-order mark
# and files without rows: empty.csv (python3's csv module, nothing), bom-only.csv (python3's utf-8-sig codec
# writes its mark before the csv module's no rows) and empty-utf16le.txt (LibreOffice's "Unicode" text of an
# empty sheet: the mark and one line end).
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$here" "$work" <<'PY'
import csv
import sys
import openpyxl
import xlsxwriter

here, work = sys.argv[1:]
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

addresses = [("Kunde", "Adresse", "Betrag"),
             ("M\u00fcller", "Hauptstr. 5, 12345 Berlin, Hinterhaus, 3. OG\nbei Schmidt", "12,50"),
             ("Nowak", "ul. Piotrkowska 3, 90-001 \u0141\u00f3d\u017a", "7,00"),
             ("\u00d6zdemir \U0001F600", "Ringstr. 2\nHof, links", "3,10")]
with open(here + "/address-python.csv", "w", encoding="utf-8", newline="") as f:
    csv.writer(f, delimiter=";", lineterminator="\r\n").writerows(addresses)
with open(here + "/address-utf16be.txt", "w", encoding="utf-16-be", newline="") as f:
    f.write("\ufeff")
    csv.writer(f, delimiter="\t", lineterminator="\r\n").writerows(addresses)
book = openpyxl.Workbook()
for row in addresses:
    book.active.append(row)
book.save(work + "/addresses.xlsx")
with open(here + "/empty.csv", "w", encoding="utf-8", newline="") as f:
    csv.writer(f).writerows([])
with open(here + "/bom-only.csv", "w", encoding="utf-8-sig", newline="") as f:
    f.write("")
    csv.writer(f).writerows([])
openpyxl.Workbook().save(work + "/empty.xlsx")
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
    --outdir "$work/$2" "$work/${4:-texts}.xlsx" >/dev/null 2>&1
  mv "$work/$2/${4:-texts}.csv" "$here/$2.${3:-csv}"
}
convert 44,34,76,1 libreoffice-utf8
convert 59,34,1,1 libreoffice-1252
convert 59,34,76,1 address-libreoffice csv addresses
convert 9,34,65535,1 address-utf16le txt addresses
convert 9,34,65535,1 empty-utf16le txt empty
ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=; eol=windows charset=UTF-8' "$work/texts.xlsx" "$here/gnumeric-utf8.csv" >/dev/null 2>&1
ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=, eol=windows charset=WINDOWS-1252' "$work/texts.xlsx" "$here/gnumeric-1252.csv" >/dev/null 2>&1
