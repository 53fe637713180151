// The .xls writer: BIFF8 records written from the model, packed as the
// "Workbook" stream of a compound document by libgsf, all in memory.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "LibXLTool/Xls_p.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace xl {

namespace {

// Sheet limits: sheetStream rejects any sheet whose used cells, highest row key or merges reach
// these values.
constexpr int kXlsRows = 65536;
constexpr int kXlsCols = 256;
// Upper bound on a record body; SstWriter splits the string table at this size and the SST index
// record stops growing near it.
constexpr int kMaxRecord = 8224;

// Byte accumulator that writes every integer little-endian, e.g. u16(0x1234) appends the bytes 34
// 12; record() frames a body as id, 16-bit length, body.
class Buf
{
public:
    std::string s;
    void u8(unsigned v) { s.push_back(char(v & 0xFF)); }
    void u16(unsigned v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double v)
    {
        // The double's IEEE bits are copied out with memcpy and written least significant byte
        // first, matching the integer writers.
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof v);
        for (int i = 0; i < 8; ++i)
            u8(unsigned(bits >> (8 * i)));
    }
    void utf16(const QString& t)
    {
        // Writes UTF-16 code units as QString stores them, so a character outside the basic plane
        // takes two units, consistent with the counts taken from size().
        for (QChar c : t)
            u16(c.unicode());
    }
    // Appends a whole record.
    void record(uint16_t id, const Buf& body) { record(id, body.s); }
    // The length field is 16 bits, so callers keep bodies within kMaxRecord.
    void record(uint16_t id, const std::string& body)
    {
        u16(id);
        u16(unsigned(body.size()));
        s += body;
    }
    size_t size() const { return s.size(); }
};

// Matches the exact error text; any other text falls through to 0x2A.
uint8_t errorCode(const QString& text)
{
    if (text == QLatin1String("#NULL!"))
        return 0x00;
    if (text == QLatin1String("#DIV/0!"))
        return 0x07;
    if (text == QLatin1String("#VALUE!"))
        return 0x0F;
    if (text == QLatin1String("#REF!"))
        return 0x17;
    if (text == QLatin1String("#NAME?"))
        return 0x1D;
    if (text == QLatin1String("#NUM!"))
        return 0x24;
    return 0x2A;
}

// The nearest colour of the first eight of the legacy palette (indices 8 to 15).
unsigned paletteIndex(uint32_t argb)
{
    // Only the low 24 bits are compared, so alpha is ignored. Example: 0xFF800000 is 16384 from
    // black and 16129 from red, so red wins and 10 is returned; on a tie the earlier entry stays
    // because the test is strict.
    static const uint32_t palette[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    unsigned best = 8;
    long bestD = -1;
    for (unsigned i = 0; i < 8; ++i) {
        const long dr = long((argb >> 16) & 0xFF) - long((palette[i] >> 16) & 0xFF);
        const long dg = long((argb >> 8) & 0xFF) - long((palette[i] >> 8) & 0xFF);
        const long db = long(argb & 0xFF) - long(palette[i] & 0xFF);
        const long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = 8 + i;
        }
    }
    return best;
}

// The caller picks the substream type: run passes 0x0005 for the globals, sheetStream 0x0010 for
// each sheet.
void bof(Buf& out, unsigned type)
{
    Buf b;
    b.u16(0x0600);
    b.u16(type);
    b.u16(0x0DBB); // build
    b.u16(0x07CC); // year
    b.u32(0);
    b.u32(0x06);
    out.record(0x0809, b);
}

void fontRecord(Buf& out, const Font& f)
{
    Buf b;
    // Point size goes in twentieths: 11 pt becomes 220.
    b.u16(unsigned(std::lround(f.size * 20)));
    b.u16((f.bold ? 0x01 : 0) | (f.italic ? 0x02 : 0) | (f.underline ? 0x04 : 0) | (f.strike ? 0x08 : 0));
    // A colour of 0 means none and is written as 0x7FFF rather than matched to the palette.
    b.u16(f.color ? paletteIndex(f.color) : 0x7FFF);
    b.u16(f.bold ? 700 : 400);
    b.u16(unsigned(f.script));
    // An underline value of 2 is kept, any other nonzero value becomes 1.
    b.u8(f.underline == 2 ? 2 : f.underline ? 1 : 0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    // The name is capped at 255 because its length is one byte; the following 1 flags uncompressed
    // 16-bit characters.
    const QString name = f.name.left(255);
    b.u8(unsigned(name.size()));
    b.u8(1);
    b.utf16(name);
    out.record(0x0031, b);
}

void xfRecord(Buf& out, const Format& f, unsigned font, bool style)
{
    Buf b;
    b.u16(font);
    b.u16(unsigned(f.numFmt));
    // Style XFs get 0xFFF4 in the high bits, cell XFs only the locked and hidden flags.
    b.u16((f.locked ? 1 : 0) | (f.hidden ? 2 : 0) | (style ? 0xFFF4 : 0));
    // Horizontal alignment is clamped to 7 in bits 0-2, wrap is bit 3, vertical alignment clamped
    // to 4 sits from bit 4.
    b.u8(unsigned(std::min(f.halign, 7)) | (f.wrap ? 8 : 0) | (unsigned(std::min(f.valign, 4)) << 4));
    b.u8(unsigned(f.rotation));
    b.u8(unsigned(std::min(f.indent, 15)) | (f.shrink ? 16 : 0));
    b.u8(style ? 0 : 0xFC);
    uint32_t b1 = 0;
    // Four border styles of 4 bits each, each clamped to 13.
    for (int i = 0; i < 4; ++i)
        b1 |= uint32_t(std::min(f.border[i], 13)) << (4 * i);
    // A zero border colour becomes 64; others map to palette indices 8 to 15.
    const unsigned icvLeft = f.borderColor[0] ? paletteIndex(f.borderColor[0]) : 64;
    const unsigned icvRight = f.borderColor[1] ? paletteIndex(f.borderColor[1]) : 64;
    const unsigned icvTop = f.borderColor[2] ? paletteIndex(f.borderColor[2]) : 64;
    const unsigned icvBottom = f.borderColor[3] ? paletteIndex(f.borderColor[3]) : 64;
    // Left and right border colours are 7-bit fields at bits 16 and 23; top and bottom follow in
    // the next word at bits 0 and 7.
    b1 |= uint32_t(icvLeft) << 16 | uint32_t(icvRight) << 23;
    b.u32(b1);
    // Only fill pattern 1 is written; any other pattern leaves no fill and the foreground at 64.
    const unsigned fls = f.fillPattern == 1 ? 1 : 0;
    b.u32(uint32_t(icvTop) | uint32_t(icvBottom) << 7 | uint32_t(fls) << 26);
    const unsigned fore = fls && f.fillFg ? paletteIndex(f.fillFg) : 64;
    // Foreground colour in the low 7 bits, 65 in the next 7.
    b.u16(fore | (65u << 7));
    out.record(0x00E0, b);
}

// The shared string table, split into CONTINUE records where it outgrows one.
class SstWriter
{
public:
    std::vector<std::string> records;             // bodies: the first is SST, the rest CONTINUE
    // Feeds the index record that run writes after the string table.
    std::vector<std::pair<size_t, size_t>> marks; // every eighth string: record number, offset in its body

    // Must run before add, which appends to records.back().
    void begin(uint32_t total, uint32_t unique)
    {
        records.emplace_back();
        Buf b;
        b.u32(total);
        b.u32(unique);
        records.back() = b.s;
    }
    void add(const QString& t, size_t index)
    {
        // A new record starts when the 3-byte string header plus one 2-byte character would not
        // fit, so a header is never split.
        if (records.back().size() + 3 + 2 > size_t(kMaxRecord)) // the header and one character
            records.emplace_back();
        // Taken after any new record is opened, so the offset points at the string's header.
        if (index % 8 == 0)
            marks.emplace_back(records.size() - 1, records.back().size());
        Buf h;
        h.u16(unsigned(t.size()));
        h.u8(1);
        records.back() += h.s;
        int i = 0;
        while (i < t.size()) {
            // Room in whole characters; e.g. a body at 8220 bytes leaves 2, and an odd leftover
            // byte gives 0 and opens a continuation.
            const size_t room = (size_t(kMaxRecord) - records.back().size()) / 2;
            if (room == 0) {
                // A continuation opens with a flag byte 1 so the remaining characters are read as
                // 16-bit.
                records.emplace_back(std::string(1, '\x01')); // the rest of the characters, 16-bit
                continue;
            }
            const int n = int(std::min<size_t>(room, size_t(t.size() - i)));
            Buf c;
            c.utf16(t.mid(i, n));
            records.back() += c.s;
            i += n;
        }
    }
};

// run drives the work; sheetStream fills the string table through stringIndex as it writes cells,
// so every sheet must be built before the table is written.
class XlsWriter
{
public:
    explicit XlsWriter(const Book& book)
        : book(book)
    {
    }
    bool run(QByteArray& out, QString& error);

private:
    const Book& book;
    std::unordered_map<const Format*, unsigned> xfIndex;
    QHash<QString, uint32_t> sst;
    // Holds pointers to cell texts, so the Book must stay unchanged until run returns.
    std::vector<const QString*> sstOrder;
    uint32_t sstTotal = 0;

    // Every use counts toward sstTotal, but repeated text reuses its index: "a", "b", "a" yield 0,
    // 1, 0 with a total of 3 and 2 unique.
    uint32_t stringIndex(const QString& t)
    {
        ++sstTotal;
        auto it = sst.constFind(t);
        if (it != sst.constEnd())
            return *it;
        const uint32_t i = uint32_t(sstOrder.size());
        sst.insert(t, i);
        sstOrder.push_back(&t);
        return i;
    }
    // A null format falls back to the book's default; a format missing from xfIndex gets 15, the
    // first cell XF.
    unsigned xf(const Format* f) const
    {
        auto it = xfIndex.find(f ? f : book.defaultFormat());
        return it == xfIndex.end() ? 15 : it->second;
    }
    bool sheetStream(const Sheet& s, int index, Buf& out, QString& error);
};

bool XlsWriter::sheetStream(const Sheet& s, int index, Buf& out, QString& error)
{
    // Relies on rows being ordered by key and each row's cells by column, taking front and back as
    // the row's extremes.
    int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
    for (const auto& row : s.rows) {
        if (row.second.cells.empty())
            continue;
        r1 = r1 < 0 ? row.first : r1;
        r2 = row.first;
        c1 = c1 < 0 ? row.second.cells.front().col : std::min(c1, row.second.cells.front().col);
        c2 = std::max(c2, row.second.cells.back().col);
    }
    bool mergesFit = true;
    for (const Range& m : s.merges)
        mergesFit = mergesFit && m.r2 < kXlsRows && m.c2 < kXlsCols;
    // The last row key is checked too, even when that row has no cells.
    if (r2 >= kXlsRows || c2 >= kXlsCols || (!s.rows.empty() && s.rows.rbegin()->first >= kXlsRows) || !mergesFit) {
        error =
            QStringLiteral("the sheet '%1' reaches beyond what .xls holds (65,536 rows and 256 columns)").arg(s.name);
        return false;
    }
    bof(out, 0x0010);
    Buf b;
    b.u16(0);
    b.u16(unsigned(std::lround(s.defaultRowHeight * 20)));
    out.record(0x0225, b);
    b = Buf();
    b.u16(8);
    out.record(0x0055, b);
    // Column ranges starting past the limit are dropped and the last column is clamped.
    for (const ColInfo& ci : s.cols) {
        if (ci.first >= kXlsCols)
            continue;
        b = Buf();
        b.u16(unsigned(ci.first));
        b.u16(unsigned(std::min(ci.last, kXlsCols - 1)));
        // Width falls back to the sheet default and then 8.43, is capped at 255 and stored in
        // 1/256 units: 8.43 becomes 2158.
        const double w = ci.width >= 0 ? ci.width : (s.defaultColWidth > 0 ? s.defaultColWidth : 8.43);
        b.u16(unsigned(std::lround(std::min(255.0, w) * 256)));
        b.u16(ci.fmt ? xf(ci.fmt) : 15);
        b.u16((ci.hidden ? 1 : 0) | (unsigned(ci.outline) << 8));
        b.u16(0);
        out.record(0x007D, b);
    }
    b = Buf();
    // For an empty sheet r1 and c1 stay -1 and become 0, and r2 + 1 and c2 + 1 are 0.
    b.u32(uint32_t(std::max(r1, 0)));
    b.u32(uint32_t(r2 + 1));
    b.u16(unsigned(std::max(c1, 0)));
    b.u16(unsigned(c2 + 1));
    b.u16(0);
    out.record(0x0200, b);
    for (const auto& e : s.rows) {
        const Row& row = e.second;
        // A row record is written only when the row has its own height, is hidden or is outlined.
        if (row.height >= 0 || row.hidden || row.outline) {
            b = Buf();
            b.u16(unsigned(e.first));
            b.u16(row.cells.empty() ? 0 : unsigned(row.cells.front().col));
            b.u16(row.cells.empty() ? 0 : unsigned(row.cells.back().col + 1));
            // Height in twentieths, masked to 15 bits.
            b.u16(unsigned(std::lround((row.height >= 0 ? row.height : s.defaultRowHeight) * 20)) & 0x7FFF);
            b.u16(0);
            b.u16(0);
            b.u16(unsigned(row.outline & 7) | (row.hidden ? 0x20 : 0) | (row.height >= 0 ? 0x40 : 0) | 0x100);
            b.u16(15);
            out.record(0x0208, b);
        }
    }
    // Cells are emitted row by row and, within a row, in stored column order.
    for (const auto& e : s.rows)
        for (const Cell& c : e.second.cells) {
            b = Buf();
            b.u16(unsigned(e.first));
            b.u16(unsigned(c.col));
            b.u16(xf(c.fmt));
            switch (c.kind) {
            case CellKind::Number:
                b.f64(c.num);
                out.record(0x0203, b);
                break;
            case CellKind::String:
                b.u32(stringIndex(c.text));
                out.record(0x00FD, b);
                break;
            case CellKind::Boolean:
                b.u8(c.num != 0 ? 1 : 0);
                b.u8(0);
                out.record(0x0205, b);
                break;
            case CellKind::Error:
                b.u8(errorCode(c.text));
                b.u8(1);
                out.record(0x0205, b);
                break;
            case CellKind::Blank:
                out.record(0x0201, b);
                break;
            // Any other kind emits nothing, and the prepared row, column and XF bytes are
            // discarded.
            default:
                break;
            }
        }
    Buf w;
    // Gridlines are cleared when the sheet hides them, the active sheet is flagged, and a split
    // adds two more bits.
    unsigned grbit = 0x02 | 0x04 | 0x10 | 0x20 | 0x80 | 0x400;
    if (!s.gridlines)
        grbit &= ~0x02u;
    if (index == book.activeSheet)
        grbit |= 0x200;
    if (s.splitRow || s.splitCol)
        grbit |= 0x08 | 0x100;
    if (s.rightToLeft)
        grbit |= 0x40;
    w.u16(grbit);
    w.u16(unsigned(std::min(s.topRow, kXlsRows - 1)));
    w.u16(unsigned(std::min(s.leftCol, kXlsCols - 1)));
    w.u32(64);
    w.u16(0);
    // A zoom of 100 is written as 0.
    w.u16(s.zoom == 100 ? 0 : unsigned(s.zoom));
    w.u32(0);
    out.record(0x023E, w);
    // At most 1026 ranges per record: 2 + 1026 × 8 = 8210 bytes, under kMaxRecord.
    for (size_t i = 0; i < s.merges.size(); i += 1026) {
        const size_t n = std::min<size_t>(1026, s.merges.size() - i);
        b = Buf();
        b.u16(unsigned(n));
        for (size_t k = i; k < i + n; ++k) {
            const Range& m = s.merges[k];
            b.u16(unsigned(m.r1));
            b.u16(unsigned(m.r2));
            b.u16(unsigned(m.c1));
            b.u16(unsigned(m.c2));
        }
        out.record(0x00E5, b);
    }
    // The empty record closes the sheet substream.
    out.record(0x000A, std::string());
    return true;
}

bool XlsWriter::run(QByteArray& bytes, QString& error)
{
    // Fonts: 0 to 3, then index 4 is skipped by every reader, so the book's
    // fifth font and on are written from index 5.
    std::unordered_map<const Font*, unsigned> fontIndex;
    Buf fonts;
    for (size_t i = 0; i < book.fonts.size(); ++i) {
        // Font index 4 is skipped, so book font 3 keeps index 3 and font 4 gets 5.
        fontIndex[book.fonts[i].get()] = unsigned(i < 4 ? i : i + 1);
        fontRecord(fonts, *book.fonts[i]);
    }
    // Pads with the default font until four fonts exist.
    for (size_t i = book.fonts.size(); i < 4; ++i)
        fontRecord(fonts, *book.defaultFont()); // at least four
    Buf formats;
    for (const auto& n : book.numFmts) {
        Buf b;
        b.u16(unsigned(n.first));
        const QString code = n.second.left(255);
        b.u16(unsigned(code.size()));
        b.u8(1);
        b.utf16(code);
        formats.record(0x041E, b);
    }
    Buf xfs;
    // Fifteen style XFs come first, so cell formats start at index 15.
    for (int i = 0; i < 15; ++i)
        xfRecord(xfs, *book.defaultFormat(), 0, true);
    for (size_t i = 0; i < book.formats.size(); ++i) {
        const Format& f = *book.formats[i];
        xfIndex[&f] = unsigned(15 + i);
        // Formats whose font is not in the book's list use font 0.
        auto fi = fontIndex.find(f.font);
        xfRecord(xfs, f, fi == fontIndex.end() ? 0 : fi->second, false);
    }
    if (15 + book.formats.size() > 4000) {
        error =
            QStringLiteral("the .xls format holds about 4,000 cell formats; the book has %1").arg(book.formats.size());
        return false;
    }

    // Sheets are built first because their cells fill the string table and their sizes decide the
    // offsets patched below.
    std::vector<Buf> sheets(book.sheets.size());
    for (size_t i = 0; i < book.sheets.size(); ++i)
        if (!sheetStream(*book.sheets[i], int(i), sheets[i], error))
            return false;

    // Globals, with the sheet offsets filled in once their size is known.
    Buf g;
    bof(g, 0x0005);
    Buf b;
    b.u16(1200); // UTF-16
    g.record(0x0042, b);
    b = Buf();
    b.u16(0);
    b.u16(0);
    b.u16(0x4000);
    b.u16(0x2000);
    b.u16(0x38);
    // The active sheet index also decides which sheet's window record gets the selected flag.
    b.u16(unsigned(book.activeSheet));
    b.u16(0);
    b.u16(1);
    b.u16(600);
    g.record(0x003D, b);
    b = Buf();
    b.u16(book.date1904 ? 1 : 0);
    g.record(0x0022, b);
    g.s += fonts.s;
    g.s += formats.s;
    g.s += xfs.s;
    b = Buf();
    b.u16(0x8000); // the built-in style "Normal" on style XF 0
    b.u8(0);
    b.u8(0xFF);
    g.record(0x0293, b);
    std::vector<size_t> offsetAt;
    for (const auto& s : book.sheets) {
        b = Buf();
        // Position of the 4-byte offset placeholder: past the record's 4-byte header.
        offsetAt.push_back(g.size() + 4);
        b.u32(0);
        b.u8(unsigned(s->hidden));
        b.u8(0);
        // Sheet names are cut to 31 characters.
        const QString name = s->name.left(31);
        b.u8(unsigned(name.size()));
        b.u8(1);
        b.utf16(name);
        g.record(0x0085, b);
    }
    SstWriter sw;
    sw.begin(sstTotal, uint32_t(sstOrder.size()));
    for (size_t i = 0; i < sstOrder.size(); ++i)
        sw.add(*sstOrder[i], i);
    std::vector<size_t> recordStart;
    for (size_t i = 0; i < sw.records.size(); ++i) {
        // Start of each string table record including its 4-byte header, for the index offsets
        // below.
        recordStart.push_back(g.size());
        g.record(i == 0 ? 0x00FC : 0x003C, sw.records[i]);
    }
    b = Buf();
    b.u16(8);
    for (const auto& m : sw.marks) {
        // Absolute stream position of the marked string = record start + 4 + offset in body; the
        // second field is the offset within the record.
        b.u32(uint32_t(recordStart[m.first] + 4 + m.second));
        b.u16(unsigned(4 + m.second));
        b.u16(0);
        if (b.size() > size_t(kMaxRecord) - 8)
            break;
    }
    g.record(0x00FF, b);
    g.record(0x000A, std::string());

    // Sheets follow the globals in book order, so each offset is the running total, patched
    // little-endian into its placeholder.
    size_t at = g.size();
    for (size_t i = 0; i < sheets.size(); ++i) {
        const uint32_t off = uint32_t(at);
        for (int k = 0; k < 4; ++k)
            g.s[offsetAt[i] + size_t(k)] = char((off >> (8 * k)) & 0xFF);
        at += sheets[i].size();
    }
    for (const Buf& s : sheets)
        g.s += s.s;
    if (g.s.size() < 4096)
        g.s.resize(4096, '\0'); // short streams would go to the mini stream, which some readers refuse

    initGsf();
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* child = ole ? gsf_outfile_new_child(ole, "Workbook", FALSE) : nullptr;
    bool ok = child && gsf_output_write(child, g.s.size(), reinterpret_cast<const guint8*>(g.s.data()));
    if (child) {
        // The outfile is closed only after the Workbook child, so the child's data is complete
        // before the compound document is finalised into the memory sink; each close result is
        // folded into ok.
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
    }
    if (ole) {
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
    }
    if (ok) {
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
        // The bytes are copied out before the sink is released.
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(gsf_output_size(sink)));
    } else {
        error = QStringLiteral("cannot build the compound document");
    }
    g_object_unref(sink); // closed with the compound document
    return ok;
}

} // namespace

// Entry point: a new writer per call, since the string table and XF map live in the writer.
bool writeXls(const Book& book, QByteArray& out, QString& error)
{
    XlsWriter w(book);
    return w.run(out, error);
}

} // namespace xl
