#!/usr/bin/python3
# Writes workbook.xls, the spreadsheet fixture of the grid's import tests (needs python3-xlwt).
import datetime
import os
import xlwt

book = xlwt.Workbook()
first = book.add_sheet("Erste")
first.write(0, 0, "eins")
first.write(1, 1, 2)
prices = book.add_sheet("Preise")
date = xlwt.easyxf(num_format_str="DD.MM.YYYY")
time = xlwt.easyxf(num_format_str="HH:MM:SS")
prices.write(2, 1, "Artikel")                  # B3
prices.write(2, 2, 123)                        # C3
prices.write(2, 3, 1.5)                        # D3
prices.write(2, 4, datetime.date(2003, 12, 24), date)  # E3
prices.write(9, 1, "Größe €")                  # B10
prices.write(9, 4, datetime.time(10, 30, 0), time)     # E10
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "workbook.xls"))
