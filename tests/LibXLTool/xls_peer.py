"""The independent peers of the .xls tests: xlwt writes, xlrd reads.

  xls_peer.py write OUT.xls       writes a workbook with xlwt
  xls_peer.py describe FILE       prints what xlrd reads (with formatting) as JSON
  xls_peer.py hostile GOOD DIR    writes damaged copies of GOOD into DIR
  xls_peer.py lenient GOOD DIR    writes copies of GOOD that bend the format, as some writers do

The description has the shape tst_libxlexcel builds through LibXLExcel,
limited to what .xls keeps here: values, types, number formats, fonts,
merges, column widths and row heights.
"""
import datetime
import json
import sys

import xlrd
import xlwt

PROBE_COLS = 20
PROBE_ROWS = 40


def write(path):
    wb = xlwt.Workbook()
    ws = wb.add_sheet("清单")
    bold = xlwt.easyxf("font: bold on, height 280, name Arial")
    ws.write(0, 0, "编码", bold)
    ws.write(0, 1, "name with spaces  ")
    ws.write(0, 2, "line one\nline two")
    ws.write(1, 0, "007", xlwt.easyxf(num_format_str="@"))
    ws.write(1, 1, 12)
    ws.write(1, 2, 1234.5678, xlwt.easyxf(num_format_str="#,##0.000"))
    ws.write(1, 3, True)
    ws.write(1, 4, datetime.date(2024, 2, 29), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
    ws.write(1, 5, -0.125, xlwt.easyxf("font: italic on, underline on, struck_out on"))
    ws.write(1, 6, 123456789)
    ws.write(1, 7, 1.5e-7)
    ws.write_merge(3, 4, 0, 2, "merged")
    ws.col(1).width = 256 * 20
    ws.col(4).width = 256 * 4
    ws.row(2).height_mismatch = True
    ws.row(2).height = 600
    ws2 = wb.add_sheet("Second")
    for i in range(300):
        ws2.write(i, 0, "text %d" % (i % 50))
        ws2.write(i, 1, i * 1.5)
    wb.save(path)


def describe(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    out = {"sheets": []}
    for sh in book.sheets():
        s = {"name": sh.name, "cells": {}, "merges": [], "cols": {}, "rows": {}}
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                t = {1: "s", 2: "n", 3: "n", 4: "b", 5: "e"}[cell.ctype]
                v = cell.value
                if t == "b":
                    v = bool(v)
                elif t == "e":
                    v = xlrd.error_text_from_code[v]
                elif t == "n":
                    v = float(v)
                xf = book.xf_list[cell.xf_index]
                f = book.font_list[xf.font_index]
                s["cells"][xlrd.cellname(r, c)] = {
                    "v": v, "t": t, "fmt": book.format_map[xf.format_key].format_str,
                    "font": [f.name, f.height / 20.0, bool(f.bold), bool(f.italic), bool(f.underlined),
                             bool(f.struck_out)],
                }
        s["merges"] = sorted(
            (xlrd.cellname(r1, c1) + ":" + xlrd.cellname(r2 - 1, c2 - 1)) for r1, r2, c1, c2 in sh.merged_cells)
        for c in range(PROBE_COLS):
            info = sh.colinfo_map.get(c)
            if info is not None:
                s["cols"][xlrd.colname(c)] = {"w": round(info.width / 256.0, 2), "hidden": bool(info.hidden)}
        for r in range(PROBE_ROWS):
            info = sh.rowinfo_map.get(r)
            if info is not None and (info.height_mismatch or info.hidden):
                s["rows"][str(r + 1)] = {"h": info.height / 20.0 if info.height_mismatch else None,
                                         "hidden": bool(info.hidden)}
        out["sheets"].append(s)
    return out


def record(data, rid):
    """The offset of the first record rid of the globals (xlwt writes the stream in one run)."""
    pos = data.find(b"\x09\x08\x10\x00\x00\x06\x05\x00")
    while pos + 4 <= len(data):
        kind, size = int.from_bytes(data[pos:pos + 2], "little"), int.from_bytes(data[pos + 2:pos + 4], "little")
        if kind == rid:
            return pos
        assert kind != 0x000A, "no record 0x%04x in the globals" % rid
        pos += 4 + size
    raise AssertionError("the globals run past the file")


def hostile(good, folder):
    import os
    data = open(good, "rb").read()

    def save(name, blob):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(blob)

    bof = b"\x09\x08\x10\x00\x00\x06\x05\x00"
    assert data.count(bof) == 1
    # The first BOF claims far more bytes than a record holds.
    save("long_record.xls", data.replace(bof, b"\x09\x08\xff\xff\x00\x06\x05\x00"))
    # An older BIFF version.
    save("biff5.xls", data.replace(bof, b"\x09\x08\x10\x00\x00\x05\x05\x00"))
    # The first text cell refers to a shared string far beyond the table.
    label = data.find(b"\xfd\x00\x0a\x00\x00\x00\x00\x00")
    assert label > 0
    broken = bytearray(data)
    broken[label + 10:label + 14] = b"\x00\x00\xff\x00"
    save("missing_shared_string.xls", bytes(broken))
    save("not_ole.xls", b"\xd0\xcf\x11\xe0 not really a compound document" * 20)
    # The first (only) sheet's BOUNDSHEET points at offset 0, the globals' own BOF.
    boundsheet = record(data, 0x0085)
    broken = bytearray(data)
    broken[boundsheet + 4:boundsheet + 8] = b"\x00\x00\x00\x00"
    save("sheet_at_globals.xls", bytes(broken))
    # A FILEPASS record right after the BOF: what follows is encrypted.
    at = data.find(bof) + 20
    broken = bytearray(data)
    broken[at:at + 2] = b"\x2f\x00"
    save("encrypted.xls", bytes(broken))
    # How an .xlsx with a password to open is stored: a compound document with
    # an "EncryptedPackage" stream (here the Workbook stream renamed).
    name = "Workbook".encode("utf-16-le")
    entry = data.find(name + b"\x00\x00")
    assert entry > 0 and data[entry + 64:entry + 66] == b"\x12\x00"
    broken = bytearray(data)
    broken[entry:entry + 34] = "EncryptedPackage".encode("utf-16-le") + b"\x00\x00"
    broken[entry + 64:entry + 66] = b"\x22\x00"
    save("encrypted.xlsx", bytes(broken))


def lenient(good, folder):
    """Files other readers take though they bend the format; ours reads them too."""
    import os
    data = open(good, "rb").read()

    def save(name, blob):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(blob)

    # The stream named in other letter case: names in a compound document
    # compare without case.
    name = "Workbook".encode("utf-16-le")
    assert data.count(name) == 1
    save("upper_case_stream.xls", data.replace(name, "WORKBOOK".encode("utf-16-le")))
    # A shared string table that claims five strings more than it holds.
    sst = record(data, 0x00FC)
    unique = int.from_bytes(data[sst + 8:sst + 12], "little")
    broken = bytearray(data)
    broken[sst + 8:sst + 12] = (unique + 5).to_bytes(4, "little")
    save("short_sst.xls", bytes(broken))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "hostile":
        hostile(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "lenient":
        lenient(sys.argv[2], sys.argv[3])
    else:
        print(json.dumps(describe(sys.argv[2]), ensure_ascii=False, sort_keys=True))
