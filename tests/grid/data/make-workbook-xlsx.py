#!/usr/bin/python3
# Writes workbook.xlsx, the .xlsx fixture of the grid's import tests (needs python3-openpyxl). openpyxl writes
# texts inline; afterwards the plain ones become shared strings (one of them in two runs), and the sheet
# "Preise" gets an inline text in two runs and a formula's text.
import datetime
import io
import os
import re
import zipfile
import openpyxl

book = openpyxl.Workbook()
first = book.active
first.title = "Erste"
first["A1"] = "eins"
first["B2"] = 2
prices = book.create_sheet("Preise")
prices["B3"] = "Artikel"
prices["C3"] = 123
prices["D3"] = 1.5
prices["E3"] = datetime.date(2003, 12, 24)
prices["E3"].number_format = "DD.MM.YYYY"
prices["B10"] = "Größe €"
prices["C10"] = "INLINE"
prices["D10"] = "FORMEL"
prices["E10"] = datetime.time(10, 30, 0)
book.active = 1
buffer = io.BytesIO()
book.save(buffer)

RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"
shared = []


def share(match):
    shared.append(match.group(2))
    return '<c r="%s" t="s"><v>%d</v></c>' % (match.group(1), len(shared) - 1)


def sheet(text):
    for ref, cell in (("C10", '<c r="C10" t="inlineStr"><is><r><t>in</t></r><r><t xml:space="preserve">line &amp; text</t></r></is></c>'),
                      ("D10", '<c r="D10" t="str"><f>"Sum"&amp;"me"</f><v>Summe</v></c>')):
        if '<c r="%s"' % ref in text:
            start = text.index('<c r="%s"' % ref)
            text = text[:start] + cell + text[text.index("</c>", start) + 4:]
    return re.sub(r'<c r="([A-Z]+[0-9]+)" t="inlineStr"><is><t>([^<]*)</t></is></c>', share, text)


fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "workbook.xlsx")
with zipfile.ZipFile(buffer) as source, zipfile.ZipFile(fixture, "w", zipfile.ZIP_DEFLATED) as target:
    def write(name, data):
        item = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))  # the same bytes on every run
        item.compress_type = zipfile.ZIP_DEFLATED
        target.writestr(item, data)

    for item in source.infolist():
        data = source.read(item.filename).decode()
        if item.filename.startswith("xl/worksheets/"):
            data = sheet(data)
        elif item.filename == "xl/_rels/workbook.xml.rels":
            data = data.replace("</Relationships>", '<Relationship Id="rIdS" Type="%s" Target="sharedStrings.xml"/></Relationships>' % RELS)
        elif item.filename == "[Content_Types].xml":
            data = data.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                                'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        write(item.filename, data.encode())
    items = "".join("<si><t>%s</t></si>" % s for s in shared).replace("<t>eins</t>", "<r><t>ei</t></r><r><t>ns</t></r>")
    write("xl/sharedStrings.xml", ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" '
                                   'uniqueCount="%d">%s</sst>' % (len(shared), len(shared), items)).encode())
