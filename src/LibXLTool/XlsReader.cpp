// The .xls reader: the compound document through libgsf, the BIFF8 records
// of its "Workbook" stream here. Nothing is unpacked to disk.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include "LibXLTool/LibXLLog_p.h"
#include "LibXLTool/Xls_p.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace xl {

namespace {

// BIFF stores integers little-endian, so the bytes are assembled explicitly, independent of the
// host's byte order and alignment.
uint16_t u16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Assembles the eight little-endian bytes into one 64-bit pattern, with byte 7 highest, and copies
// it into a double. This avoids an unaligned or type-punned read.
double f64(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// With bit 1 set, the upper 30 bits are a signed integer, taken by an arithmetic shift. With bit 1
// clear, they are the top of a double whose low 34 bits are zero. Bit 0 then divides by 100, so
// 0x193 is the integer 100 and reads as 1.0.
double rkValue(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 1 ? v / 100 : v;
}

// Maps a BIFF error byte to its text; any code not listed comes out as #N/A.
QString errorText(uint8_t code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

// Bytes across a record and its CONTINUE records. Characters of a string
// that run into the next record restart there with a new flags byte.
class Cursor
{
public:
    // Segments are read in the order they were added. The cursor holds only pointers, so the
    // bytes, here the reader's stream, must outlive it.
    void add(const uint8_t* p, uint32_t n) { segs.push_back({p, n}); }
    // Exhausted or empty segments are stepped over first, so a read reaching one record's end
    // continues at the start of the next. Returns false once every segment is used up.
    bool byte(uint8_t& v)
    {
        while (seg < segs.size() && pos >= segs[seg].second) {
            ++seg;
            pos = 0;
        }
        if (seg >= segs.size())
            return false;
        v = segs[seg].first[pos++];
        return true;
    }
    // No byte left in the record and its CONTINUE records.
    bool atEnd()
    {
        while (seg < segs.size() && pos >= segs[seg].second) {
            ++seg;
            pos = 0;
        }
        return seg >= segs.size();
    }
    // Built from two byte() calls, so a word split across two records is still read whole.
    bool word(uint16_t& v)
    {
        uint8_t a, b;
        if (!byte(a) || !byte(b))
            return false;
        v = uint16_t(a | (b << 8));
        return true;
    }
    bool dword(uint32_t& v)
    {
        uint16_t a, b;
        if (!word(a) || !word(b))
            return false;
        v = uint32_t(a) | (uint32_t(b) << 16);
        return true;
    }
    bool skip(uint32_t n)
    {
        uint8_t b;
        for (uint32_t i = 0; i < n; ++i)
            if (!byte(b))
                return false;
        return true;
    }
    // A string of cch characters after its flags byte (XLUnicodeString body).
    bool chars(uint32_t cch, uint8_t flags, QString& out)
    {
        // Bit 0 of flags selects two-byte characters. A string split across records may switch
        // width at each split.
        bool high = flags & 1;
        out.clear();
        out.reserve(int(std::min<uint32_t>(cch, 65535)));
        for (uint32_t i = 0; i < cch; ++i) {
            // A fresh flags byte is read only at a segment boundary with another segment after it.
            // At the last segment's end the read below fails instead.
            if (seg < segs.size() && pos >= segs[seg].second && seg + 1 < segs.size()) {
                ++seg;
                pos = 0;
                uint8_t f;
                if (!byte(f))
                    return false;
                high = f & 1;
            }
            if (high) {
                uint16_t c;
                if (!word(c))
                    return false;
                out += QChar(c);
            } else {
                uint8_t c;
                if (!byte(c))
                    return false;
                out += QChar(c);
            }
        }
        return true;
    }
    // XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count),
    // with rich-text and phonetic data skipped.
    bool string(bool shortCount, QString& out)
    {
        uint32_t cch;
        if (shortCount) {
            uint8_t c;
            if (!byte(c))
                return false;
            cch = c;
        } else {
            uint16_t c;
            if (!word(c))
                return false;
            cch = c;
        }
        uint8_t flags;
        if (!byte(flags))
            return false;
        // Flag 0x08 adds a 16-bit count of formatting runs and flag 0x04 a 32-bit size of phonetic
        // data, both placed before the characters.
        uint16_t runs = 0;
        uint32_t ext = 0;
        if ((flags & 0x08) && !word(runs))
            return false;
        if ((flags & 0x04) && !dword(ext))
            return false;
        // The runs, 4 bytes each, and the phonetic block follow the characters and are skipped, so
        // 2 runs skip 8 bytes. A short read anywhere gives false.
        return chars(cch, flags, out) && skip(uint32_t(runs) * 4) && skip(ext);
    }

private:
    // One entry per record body: its start pointer and byte count.
    std::vector<std::pair<const uint8_t*, uint32_t>> segs;
    // seg indexes the segment being read, and pos is the next byte within it.
    size_t seg = 0;
    uint32_t pos = 0;
};

// Used by the FILEPASS case, the EncryptedPackage check in run() and isEncryptedWorkbook, so every
// encrypted input reports the same text.
const QString kEncrypted =
    QStringLiteral("the workbook is encrypted (it needs a password to open); encrypted workbooks "
                   "are not read");

// The stream of a compound document named name: names there compare
// without case. Null when there is none; the caller unrefs the stream.
GsfInput* childByName(GsfInfile* dir, const char* name)
{
    const int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        const char* child = gsf_infile_name_by_index(dir, i);
        // The first match in index order wins.
        if (child && g_ascii_strcasecmp(child, name) == 0)
            return gsf_infile_child_by_index(dir, i);
    }
    return nullptr;
}

// One record as next() returns it: data points into the reader's stream buffer just past the
// four-byte header, and len counts the body only.
struct Record
{
    uint16_t id = 0;
    const uint8_t* data = nullptr;
    uint32_t len = 0;
};

// Reads one in-memory copy of the Workbook stream in two stages. readGlobals fills the font,
// format and shared-string tables, then readSheet reads each sheet at its BOUNDSHEET offset and
// resolves indices through those tables. Any failure writes the caller's error string and ends the
// run.
class XlsReader
{
public:
    XlsReader(Book& book, QString& error, const ReadLimits& limits)
        : book(book)
        , error(error)
        , limits(limits)
    {
    }
    bool run(const QByteArray& file);

private:
    Book& book;
    QString& error;
    const ReadLimits& limits;
    // Every Record's data points into this buffer, so it is filled once and not resized
    // afterwards.
    QByteArray stream;
    // Shared strings by index, as LABELSST cells refer to them; only strings actually present in
    // the records are kept.
    std::vector<QString> sst;
    // Maps a BIFF font index to a book font, with index 4 duplicated so that later indices line
    // up.
    std::vector<Font*> fonts;
    // Maps an XF index to a book format; xfs[0] is the book's default format.
    std::vector<Format*> xfs;
    // Counted across all sheets against limits.maxCells.
    qint64 cells = 0;
    // Total record bytes read by next() over the whole run, including lookahead and skipped
    // substreams.
    size_t scanned = 0;

    bool fail(const QString& m)
    {
        error = m;
        return false;
    }
    // Reads the four-byte header at pos (id, then body length) and checks that the body fits both
    // the 8224-byte limit and the stream. It then moves pos past the record, so a record at offset
    // 100 with len 20 leaves pos at 124 and adds 24 to scanned.
    bool next(size_t& pos, Record& r)
    {
        const size_t size = size_t(stream.size());
        if (pos + 4 > size)
            return fail(QStringLiteral("the Workbook stream ends inside a record header at offset %1").arg(pos));
        const uint8_t* p = reinterpret_cast<const uint8_t*>(stream.constData()) + pos;
        r.id = u16(p);
        r.len = u16(p + 2);
        if (r.len > 8224)
            return fail(QStringLiteral("the record 0x%1 at offset %2 claims %3 bytes, more than a record holds")
                            .arg(r.id, 4, 16, QLatin1Char('0'))
                            .arg(pos)
                            .arg(r.len));
        if (pos + 4 + r.len > size)
            return fail(QStringLiteral("the record 0x%1 at offset %2 runs past the end of the stream")
                            .arg(r.id, 4, 16, QLatin1Char('0'))
                            .arg(pos));
        r.data = p + 4;
        pos += 4 + r.len;
        // Sheets that start inside each other would read the stream again and
        // again: all records together may cover it about twice, no more.
        scanned += 4 + r.len;
        // For example, a 100000-byte stream allows 265536 bytes of records in all.
        if (scanned > 2 * size + 65536)
            return fail(QStringLiteral("the sheets of the Workbook stream overlap"));
        return true;
    }
    // An XF index past the table gives a null format, not a failure.
    Format* xf(uint16_t i) const { return i < xfs.size() ? xfs[i] : nullptr; }
    bool cell(Sheet& s, const uint8_t* p, Row*& row, Cell*& c, uint16_t r, uint16_t col);
    bool readGlobals(std::vector<std::pair<uint32_t, QString>>& sheets, std::vector<int>& states);
    bool readSheet(uint32_t offset, Sheet& sheet);
};

// Every cell record passes through here: it bounds the position, counts the cell against the limit
// and finds or creates it with Sheet::cell. That call also leaves the cell's row in cachedRowPtr,
// which is copied into row. Repeated records for one position reuse the same Cell.
bool XlsReader::cell(Sheet& s, const uint8_t* p, Row*& row, Cell*& c, uint16_t r, uint16_t col)
{
    (void)p;
    if (r >= kMaxRows || col >= kMaxCols)
        return fail(QStringLiteral("the cell (%1, %2) is outside a sheet").arg(r).arg(col));
    if (++cells > limits.maxCells)
        return fail(QStringLiteral("the workbook holds more than %1 cells").arg(limits.maxCells));
    c = &s.cell(r, col);
    row = s.cachedRowPtr;
    return true;
}

bool XlsReader::readGlobals(std::vector<std::pair<uint32_t, QString>>& sheets, std::vector<int>& states)
{
    // The globals start at offset 0. Their first record must be a BOF carrying BIFF8's version
    // field, so older formats are refused before any table is read.
    size_t pos = 0;
    Record r;
    if (!next(pos, r))
        return false;
    if (r.id != 0x0809 || r.len < 4)
        return fail(QStringLiteral("the Workbook stream does not begin with a BIFF8 BOF record"));
    if (u16(r.data) != 0x0600)
        return fail(QStringLiteral("only BIFF8 workbooks (Excel 97 and later) are read; this is version 0x%1")
                        .arg(u16(r.data), 4, 16, QLatin1Char('0')));
    // The first FONT record overwrites the book's default font in place, so fonts[0] stays the
    // default and formats already pointing at it see the file's first font.
    bool firstFont = true;
    while (true) {
        if (!next(pos, r))
            return false;
        const uint8_t* d = r.data;
        switch (r.id) {
        case 0x000A: // EOF
            return true;
        case 0x002F: // FILEPASS: every record after it is encrypted
            return fail(kEncrypted);
        case 0x0022: // DATEMODE
            // A value of 1 sets date1904; any other value leaves it false.
            if (r.len >= 2)
                book.date1904 = u16(d) == 1;
            break;
        case 0x0031: { // FONT
            if (r.len < 15)
                return fail(QStringLiteral("a FONT record is too short"));
            if (int(fonts.size()) >= limits.maxStyles)
                return fail(QStringLiteral("more than %1 fonts").arg(limits.maxStyles));
            Font f;
            // Height is in twentieths of a point, so 220 gives 11; a zero height reads as 10
            // points.
            f.size = u16(d) / 20.0;
            if (f.size <= 0)
                f.size = 10;
            // Attribute bits: 0x02 is italic and 0x08 strike.
            f.italic = u16(d + 2) & 0x02;
            f.strike = u16(d + 2) & 0x08;
            // A weight of 700 or more counts as bold.
            f.bold = u16(d + 6) >= 700;
            // Script values 1 and 2 map to superscript and subscript, others to normal. Underline
            // codes 1 and 0x21 give single, 2 and 0x22 double, and anything else none.
            f.script = u16(d + 8) == 1 ? 1 : u16(d + 8) == 2 ? 2 : 0;
            f.underline = d[10] == 1 || d[10] == 0x21 ? 1 : d[10] == 2 || d[10] == 0x22 ? 2 : 0;
            Cursor c;
            // The name is a short string at byte 14, which the length check above guarantees
            // exists.
            c.add(d + 14, r.len - 14);
            if (!c.string(true, f.name))
                return fail(QStringLiteral("a FONT record's name is cut short"));
            Font* font = firstFont ? book.defaultFont() : book.addFont(&f);
            if (firstFont)
                *font = f;
            firstFont = false;
            fonts.push_back(font);
            // After the fourth font is stored, its pointer is pushed again at index 4, so an XF's
            // font index 5 finds the fifth FONT record at fonts[5].
            if (fonts.size() == 4)
                fonts.push_back(font); // font index 4 is never written: indices from 5 are one off
            break;
        }
        case 0x041E: { // FORMAT
            if (r.len < 5)
                return fail(QStringLiteral("a FORMAT record is too short"));
            Cursor c;
            c.add(d + 2, r.len - 2);
            QString code;
            if (!c.string(false, code))
                return fail(QStringLiteral("a FORMAT record's code is cut short"));
            // Codes are keyed by their own id. Ids below 50 are dropped and left to the built-in
            // table, and codes past maxStyles are dropped without failing the read.
            if (int(book.numFmts.size()) < limits.maxStyles && u16(d) >= 50)
                book.numFmts[u16(d)] = code;
            break;
        }
        case 0x00E0: { // XF
            if (r.len < 20)
                return fail(QStringLiteral("an XF record is too short"));
            if (int(xfs.size()) >= limits.maxStyles)
                return fail(QStringLiteral("more than %1 cell formats").arg(limits.maxStyles));
            // The first XF overwrites the default format and later ones are added in file order,
            // so xfs indices match the file's XF indices.
            Format* f = xfs.empty() ? book.defaultFormat() : book.addFormat();
            const uint16_t ifnt = u16(d);
            // A font index outside the table falls back to the default font.
            f->font = ifnt < fonts.size() ? fonts[ifnt] : book.defaultFont();
            f->numFmt = u16(d + 2);
            f->locked = u16(d + 4) & 1;
            f->hidden = u16(d + 4) & 2;
            // Alignment byte: bits 0-2 are horizontal, bit 3 is wrap, and bits 4-6 are vertical,
            // capped at 4, the highest Format::valign value.
            f->halign = d[6] & 7;
            f->wrap = d[6] & 8;
            f->valign = std::min(4, (d[6] >> 4) & 7);
            // Values up to 180, and 255, are kept as they are; any other value becomes 0.
            f->rotation = d[7] <= 180 || d[7] == 255 ? d[7] : 0;
            // Bits 0-3 give the indent and bit 4 shrink-to-fit.
            f->indent = d[8] & 15;
            f->shrink = d[8] & 16;
            // Four 4-bit border styles, in the left, right, top, bottom order that Format::border
            // uses.
            const uint32_t b = u32(d + 10);
            f->border[0] = int(b & 15);
            f->border[1] = int((b >> 4) & 15);
            f->border[2] = int((b >> 8) & 15);
            f->border[3] = int((b >> 12) & 15);
            const uint32_t b2 = u32(d + 14);
            // Only pattern 1 is kept, as a solid fill, and every other pattern reads as none. Fill
            // and border colours are not read.
            f->fillPattern = int((b2 >> 26) & 63) == 1 ? 1 : 0;
            xfs.push_back(f);
            break;
        }
        case 0x0085: { // BOUNDSHEET
            if (r.len < 8)
                return fail(QStringLiteral("a BOUNDSHEET record is too short"));
            if (int(sheets.size()) >= limits.maxSheets)
                return fail(QStringLiteral("the workbook has more than %1 sheets").arg(limits.maxSheets));
            Cursor c;
            c.add(d + 6, r.len - 6);
            QString name;
            if (!c.string(true, name))
                return fail(QStringLiteral("a sheet name is cut short"));
            // Only entries whose type byte is 0 become sheets. Their visibility is the low two
            // bits of byte 4, and u32(d) is the absolute stream offset of their BOF.
            if (d[5] == 0) { // worksheets only
                sheets.emplace_back(u32(d), name);
                states.push_back(d[4] & 3);
            }
            break;
        }
        case 0x00FC: { // SST, with its CONTINUE records
            if (r.len < 8)
                return fail(QStringLiteral("the SST record is too short"));
            // The unique-string count is checked against the limit before it is used to reserve
            // space.
            const uint32_t unique = u32(r.data + 4);
            if (unique > uint32_t(limits.maxSharedStrings))
                return fail(QStringLiteral("the shared string table claims %1 strings").arg(unique));
            Cursor c;
            c.add(r.data + 8, r.len - 8);
            // The CONTINUE records (0x003C) right after the SST feed the same cursor, so strings
            // can run across them. pos then skips past them, so the main loop never sees them.
            size_t look = pos;
            Record cont;
            while (look + 4 <= size_t(stream.size()) &&
                   u16(reinterpret_cast<const uint8_t*>(stream.constData()) + look) == 0x003C) {
                // next() checks and counts each CONTINUE record like any other record.
                if (!next(look, cont))
                    return false;
                c.add(cont.data, cont.len);
            }
            pos = look;
            sst.reserve(unique);
            for (uint32_t i = 0; i < unique; ++i) {
                // Some writers claim more strings than they write: the table
                // ends where its records end (a cell beyond it is refused).
                if (c.atEnd())
                    break;
                QString s;
                if (!c.string(false, s))
                    return fail(QStringLiteral("the shared string table ends inside its string %1 of %2")
                                    .arg(i + 1)
                                    .arg(unique));
                sst.push_back(s);
            }
            break;
        }
        default:
            break;
        }
    }
}

bool XlsReader::readSheet(uint32_t offset, Sheet& sheet)
{
    // run() has already checked that this offset lies inside the stream and that no other sheet
    // uses it.
    size_t pos = offset;
    Record r;
    if (!next(pos, r))
        return false;
    if (r.id != 0x0809)
        return fail(QStringLiteral("the sheet '%1' does not begin with a BOF record").arg(sheet.name));
    // A worksheet's BOF says so (0x0010; charts 0x0020 and macro sheets
    // 0x0040 read as sheets without cells). The globals' BOF (0x0005) here
    // means the sheet's offset points back at the workbook's own records.
    const uint16_t type = r.len >= 4 ? u16(r.data + 2) : 0;
    if (type != 0x0010 && type != 0x0020 && type != 0x0040)
        return fail(QStringLiteral("the sheet '%1' starts at offset %2, where a BOF of type 0x%3 is, not a worksheet's")
                        .arg(sheet.name)
                        .arg(offset)
                        .arg(type, 4, 16, QLatin1Char('0')));
    // Buffer that a STRING record decodes into before its text is stored on the formula's cell.
    QString pendingString;
    Cell* formulaString = nullptr; // a formula whose text result follows in a STRING record
    // The row of the last cell touched, kept in step by cell().
    Row* row = nullptr;
    Cell* c = nullptr;
    while (true) {
        if (!next(pos, r))
            return false;
        const uint8_t* d = r.data;
        switch (r.id) {
        case 0x000A: // EOF
            return true;
        case 0x0809: { // an embedded substream (chart): skip to its end
            // The BOF just read sets the depth to 1. An inner BOF raises it to 2, so two EOFs are
            // needed, and every record in between is passed over.
            int depth = 1;
            while (depth > 0) {
                if (!next(pos, r))
                    return false;
                depth += r.id == 0x0809 ? 1 : r.id == 0x000A ? -1 : 0;
            }
            break;
        }
        case 0x0203: // NUMBER
            // Body: row, column and XF index, then the 8-byte double at offset 6.
            if (r.len < 14)
                return fail(QStringLiteral("a NUMBER record is too short"));
            if (!cell(sheet, d, row, c, u16(d), u16(d + 2)))
                return false;
            c->kind = CellKind::Number;
            c->num = f64(d + 6);
            c->fmt = xf(u16(d + 4));
            // Non-finite values read as 0.
            if (!std::isfinite(c->num))
                c->num = 0;
            break;
        case 0x027E: // RK
            if (r.len < 10)
                return fail(QStringLiteral("an RK record is too short"));
            if (!cell(sheet, d, row, c, u16(d), u16(d + 2)))
                return false;
            c->kind = CellKind::Number;
            // The RK value sits at offset 6, after row, column and XF.
            c->num = rkValue(u32(d + 6));
            c->fmt = xf(u16(d + 4));
            break;
        case 0x00BD: { // MULRK
            // After the row and first column, each cell takes a 2-byte XF and a 4-byte RK, and a
            // 2-byte last column closes the body, so the length is 6 plus 6 per cell. For example,
            // 24 bytes hold 3 cells in columns first to first+2; the count comes from the length,
            // not from the last-column field.
            if (r.len < 6 || (r.len - 6) % 6 != 0)
                return fail(QStringLiteral("a MULRK record has a bad length"));
            const uint16_t rw = u16(d), first = u16(d + 2);
            const uint32_t n = (r.len - 6) / 6;
            for (uint32_t i = 0; i < n; ++i) {
                if (!cell(sheet, d, row, c, rw, uint16_t(first + i)))
                    return false;
                c->kind = CellKind::Number;
                c->fmt = xf(u16(d + 4 + i * 6));
                c->num = rkValue(u32(d + 6 + i * 6));
            }
            break;
        }
        case 0x00FD: { // LABELSST
            if (r.len < 10)
                return fail(QStringLiteral("a LABELSST record is too short"));
            // The shared-string index is checked before the cell is created, so a bad index leaves
            // no half-made cell.
            const uint32_t idx = u32(d + 6);
            if (idx >= sst.size())
                return fail(QStringLiteral("the cell (%1, %2) of '%3' refers to shared string %4, but the table has %5")
                                .arg(u16(d))
                                .arg(u16(d + 2))
                                .arg(sheet.name)
                                .arg(idx)
                                .arg(sst.size()));
            if (!cell(sheet, d, row, c, u16(d), u16(d + 2)))
                return false;
            c->kind = CellKind::String;
            c->text = sst[idx];
            c->fmt = xf(u16(d + 4));
            break;
        }
        case 0x0204: { // LABEL
            if (r.len < 9)
                return fail(QStringLiteral("a LABEL record is too short"));
            if (!cell(sheet, d, row, c, u16(d), u16(d + 2)))
                return false;
            Cursor cur;
            // The text is an inline string with a 16-bit count at offset 6, read through a cursor
            // over this record alone.
            cur.add(d + 6, r.len - 6);
            c->kind = CellKind::String;
            c->fmt = xf(u16(d + 4));
            if (!cur.string(false, c->text))
                return fail(QStringLiteral("a LABEL record's text is cut short"));
            break;
        }
        case 0x0201: // BLANK
            // A blank cell carries only a format, no value.
            if (r.len < 6)
                return fail(QStringLiteral("a BLANK record is too short"));
            if (!cell(sheet, d, row, c, u16(d), u16(d + 2)))
                return false;
            c->kind = CellKind::Blank;
            c->fmt = xf(u16(d + 4));
            break;
        case 0x00BE: { // MULBLANK
            // After row and first column comes a 2-byte XF per cell, plus the 2-byte last column,
            // so the length is 6 plus 2 per cell.
            if (r.len < 6 || (r.len - 6) % 2 != 0)
                return fail(QStringLiteral("a MULBLANK record has a bad length"));
            const uint16_t rw = u16(d), first = u16(d + 2);
            for (uint32_t i = 0; i < (r.len - 6) / 2; ++i) {
                if (!cell(sheet, d, row, c, rw, uint16_t(first + i)))
                    return false;
                c->kind = CellKind::Blank;
                c->fmt = xf(u16(d + 4 + i * 2));
            }
            break;
        }
        case 0x0205: // BOOLERR
            if (r.len < 8)
                return fail(QStringLiteral("a BOOLERR record is too short"));
            if (!cell(sheet, d, row, c, u16(d), u16(d + 2)))
                return false;
            c->fmt = xf(u16(d + 4));
            // Byte 7 says whether byte 6 is an error code or a boolean value.
            if (d[7]) {
                c->kind = CellKind::Error;
                c->text = errorText(d[6]);
            } else {
                c->kind = CellKind::Boolean;
                c->num = d[6] ? 1 : 0;
            }
            break;
        case 0x0006: { // FORMULA: its cached result (the formula itself is not decompiled)
            if (r.len < 20)
                return fail(QStringLiteral("a FORMULA record is too short"));
            if (!cell(sheet, d, row, c, u16(d), u16(d + 2)))
                return false;
            c->fmt = xf(u16(d + 4));
            // The cached result is eight bytes at offset 6. When its last two bytes are 0xFFFF,
            // byte 0 gives the kind and byte 2 the value; otherwise the eight bytes are the double
            // itself.
            const uint8_t* v = d + 6;
            if (u16(v + 6) == 0xFFFF) {
                switch (v[0]) {
                case 0:
                    c->kind = CellKind::String;
                    // The text arrives in the STRING record that follows, so the cell is
                    // remembered until then.
                    formulaString = c;
                    break;
                case 1:
                    c->kind = CellKind::Boolean;
                    c->num = v[2] ? 1 : 0;
                    break;
                case 2:
                    c->kind = CellKind::Error;
                    c->text = errorText(v[2]);
                    break;
                // Any other result kind reads as a string with no text set here.
                default:
                    c->kind = CellKind::String;
                    break;
                }
            } else {
                c->kind = CellKind::Number;
                c->num = f64(v);
                if (!std::isfinite(c->num))
                    c->num = 0;
            }
            break;
        }
        case 0x0207: { // STRING: the text result of the formula before it
            // A STRING record with no formula waiting for it is ignored.
            if (!formulaString)
                break;
            Cursor cur;
            cur.add(d, r.len);
            // As with the SST, following CONTINUE records join the cursor and are skipped by the
            // main loop.
            size_t look = pos;
            Record cont;
            while (look + 4 <= size_t(stream.size()) &&
                   u16(reinterpret_cast<const uint8_t*>(stream.constData()) + look) == 0x003C) {
                if (!next(look, cont))
                    return false;
                cur.add(cont.data, cont.len);
            }
            pos = look;
            if (!cur.string(false, pendingString))
                return fail(QStringLiteral("a STRING record is cut short"));
            formulaString->text = pendingString;
            // Cleared so that only a later FORMULA can receive a STRING.
            formulaString = nullptr;
            break;
        }
        case 0x0208: { // ROW
            if (r.len < 16)
                return fail(QStringLiteral("a ROW record is too short"));
            const uint16_t rw = u16(d);
            // Flag bits: 0x40 is a custom height, 0x20 hidden, and bits 0-2 the outline level.
            // Rows with none of these are skipped, so default rows add nothing to the map.
            const uint16_t flags = u16(d + 12);
            const bool custom = flags & 0x40, hidden = flags & 0x20;
            const int outline = flags & 7;
            if (!custom && !hidden && !outline)
                break;
            Row& rr = sheet.rows[rw];
            // Height in twentieths of a point from the low 15 bits, capped at 409.5, so 300 gives
            // 15 points.
            if (custom)
                rr.height = std::min(409.5, (u16(d + 6) & 0x7FFF) / 20.0);
            rr.hidden = hidden;
            rr.outline = outline;
            break;
        }
        case 0x007D: { // COLINFO
            if (r.len < 10)
                return fail(QStringLiteral("a COLINFO record is too short"));
            const uint16_t first = u16(d), last = u16(d + 2);
            if (first > last || last > 255 + 16384)
                return fail(QStringLiteral("a COLINFO record covers the columns %1 to %2").arg(first).arg(last));
            ColInfo ci;
            ci.first = first;
            ci.last = std::min<int>(last, 255); // BIFF8 sheets have 256 columns
            // A record lying wholly past column 255 is dropped without failing.
            if (ci.first > ci.last)
                break;
            // Width is in 1/256 of a character, capped at 255, so 2560 gives 10.
            ci.width = std::min(255.0, u16(d + 4) / 256.0);
            const uint16_t ixfe = u16(d + 6);
            // XF indices up to 15 leave the column without a format.
            ci.fmt = ixfe > 15 ? xf(ixfe) : nullptr;
            ci.hidden = u16(d + 8) & 1;
            // Bit 0 hides the column, and bits 8-10 are the outline level.
            ci.outline = (u16(d + 8) >> 8) & 7;
            // Records must arrive ascending and non-overlapping, which keeps Sheet::cols sorted as
            // colSpan and findCol expect.
            if (!sheet.cols.empty() && sheet.cols.back().last >= ci.first)
                return fail(QStringLiteral("the COLINFO records of '%1' overlap").arg(sheet.name));
            sheet.cols.push_back(ci);
            break;
        }
        case 0x00E5: { // MERGEDCELLS
            if (r.len < 2)
                return fail(QStringLiteral("a MERGEDCELLS record is too short"));
            const uint16_t n = u16(d);
            // Each merge takes 8 bytes after the 2-byte count, and the count must fit the body.
            if (2u + n * 8u > r.len)
                return fail(QStringLiteral("a MERGEDCELLS record claims more merges than it holds"));
            for (uint16_t i = 0; i < n; ++i) {
                const uint8_t* m = d + 2 + i * 8;
                // Each merge is first row, last row, first column, last column, matching Range's
                // r1, r2, c1, c2.
                Range range{u16(m), u16(m + 2), u16(m + 4), u16(m + 6)};
                if (range.r1 > range.r2 || range.c1 > range.c2 || range.c2 >= kMaxCols)
                    return fail(QStringLiteral("a merge of '%1' is not a range").arg(sheet.name));
                sheet.merges.push_back(range);
            }
            break;
        }
        case 0x0225: // DEFAULTROWHEIGHT
            // The height at offset 2 is in twentieths of a point, so 300 gives 15; zero keeps the
            // existing default.
            if (r.len >= 4 && u16(d + 2) > 0)
                sheet.defaultRowHeight = std::min(409.5, u16(d + 2) / 20.0);
            break;
        case 0x0055: // DEFCOLWIDTH
            // Only widths of 1 to 255 characters are taken, so 8 gives 8.71.
            if (r.len >= 2 && u16(d) > 0 && u16(d) < 256)
                sheet.defaultColWidth = u16(d) + 0.71; // characters plus the cell padding
            break;
        default:
            break;
        }
    }
}

bool XlsReader::run(const QByteArray& file)
{
    // libgsf is set up before the first container is opened.
    initGsf();
    GError* err = nullptr;
    // The input reads the file's own bytes, and FALSE keeps libgsf from freeing them, so file must
    // outlive ole.
    GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(file.constData()), file.size(), FALSE);
    GsfInfile* ole = gsf_infile_msole_new(input, &err);
    g_object_unref(input);
    if (!ole) {
        // The GLib error's message, when set, goes into the failure text, and the error is then
        // freed.
        const QString m = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown");
        if (err)
            g_error_free(err);
        return fail(QStringLiteral("not a compound document: %1").arg(m));
    }
    // From here the container, and below it the stream, are released on every return by these
    // guards.
    std::unique_ptr<GsfInfile, void (*)(GsfInfile*)> oleGuard(ole, [](GsfInfile* f) { g_object_unref(f); });
    GsfInput* wb = childByName(ole, "Workbook");
    if (!wb)
        wb = childByName(ole, "Book");
    if (!wb) {
        // With no workbook stream, an EncryptedPackage stream marks an encrypted file, which is
        // reported as such and not as a missing stream.
        if (GsfInput* encrypted = childByName(ole, "EncryptedPackage")) {
            g_object_unref(encrypted);
            return fail(kEncrypted);
        }
        return fail(QStringLiteral("the compound document holds no Workbook stream"));
    }
    std::unique_ptr<GsfInput, void (*)(GsfInput*)> wbGuard(wb, [](GsfInput* i) { g_object_unref(i); });
    const gsf_off_t size = gsf_input_size(wb);
    // The size is checked against the limit before any memory is allocated, and a negative size
    // from libgsf fails too.
    if (size < 0 || size > limits.maxEntrySize)
        return fail(QStringLiteral("the Workbook stream holds %1 bytes, more than the limit of %2")
                        .arg(qint64(size))
                        .arg(limits.maxEntrySize));
    stream.resize(int(size));
    // The whole stream is read in one call, and a short read fails.
    if (size > 0 && !gsf_input_read(wb, size_t(size), reinterpret_cast<guint8*>(stream.data())))
        return fail(QStringLiteral("the Workbook stream cannot be read whole"));

    std::vector<std::pair<uint32_t, QString>> sheets;
    std::vector<int> states;
    if (!readGlobals(sheets, states))
        return false;
    // Each sheet must start at its own offset inside the stream; a repeated offset fails.
    std::set<uint32_t> seen;
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].first >= uint32_t(stream.size()) || !seen.insert(sheets[i].first).second)
            return fail(QStringLiteral("the sheet '%1' starts at a bad offset").arg(sheets[i].second));
        auto sheet = std::make_unique<Sheet>();
        sheet->name = sheets[i].second;
        // The visibility from BOUNDSHEET goes straight into Sheet::hidden.
        sheet->hidden = states[i];
        if (!readSheet(sheets[i].first, *sheet))
            return false;
        // A sheet joins the book only once read in full; on failure the book keeps the sheets read
        // before it.
        book.sheets.push_back(std::move(sheet));
    }
    return true;
}

} // namespace

// Runs its set-up once per process through a function-local static, whose initialisation C++ makes
// thread-safe; later calls do nothing.
void initGsf()
{
    static const bool initialised = [] {
        gsf_init();
        // libgsf reports damaged containers through GLib's log; they are the
        // library's debug lines here, not lines on standard error.
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(
                domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                [](const gchar* d, GLogLevelFlags, const gchar* message, gpointer) {
                    qCDebug(lcLibXL) << d << message;
                },
                nullptr);
        return true;
    }();
    (void)initialised;
}

// Answers only whether the bytes are a compound document holding an EncryptedPackage stream.
// Anything else, including a container libgsf cannot open, returns false without touching error.
bool isEncryptedWorkbook(const QByteArray& bytes, QString& error)
{
    static const char magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // The compound-document signature is checked first, so other inputs never reach libgsf.
    if (!bytes.startsWith(QByteArray(magic, 8)))
        return false;
    initGsf();
    GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()), bytes.size(), FALSE);
    // No GError is passed, because a failure to open only means false here.
    GsfInfile* ole = gsf_infile_msole_new(input, nullptr);
    g_object_unref(input);
    if (!ole)
        return false;
    GsfInput* package = childByName(ole, "EncryptedPackage");
    const bool encrypted = package != nullptr;
    if (package)
        g_object_unref(package);
    g_object_unref(ole);
    if (encrypted)
        error = kEncrypted;
    return encrypted;
}

// Each call builds its own reader, so no table carries over from one file to the next, and sheets
// are added to book as they are read.
bool readXls(const QByteArray& bytes, Book& book, QString& error, const ReadLimits& limits)
{
    XlsReader reader(book, error, limits);
    return reader.run(bytes);
}

} // namespace xl
