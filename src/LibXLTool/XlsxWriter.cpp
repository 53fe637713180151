// The .xlsx writer: each XML part is written straight from the model into a
// byte buffer, and the parts are packed by libzip into a container in memory.
#include "LibXLTool/Xlsx_p.h"

#include <QHash>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace xl {

namespace {

// Turns an in-memory Book into the bytes of an .xlsx package. Writer::run works in a fixed order.
// It writes styles first, so that fontIndex and xfIndex map each Font and Format to its position
// before any sheet refers to them. Then it writes each sheet, which registers its shared strings
// through stringIndex and adds its own drawing, comment and relationship parts, and after that the
// shared string table and the workbook with its relationships. Every part is appended to one
// Package as a name and an owned string, with the content type overrides collected alongside.
// Last, the content types and root relationships go to the front, and all parts are zipped into a
// memory source that is read back into the output array.
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Prefix joined with a short name such as "worksheet", "hyperlink" or "image" to form each
// relationship Type attribute.
const char* const kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Append-only XML builder over one std::string. Every method returns *this so writes chain, and
// the finished text in s is moved into a Package part once the part is complete.
class Out
{
public:
    std::string s;

    Out& operator<<(const char* t)
    {
        s.append(t);
        return *this;
    }
    Out& operator<<(const std::string& t)
    {
        s.append(t);
        return *this;
    }
    // Integers go through std::to_chars; 16 bytes hold any 32-bit value with its sign.
    Out& operator<<(int v)
    {
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        s.append(buf, r.ptr);
        return *this;
    }
    // Writes the shortest form that reads back to the same double, so 15.0 gives "15" and 8.43
    // gives "8.43".
    Out& num(double v)
    {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        s.append(buf, r.ptr);
        return *this;
    }
    // Text escaped for element content and attribute values. Characters XML
    // cannot carry are written as the _xHHHH_ escapes spreadsheet programs read.
    Out& text(const QString& t)
    {
        // Works on UTF-8 bytes: every byte of a multibyte sequence is 0x80 or above, so it falls
        // through the switch unchanged and is copied as part of a run.
        const QByteArray b = t.toUtf8();
        const char* p = b.constData();
        const char* end = p + b.size();
        // run marks the first byte not yet copied; only a replaced byte breaks the run, so plain
        // text is appended in one call.
        const char* run = p;
        for (; p < end; ++p) {
            const unsigned char ch = static_cast<unsigned char>(*p);
            const char* rep = nullptr;
            char esc[8];
            switch (ch) {
            case '&':
                rep = "&amp;";
                break;
            case '<':
                rep = "&lt;";
                break;
            case '>':
                rep = "&gt;";
                break;
            case '"':
                rep = "&quot;";
                break;
            case '\r':
                rep = "&#13;"; // a bare carriage return would read back as a line feed
                break;
            case '\n':
                rep = "&#10;"; // kept in attribute values too
                break;
            case '\t':
                rep = "&#9;";
                break;
            default:
                // Other control bytes become a four-digit hex escape, e.g. byte 0x01 is written as
                // "_x0001_".
                if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
                    std::snprintf(esc, sizeof esc, "_x%04X_", ch);
                    rep = esc;
                } else if (ch == '_' && end - p >= 7 && p[1] == 'x' && p[6] == '_' && std::isxdigit(p[2]) &&
                           std::isxdigit(p[3]) && std::isxdigit(p[4]) && std::isxdigit(p[5])) {
                    // The check needs seven bytes from p. For a literal "_x0041_" only the leading
                    // underscore is replaced, giving "_x005F_x0041_", which reads back as the
                    // original text.
                    rep = "_x005F_"; // a literal "_xHHHH_" must not read back as an escape
                }
            }
            // Flushes the pending run up to the byte being replaced, appends the replacement, and
            // restarts the run just after that byte.
            if (rep) {
                s.append(run, p);
                s.append(rep);
                run = p + 1;
            }
        }
        s.append(run, end);
        return *this;
    }
    // Converts zero-based row and column to A1 notation using bijective base 26. Letters come out
    // lowest first into letters and are reversed into buf. Example: col 27 gives c=28, first
    // 'A'+27%26='B', then c=27/26=1 gives 'A', reversed "AB". Col 26 gives "AA", and row 0 gives
    // "1".
    Out& ref(int row, int col)
    {
        char buf[16];
        int n = 0;
        char letters[4];
        int c = col + 1;
        while (c > 0) {
            letters[n++] = char('A' + (c - 1) % 26);
            c = (c - 1) / 26;
        }
        int k = 0;
        while (n > 0)
            buf[k++] = letters[--n];
        auto r = std::to_chars(buf + k, buf + sizeof buf, row + 1);
        s.append(buf, r.ptr);
        return *this;
    }
    // A single cell is written without a colon. Range{0,0,0,0} gives "A1", while Range{0,2,0,1}
    // (rows 0–2, columns 0–1) gives "A1:B3".
    Out& range(const Range& r)
    {
        ref(r.r1, r.c1);
        if (r.r1 != r.r2 || r.c1 != r.c2) {
            s.push_back(':');
            ref(r.r2, r.c2);
        }
        return *this;
    }
    // Eight upper-case hex digits written as given, so 0xFF00FF00 becomes "FF00FF00"; a leading
    // alpha byte of 0 still prints as "00".
    Out& color(uint32_t argb)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08X", argb);
        s.append(buf);
        return *this;
    }
};

// True when leading or trailing whitespace or a line feed must be kept, so callers mark the <t>
// element with xml:space="preserve"; empty text never needs it.
bool needsSpace(const QString& t)
{
    return !t.isEmpty() && (t.front().isSpace() || t.back().isSpace() || t.contains(QLatin1Char('\n')));
}

// Parts in write order, each a zip entry name and its bytes; overrides collect the content type
// entries that run() lists in [Content_Types].xml.
struct Package
{
    std::vector<std::pair<std::string, std::string>> parts;
    std::vector<std::pair<std::string, std::string>> overrides; // part, content type
    std::vector<std::string> defaults;                          // image extensions

    // The returned reference is valid only until the next add, because parts may reallocate; every
    // caller assigns to it at once.
    std::string& add(const std::string& name)
    {
        parts.emplace_back(name, std::string());
        return parts.back().second;
    }
};

// Lookup tables indexed by the model's numeric style values; each use site checks the range and
// falls back to a fixed entry for values outside the table.
const char* const kBorderNames[] = {
    "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
    "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
const char* const kFillNames[] = {"none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
                                  "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
                                  "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
                                  "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
const char* const kHAlign[] = {"general", "left",    "center",           "right",
                               "fill",    "justify", "centerContinuous", "distributed"};
const char* const kVAlign[] = {"top", "center", "bottom", "justify", "distributed"};

// Per-package state: the index maps and string table fill up as parts are written and are never
// cleared, so one Writer produces one package.
class Writer
{
public:
    explicit Writer(const Book& book)
        : book(book)
    {
    }
    bool run(QByteArray& out, QString& error);

private:
    const Book& book;
    Package pkg;
    // Keyed by pointer identity; filled in writeStyles and read when writing cellXfs.
    std::unordered_map<const Font*, int> fontIndex;
    // Format pointer to its cellXfs position, filled in writeStyles and read by every sheet for
    // the s and style attributes.
    std::unordered_map<const Format*, int> xfIndex;
    // Deduplicates plain text; sstOrder points into the Book's cells, so the Book must stay
    // unchanged until writeSharedStrings has run.
    QHash<QString, int> sst;
    std::vector<const QString*> sstOrder;
    std::vector<std::pair<int, const RichText*>> richOrder; // shared index and runs of rich strings
    // Counts every string cell written, repeats included; it becomes the count attribute, while
    // uniqueCount is sstOrder.size().
    int sstCount = 0;

    int stringIndex(const Cell& c);
    void writeFont(Out& o, const Font& f, const char* tag, bool rich);
    void writeStyles();
    void writeSheet(const Sheet& sheet, int index);
    void writeSharedStrings();
    void writeWorkbook();
};

// Called once per shared-string cell while sheets are written; the returned index goes into the
// cell's <v>.
int Writer::stringIndex(const Cell& c)
{
    ++sstCount;
    // Rich strings are never deduplicated. Each gets a fresh entry and a null placeholder in
    // sstOrder, which writeSharedStrings reads as "take the next richOrder entry"; both are pushed
    // together, so their orders match.
    if (c.rich && !c.rich->isEmpty()) {
        const int idx = int(sstOrder.size() + richOrder.size());
        richOrder.emplace_back(idx, c.rich.get());
        sstOrder.push_back(nullptr);
        return idx;
    }
    // Plain text reuses its first index: ten cells holding "Total" produce one entry and one
    // index, while sstCount grows by ten.
    auto it = sst.constFind(c.text);
    if (it != sst.constEnd())
        return *it;
    const int idx = int(sstOrder.size());
    sst.insert(c.text, idx);
    sstOrder.push_back(&c.text);
    return idx;
}

// One routine for both the <font> entries in styles (name element) and the <rPr> of rich runs
// (rFont element). Underline 1 is single and 2 is double, and any other value writes nothing;
// script 1 is superscript and any other nonzero value is subscript.
void Writer::writeFont(Out& o, const Font& f, const char* tag, bool rich)
{
    o << "<" << tag << ">";
    if (f.bold)
        o << "<b/>";
    if (f.italic)
        o << "<i/>";
    if (f.strike)
        o << "<strike/>";
    if (f.underline == 1)
        o << "<u/>";
    else if (f.underline == 2)
        o << "<u val=\"double\"/>";
    if (f.script)
        o << "<vertAlign val=\"" << (f.script == 1 ? "superscript" : "subscript") << "\"/>";
    // Size is always written; colour is written only when nonzero.
    o << "<sz val=\"";
    o.num(f.size) << "\"/>";
    if (f.color)
        o << "<color rgb=\"";
    if (f.color)
        o.color(f.color) << "\"/>";
    o << (rich ? "<rFont val=\"" : "<name val=\"");
    o.text(f.name) << "\"/>";
    o << "</" << tag << ">";
}

void Writer::writeStyles()
{
    Out o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"" << kMainNs << "\">";
    // The numFmts block appears only when the book has custom formats, each an id and format code
    // pair.
    if (!book.numFmts.empty()) {
        o << "<numFmts count=\"" << int(book.numFmts.size()) << "\">";
        for (const auto& n : book.numFmts) {
            o << "<numFmt numFmtId=\"" << n.first << "\" formatCode=\"";
            o.text(n.second) << "\"/>";
        }
        o << "</numFmts>";
    }
    // Fonts as the book holds them; rich text fonts are written too (they are
    // few) so that every font keeps one index.
    o << "<fonts count=\"" << int(book.fonts.size()) << "\">";
    // Font positions follow book order; fontIndex lets cellXfs refer to each Font pointer by that
    // position.
    for (size_t i = 0; i < book.fonts.size(); ++i) {
        fontIndex[book.fonts[i].get()] = int(i);
        writeFont(o, *book.fonts[i], "font", false);
    }
    o << "</fonts>";

    // Fills and borders are shared between formats that use the same ones.
    std::map<std::tuple<int, uint32_t, uint32_t>, int> fills{{{0, 0, 0}, 0}, {{17, 0, 0}, 1}};
    std::vector<std::tuple<int, uint32_t, uint32_t>> fillOrder{{0, 0, 0}, {17, 0, 0}};
    // Border keys are eight values, style then colour for each of the four sides in Format::border
    // order; id 0 is the all-zero border, seeded below.
    std::map<std::vector<uint32_t>, int> borders;
    std::vector<std::vector<uint32_t>> borderOrder;
    auto borderKey = [](const Format& f) {
        std::vector<uint32_t> k;
        for (int i = 0; i < 4; ++i) {
            k.push_back(uint32_t(f.border[i]));
            k.push_back(f.borderColor[i]);
        }
        return k;
    };
    borders[std::vector<uint32_t>(8, 0)] = 0;
    borderOrder.push_back(std::vector<uint32_t>(8, 0));
    // Parallel to book.formats: entry i holds the fill and border ids of format i, read again when
    // writing cellXfs.
    std::vector<std::pair<int, int>> fillBorder;
    for (const auto& f : book.formats) {
        const auto fk = std::make_tuple(f->fillPattern, f->fillFg, f->fillBg);
        auto fi = fills.find(fk);
        if (fi == fills.end()) {
            fi = fills.emplace(fk, int(fillOrder.size())).first;
            fillOrder.push_back(fk);
        }
        const auto bk = borderKey(*f);
        auto bi = borders.find(bk);
        if (bi == borders.end()) {
            bi = borders.emplace(bk, int(borderOrder.size())).first;
            borderOrder.push_back(bk);
        }
        fillBorder.emplace_back(fi->second, bi->second);
    }
    o << "<fills count=\"" << int(fillOrder.size()) << "\">";
    for (const auto& f : fillOrder) {
        const int pattern = std::get<0>(f);
        // Pattern values outside 0..18 are written as "none".
        o << "<fill><patternFill patternType=\"" << kFillNames[pattern >= 0 && pattern < 19 ? pattern : 0] << "\"";
        // A fill without colours closes its patternFill at once.
        if (!std::get<1>(f) && !std::get<2>(f)) {
            o << "/></fill>";
            continue;
        }
        o << ">";
        if (std::get<1>(f)) {
            o << "<fgColor rgb=\"";
            o.color(std::get<1>(f)) << "\"/>";
        }
        if (std::get<2>(f)) {
            o << "<bgColor rgb=\"";
            o.color(std::get<2>(f)) << "\"/>";
        }
        o << "</patternFill></fill>";
    }
    o << "</fills>";
    o << "<borders count=\"" << int(borderOrder.size()) << "\">";
    const char* sides[] = {"left", "right", "top", "bottom"};
    // Sides are written left, right, top, bottom from key pairs 2i and 2i+1. Style 0 gives an
    // empty side element, styles from 14 up are written as "thin", and colour 0 becomes auto.
    for (const auto& b : borderOrder) {
        o << "<border>";
        for (int i = 0; i < 4; ++i) {
            const int style = int(b[size_t(i * 2)]);
            if (!style) {
                o << "<" << sides[i] << "/>";
                continue;
            }
            o << "<" << sides[i] << " style=\"" << kBorderNames[style < 14 ? style : 1] << "\">";
            if (b[size_t(i * 2 + 1)]) {
                o << "<color rgb=\"";
                o.color(b[size_t(i * 2 + 1)]) << "\"/>";
            } else {
                o << "<color auto=\"1\"/>";
            }
            o << "</" << sides[i] << ">";
        }
        o << "<diagonal/></border>";
    }
    o << "</borders>";
    // One base style that every cell format points to through xfId 0.
    o << "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    o << "<cellXfs count=\"" << int(book.formats.size()) << "\">";
    // Position i in cellXfs is format i of the book; xfIndex records it for the sheets. A font
    // missing from fontIndex is written as font 0.
    for (size_t i = 0; i < book.formats.size(); ++i) {
        const Format& f = *book.formats[i];
        xfIndex[&f] = int(i);
        auto fi = fontIndex.find(f.font);
        o << "<xf numFmtId=\"" << f.numFmt << "\" fontId=\"" << (fi == fontIndex.end() ? 0 : fi->second)
          << "\" fillId=\"" << fillBorder[i].first << "\" borderId=\"" << fillBorder[i].second << "\" xfId=\"0\"";
        if (f.numFmt)
            o << " applyNumberFormat=\"1\"";
        if (f.font != book.defaultFont())
            o << " applyFont=\"1\"";
        if (fillBorder[i].first)
            o << " applyFill=\"1\"";
        if (fillBorder[i].second)
            o << " applyBorder=\"1\"";
        // Defaults are halign 0 and valign 2 (index 2 of kVAlign is "bottom"); anything else needs
        // an alignment element.
        const bool align = f.halign || f.valign != 2 || f.wrap || f.shrink || f.rotation || f.indent;
        // Defaults are locked and not hidden; either change needs a protection element.
        const bool prot = !f.locked || f.hidden;
        if (align)
            o << " applyAlignment=\"1\"";
        if (prot)
            o << " applyProtection=\"1\"";
        // With no child elements the xf closes itself.
        if (!align && !prot) {
            o << "/>";
            continue;
        }
        o << ">";
        if (align) {
            o << "<alignment";
            // halign 0 ("general") is left out, and values outside 1..7 are not written at all.
            if (f.halign > 0 && f.halign < 8)
                o << " horizontal=\"" << kHAlign[f.halign] << "\"";
            if (f.valign != 2 && f.valign >= 0 && f.valign < 5)
                o << " vertical=\"" << kVAlign[f.valign] << "\"";
            if (f.rotation)
                o << " textRotation=\"" << f.rotation << "\"";
            if (f.wrap)
                o << " wrapText=\"1\"";
            if (f.indent)
                o << " indent=\"" << f.indent << "\"";
            if (f.shrink)
                o << " shrinkToFit=\"1\"";
            o << "/>";
        }
        if (prot)
            o << "<protection locked=\"" << (f.locked ? 1 : 0) << "\" hidden=\"" << (f.hidden ? 1 : 0) << "\"/>";
        o << "</xf>";
    }
    o << "</cellXfs>";
    o << "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
    o << "</styleSheet>";
    pkg.add("xl/styles.xml") = std::move(o.s);
    pkg.overrides.emplace_back("/xl/styles.xml",
                               "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
}

// Writes worksheet part number index+1 plus any drawing, comment and VML parts for it.
// Relationships gather in rels as they are added, and the rels part is written only if there is at
// least one.
void Writer::writeSheet(const Sheet& sheet, int index)
{
    const std::string n = std::to_string(index + 1);
    Out o;
    o.s.reserve(64 + sheet.rows.size() * 64);
    Out rels;
    int relId = 0;
    // Ids run rId1, rId2, ... in call order; the returned id is put on the sheet element that
    // refers to the target, and external targets get TargetMode="External".
    auto addRel = [&](const char* type, const std::string& target, bool external) {
        const std::string id = "rId" + std::to_string(++relId);
        rels << "<Relationship Id=\"" << id << "\" Type=\"" << kRelType << type << "\" Target=\"";
        rels.text(QString::fromStdString(target)) << "\"" << (external ? " TargetMode=\"External\"" : "") << "/>";
        return id;
    };

    o << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" << kMainNs
      << "\" xmlns:r=\"" << kRelNs << "\">";
    // A negative fitWidth and fitHeight both mean fit-to-page is off; either value at 0 or above
    // turns it on.
    const bool fit = sheet.page.fitWidth >= 0 || sheet.page.fitHeight >= 0;
    o << "<sheetPr>";
    if (sheet.tabColor) {
        o << "<tabColor rgb=\"";
        o.color(sheet.tabColor) << "\"/>";
    }
    o << "<outlinePr summaryBelow=\"" << (sheet.summaryBelow ? 1 : 0) << "\" summaryRight=\""
      << (sheet.summaryRight ? 1 : 0) << "\"/>";
    if (fit)
        o << "<pageSetUpPr fitToPage=\"1\"/>";
    o << "</sheetPr>";

    // Used range.
    int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
    // Takes the first and last cell of each row as its lowest and highest column, and the first
    // and last nonempty rows as the row bounds, so it expects rows in ascending order and cells
    // sorted by column. Rows 2..5 with columns 1..3 give "B3:D6".
    for (const auto& row : sheet.rows) {
        if (row.second.cells.empty())
            continue;
        if (r1 < 0)
            r1 = row.first;
        r2 = row.first;
        const int a = row.second.cells.front().col, b = row.second.cells.back().col;
        c1 = c1 < 0 ? a : std::min(c1, a);
        c2 = std::max(c2, b);
    }
    o << "<dimension ref=\"";
    // A sheet without cells reports "A1".
    if (r1 < 0)
        o << "A1";
    else
        o.range(Range{r1, r2, c1, c2});
    o << "\"/>";

    o << "<sheetViews><sheetView workbookViewId=\"0\"";
    if (index == book.activeSheet)
        o << " tabSelected=\"1\"";
    if (!sheet.gridlines)
        o << " showGridLines=\"0\"";
    if (sheet.rightToLeft)
        o << " rightToLeft=\"1\"";
    if (sheet.zoom != 100)
        o << " zoomScale=\"" << sheet.zoom << "\"";
    // topLeftCell is written only when the view is scrolled away from A1.
    if (sheet.topRow || sheet.leftCol) {
        o << " topLeftCell=\"";
        o.ref(sheet.topRow, sheet.leftCol) << "\"";
    }
    // Frozen panes: the split counts give the first unfrozen cell. splitRow 1 with splitCol 0
    // gives topLeftCell "A2" and activePane bottomLeft; the sheetView then closes with its own end
    // tag instead of self-closing.
    if (sheet.splitRow || sheet.splitCol) {
        o << "><pane";
        if (sheet.splitCol)
            o << " xSplit=\"" << sheet.splitCol << "\"";
        if (sheet.splitRow)
            o << " ySplit=\"" << sheet.splitRow << "\"";
        o << " topLeftCell=\"";
        o.ref(sheet.splitRow, sheet.splitCol) << "\" activePane=\""
                                              << (sheet.splitRow && sheet.splitCol ? "bottomRight"
                                                  : sheet.splitRow                 ? "bottomLeft"
                                                                                   : "topRight")
                                              << "\" state=\"frozen\"/></sheetView>";
    } else {
        o << "/>";
    }
    o << "</sheetViews>";

    // The largest row and column outline levels go on sheetFormatPr.
    int maxRowOutline = 0, maxColOutline = 0;
    for (const auto& row : sheet.rows)
        maxRowOutline = std::max(maxRowOutline, row.second.outline);
    for (const ColInfo& c : sheet.cols)
        maxColOutline = std::max(maxColOutline, c.outline);
    o << "<sheetFormatPr defaultRowHeight=\"";
    o.num(sheet.defaultRowHeight) << "\"";
    // Height 15 is written without the customHeight flag.
    if (sheet.defaultRowHeight != 15)
        o << " customHeight=\"1\"";
    if (sheet.defaultColWidth > 0) {
        o << " defaultColWidth=\"";
        o.num(sheet.defaultColWidth) << "\"";
    }
    if (maxRowOutline)
        o << " outlineLevelRow=\"" << maxRowOutline << "\"";
    if (maxColOutline)
        o << " outlineLevelCol=\"" << maxColOutline << "\"";
    o << "/>";

    if (!sheet.cols.empty()) {
        o << "<cols>";
        for (const ColInfo& c : sheet.cols) {
            // Columns are zero-based in the model and one-based here. The width falls back to the
            // sheet default and then to 8.43, e.g. width -1 with no sheet default gives 8.43 and
            // no customWidth.
            o << "<col min=\"" << (c.first + 1) << "\" max=\"" << (c.last + 1) << "\" width=\"";
            o.num(c.width >= 0 ? c.width : (sheet.defaultColWidth > 0 ? sheet.defaultColWidth : 8.43)) << "\"";
            if (c.width >= 0)
                o << " customWidth=\"1\"";
            // A style attribute is written only for formats registered in writeStyles.
            if (c.fmt && xfIndex.count(c.fmt))
                o << " style=\"" << xfIndex[c.fmt] << "\"";
            if (c.hidden)
                o << " hidden=\"1\"";
            if (c.outline)
                o << " outlineLevel=\"" << c.outline << "\"";
            o << "/>";
        }
        o << "</cols>";
    }

    o << "<sheetData>";
    // Rows without cells are still written, so that height, hidden, outline and format survive.
    for (const auto& entry : sheet.rows) {
        const Row& row = entry.second;
        o << "<row r=\"" << (entry.first + 1) << "\"";
        if (row.height >= 0) {
            o << " ht=\"";
            o.num(row.height) << "\" customHeight=\"1\"";
        }
        if (row.hidden)
            o << " hidden=\"1\"";
        if (row.outline)
            o << " outlineLevel=\"" << row.outline << "\"";
        if (row.fmt && xfIndex.count(row.fmt))
            o << " s=\"" << xfIndex[row.fmt] << "\" customFormat=\"1\"";
        if (row.cells.empty()) {
            o << "/>";
            continue;
        }
        o << ">";
        for (const Cell& c : row.cells) {
            // Empty cells produce no element; the default branch below handles blank cells that
            // carry a format.
            if (c.kind == CellKind::Empty)
                continue;
            o << "<c r=\"";
            o.ref(entry.first, c.col) << "\"";
            // The default format is left out, as is any format missing from xfIndex.
            if (c.fmt && c.fmt != book.defaultFormat()) {
                auto xi = xfIndex.find(c.fmt);
                if (xi != xfIndex.end())
                    o << " s=\"" << xi->second << "\"";
            }
            const bool formula = !c.formula.isEmpty();
            switch (c.kind) {
            case CellKind::Number:
                o << ">";
                if (formula) {
                    o << "<f>";
                    o.text(c.formula) << "</f>";
                }
                o << "<v>";
                o.num(c.num) << "</v></c>";
                break;
            case CellKind::String:
                // String formula results are stored inline with t="str". Plain strings go to the
                // shared table through stringIndex, which is why writeSharedStrings runs after
                // every sheet.
                if (formula) {
                    o << " t=\"str\"><f>";
                    o.text(c.formula) << "</f><v>";
                    o.text(c.text) << "</v></c>";
                } else {
                    o << " t=\"s\"><v>" << stringIndex(c) << "</v></c>";
                }
                break;
            case CellKind::Boolean:
                o << " t=\"b\">";
                if (formula) {
                    o << "<f>";
                    o.text(c.formula) << "</f>";
                }
                // Any nonzero number is written as true (1).
                o << "<v>" << (c.num != 0 ? 1 : 0) << "</v></c>";
                break;
            case CellKind::Error:
                o << " t=\"e\">";
                if (formula) {
                    o << "<f>";
                    o.text(c.formula) << "</f>";
                }
                o << "<v>";
                o.text(c.text) << "</v></c>";
                break;
            default: // blank: a formatted empty cell
                o << "/>";
            }
        }
        o << "</row>";
    }
    o << "</sheetData>";

    // The protection hash is written as stored in the model, with no hashing here.
    if (sheet.protect) {
        o << "<sheetProtection";
        if (!sheet.protectHash.isEmpty()) {
            o << " password=\"";
            o.text(sheet.protectHash) << "\"";
        }
        o << " sheet=\"1\" objects=\"1\" scenarios=\"1\"/>";
    }
    // r1 >= 0 marks an autofilter as set; writeWorkbook adds the matching _xlnm._FilterDatabase
    // name for it.
    if (sheet.autoFilter.r1 >= 0) {
        o << "<autoFilter ref=\"";
        o.range(sheet.autoFilter) << "\"/>";
    }
    if (!sheet.merges.empty()) {
        o << "<mergeCells count=\"" << int(sheet.merges.size()) << "\">";
        for (const Range& m : sheet.merges) {
            o << "<mergeCell ref=\"";
            o.range(m) << "\"/>";
        }
        o << "</mergeCells>";
    }
    if (!sheet.validations.empty()) {
        o << "<dataValidations count=\"" << int(sheet.validations.size()) << "\">";
        for (const Validation& v : sheet.validations) {
            o << "<dataValidation type=\"";
            o.text(v.type) << "\"";
            if (!v.op.isEmpty()) {
                o << " operator=\"";
                o.text(v.op) << "\"";
            }
            if (v.allowBlank)
                o << " allowBlank=\"1\"";
            if (v.hideDropDown)
                o << " showDropDown=\"1\"";
            if (v.showInput)
                o << " showInputMessage=\"1\"";
            if (v.showError)
                o << " showErrorMessage=\"1\"";
            // These message attributes are written in this fixed order, and empty ones are
            // skipped.
            const std::pair<const char*, const QString*> texts[] = {{"errorTitle", &v.errorTitle},
                                                                    {"error", &v.error},
                                                                    {"promptTitle", &v.promptTitle},
                                                                    {"prompt", &v.prompt}};
            for (const auto& t : texts)
                if (!t.second->isEmpty()) {
                    o << " " << t.first << "=\"";
                    o.text(*t.second) << "\"";
                }
            o << " sqref=\"";
            o.range(v.range) << "\">";
            if (!v.formula1.isEmpty()) {
                o << "<formula1>";
                o.text(v.formula1) << "</formula1>";
            }
            if (!v.formula2.isEmpty()) {
                o << "<formula2>";
                o.text(v.formula2) << "</formula2>";
            }
            o << "</dataValidation>";
        }
        o << "</dataValidations>";
    }
    if (!sheet.hyperlinks.empty()) {
        o << "<hyperlinks>";
        for (const Hyperlink& h : sheet.hyperlinks) {
            o << "<hyperlink ref=\"";
            o.range(h.range) << "\"";
            if (h.internal) {
                o << " location=\"";
                o.text(h.target) << "\"";
            } else {
                // External targets are split at the first '#': "doc.pdf#page" becomes relationship
                // target "doc.pdf" and location "page".
                const int hash = h.target.indexOf(QLatin1Char('#'));
                const QString target = hash < 0 ? h.target : h.target.left(hash);
                o << " r:id=\"" << addRel("hyperlink", target.toStdString(), true) << "\"";
                if (hash >= 0) {
                    o << " location=\"";
                    o.text(h.target.mid(hash + 1)) << "\"";
                }
            }
            o << "/>";
        }
        o << "</hyperlinks>";
    }
    const PageSetup& p = sheet.page;
    if (p.hCenter || p.vCenter || p.printGridlines || p.printHeadings) {
        o << "<printOptions";
        if (p.hCenter)
            o << " horizontalCentered=\"1\"";
        if (p.vCenter)
            o << " verticalCentered=\"1\"";
        if (p.printHeadings)
            o << " headings=\"1\"";
        if (p.printGridlines)
            o << " gridLines=\"1\"";
        o << "/>";
    }
    // Margins are always written, with all six values.
    o << "<pageMargins left=\"";
    o.num(p.left) << "\" right=\"";
    o.num(p.right) << "\" top=\"";
    o.num(p.top) << "\" bottom=\"";
    o.num(p.bottom) << "\" header=\"";
    o.num(p.header) << "\" footer=\"";
    o.num(p.footer) << "\"/>";
    // pageSetup is written only when something differs from the defaults; fit values below 0 are
    // written as 0.
    if (p.landscape || p.paper || p.scale != 100 || fit) {
        o << "<pageSetup";
        if (p.paper)
            o << " paperSize=\"" << p.paper << "\"";
        if (p.scale != 100)
            o << " scale=\"" << p.scale << "\"";
        if (fit)
            o << " fitToWidth=\"" << std::max(0, p.fitWidth) << "\" fitToHeight=\"" << std::max(0, p.fitHeight) << "\"";
        o << " orientation=\"" << (p.landscape ? "landscape" : "portrait") << "\"/>";
    }
    if (!p.headerText.isEmpty() || !p.footerText.isEmpty()) {
        o << "<headerFooter>";
        if (!p.headerText.isEmpty()) {
            o << "<oddHeader>";
            o.text(p.headerText) << "</oddHeader>";
        }
        if (!p.footerText.isEmpty()) {
            o << "<oddFooter>";
            o.text(p.footerText) << "</oddFooter>";
        }
        o << "</headerFooter>";
    }
    // Row breaks span up to the last column index and column breaks up to the last row index;
    // every break is marked manual.
    auto breaks = [&](const char* tag, const std::vector<int>& ids, int max) {
        if (ids.empty())
            return;
        o << "<" << tag << " count=\"" << int(ids.size()) << "\" manualBreakCount=\"" << int(ids.size()) << "\">";
        for (int id : ids)
            o << "<brk id=\"" << id << "\" max=\"" << max << "\" man=\"1\"/>";
        o << "</" << tag << ">";
    };
    breaks("rowBreaks", sheet.rowBreaks, kMaxCols - 1);
    breaks("colBreaks", sheet.colBreaks, kMaxRows - 1);

    // Each picture with a valid image index takes the next rId in the drawing rels; pictures with
    // an out-of-range index are skipped and use no id. Targets name ../media/image(N+1) with the
    // image's extension, the same names run() gives the media parts.
    if (!sheet.pictures.empty()) {
        Out d;
        Out drels;
        d << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<xdr:wsDr "
             "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
             "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\""
          << kRelNs << "\">";
        int id = 0;
        for (const Picture& pic : sheet.pictures) {
            if (pic.image < 0 || pic.image >= int(book.images.size()))
                continue;
            ++id;
            const Image& img = book.images[size_t(pic.image)];
            drels << "<Relationship Id=\"rId" << id << "\" Type=\"" << kRelType << "image\" Target=\"../media/image"
                  << (pic.image + 1) << "." << img.ext.toStdString() << "\"/>";
            // Offsets and sizes are scaled by 9525, so a 100 by 50 picture gets cx 952500 and cy
            // 476250. cNvPr ids start at 2 for the first picture.
            d << "<xdr:oneCellAnchor><xdr:from><xdr:col>" << pic.col << "</xdr:col><xdr:colOff>" << pic.offsetX * 9525
              << "</xdr:colOff><xdr:row>" << pic.row << "</xdr:row><xdr:rowOff>" << pic.offsetY * 9525
              << "</xdr:rowOff></xdr:from><xdr:ext cx=\"" << pic.width * 9525 << "\" cy=\"" << pic.height * 9525
              << "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" << (id + 1) << "\" name=\"Picture " << id
              << "\"/><xdr:cNvPicPr><a:picLocks "
                 "noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip "
                 "r:embed=\"rId"
              << id
              << "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" "
                 "y=\"0\"/><a:ext cx=\""
              << pic.width * 9525 << "\" cy=\"" << pic.height * 9525
              << "\"/></a:xfrm><a:prstGeom "
                 "prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></"
                 "xdr:oneCellAnchor>";
        }
        d << "</xdr:wsDr>";
        // Drawing parts are numbered by sheet with the same n as the worksheet.
        pkg.add("xl/drawings/drawing" + n + ".xml") = std::move(d.s);
        pkg.add("xl/drawings/_rels/drawing" + n + ".xml.rels") =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
            drels.s + "</Relationships>";
        pkg.overrides.emplace_back("/xl/drawings/drawing" + n + ".xml",
                                   "application/vnd.openxmlformats-officedocument.drawing+xml");
        // The drawing relationship is added after any hyperlink relationships, so its rId follows
        // theirs.
        o << "<drawing r:id=\"" << addRel("drawing", "../drawings/drawing" + n + ".xml", false) << "\"/>";
    }

    // Authors are deduplicated in first-seen order; each comment's authorId is its author's
    // position in that list.
    if (!sheet.comments.empty()) {
        Out c;
        Out v;
        QStringList authors;
        for (const auto& e : sheet.comments)
            if (!authors.contains(e.second.author))
                authors << e.second.author;
        c << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<comments xmlns=\"" << kMainNs
          << "\"><authors>";
        for (const QString& a : authors) {
            c << "<author>";
            c.text(a) << "</author>";
        }
        c << "</authors><commentList>";
        // The legacy drawing that shows the comment boxes.
        v << "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
             "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap "
             "v:ext=\"edit\" data=\""
          << (index + 1)
          << "\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
             "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
             "o:connecttype=\"rect\"/></v:shapetype>";
        // Shape ids are 1024*(index+1) plus a running count, so the first note on the first sheet
        // is 1025 and on the second sheet 2049; idmap data is index+1 to match.
        int shape = 0;
        for (const auto& e : sheet.comments) {
            c << "<comment ref=\"";
            c.ref(e.first.first, e.first.second)
                << "\" authorId=\"" << int(authors.indexOf(e.second.author)) << "\"><text><t";
            if (needsSpace(e.second.text))
                c << " xml:space=\"preserve\"";
            c << ">";
            c.text(e.second.text) << "</t></text></comment>";
            // Size goes through integer division, so a width of 100 gives 75pt. A note at row 0,
            // column 0 gets the anchor "1, 15, 0, 2, 3, 15, 4, 16".
            v << "<v:shape id=\"_x0000_s" << (1024 * (index + 1) + ++shape)
              << "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:"
              << e.second.width * 3 / 4 << "pt;height:" << e.second.height * 3 / 4
              << "pt;z-index:1;visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill "
                 "color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><v:path "
                 "o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\"><div "
                 "style=\"text-align:left\"></div></v:textbox><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/>"
                 "<x:SizeWithCells/><x:Anchor>"
              << (e.first.second + 1) << ", 15, " << e.first.first << ", 2, " << (e.first.second + 3) << ", 15, "
              << (e.first.first + 4) << ", 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" << e.first.first
              << "</x:Row><x:Column>" << e.first.second << "</x:Column></x:ClientData></v:shape>";
        }
        c << "</commentList></comments>";
        v << "</xml>";
        pkg.add("xl/comments" + n + ".xml") = std::move(c.s);
        pkg.add("xl/drawings/vmlDrawing" + n + ".vml") = std::move(v.s);
        pkg.overrides.emplace_back("/xl/comments" + n + ".xml",
                                   "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml");
        // The comments relationship is only registered; the sheet XML refers to the VML
        // relationship through legacyDrawing.
        addRel("comments", "../comments" + n + ".xml", false);
        o << "<legacyDrawing r:id=\"" << addRel("vmlDrawing", "../drawings/vmlDrawing" + n + ".vml", false) << "\"/>";
    }
    o << "</worksheet>";
    pkg.add("xl/worksheets/sheet" + n + ".xml") = std::move(o.s);
    pkg.overrides.emplace_back("/xl/worksheets/sheet" + n + ".xml",
                               "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    // relId counts the relationships added, so a sheet without links, pictures or comments gets no
    // rels part.
    if (relId)
        pkg.add("xl/worksheets/_rels/sheet" + n + ".xml.rels") =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
            rels.s + "</Relationships>";
}

// Writes every sstOrder entry in index order. Plain entries are escaped text, and each null entry
// takes the next richOrder item as a list of runs; a run without a font is written without rPr.
void Writer::writeSharedStrings()
{
    Out o;
    o.s.reserve(sstOrder.size() * 24 + 128);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" << kMainNs << "\" count=\""
      << sstCount << "\" uniqueCount=\"" << int(sstOrder.size()) << "\">";
    size_t rich = 0;
    for (size_t i = 0; i < sstOrder.size(); ++i) {
        if (sstOrder[i]) {
            o << (needsSpace(*sstOrder[i]) ? "<si><t xml:space=\"preserve\">" : "<si><t>");
            o.text(*sstOrder[i]) << "</t></si>";
            continue;
        }
        o << "<si>";
        for (const RichRun& run : *richOrder[rich++].second) {
            o << "<r>";
            if (run.font)
                writeFont(o, *run.font, "rPr", true);
            o << (needsSpace(run.text) ? "<t xml:space=\"preserve\">" : "<t>");
            o.text(run.text) << "</t></r>";
        }
        o << "</si>";
    }
    o << "</sst>";
    pkg.add("xl/sharedStrings.xml") = std::move(o.s);
    pkg.overrides.emplace_back("/xl/sharedStrings.xml",
                               "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
}

// Always quotes and doubles apostrophes, so "Q1's" becomes "'Q1''s'".
QString quotedSheet(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Sheet i gets rId i+1 in both workbook.xml and workbook.xml.rels, and styles and shared strings
// take the next two ids; with 3 sheets that is rId4 and rId5.
void Writer::writeWorkbook()
{
    Out o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"" << kMainNs
      << "\" xmlns:r=\"" << kRelNs << "\"><workbookPr" << (book.date1904 ? " date1904=\"1\"" : "")
      << "/><bookViews><workbookView activeTab=\"" << book.activeSheet << "\"/></bookViews><sheets>";
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        const Sheet& s = *book.sheets[i];
        o << "<sheet name=\"";
        o.text(s.name) << "\" sheetId=\"" << int(i + 1) << "\"";
        // hidden 2 is written as veryHidden and any other nonzero value as hidden.
        if (s.hidden)
            o << " state=\"" << (s.hidden == 2 ? "veryHidden" : "hidden") << "\"";
        o << " r:id=\"rId" << int(i + 1) << "\"/>";
    }
    o << "</sheets>";
    // Copies the book's names, then appends built-in names per sheet with localSheetId set to the
    // sheet position.
    std::vector<DefinedName> names = book.names;
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        const Sheet& s = *book.sheets[i];
        const QString q = quotedSheet(s.name) + QLatin1Char('!');
        if (s.autoFilter.r1 >= 0)
            names.push_back({QStringLiteral("_xlnm._FilterDatabase"), q + rangeRef(s.autoFilter, true), int(i), true});
        if (s.printArea.r1 >= 0)
            names.push_back({QStringLiteral("_xlnm.Print_Area"), q + rangeRef(s.printArea, true), int(i), false});
        QStringList titles;
        // Print titles join column and row parts with a comma, each prefixed with the quoted
        // sheet; repeatRow1 0 and repeatRow2 2 give "$1:$3".
        if (s.repeatCol1 >= 0)
            titles << q + QStringLiteral("$%1:$%2").arg(colName(s.repeatCol1), colName(s.repeatCol2));
        if (s.repeatRow1 >= 0)
            titles << q + QStringLiteral("$%1:$%2").arg(s.repeatRow1 + 1).arg(s.repeatRow2 + 1);
        if (!titles.isEmpty())
            names.push_back({QStringLiteral("_xlnm.Print_Titles"), titles.join(QLatin1Char(',')), int(i), false});
    }
    if (!names.empty()) {
        o << "<definedNames>";
        for (const DefinedName& d : names) {
            o << "<definedName name=\"";
            o.text(d.name) << "\"";
            if (d.scope >= 0)
                o << " localSheetId=\"" << d.scope << "\"";
            if (d.hidden)
                o << " hidden=\"1\"";
            o << ">";
            o.text(d.ref) << "</definedName>";
        }
        o << "</definedNames>";
    }
    o << "</workbook>";
    pkg.add("xl/workbook.xml") = std::move(o.s);

    Out r;
    r << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // i continues from the sheet count, so the styles and sharedStrings ids follow the last
    // sheet's.
    size_t i = 0;
    for (; i < book.sheets.size(); ++i)
        r << "<Relationship Id=\"rId" << int(i + 1) << "\" Type=\"" << kRelType
          << "worksheet\" Target=\"worksheets/sheet" << int(i + 1) << ".xml\"/>";
    r << "<Relationship Id=\"rId" << int(++i) << "\" Type=\"" << kRelType << "styles\" Target=\"styles.xml\"/>";
    r << "<Relationship Id=\"rId" << int(++i) << "\" Type=\"" << kRelType
      << "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    pkg.add("xl/_rels/workbook.xml.rels") = std::move(r.s);
}

// Order matters: styles fill the format indices the sheets use, and the sheets fill the string
// table that writeSharedStrings writes.
bool Writer::run(QByteArray& out, QString& error)
{
    writeStyles(); // first: the sheets need the format indices
    for (size_t i = 0; i < book.sheets.size(); ++i)
        writeSheet(*book.sheets[i], int(i));
    writeSharedStrings();
    writeWorkbook();
    std::vector<std::string> extensions;
    // Media parts are named image1, image2, ... by book position; each distinct extension is
    // collected once for a Default content type.
    for (size_t i = 0; i < book.images.size(); ++i) {
        const Image& img = book.images[i];
        pkg.add("xl/media/image" + std::to_string(i + 1) + "." + img.ext.toStdString())
            .assign(img.bytes.constData(), size_t(img.bytes.size()));
        if (std::find(extensions.begin(), extensions.end(), img.ext.toStdString()) == extensions.end())
            extensions.push_back(img.ext.toStdString());
    }

    Out ct;
    ct << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>";
    for (const std::string& e : extensions)
        ct << "<Default Extension=\"" << e << "\" ContentType=\"image/" << (e == "jpg" ? "jpeg" : e) << "\"/>";
    ct << "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (const auto& ov : pkg.overrides)
        ct << "<Override PartName=\"" << ov.first << "\" ContentType=\"" << ov.second << "\"/>";
    ct << "</Types>";
    // Content types and root relationships are inserted at the front, so they are the first two
    // entries of the archive.
    pkg.parts.emplace(pkg.parts.begin(), "[Content_Types].xml", std::move(ct.s));
    pkg.parts.emplace(pkg.parts.begin() + 1, "_rels/.rels",
                      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rId1\" Type=\"") +
                          kRelType + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");

    zip_error_t zerr;
    zip_error_init(&zerr);
    // An empty, growable buffer source receives the archive. If opening fails the source is still
    // owned here and freed.
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    zip_t* z = mem ? zip_open_from_source(mem, ZIP_TRUNCATE, &zerr) : nullptr;
    if (!z) {
        error = QStringLiteral("cannot build the zip container: %1").arg(QString::fromUtf8(zip_error_strerror(&zerr)));
        if (mem)
            zip_source_free(mem);
        zip_error_fini(&zerr);
        return false;
    }
    zip_error_fini(&zerr);
    // The extra reference keeps mem alive through zip_close, so the finished bytes can be read
    // back afterwards.
    zip_source_keep(mem);
    for (const auto& part : pkg.parts) {
        // The buffer is not copied and is read at zip_close, so the part strings in pkg must stay
        // unchanged until then.
        zip_source_t* s = zip_source_buffer(z, part.second.data(), part.second.size(), 0);
        const zip_int64_t idx = s ? zip_file_add(z, part.first.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // Ownership of s passes to the archive only when the add succeeds, so a failed add
            // frees it here.
            if (s)
                zip_source_free(s);
            error = QStringLiteral("cannot add %1: %2")
                        .arg(QString::fromStdString(part.first), QString::fromUtf8(zip_strerror(z)));
            zip_discard(z);
            zip_source_free(mem);
            return false;
        }
        // Parts under xl/media/ are stored and all others deflated.
        const bool stored = part.first.rfind("xl/media/", 0) == 0; // images are compressed already
        zip_set_file_compression(z, zip_uint64_t(idx), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
        zip_file_set_mtime(z, zip_uint64_t(idx), 315532800 + 86400, 0); // a fixed date: same model, same bytes
    }
    // zip_close writes the archive into mem; on failure the archive is discarded and the kept
    // reference released.
    if (zip_close(z) != 0) {
        error = QStringLiteral("cannot build the zip container: %1").arg(QString::fromUtf8(zip_strerror(z)));
        zip_discard(z);
        zip_source_free(mem);
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // Reads back by opening the source, taking its size from stat and reading it all into out; a
    // short read or missing size counts as failure.
    bool ok = zip_source_open(mem) == 0;
    if (ok && zip_source_stat(mem, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        out.resize(int(st.size));
        ok = zip_source_read(mem, out.data(), st.size) == zip_int64_t(st.size);
    } else {
        ok = false;
    }
    zip_source_close(mem);
    zip_source_free(mem);
    if (!ok)
        error = QStringLiteral("cannot read back the zip container");
    return ok;
}

} // namespace

// Creates a new Writer for each call; returns false with error set when the zip container cannot
// be built or read back.
bool writeXlsx(const Book& book, QByteArray& out, QString& error)
{
    Writer w(book);
    return w.run(out, error);
}

} // namespace xl
