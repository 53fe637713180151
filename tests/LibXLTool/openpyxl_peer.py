"""The independent peer of the workbook tests, on openpyxl.

  openpyxl_peer.py write OUT.xlsx     writes a workbook with every feature the tests compare
  openpyxl_peer.py describe FILE      prints what openpyxl reads from FILE as JSON
  openpyxl_peer.py hostile DIR        writes hostile workbooks (zip bomb, bad XML, ...) into DIR
  openpyxl_peer.py lenient DIR        writes workbooks that bend the format as some writers do

The description has the same shape as the one tst_libxlexcel builds through
LibXLExcel, so the two can be compared whole.
"""
import datetime
import json
import sys
import zipfile
from xml.etree import ElementTree

import openpyxl
from openpyxl.comments import Comment
from openpyxl.styles import Alignment, Font, PatternFill
from openpyxl.utils import get_column_letter
from openpyxl.utils.protection import hash_password
from openpyxl.utils.datetime import to_excel
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation

PROBE_COLS = 20
PROBE_ROWS = 40


def write(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "清单"
    ws["A1"] = "编码"
    ws["A1"].font = Font(name="SimSun", size=14, bold=True)
    ws["B1"] = "  leading and trailing  "
    ws["C1"] = "line one\nline two"
    ws["D1"] = 'quotes " and <tags> & ampersands'
    ws["A2"] = "007"
    ws["A2"].number_format = "@"
    ws["B2"] = 12
    ws["C2"] = 1234.5678
    ws["C2"].number_format = "#,##0.000"
    ws["D2"] = -0.125
    ws["D2"].number_format = "0.00"
    ws["E2"] = 1.5e-7
    ws["F2"] = True
    ws["G2"] = False
    ws["H2"] = datetime.datetime(2024, 2, 29, 13, 45, 30)
    ws["H2"].number_format = "yyyy-mm-dd hh:mm:ss"
    ws["I2"] = datetime.date(1999, 12, 31)
    ws["I2"].number_format = "yyyy-mm-dd"
    ws["J2"] = "=SUM(B2:C2)"
    ws["A3"] = 0.256
    ws["A3"].number_format = "0.00%"
    ws["B3"] = 9.995
    ws["B3"].number_format = "0.00"
    ws["B3"].font = Font(name="Arial", size=9, italic=True, underline="single", strike=True, color="FFFF0000")
    ws["C3"] = "centred"
    ws["C3"].alignment = Alignment(horizontal="center", vertical="top", wrap_text=True)
    ws["D3"] = "filled"
    ws["D3"].fill = PatternFill("solid", fgColor="FFFFFF00")
    ws["A4"] = "merged"
    ws.merge_cells("A4:C5")
    ws.merge_cells("E4:E8")
    ws.column_dimensions["B"].width = 20.5
    ws.column_dimensions["D"].width = 4
    ws.column_dimensions["F"].hidden = True
    ws.row_dimensions[3].height = 30
    ws.row_dimensions[6].hidden = True
    ws["A2"].comment = Comment("a code keeps its zeros", "审核人")
    ws["B2"].comment = Comment("second note\non two lines", "Tester")
    ws["A10"] = "link"
    ws["A10"].hyperlink = "https://example.com/boq?id=7"
    ws["B10"] = "inside"
    ws["B10"].hyperlink = "#'第二页'!B2"
    ws.freeze_panes = "B2"
    ws.auto_filter.ref = "A1:D3"
    dv = DataValidation(type="list", formula1='"A,B,C"', allow_blank=True)
    dv.add("G5:G9")
    ws.add_data_validation(dv)
    ws.page_setup.orientation = "landscape"
    ws.page_margins.left = 0.5
    ws.print_area = "A1:J20"
    ws.sheet_properties.tabColor = "FF00B050"
    ws.sheet_view.zoomScale = 85

    ws2 = wb.create_sheet("第二页")
    ws2["B2"] = "target"
    ws2["A1"] = 3.14159
    ws2["A1"].number_format = "0.0000"
    for r in range(1, 30):
        ws2.cell(row=r + 2, column=3, value=r * 1.5)
    wb.defined_names.append(DefinedName("Prices", attr_text="'第二页'!$C$3:$C$31"))
    wb.save(path)


def describe(path):
    wb = openpyxl.load_workbook(path)
    out = {"sheets": [], "names": {}}
    for dn in wb.defined_names.definedName:
        if dn.name.startswith("_xlnm") or dn.localSheetId is not None:
            continue
        out["names"][dn.name] = dn.attr_text
    for ws in wb.worksheets:
        s = {"name": ws.title, "cells": {}, "merges": sorted(str(m) for m in ws.merged_cells.ranges),
             "cols": {}, "rows": {}, "comments": {}, "links": {}}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None:
                    continue
                v = c.value
                t = c.data_type
                if isinstance(v, (datetime.datetime, datetime.date)):
                    v = round(to_excel(v), 9)
                    t = "n"
                elif t == "f":
                    v = v[1:] if v.startswith("=") else v
                elif t == "b":
                    v = bool(v)
                elif t == "n":
                    v = float(v)
                f = c.font
                s["cells"][c.coordinate] = {
                    "v": v, "t": t, "fmt": c.number_format,
                    "font": [f.name, float(f.sz or 11), bool(f.b), bool(f.i), bool(f.u), bool(f.strike)],
                    "align": [c.alignment.horizontal or "general", c.alignment.vertical or "bottom",
                              bool(c.alignment.wrap_text)],
                }
        for c in ws._cells.values():
            if c.comment:
                s["comments"][c.coordinate] = [c.comment.text, c.comment.author or ""]
            if c.hyperlink:
                h = c.hyperlink
                s["links"][c.coordinate] = h.target if h.target else "#" + (h.location or "")
        expanded = {}
        for dim in ws.column_dimensions.values():
            lo = dim.min or openpyxl.utils.column_index_from_string(dim.index)
            hi = dim.max or lo
            for i in range(lo, hi + 1):
                expanded[i] = dim
        for i in range(1, PROBE_COLS + 1):
            dim = expanded.get(i)
            if dim is not None:
                s["cols"][get_column_letter(i)] = {"w": round(dim.width, 2), "hidden": bool(dim.hidden)}
        for r in range(1, PROBE_ROWS + 1):
            if r in ws.row_dimensions:
                dim = ws.row_dimensions[r]
                if dim.ht is not None or dim.hidden:
                    s["rows"][str(r)] = {"h": dim.ht, "hidden": bool(dim.hidden)}
        s["freeze"] = ws.freeze_panes or ""
        s["filter"] = ws.auto_filter.ref or ""
        s["landscape"] = ws.page_setup.orientation == "landscape"
        s["zoom"] = int(ws.sheet_view.zoomScale or 100)
        s["validations"] = sorted(str(dv.sqref) + " " + dv.type + " " + (dv.formula1 or "")
                                  for dv in ws.data_validations.dataValidation)
        area = ws.print_area or ""
        if isinstance(area, (list, tuple)):
            area = ",".join(area)
        s["printArea"] = area.split("!")[-1].replace("$", "")
        out["sheets"].append(s)
    return out


def details(path):
    """What describe leaves out: page set-up, view, protection, outline,
    pictures, cell borders and fills, sheet-local names, as openpyxl sees them."""
    wb = openpyxl.load_workbook(path)
    out = {"sheets": [], "localNames": sorted(
        "%s %s %s" % (dn.localSheetId, dn.name, dn.attr_text)
        for dn in wb.defined_names.definedName if dn.localSheetId is not None)}
    for ws in wb.worksheets:
        ps = ws.page_setup
        fit = ws.sheet_properties.pageSetUpPr
        s = {
            "marginLeft": ws.page_margins.left,
            "repeatRows": ws.print_title_rows or "",
            "tabColor": ws.sheet_properties.tabColor.rgb if ws.sheet_properties.tabColor else "",
            "header": [ws.oddHeader.left.text or "", ws.oddHeader.center.text or "", ws.oddHeader.right.text or ""],
            "footer": [ws.oddFooter.left.text or "", ws.oddFooter.center.text or "", ws.oddFooter.right.text or ""],
            "fitToPage": bool(fit is not None and fit.fitToPage),
            "fit": [ps.fitToWidth, ps.fitToHeight],
            "rowBreaks": [b.id for b in ws.row_breaks.brk],
            "paper": int(ps.paperSize) if ps.paperSize is not None else 0,
            "protected": bool(ws.protection.sheet),
            "passwordHash": ws.protection.password or "",
            "outlineCols": {k: d.outline_level for k, d in ws.column_dimensions.items() if d.outline_level},
            "rightToLeft": bool(ws.sheet_view.rightToLeft),
            "gridlines": ws.sheet_view.showGridLines is not False,
            "pictures": ["%s,%s %sx%s" % (i.anchor._from.col, i.anchor._from.row, i.width, i.height)
                         for i in ws._images],
            "borders": {},
            "fills": {},
            "secretHash": hash_password("secret"),
        }
        for row in ws.iter_rows():
            for c in row:
                b = c.border.left.style if c.border and c.border.left else None
                if b:
                    s["borders"][c.coordinate] = [c.border.left.style, c.border.right.style,
                                                  c.border.top.style, c.border.bottom.style]
                if c.fill is not None and c.fill.fill_type == "solid":
                    s["fills"][c.coordinate] = c.fill.fgColor.rgb
        out["sheets"].append(s)
    # openpyxl drops a footer without a section code, so the package is read.
    ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as z:
        out["oddFooters"] = sorted(
            f.text or "" for name in z.namelist() if name.startswith("xl/worksheets/") and name.endswith(".xml")
            for f in ElementTree.fromstring(z.read(name)).iter(ns + "oddFooter"))
    return out


CT = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
      'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/></Types>')
RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
        'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
WB = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/'
      'main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
      '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
WBRELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
          'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
          'relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" '
          'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
          'Target="sharedStrings.xml"/></Relationships>')
SST = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
       '<si><t>only</t></si></sst>')


def sheet(data, before=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
            '2006/main">' + before + '<sheetData>' + data + '</sheetData></worksheet>')


def package(path, sheet_xml, sst=SST):
    import zipfile
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CT)
        z.writestr("_rels/.rels", RELS)
        z.writestr("xl/workbook.xml", WB)
        z.writestr("xl/_rels/workbook.xml.rels", WBRELS)
        z.writestr("xl/sharedStrings.xml", sst)
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)


def hostile(folder):
    import os
    one = '<row r="1"><c r="A1" t="s"><v>0</v></c></row>'
    package(os.path.join(folder, "good.xlsx"), sheet(one))
    # 64 MiB of blanks that deflate about a thousand to one.
    package(os.path.join(folder, "bomb.xlsx"), sheet(one + " " * (64 << 20)))
    package(os.path.join(folder, "malformed.xlsx"), sheet(one + '<row r="2"><c r="A2"><v>1</v></row>'))
    package(os.path.join(folder, "million_columns.xlsx"), sheet('<row r="1"><c r="AZZZ1"><v>1</v></c></row>'))
    package(os.path.join(folder, "million_column_widths.xlsx"),
            sheet(one, '<cols><col min="1" max="1000000" width="3" customWidth="1"/></cols>'))
    package(os.path.join(folder, "missing_shared_string.xlsx"), sheet('<row r="1"><c r="A1" t="s"><v>5</v></c></row>'))
    package(os.path.join(folder, "row_beyond.xlsx"), sheet('<row r="2000000"><c><v>1</v></c></row>'))
    with open(os.path.join(folder, "not_a_zip.xlsx"), "wb") as f:
        f.write(b"PK\x03\x04 this is not a zip container at all" * 10)


def lenient(folder):
    """Packages other readers take though they bend the format; ours reads them too."""
    import os
    # Cells of type "d" holding a time alone, and a shared string cell without
    # its index.
    package(os.path.join(folder, "lenient.xlsx"), sheet(
        '<row r="1"><c r="A1" t="d"><v>13:45:30</v></c><c r="B1" t="d"><v>T06:00:00.500</v></c>'
        '<c r="C1" t="d"><v>2024-02-29T12:00:00</v></c><c r="D1" t="s"><v/></c><c r="E1" t="s"/>'
        '<c r="F1" t="s"><v>0</v></c><c r="G1" t="d"><v>1900-01-01</v></c></row>'))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "hostile":
        hostile(sys.argv[2])
    elif sys.argv[1] == "lenient":
        lenient(sys.argv[2])
    elif sys.argv[1] == "details":
        print(json.dumps(details(sys.argv[2]), ensure_ascii=False, sort_keys=True))
    else:
        print(json.dumps(describe(sys.argv[2]), ensure_ascii=False, sort_keys=True))
