// .xlsx files from anywhere: LibXLExcel::Load must refuse or read any bytes
// without crashing or growing without bound, and what it reads must save and
// read back.
//
// The zip container guards its entries with checksums, so random changes to
// whole files rarely reach the XML. The first byte of an input therefore
// chooses what the rest is: the whole file (0), or one part of an otherwise
// sound package (1 sheet, 2 shared strings, 3 styles, 4 workbook, 5 sheet
// relationships, 6 comments), which is packed here before reading.
#include "LibXLTool/LibXLExcel.h"

#include "FuzzTempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// Temporary files of this harness live in the directory fuzztmp::dir gives for this name, and
// in.xlsx and out.xlsx are rewritten each run.
QTemporaryDir& dir()
{
    return fuzztmp::dir(QStringLiteral("fuzz_xlsx"));
}

// Content types giving every .xml part the generic application/xml type by extension.
const char* const kCt =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
    "ContentType=\"application/xml\"/></Types>";
// Package relationship that points the reader at xl/workbook.xml.
const char* const kRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// One sheet, S, reached through rId1, plus a defined name N on S!$A$1 so the package carries a
// named range.
const char* const kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"S\" "
    "sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames><definedName name=\"N\">S!$A$1</definedName>"
    "</definedNames></workbook>";
// Workbook relationships: rId1 is the sheet, rId2 the shared strings and rId3 the styles, with
// targets resolved against xl/.
const char* const kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";
// The sheet covers column widths, a custom row height, a shared-string cell A1 using style 1, a
// number, a boolean, a merge A2:B3 and a hyperlink through rId9.
const char* const kSheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><cols><col min=\"1\" max=\"2\" "
    "width=\"12\" customWidth=\"1\"/></cols><sheetData><row r=\"1\" ht=\"20\" customHeight=\"1\"><c r=\"A1\" "
    "t=\"s\" s=\"1\"><v>0</v></c><c r=\"B1\"><v>1.5</v></c><c r=\"C1\" t=\"b\"><v>1</v></c></row></sheetData>"
    "<mergeCells><mergeCell ref=\"A2:B3\"/></mergeCells><hyperlinks><hyperlink ref=\"A1\" r:id=\"rId9\"/>"
    "</hyperlinks></worksheet>";
// rId9 is the external hyperlink A1 uses; rId8 points at the comments part, and resolved against
// xl/worksheets/, ../comments1.xml names xl/comments1.xml.
const char* const kSheetRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"https://example.com\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
    "Target=\"../comments1.xml\"/></Relationships>";
// Two shared strings: index 0 is plain text, which A1's value 0 selects, and index 1 is a rich run
// in bold.
const char* const kStrings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t>"
                             "</si><si><r><rPr><b/></rPr><t>b</t></r></si></sst>";
// Custom number format 164 and a second font, both used by cell format 1, the style A1 refers to.
const char* const kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts><numFmt "
    "numFmtId=\"164\" formatCode=\"0.000\"/></numFmts><fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "<font><b/></font></fonts><fills><fill/></fills><borders><border/></borders><cellXfs><xf/><xf fontId=\"1\" "
    "numFmtId=\"164\"/></cellXfs></styleSheet>";
const char* const kComments =
    "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors><author>me</author>"
    "</authors><commentList><comment ref=\"B2\" authorId=\"0\"><text><t>note</t></text></comment></commentList>"
    "</comments>";

// Builds an in-memory package from the templates with one part swapped for the fuzz input; part is
// 1 to 6, since the caller keeps part 0 for raw files and names[0] is never used.
QByteArray pack(int part, const QByteArray& xml)
{
    std::map<std::string, std::string> parts = {
        {"[Content_Types].xml", kCt},         {"_rels/.rels", kRels},
        {"xl/workbook.xml", kWorkbook},       {"xl/_rels/workbook.xml.rels", kWorkbookRels},
        {"xl/worksheets/sheet1.xml", kSheet}, {"xl/worksheets/_rels/sheet1.xml.rels", kSheetRels},
        {"xl/sharedStrings.xml", kStrings},   {"xl/styles.xml", kStyles},
        {"xl/comments1.xml", kComments}};
    static const char* const names[] = {"",
                                        "xl/worksheets/sheet1.xml",
                                        "xl/sharedStrings.xml",
                                        "xl/styles.xml",
                                        "xl/workbook.xml",
                                        "xl/worksheets/_rels/sheet1.xml.rels",
                                        "xl/comments1.xml"};
    // The map orders entries by name, so the archive's entry order is the same on every run.
    parts[names[part]] = xml.toStdString();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* z = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
    if (!z)
        abort();
    // Keeps mem alive past zip_close, which would otherwise free it, so the written archive can be
    // read back from it.
    zip_source_keep(mem);
    for (const auto& p : parts) {
        // With freep 0 the buffer is neither copied nor freed; parts outlives zip_close, which is
        // where the data is actually read.
        zip_source_t* s = zip_source_buffer(z, p.second.data(), p.second.size(), 0);
        if (zip_file_add(z, p.first.c_str(), s, 0) < 0)
            abort();
    }
    if (zip_close(z) != 0)
        abort();
    zip_stat_t st;
    zip_stat_init(&st);
    QByteArray out;
    // The source is reopened for reading, its stat gives the archive size, and a read that returns
    // fewer bytes aborts.
    if (zip_source_open(mem) != 0 || zip_source_stat(mem, &st) != 0)
        abort();
    out.resize(int(st.size));
    if (zip_source_read(mem, out.data(), st.size) != zip_int64_t(st.size))
        abort();
    zip_source_close(mem);
    // Drops the reference zip_source_keep added.
    zip_source_free(mem);
    zip_error_fini(&err);
    return out;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Reads a bounded corner of every sheet through the public members.
void touch(LibXLExcel& book)
{
    // Only a 64 by 64 corner is visited, so huge declared dimensions cannot stretch a run; with
    // FirstRow 0 and LastRow 1000, rows 0 to 63 are read.
    for (const LibXLExcelSheet& s : book.GetSheets()) {
        const int lastRow = std::min(s.LastRow(), s.FirstRow() + 64);
        const int lastCol = std::min(s.LastCol(), s.FirstCol() + 64);
        for (int r = s.FirstRow(); r < lastRow; ++r)
            for (int c = s.FirstCol(); c < lastCol; ++c) {
                (void)s.ReadStr(r, c);
                (void)s.ReadRichStr(r, c);
                (void)s.CellFormat(r, c).GetFont();
                (void)s.IsDate(r, c);
            }
        for (int i = 0; i < s.MergeSize() && i < 64; ++i) {
            int a, b, c, d;
            // Every index below MergeSize must yield a merge, while NamedRange below may fail
            // without harm.
            if (!s.Merge(i, &a, &b, &c, &d))
                abort();
        }
        for (int i = 0; i < s.NamedRangeSize() && i < 64; ++i) {
            int a, b, c, d;
            (void)s.NamedRange(i, &a, &b, &c, &d);
        }
        (void)s.RowHeight(0);
        (void)s.ColWidth(0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nLibXLTool.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // For example, a first byte of 10 gives 10 % 7 = 3, so the rest replaces xl/styles.xml in the
    // template.
    const int part = data[0] % 7;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const QByteArray file = part == 0 ? rest : pack(part, rest);
    const QString in = dir().filePath(QStringLiteral("in.xlsx"));
    const QString out = dir().filePath(QStringLiteral("out.xlsx"));
    if (!writeBytes(in, file))
        abort();

    LibXLExcel book;
    if (!book.Load(in)) {
        // An empty message or the literal ok means a refusal without a reason.
        if (book.ErrorToMessage().isEmpty() || book.ErrorToMessage() == QLatin1String("ok"))
            abort(); // a refusal always says why
        return 0;
    }
    touch(book);
    if (book.GetSheetCount() == 0)
        return 0; // nothing a spreadsheet program could open: Save refuses it
    // Any book with sheets must save; a failure here aborts, with no allowance for refused
    // content.
    if (!book.Save(out))
        abort();
    LibXLExcel again;
    // Only the sheet count is compared; cell contents are exercised by touch without being
    // checked.
    if (!again.Load(out) || again.GetSheetCount() != book.GetSheetCount())
        abort(); // what we write must read back
    touch(again);
    return 0;
}
