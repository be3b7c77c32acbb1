#!/bin/sh
# Writes active-sheet.xls, the two-sheet .xls fixture whose second sheet is the active one: openpyxl writes
# the workbook as .xlsx, LibreOffice Calc (libreoffice-calc-nogui) saves it as Excel 97 .xls.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/active-sheet.xlsx" <<'PY'
import sys
import openpyxl

book = openpyxl.Workbook()
first = book.active
first.title = "Erste"
first["A1"] = "eins"
active = book.create_sheet("Aktiv")
active["A1"] = "zwei"
active["B1"] = 42
active["A2"] = "drei"
book.active = 1
book.save(sys.argv[1])
PY
soffice --headless -env:UserInstallation="file://$work/profile" --convert-to xls --outdir "$work" "$work/active-sheet.xlsx" >/dev/null
cp "$work/active-sheet.xls" "$here/active-sheet.xls"
