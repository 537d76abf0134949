#!/usr/bin/env python3
"""openpyxl side of the workbook benchmark (compare with sheet_bench --task=...).

  sheet_openpyxl.py write TEMPLATE.xlsx OUT.xlsx   10,000 rows, 10 columns, a formula and styles in every row
  sheet_openpyxl.py read IN.xlsx
  sheet_openpyxl.py insert IN.xlsx [N]             N rows (default 1000) inserted one by one in the middle
"""
import copy
import sys

import openpyxl

ROWS = 10000


def write(tpl, out):
    wb = openpyxl.load_workbook(tpl)
    ws = wb.worksheets[0]
    styles = [ws.cell(row=2, column=c + 1) for c in range(10)]
    for r in range(1, ROWS + 1):
        n = r + 1
        vals = [r, "Работа номер %d по смете" % r, "м2", r % 17 + 0.5, 100 + r % 89, r * 0.25, r * 0.5, 3, 4,
                "=D%d*E%d*1.15" % (n, n)]
        for c, v in enumerate(vals):
            cell = ws.cell(row=n, column=c + 1, value=v)
            src = styles[c]
            cell._style = copy.copy(src._style)
    wb.save(out)


def read(path):
    wb = openpyxl.load_workbook(path)
    print(wb.worksheets[0].max_row, "rows")


def insert(path, count):
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    for _ in range(count):
        ws.insert_rows(ROWS // 2)
    print(ws.max_row, "rows")


if __name__ == "__main__":
    task = sys.argv[1]
    if task == "write":
        write(sys.argv[2], sys.argv[3])
    elif task == "read":
        read(sys.argv[2])
    elif task == "insert":
        insert(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1000)
    else:
        sys.exit("unknown task " + task)
