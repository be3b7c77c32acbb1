#!/bin/sh
# Writes the .xls fixtures of the grid's workbook reader: openpyxl writes each workbook as .xlsx, LibreOffice
# Calc (libreoffice-calc-nogui) saves it as Excel 97 .xls, and a few copies are patched in place, record for
# record of the same length:
#   price-chart.xls/.xlsx  "Preise" (A1:B4) with a bar chart, a comment and a picture, "Notizen" active; the
#                          chart's substream gets a cached LABEL record (Calc writes none)
#   price-chart-after-eof.xls  the same with a LABEL cell record after the chart's EOF
#   cells.xls/.xlsx        Booleans, an error, formula results of each kind, a date with a time, a "DM"
#                          amount and the serial 60
#   strings.xls            shared strings across CONTINUE records, one switching from compressed to 16-bit
#                          characters at the first boundary and one from 16-bit to compressed at the second
#   biff5.xls              a BIFF5 "Book" stream with umlauts, a date and an RK number, the second sheet active,
#                          zero-padded after its last EOF; Calc only reads BIFF5, so this script writes it
# and Gnumeric (ssconvert) saves a price list of own number formats (which Gnumeric numbers from 50), dates
# outside the years 1 to 9999 and umlauts:
#   gnumeric.xls           as Excel 97
#   gnumeric-biff5.xls     gnumeric.xls saved again as Excel 95: code page 1200, UTF-16LE for texts that are not
#                          ASCII, lengths in bytes
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PY'
import datetime
import struct
import sys
import zipfile
import zlib
import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment

work = sys.argv[1]


def png():
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * 4 for _ in range(4))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def add_picture(path):
    """openpyxl needs PIL for pictures; the drawing of the chart gets one here."""
    parts = {}
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            parts[name] = z.read(name)
    a = "http://schemas.openxmlformats.org/drawingml/2006/main"
    r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    picture = ('<oneCellAnchor><from><col>0</col><colOff>0</colOff><row>5</row><rowOff>0</rowOff></from>'
               '<ext cx="400000" cy="400000"/><pic><nvPicPr><cNvPr id="2" name="Bild 1"/><cNvPicPr/></nvPicPr>'
               '<blipFill><a:blip xmlns:a="%s" xmlns:r="%s" r:embed="rIdP"/><a:stretch xmlns:a="%s"><a:fillRect/></a:stretch></blipFill>'
               '<spPr><a:prstGeom xmlns:a="%s" prst="rect"/></spPr></pic><clientData/></oneCellAnchor>' % (a, r, a, a))
    parts["xl/drawings/drawing1.xml"] = parts["xl/drawings/drawing1.xml"].replace(b"</wsDr>", picture.encode() + b"</wsDr>")
    rels = "xl/drawings/_rels/drawing1.xml.rels"
    parts[rels] = parts[rels].replace(b"</Relationships>", (
        '<Relationship Type="%s/image" Target="/xl/media/image1.png" Id="rIdP"/></Relationships>' % r).encode())
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        b"<Default ", b'<Default Extension="png" ContentType="image/png"/><Default ', 1)
    parts["xl/media/image1.png"] = png()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


def book(name, sheets, active):
    workbook = openpyxl.Workbook()
    workbook.remove(workbook.active)
    for title, fill in sheets:
        fill(workbook.create_sheet(title))
    workbook.active = active
    workbook.save("%s/%s.xlsx" % (work, name))


def prices(sheet):
    for row in (("Artikel", "Preis"), ("Leiste", 20), ("Fliese", 3.5), ("Kleber", 12.25)):
        sheet.append(row)
    sheet["A2"].comment = Comment("Eiche", "qz")
    chart = BarChart()
    chart.add_data(Reference(sheet, min_col=2, min_row=1, max_row=4), titles_from_data=True)
    chart.set_categories(Reference(sheet, min_col=1, min_row=2, max_row=4))
    sheet.add_chart(chart, "D2")


def notes(sheet):
    sheet["A1"] = "Notiz"
    sheet["B2"] = 7


def cells(sheet):
    rows = [("wahr", True), ("falsch", False), ("Zahl", "=1+2"), ("Text", '="ab"&"c"'), ("Vergleich", "=1=1"),
            ("Fehler", "=1/0"), ("leer", '=""'), ("Termin", datetime.datetime(2003, 12, 24, 18, 30)),
            ("Betrag", 1234.5), ("Serie", 60)]
    for row in rows:
        sheet.append(row)
    sheet["B8"].number_format = "DD.MM.YYYY HH:MM"
    sheet["B9"].number_format = '#,##0.00 "DM"'
    sheet["B10"].number_format = "DD.MM.YYYY"


def strings(sheet):
    for i in range(9):
        sheet.cell(i + 1, 1, chr(ord("a") + i) * 1001)  # the first boundary leaves an even count of bytes
    for i in range(6):
        sheet.cell(i + 10, 1, "\u20ac" + chr(ord("A") + i) * 999)


def own_formats(sheet):
    rows = [("Artikel", "Preis", None), ("Fliese", 1234.5, '#,##0.00 [$\u20ac-407]'), ("Leiste", 20, '#,##0.00 "DM"'),
            ("Kleber", -3.25, "[RED]0.00"), ("Arbeit", 8, '0 "Stunden"'), ("Termin", datetime.datetime(2003, 12, 24), "DD.MM.YYYY"),
            ("Fern", 3000000, "DD.MM.YYYY"), ("Riesig", 1e12, "DD.MM.YYYY"), ("Fr\u00fch", -700000, "DD.MM.YYYY"),
            ("Gr\u00f6\u00dfe \u20ac", "\u00dcberma\u00df", None)]
    for text, value, number_format in rows:
        sheet.append((text, value))
        if number_format:
            sheet.cell(sheet.max_row, 2).number_format = number_format


def overview(sheet):
    sheet["A1"] = "Stra\u00dfe"


book("price-chart", [("Preise", prices), ("Notizen", notes)], 1)
book("gnumeric", [("Preise", own_formats), ("\u00dcbersicht", overview)], 0)
add_picture(work + "/price-chart.xlsx")
book("cells", [("Zellen", cells)], 0)
book("strings", [("Texte", strings)], 0)
PY
convert() {
  soffice --headless -env:UserInstallation="file://$work/profile" --convert-to "$1" --outdir "$work/$2" "$work/$3.xlsx" >/dev/null 2>&1
}
mkdir "$work/calc"
for name in price-chart cells strings; do convert xls calc $name; done
for name in price-chart cells; do convert xlsx calc $name; done
ssconvert -T Gnumeric_Excel:excel_biff8 "$work/gnumeric.xlsx" "$here/gnumeric.xls" >/dev/null 2>&1
ssconvert -T Gnumeric_Excel:excel_biff7 "$here/gnumeric.xls" "$here/gnumeric-biff5.xls" >/dev/null 2>&1
/usr/bin/python3 - "$work" "$here" <<'PY'
import shutil
import struct
import sys

work, here = sys.argv[1:]


class Workbook:
    """The workbook stream of a compound file, each of its bytes with its offset in the file."""

    def __init__(self, path):
        self.data = bytearray(open(path, "rb").read())
        data = self.data
        size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        sector = lambda n: (n + 1) * size

        def chain(table, start):
            out = []
            while start < 0xFFFFFFFA:
                out.append(start)
                start = table[start]
            return out

        def table(sectors):
            words = []
            for s in sectors:
                words += struct.unpack_from("<%dI" % (size // 4), data, sector(s))
            return words

        fat = table(list(struct.unpack_from("<109I", data, 0x4C))[:struct.unpack_from("<I", data, 0x2C)[0]])
        directory = b"".join(data[sector(s):sector(s) + size] for s in chain(fat, struct.unpack_from("<I", data, 0x30)[0]))
        entries = []
        for at in range(0, len(directory), 128):
            e = directory[at:at + 128]
            entries.append((e[:max(struct.unpack_from("<H", e, 0x40)[0] - 2, 0)].decode("utf-16-le"), e[0x42],
                            struct.unpack_from("<I", e, 0x74)[0], struct.unpack_from("<I", e, 0x78)[0]))
        mini = [sector(s) + i for s in chain(fat, entries[0][2]) for i in range(size)]
        minifat = table(chain(fat, struct.unpack_from("<I", data, 0x3C)[0]))
        name, _, start, length = next(e for e in entries if e[1] == 2 and e[0] in ("Workbook", "Book"))
        if length < 4096:
            self.offsets = [mini[s * 64 + i] for s in chain(minifat, start) for i in range(64)][:length]
        else:
            self.offsets = [sector(s) + i for s in chain(fat, start) for i in range(size)][:length]

    def stream(self):
        return bytes(self.data[o] for o in self.offsets)

    def records(self, at=0):
        stream = self.stream()
        while at + 4 <= len(stream):
            kind, length = struct.unpack_from("<HH", stream, at)
            yield at, kind, stream[at + 4:at + 4 + length]
            at += 4 + length

    def patch(self, at, new):
        for i, b in enumerate(new):
            self.data[self.offsets[at + i]] = b

    def save(self, path):
        open(path, "wb").write(self.data)


def label(row, col, text):
    """A BIFF8 LABEL record of a compressed text."""
    data = struct.pack("<HHHHB", row, col, 15, len(text), 0) + text.encode("latin-1")
    return struct.pack("<HH", 0x0204, len(data)) + data


def sheet_records(book, name):
    records = list(book.records())
    bound = next(data for _, kind, data in records if kind == 0x0085 and data[8:].startswith(name.encode()))
    return list(book.records(struct.unpack_from("<I", bound)[0]))


# A chart's series may cache values as NUMBER and LABEL records inside its substream; Calc writes none, so one
# record of the chart's own, of the same length, becomes such a LABEL.
chart = Workbook(work + "/calc/price-chart.xls")
records = sheet_records(chart, "Preise")
nested = [i for i, (_, kind, _) in enumerate(records) if kind == 0x0809][1]
chart_eof = next(i for i in range(nested, len(records)) if records[i][1] == 0x000A)
assert not [r for r in records[nested:chart_eof] if r[1] in (0x0203, 0x0204, 0x00FD)]
at, kind, data = next(r for r in records[nested:chart_eof] if r[1] == 0x101D and len(r[2]) == 18)  # AXIS
chart.patch(at, label(0, 0, "Diagramm!"))
chart.save(here + "/price-chart.xls")
# After the chart's EOF the worksheet goes on: its WINDOW2 record becomes a cell.
at, kind, data = records[chart_eof + 1:][[r[1] for r in records[chart_eof + 1:]].index(0x023E)]
assert len(data) == 18
chart.patch(at, label(4, 0, "Nachtrag!"))
chart.save(here + "/price-chart-after-eof.xls")

# The SST crosses two CONTINUE records; the strings that cross them are made to change their kind of
# characters there: the first compressed to 16-bit, the second 16-bit to compressed, in the same bytes.
texts = Workbook(work + "/calc/strings.xls")
records = list(texts.records())
sst = next(i for i, r in enumerate(records) if r[1] == 0x00FC)
assert records[sst + 1][1] == 0x003C and records[sst + 2][1] == 0x003C
at = records[sst][0] + 12
for boundary in (1, 2):
    end, _, continued = records[sst + boundary]
    while True:  # the string that crosses the end of the record
        count, flags = struct.unpack_from("<HB", texts.stream(), at)
        size = 3 + count * (2 if flags & 1 else 1)
        if at + size > end:
            break
        at += size
    wide = flags & 1
    before = (end - at - 3) // (2 if wide else 1)
    rest = count - before
    assert continued[0] == wide and wide == boundary - 1
    if not wide:  # the rest's bytes become half as many 16-bit characters
        new = "\u00e4\u20ac" * (rest // 4) + "\u00e4" * (rest // 2 % 2)
        texts.patch(at, struct.pack("<H", before + len(new)))
        texts.patch(end + 4, b"\x01" + new.encode("utf-16-le"))
    else:  # the rest's bytes become twice as many compressed ones
        texts.patch(at, struct.pack("<H", before + 2 * rest))
        texts.patch(end + 4, b"\x00" + b"xy" * rest)
    print("strings.xls: boundary %d, %d characters before it, %d after it" % (boundary, before, rest))
    at = end + 5 + rest * (2 if wide else 1)
texts.save(here + "/strings.xls")

for name in ("cells.xls", "cells.xlsx", "price-chart.xlsx"):
    shutil.copy("%s/calc/%s" % (work, name), here)


def record(kind, data):
    return struct.pack("<HH", kind, len(data)) + data


def biff5_text(text, length="<H"):
    data = text.encode("cp1252")
    return struct.pack(length, len(data)) + data


def biff5_sheet(cells):
    out = record(0x0809, struct.pack("<HHHH", 0x0500, 0x0010, 0x0DBB, 0x07CC))
    for row, col, xf, value in cells:
        if isinstance(value, str):
            out += record(0x0204, struct.pack("<HHH", row, col, xf) + biff5_text(value))
        elif value == 1.5:  # an RK value: the upper 30 bits of the double
            out += record(0x027E, struct.pack("<HHHI", row, col, xf, struct.unpack("<Q", struct.pack("<d", value))[0] >> 32))
        else:
            out += record(0x0203, struct.pack("<HHHd", row, col, xf, value))
    return out + record(0x000A, b"")


def biff5_book():
    """Globals (code page 1252, the second tab current, 15 style XFs, a general and a date cell XF) and sheets."""
    xf = lambda fmt, style: record(0x00E0, struct.pack("<HHH", 0, fmt, 0xFFF5 if style else 0x0001) + bytes(10))
    sheets = [("Erste", biff5_sheet([(0, 0, 15, "Äpfel")])),
              ("Zweite", biff5_sheet([(0, 0, 15, "Größe"), (0, 1, 15, "Übermaß"), (1, 0, 16, 37979.0), (1, 1, 15, 1.5)]))]
    head = (record(0x0809, struct.pack("<HHHH", 0x0500, 0x0005, 0x0DBB, 0x07CC)) + record(0x0042, struct.pack("<H", 1252)) +
            record(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x3000, 0x2000, 0x38, 1, 0, 1, 0x258)) +
            record(0x0022, struct.pack("<H", 0)) + record(0x041E, struct.pack("<H", 164) + biff5_text("DD.MM.YYYY", "<B")) +
            b"".join(xf(0, True) for _ in range(15)) + xf(0, False) + xf(164, False))
    bound = lambda offset, name: record(0x0085, struct.pack("<IBB", offset, 0, 0) + biff5_text(name, "<B"))
    offset = len(head) + sum(len(bound(0, name)) for name, _ in sheets) + 4
    globals_ = head
    for name, data in sheets:
        globals_ += bound(offset, name)
        offset += len(data)
    stream = globals_ + record(0x000A, b"") + b"".join(data for _, data in sheets)
    return stream + bytes(4096 - len(stream))  # zero-padded: a stream of 4096 bytes lies in ordinary sectors


def compound_file(name, stream):
    """A compound file of one stream in 512-byte sectors: the FAT in sector 0, the stream, the directory."""
    sectors = len(stream) // 512
    fat = [0xFFFFFFFD] + list(range(2, sectors + 1)) + [0xFFFFFFFE, 0xFFFFFFFE]
    fat += [0xFFFFFFFF] * (128 - len(fat))
    header = (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(16) + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + bytes(6) +
              struct.pack("<IIIIIIIII", 0, 1, sectors + 1, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0) +
              struct.pack("<I", 0) + struct.pack("<I", 0xFFFFFFFF) * 108)

    def entry(text, kind, child, start, size):
        encoded = (text + "\0").encode("utf-16-le")
        return (encoded + bytes(64 - len(encoded)) + struct.pack("<HBB", len(encoded), kind, 1) +
                struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + bytes(36) + struct.pack("<III", start, size, 0))

    directory = (entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry(name, 2, 0xFFFFFFFF, 1, len(stream)) +
                 entry("", 0, 0xFFFFFFFF, 0, 0) * 2)
    return header + struct.pack("<128I", *fat) + stream + directory


open(here + "/biff5.xls", "wb").write(compound_file("Book", biff5_book()))
PY
