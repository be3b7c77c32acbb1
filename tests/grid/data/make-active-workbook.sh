#!/bin/sh
# Writes active-sheet.xls, the two-sheet .xls fixture whose second sheet is the active one, and chart-sheet.xls,
# whose chart sheet "Diagramm" stands between the first sheet and the active third one: openpyxl writes the
# workbooks as .xlsx, LibreOffice Calc (libreoffice-calc-nogui) saves them as Excel 97 .xls.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PY'
import sys
import openpyxl

def book(path, *sheets):
    workbook = openpyxl.Workbook()
    workbook.remove(workbook.active)
    for title, cells in sheets:
        sheet = workbook.create_sheet(title)
        for ref, value in cells.items():
            sheet[ref] = value
    workbook.active = len(sheets) - 1
    workbook.save(sys.argv[1] + "/" + path)

active = ("Aktiv", {"A1": "zwei", "B1": 42, "A2": "drei"})
book("active-sheet.xlsx", ("Erste", {"A1": "eins"}), active)
book("chart-sheet.xlsx", ("Erste", {"A1": "eins"}), ("Diagramm", {"A1": "diagramm"}), active)
PY
for name in active-sheet chart-sheet; do
  soffice --headless -env:UserInstallation="file://$work/profile" --convert-to xls --outdir "$work" "$work/$name.xlsx" >/dev/null
done
# Calc keeps no chart sheets (it puts their chart on a worksheet), so "Diagramm" is made a chart sheet here:
# its BOUNDSHEET record's sheet type and the BOF record of its substream say "chart".
/usr/bin/python3 - "$work/chart-sheet.xls" <<'PY'
import struct
import sys

path = sys.argv[1]
data = bytearray(open(path, "rb").read())
globals_bof = data.find(b"\x09\x08\x10\x00\x00\x06\x05\x00")
name = data.find(b"\x08\x00Diagramm")
assert globals_bof > 0 and name > 10 and data[name - 10:name - 8] == b"\x85\x00"
data[name - 1] = 2
substream = globals_bof + struct.unpack_from("<I", data, name - 6)[0]
assert data[substream:substream + 8] == b"\x09\x08\x10\x00\x00\x06\x10\x00"
data[substream + 6] = 0x20
open(path, "wb").write(data)
PY
cp "$work/active-sheet.xls" "$work/chart-sheet.xls" "$here/"
