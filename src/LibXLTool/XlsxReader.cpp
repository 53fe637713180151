// The .xlsx reader: the zip container through libzip straight from memory,
// each XML part through pugixml. Nothing is unpacked to disk.
#include "LibXLTool/Xls_p.h"
#include "LibXLTool/Xlsx_p.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>

#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace xl {

namespace {

// Deleter for the archive handle: zip_discard closes it and drops any pending changes, so the
// read-only archive is released without writing anything back.
struct ZipCloser
{
    void operator()(zip_t* z) const { zip_discard(z); }
};

// One relationship read from a .rels part; readRels stores it in Rels under its Id.
struct Rel
{
    // Only the last path segment of the relationship type URI is kept:
    // ".../relationships/worksheet" gives "worksheet". This lets the code compare against short
    // names such as "styles" or "drawing".
    QString type;
    QString target; // resolved part name, or the target itself when external
    // True when TargetMode is "External"; such targets are never looked up in the zip.
    bool external = false;
};
using Rels = QHash<QString, Rel>;

// Everything after the last '/'. A type with no slash is returned whole, because lastIndexOf gives
// -1 and mid(0) is the whole string.
QString typeTail(const QString& type)
{
    return type.mid(type.lastIndexOf(QLatin1Char('/')) + 1);
}

// Converts UTF-8 bytes from pugixml or libzip into a QString; the xml_attribute overload below
// does the same for attribute values.
QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Text of a string item: the _xHHHH_ escapes spreadsheet programs write for
// characters XML cannot carry are decoded.
QString itemText(const char* s)
{
    // Fast path: text without "_x" anywhere has no escapes and is returned as converted.
    QString t = QString::fromUtf8(s);
    if (!std::strstr(s, "_x"))
        return t;
    QString out;
    out.reserve(t.size());
    for (int i = 0; i < t.size(); ++i) {
        // An escape is exactly seven characters: '_', 'x', four hex digits and '_'. For example
        // "_x000D_" becomes a carriage return. The test i + 6 < size keeps the closing '_' inside
        // the text.
        if (t.at(i) == QLatin1Char('_') && i + 6 < t.size() && t.at(i + 1) == QLatin1Char('x') &&
            t.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            // Non-hex digits make ok false, and the '_' is then copied literally, so text like
            // "_xyz12_" survives unchanged.
            const ushort code = t.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                // Skips the rest of the escape; the loop's ++i then steps past the closing '_'.
                i += 6;
                continue;
            }
        }
        out += t.at(i);
    }
    return out;
}

QString u(const pugi::xml_attribute& a)
{
    return QString::fromUtf8(a.value());
}

// The local name of an element (without its namespace prefix).
const char* local(const pugi::xml_node& n)
{
    // "x:row" gives "row", and a name without a colon is returned whole. Because strrchr finds the
    // last colon, only the part after it counts.
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Compares by local name, so prefixed and unprefixed elements of the same name both match.
bool is(const pugi::xml_node& n, const char* name)
{
    return std::strcmp(local(n), name) == 0;
}

// Returns the first element child with the given local name, skipping text and other node kinds,
// or a null node when none matches. On a null node it also yields null, since pugixml's null node
// has no children. That lets lookups like child(child(root, "cols"), "col") chain without checks.
pugi::xml_node child(const pugi::xml_node& n, const char* name)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && is(c, name))
            return c;
    return pugi::xml_node();
}

// An attribute by local name (r:id, id, ...).
pugi::xml_attribute attr(const pugi::xml_node& n, const char* name)
{
    // Matches the part after the last colon of each attribute name, so attr(n, "id") finds "r:id"
    // as well as a bare "id". The first match in document order wins.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* an = a.name();
        const char* colon = std::strrchr(an, ':');
        if (std::strcmp(colon ? colon + 1 : an, name) == 0)
            return a;
    }
    return pugi::xml_attribute();
}

// Parses a whole attribute or text as a finite double. Only ' ' is trimmed from both ends, not
// tabs or newlines, and one leading '+' is dropped because std::from_chars rejects it. The parse
// must consume every remaining character: " 12.5 " gives 12.5, while "12px", "", "inf" and "nan"
// fail.
bool toDouble(const char* s, double& v)
{
    while (*s == ' ')
        ++s;
    const char* end = s + std::strlen(s);
    while (end > s && end[-1] == ' ')
        --end;
    if (*s == '+')
        ++s;
    auto r = std::from_chars(s, end, v);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

// Truncates toward zero through the double parse: "3.7" gives 3 and "-2.9" gives -2. Values whose
// magnitude reaches 2e9, or that fail to parse, give fallback, which keeps the int conversion in
// range.
int toInt(const char* s, int fallback)
{
    double v = 0;
    return toDouble(s, v) && std::abs(v) < 2e9 ? int(v) : fallback;
}

// A missing attribute gives the fallback without parsing.
int toInt(const pugi::xml_attribute& a, int fallback)
{
    return a ? toInt(a.value(), fallback) : fallback;
}

// Only "1" and "true" count as true. A present attribute with any other value, such as "0",
// "false" or "TRUE", is false; the fallback applies only when the attribute is absent.
bool toBool(const pugi::xml_attribute& a, bool fallback)
{
    if (!a)
        return fallback;
    const char* v = a.value();
    return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0;
}

// Returns the colour of a colour element as 0xAARRGGBB, or 0 when the node is null or carries
// neither a parseable rgb nor a handled index.
uint32_t toColor(const pugi::xml_node& n)
{
    if (!n)
        return 0;
    const pugi::xml_attribute rgb = n.attribute("rgb");
    if (rgb) {
        bool ok = false;
        // Hex text is read as is. Six digits or fewer carry no alpha byte, so full opacity is
        // added; eight digits keep their own alpha. Unparseable hex gives 0.
        uint32_t c = QString::fromLatin1(rgb.value()).toUInt(&ok, 16);
        if (ok && std::strlen(rgb.value()) <= 6)
            c |= 0xff000000u;
        return ok ? c : 0;
    }
    // Indexed colours: the first eight of the legacy palette.
    static const uint32_t palette[] = {0xff000000, 0xffffffff, 0xffff0000, 0xff00ff00,
                                       0xff0000ff, 0xffffff00, 0xffff00ff, 0xff00ffff};
    const pugi::xml_attribute idx = n.attribute("indexed");
    if (idx) {
        // Indices 0-7 and 8-15 both map onto the same eight entries, with 8 going to the first.
        // Any other index, including a missing or bad one (read as -1), falls through to 0.
        const int i = toInt(idx, -1);
        if (i >= 8 && i < 16)
            return palette[i - 8];
        if (i >= 0 && i < 8)
            return palette[i];
    }
    return 0;
}

// Reads one .xlsx archive into book. run opens the archive and drives the order: package rels,
// workbook rels, styles, shared strings, then each worksheet with its comments and drawings, then
// defined names. Later steps look up earlier results by index (xfs, fontsById, strings), so that
// order must hold. Every failure goes through fail, which sets error and returns false, so callers
// can return its result directly.
class Reader
{
public:
    // Holds references only, so book, error and limits must outlive the reader.
    Reader(Book& book, QString& error, const ReadLimits& limits)
        : book(book)
        , error(error)
        , limits(limits)
    {
    }

    bool run(const QByteArray& bytes);

private:
    Book& book;
    QString& error;
    const ReadLimits& limits;
    // Owns the opened archive; it stays empty until run succeeds in opening it.
    std::unique_ptr<zip_t, ZipCloser> zip;
    // Sum of the inflated sizes of every part read so far, checked against limits.maxTotalSize
    // across the whole workbook.
    qint64 totalRead = 0;
    // Cells across all sheets, checked against limits.maxCells one cell at a time.
    qint64 cellCount = 0;
    // strings and richStrings run in parallel: entry i of each is shared string i. The rich entry
    // is null when the item had no runs.
    std::vector<QString> strings;
    std::vector<std::shared_ptr<RichText>> richStrings;
    // Position i is cellXfs entry i, so a cell's s attribute indexes it directly. The pointers
    // belong to book, and entry 0 is book's default format.
    std::vector<Format*> xfs;
    // Position i is font i of the styles part, pointing into book's fonts; entry 0 is book's
    // default font.
    std::vector<Font*> fontsById;
    // Fills and borders are kept only while styles are read; each cellXfs entry copies their
    // values into its Format.
    struct Fill
    {
        int pattern = 0;
        uint32_t fg = 0, bg = 0;
    };
    std::vector<Fill> fills;
    struct Border
    {
        // Index 0-3 is left, right, top, bottom, the same order readStyles copies into
        // Format::border.
        int style[4] = {0, 0, 0, 0};
        uint32_t color[4] = {0, 0, 0, 0};
    };
    std::vector<Border> borders;
    // Maps a media part name to its index in book.images, so an image shown by several pictures is
    // loaded once.
    QHash<QString, int> imageByPart;

    bool fail(const QString& message)
    {
        error = message;
        return false;
    }
    bool has(const QString& part);
    bool readPart(const QString& part, QByteArray& bytes);
    bool parsePart(const QString& part, pugi::xml_document& doc, bool optional = false);
    bool readRels(const QString& part, Rels& rels);
    bool readSharedStrings(const QString& part);
    bool readStyles(const QString& part);
    bool readFont(const pugi::xml_node& n, Font& f);
    bool readRich(const pugi::xml_node& si, QString& text, std::shared_ptr<RichText>& rich);
    bool readSheet(const QString& part, Sheet& sheet, int index);
    bool readComments(const QString& part, Sheet& sheet);
    bool readDrawing(const QString& part, Sheet& sheet);
};

// Resolves a relationship target against the part that owns it. A leading '/' marks a
// package-absolute name, and only the slash is dropped. Otherwise segments are applied to base's
// folder: base "xl/worksheets/sheet1.xml" with "../drawings/drawing1.xml" gives
// "xl/drawings/drawing1.xml". A ".." at the root is ignored and "." or empty segments are skipped,
// so the result never starts with '/' or "..".
QString resolve(const QString& base, const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    const int slash = base.lastIndexOf(QLatin1Char('/'));
    QStringList parts = (slash < 0 ? QString() : base.left(slash)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".."))
            !parts.isEmpty() ? parts.removeLast() : void();
        else if (p != QLatin1String("."))
            parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

// Builds the name of part's relationships part: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels". An empty part gives "_rels/.rels", the package's root
// relationships, which run relies on.
QString relsOf(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

bool Reader::has(const QString& part)
{
    // The lookup ignores case, so a part named with different case than in the archive still
    // counts as present.
    return zip_name_locate(zip.get(), part.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

// Reads one archive entry whole into bytes. Its declared size is checked against the limits before
// anything is inflated. On any failure error is set and totalRead is left unchanged.
bool Reader::readPart(const QString& part, QByteArray& bytes)
{
    const zip_int64_t index = zip_name_locate(zip.get(), part.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return fail(QStringLiteral("the part %1 is missing").arg(part));
    zip_stat_t st;
    zip_stat_init(&st);
    // The declared uncompressed size is required, since without it no limit could be checked in
    // advance.
    if (zip_stat_index(zip.get(), zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return fail(QStringLiteral("%1: %2").arg(part, u(zip_strerror(zip.get()))));
    const qint64 size = qint64(st.size);
    if (size > limits.maxEntrySize)
        return fail(QStringLiteral("%1 inflates to %2 bytes, more than the limit of %3")
                        .arg(part)
                        .arg(size)
                        .arg(limits.maxEntrySize));
    if (totalRead + size > limits.maxTotalSize)
        return fail(QStringLiteral("the parts inflate to more than the limit of %1 bytes").arg(limits.maxTotalSize));
    // The ratio test applies only above ratioFloor, so small, highly compressible parts pass. For
    // example, 50,000,000 bytes stored in 10,000 gives 5,000 to 1. A compressed size of 0 counts
    // as 1 to avoid division by zero.
    if ((st.valid & ZIP_STAT_COMP_SIZE) && size > limits.ratioFloor &&
        size / std::max<qint64>(1, qint64(st.comp_size)) > limits.maxRatio)
        return fail(QStringLiteral("%1 is compressed %2 to 1, more than the limit of %3 to 1 (a zip bomb?)")
                        .arg(part)
                        .arg(size / std::max<qint64>(1, qint64(st.comp_size)))
                        .arg(limits.maxRatio));
    // The unique_ptr closes the entry on every return path.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(zip.get(), zip_uint64_t(index), 0),
                                                        &zip_fclose);
    if (!f)
        return fail(QStringLiteral("%1 cannot be opened: %2").arg(part, u(zip_strerror(zip.get()))));
    bytes.resize(int(size));
    qint64 got = 0;
    // zip_fread may return fewer bytes than asked, so the loop runs until size is reached or the
    // stream ends early (n == 0).
    while (got < size) {
        const zip_int64_t n = zip_fread(f.get(), bytes.data() + got, zip_uint64_t(size - got));
        if (n < 0)
            return fail(QStringLiteral("%1 cannot be read: %2").arg(part, u(zip_file_strerror(f.get()))));
        if (n == 0)
            break;
        got += n;
    }
    char extra;
    // A short stream, or one that still yields a byte after size, means the entry does not match
    // its header. The extra one-byte read catches entries that inflate to more than they declare.
    if (got != size || zip_fread(f.get(), &extra, 1) != 0)
        return fail(QStringLiteral("%1 does not hold the %2 bytes its entry declares").arg(part).arg(size));
    // The size is counted only after a complete read.
    totalRead += size;
    return true;
}

bool Reader::parsePart(const QString& part, pugi::xml_document& doc, bool optional)
{
    // An optional part that is absent counts as success and leaves doc empty. Callers then find a
    // null document element and read nothing.
    if (optional && !has(part))
        return true;
    QByteArray bytes;
    if (!readPart(part, bytes))
        return false;
    // No DOCTYPE processing: pugixml expands no external entities; the
    // document is parsed without recursion.
    const pugi::xml_parse_result r =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
    // On failure r.offset is the byte position where parsing stopped. The parse flags add
    // parse_ws_pcdata_single, which keeps whitespace-only text when it is an element's only child,
    // so <t> </t> keeps its space.
    if (!r)
        return fail(QStringLiteral("%1 is not well-formed XML: %2 at offset %3")
                        .arg(part, u(r.description()))
                        .arg(qint64(r.offset)));
    return true;
}

// Reads the relationships of part into rels, keyed by Id. A part without a .rels is not an error
// and leaves rels empty; only a .rels that exists but cannot be read or parsed fails.
bool Reader::readRels(const QString& part, Rels& rels)
{
    const QString relsPart = relsOf(part);
    pugi::xml_document doc;
    if (!has(relsPart))
        return true;
    if (!parsePart(relsPart, doc))
        return false;
    // Starts at the first Relationship element, then walks every sibling, skipping other elements
    // with is().
    for (pugi::xml_node r = child(doc.document_element(), "Relationship"); r; r = r.next_sibling()) {
        if (!is(r, "Relationship"))
            continue;
        Rel rel;
        rel.type = typeTail(u(r.attribute("Type")));
        rel.external = std::strcmp(r.attribute("TargetMode").value(), "External") == 0;
        const QString target = u(r.attribute("Target"));
        // Internal targets are resolved against part, not against the .rels path, so they become
        // full part names usable with has and readPart.
        rel.target = rel.external ? target : resolve(part, target);
        // QHash::insert replaces, so a repeated Id keeps the last relationship.
        rels.insert(u(r.attribute("Id")), rel);
    }
    return true;
}

// Fills f from font-property children, for both <font> in styles and <rPr> in rich-text runs.
// Unknown children are ignored, and fields not named keep what f held. It always returns true.
bool Reader::readFont(const pugi::xml_node& n, Font& f)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        const char* name = local(c);
        const pugi::xml_attribute val = c.attribute("val");
        // "rFont" is the run-property spelling of the name element.
        if (!std::strcmp(name, "name") || !std::strcmp(name, "rFont"))
            f.name = u(val);
        else if (!std::strcmp(name, "sz")) {
            double v = 0;
            // Sizes outside the range 0 to 1000 points (both ends excluded) are ignored, and f
            // keeps its size.
            if (toDouble(val.value(), v) && v > 0 && v < 1000)
                f.size = v;
        } else if (!std::strcmp(name, "b"))
            f.bold = toBool(val, true);
        else if (!std::strcmp(name, "i"))
            f.italic = toBool(val, true);
        else if (!std::strcmp(name, "strike"))
            f.strike = toBool(val, true);
        else if (!std::strcmp(name, "u"))
            f.underline = !val || !std::strcmp(val.value(), "single") ? 1 : !std::strcmp(val.value(), "double") ? 2 : 0;
        else if (!std::strcmp(name, "vertAlign"))
            f.script = !std::strcmp(val.value(), "superscript") ? 1 : !std::strcmp(val.value(), "subscript") ? 2 : 0;
        else if (!std::strcmp(name, "color"))
            f.color = toColor(c);
    }
    return true;
}

// Reads a string item into text and, when it has runs, into rich. Plain <t> children are appended
// to text. The first <r> creates rich and turns any text gathered so far into an unformatted run
// with a null font, so rich spells out the whole of text. Runs without <rPr> also get a null font.
// rich stays null for an item without runs; a null node yields empty text and true.
bool Reader::readRich(const pugi::xml_node& si, QString& text, std::shared_ptr<RichText>& rich)
{
    // <t> alone, or runs <r><rPr/><t/></r>; phonetic runs (<rPh>) are not text.
    text.clear();
    rich.reset();
    bool hasRuns = false;
    for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
        if (is(c, "t")) {
            text += itemText(c.text().get());
        } else if (is(c, "r")) {
            if (!hasRuns) {
                rich = std::make_shared<RichText>();
                if (!text.isEmpty())
                    rich->append(RichRun{text, nullptr});
                hasRuns = true;
            }
            RichRun run;
            run.text = itemText(child(c, "t").text().get());
            const pugi::xml_node rpr = child(c, "rPr");
            if (rpr) {
                // All of book's fonts, including those from styles, count against four times
                // maxStyles. The check runs before each run with properties adds a font.
                if (qint64(book.fonts.size()) >= qint64(limits.maxStyles) * 4)
                    return fail(QStringLiteral("too many rich text fonts"));
                Font f;
                readFont(rpr, f);
                // fontLike's returned pointer becomes the run's font; the Font read here is only
                // the pattern passed to it.
                run.font = book.fontLike(f);
            }
            text += run.text;
            rich->append(run);
        }
    }
    return true;
}

// Appends one entry to strings and richStrings per <si>, in order, so a cell's index maps to the
// same position. Other elements are skipped and take no index.
bool Reader::readSharedStrings(const QString& part)
{
    pugi::xml_document doc;
    if (!parsePart(part, doc))
        return false;
    for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling()) {
        if (!is(si, "si"))
            continue;
        // The limit is checked before each item, so exactly maxSharedStrings items are accepted.
        if (qint64(strings.size()) >= limits.maxSharedStrings)
            return fail(QStringLiteral("%1 holds more than %2 strings").arg(part).arg(limits.maxSharedStrings));
        QString text;
        std::shared_ptr<RichText> rich;
        if (!readRich(si, text, rich))
            return false;
        strings.push_back(text);
        richStrings.push_back(rich);
    }
    return true;
}

// Returns the position of a border style name in this list, which is the number stored in
// Format::border; "dashed" gives 3. Unknown or empty names, including a missing attribute, give 0,
// none.
int borderStyle(const char* s)
{
    static const char* names[] = {
        "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
        "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
    for (int i = 0; i < int(sizeof names / sizeof *names); ++i)
        if (!std::strcmp(s, names[i]))
            return i;
    return 0;
}

// Fill patterns use the same scheme: "solid" gives 1, "gray125" gives 17, and unknown or missing
// gives 0.
int fillPattern(const char* s)
{
    static const char* names[] = {"none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
                                  "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
                                  "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
                                  "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
    for (int i = 0; i < int(sizeof names / sizeof *names); ++i)
        if (!std::strcmp(s, names[i]))
            return i;
    return 0;
}

// Horizontal alignment number: "center" gives 2, and unknown or missing gives 0, general.
int hAlign(const char* s)
{
    static const char* names[] = {"general", "left",    "center",           "right",
                                  "fill",    "justify", "centerContinuous", "distributed"};
    for (int i = 0; i < 8; ++i)
        if (!std::strcmp(s, names[i]))
            return i;
    return 0;
}

// Vertical alignment number, "top" 0 through "distributed" 4; unknown gives 2, bottom.
int vAlign(const char* s)
{
    static const char* names[] = {"top", "center", "bottom", "justify", "distributed"};
    for (int i = 0; i < 5; ++i)
        if (!std::strcmp(s, names[i]))
            return i;
    return 2;
}

// Reads the styles part in the fixed order numFmts, fonts, fills, borders, cellXfs, whatever the
// order in the XML, because cellXfs refer to the other lists by position. The first font and the
// first xf overwrite book's default font and format instead of adding new ones, so index 0 stands
// for the defaults. Each list is capped at maxStyles entries.
bool Reader::readStyles(const QString& part)
{
    pugi::xml_document doc;
    if (!parsePart(part, doc))
        return false;
    const pugi::xml_node root = doc.document_element();
    for (pugi::xml_node n = child(child(root, "numFmts"), "numFmt"); n; n = n.next_sibling()) {
        const int id = toInt(n.attribute("numFmtId"), -1);
        // Ids outside 0-999,999 and entries beyond maxStyles are dropped silently. A repeated id
        // keeps the last format code.
        if (id >= 0 && id < 1000000 && int(book.numFmts.size()) < limits.maxStyles)
            book.numFmts[id] = u(n.attribute("formatCode"));
    }
    bool first = true;
    for (pugi::xml_node n = child(child(root, "fonts"), "font"); n; n = n.next_sibling()) {
        if (int(fontsById.size()) >= limits.maxStyles)
            return fail(QStringLiteral("%1 holds more than %2 fonts").arg(part).arg(limits.maxStyles));
        // Each font starts as a reset Font with size 11, so a font without <sz> is 11 points.
        Font* f = first ? book.defaultFont() : book.addFont();
        *f = Font();
        f->size = 11;
        readFont(n, *f);
        fontsById.push_back(f);
        first = false;
    }
    for (pugi::xml_node n = child(child(root, "fills"), "fill"); n; n = n.next_sibling()) {
        if (int(fills.size()) >= limits.maxStyles)
            return fail(QStringLiteral("%1 holds more than %2 fills").arg(part).arg(limits.maxStyles));
        Fill f;
        const pugi::xml_node p = child(n, "patternFill");
        // A fill without patternFill yields a null p, whose empty attribute values give pattern 0
        // and colours 0.
        f.pattern = fillPattern(p.attribute("patternType").value());
        f.fg = toColor(child(p, "fgColor"));
        f.bg = toColor(child(p, "bgColor"));
        fills.push_back(f);
    }
    for (pugi::xml_node n = child(child(root, "borders"), "border"); n; n = n.next_sibling()) {
        if (int(borders.size()) >= limits.maxStyles)
            return fail(QStringLiteral("%1 holds more than %2 borders").arg(part).arg(limits.maxStyles));
        Border b;
        const char* sides[] = {"left", "right", "top", "bottom"};
        for (int i = 0; i < 4; ++i) {
            pugi::xml_node s = child(n, sides[i]);
            // Left and right fall back to the start and end elements when they are absent.
            if (!s && i < 2)
                s = child(n, i == 0 ? "start" : "end");
            b.style[i] = borderStyle(s.attribute("style").value());
            b.color[i] = toColor(child(s, "color"));
        }
        borders.push_back(b);
    }
    first = true;
    for (pugi::xml_node n = child(child(root, "cellXfs"), "xf"); n; n = n.next_sibling()) {
        if (int(xfs.size()) >= limits.maxStyles)
            return fail(QStringLiteral("%1 holds more than %2 cell formats").arg(part).arg(limits.maxStyles));
        Format* f = first ? book.defaultFormat() : book.addFormat();
        first = false;
        const int fontId = toInt(n.attribute("fontId"), 0);
        // An out-of-range fontId uses the default font; a missing one reads as 0, which is also
        // the default.
        f->font = fontId >= 0 && fontId < int(fontsById.size()) ? fontsById[size_t(fontId)] : book.defaultFont();
        // Negative format ids become 0.
        f->numFmt = std::max(0, toInt(n.attribute("numFmtId"), 0));
        const int fillId = toInt(n.attribute("fillId"), 0);
        // Out-of-range fill and border ids leave the format's fill and border fields as they were.
        if (fillId >= 0 && fillId < int(fills.size())) {
            f->fillPattern = fills[size_t(fillId)].pattern;
            f->fillFg = fills[size_t(fillId)].fg;
            f->fillBg = fills[size_t(fillId)].bg;
        }
        const int borderId = toInt(n.attribute("borderId"), 0);
        if (borderId >= 0 && borderId < int(borders.size()))
            for (int i = 0; i < 4; ++i) {
                f->border[i] = borders[size_t(borderId)].style[i];
                f->borderColor[i] = borders[size_t(borderId)].color[i];
            }
        const pugi::xml_node a = child(n, "alignment");
        if (a) {
            f->halign = hAlign(a.attribute("horizontal").value());
            // A missing vertical attribute reads as "bottom", index 2, the same as an unknown
            // value.
            f->valign = vAlign(a.attribute("vertical").as_string("bottom"));
            f->wrap = toBool(a.attribute("wrapText"), false);
            f->shrink = toBool(a.attribute("shrinkToFit"), false);
            f->rotation = toInt(a.attribute("textRotation"), 0);
            f->indent = toInt(a.attribute("indent"), 0);
        }
        const pugi::xml_node p = child(n, "protection");
        // With no protection element p is null, so cells default to locked and not hidden.
        f->locked = toBool(p.attribute("locked"), true);
        f->hidden = toBool(p.attribute("hidden"), false);
        xfs.push_back(f);
    }
    return true;
}

// Serial day numbers of an ISO date-time, date or time text (cells of type
// "d"); a time alone is a fraction of a day.
bool isoToSerial(const char* s, bool date1904, double& v)
{
    // Tries a full date-time first, then a date alone (taken as midnight), then a time alone with
    // an optional leading 'T'. Text matching none of these fails.
    QDateTime dt = QDateTime::fromString(u(s), Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(u(s), Qt::ISODate);
        if (!d.isValid()) {
            const QString text = u(s);
            const QTime t =
                QTime::fromString(text.startsWith(QLatin1Char('T')) ? text.mid(1) : text, Qt::ISODateWithMs);
            if (!t.isValid())
                return false;
            // A time alone is a fraction of a day: "12:00" gives 0.5 and "06:00" gives 0.25.
            v = t.msecsSinceStartOfDay() / 86400000.0;
            return true;
        }
        dt = QDateTime(d, QTime(0, 0));
    }
    // The 1900 system counts a 29 February 1900: days before it count from 1899-12-31.
    const QDate epoch = date1904                        ? QDate(1904, 1, 1)
                        : dt.date() < QDate(1900, 3, 1) ? QDate(1899, 12, 31)
                                                        : QDate(1899, 12, 30);
    // In the 1900 system, 1900-01-01 gives 1 and 1900-02-28 gives 59, counted from 1899-12-31.
    // 1900-03-01 gives 61, counted from 1899-12-30, so serial 60 is left for the counted 29
    // February. In the 1904 system, 1904-01-01 is 0.
    v = double(epoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    return true;
}

// Reads one worksheet part into sheet, in this order: properties and view, column records, rows
// and cells, protection, filter, merges, validations, hyperlinks, page setup, breaks, and last the
// comments and drawings its relationships name. Cell styles come from xfs and shared strings from
// strings, so readStyles and readSharedStrings must run first. Structural errors such as cells
// outside the grid, unknown cell types or bad numbers fail the whole read. Unparseable validations
// and hyperlinks are skipped instead.
bool Reader::readSheet(const QString& part, Sheet& sheet, int index)
{
    pugi::xml_document doc;
    if (!parsePart(part, doc))
        return false;
    const pugi::xml_node root = doc.document_element();
    if (!is(root, "worksheet"))
        return fail(QStringLiteral("%1 is not a worksheet").arg(part));
    Rels rels;
    // The sheet's rels are needed later for hyperlink targets and for finding its comment and
    // drawing parts.
    if (!readRels(part, rels))
        return false;
    // Shared failure for a cell reference that parseCellRef rejects.
    auto cellError = [&](const char* ref) {
        return fail(QStringLiteral("%1: the cell reference '%2' is outside a sheet (at most %3 rows and %4 columns)")
                        .arg(part, u(ref))
                        .arg(kMaxRows)
                        .arg(kMaxCols));
    };

    const pugi::xml_node pr = child(root, "sheetPr");
    // These reads work on a null node when an element is absent, which gives the defaults: no tab
    // colour, summaries below and to the right, no fit to page.
    sheet.tabColor = toColor(child(pr, "tabColor"));
    const pugi::xml_node outline = child(pr, "outlinePr");
    sheet.summaryBelow = toBool(outline.attribute("summaryBelow"), true);
    sheet.summaryRight = toBool(outline.attribute("summaryRight"), true);
    const pugi::xml_node psp = child(pr, "pageSetUpPr");
    // Kept for pageSetup below, where fitToWidth and fitToHeight count only when this is set.
    const bool fitToPage = toBool(psp.attribute("fitToPage"), false);

    // Only the first sheetView is read.
    const pugi::xml_node view = child(child(root, "sheetViews"), "sheetView");
    if (view) {
        // Zoom is clamped to 10-400; an absent value gives 100.
        sheet.zoom = std::max(10, std::min(400, toInt(view.attribute("zoomScale"), 100)));
        sheet.gridlines = toBool(view.attribute("showGridLines"), true);
        sheet.rightToLeft = toBool(view.attribute("rightToLeft"), false);
        int r = 0, c = 0;
        if (view.attribute("topLeftCell") && parseCellRef(u(view.attribute("topLeftCell")), r, c)) {
            sheet.topRow = r;
            sheet.leftCol = c;
        }
        const pugi::xml_node pane = child(view, "pane");
        // Only a frozen pane sets split counts; split panes that are not frozen are ignored. The
        // counts are clamped to the grid.
        if (pane && std::strcmp(pane.attribute("state").value(), "frozen") == 0) {
            sheet.splitCol = std::max(0, std::min(kMaxCols, toInt(pane.attribute("xSplit"), 0)));
            sheet.splitRow = std::max(0, std::min(kMaxRows, toInt(pane.attribute("ySplit"), 0)));
        }
    }
    const pugi::xml_node sfp = child(root, "sheetFormatPr");
    if (sfp) {
        double v = 0;
        // Default row heights must be below 410 points and default widths at most 255; other
        // values keep the sheet's defaults.
        if (toDouble(sfp.attribute("defaultRowHeight").value(), v) && v > 0 && v < 410)
            sheet.defaultRowHeight = v;
        if (toDouble(sfp.attribute("defaultColWidth").value(), v) && v > 0 && v <= 255)
            sheet.defaultColWidth = v;
    }
    for (pugi::xml_node c = child(child(root, "cols"), "col"); c; c = c.next_sibling()) {
        // min and max are 1-based and inclusive, and are stored 0-based: min=2, max=4 gives
        // columns 1-3 (B:D).
        const int first = toInt(c.attribute("min"), 0), last = toInt(c.attribute("max"), 0);
        if (first < 1 || last < first || last > kMaxCols)
            return fail(QStringLiteral("%1: the column range %2:%3 is outside a sheet (at most %4 columns)")
                            .arg(part)
                            .arg(first)
                            .arg(last)
                            .arg(kMaxCols));
        ColInfo ci;
        ci.first = first - 1;
        ci.last = last - 1;
        double w = 0;
        // A width counts only when customWidth is set and the width lies within 0-255; otherwise
        // ci keeps its default width.
        if (toBool(c.attribute("customWidth"), false) && toDouble(c.attribute("width").value(), w) && w >= 0 &&
            w <= 255)
            ci.width = w;
        ci.hidden = toBool(c.attribute("hidden"), false);
        ci.outline = std::max(0, std::min(7, toInt(c.attribute("outlineLevel"), 0)));
        const int s = toInt(c.attribute("style"), -1);
        // Style 0 and out-of-range styles leave fmt null, meaning the default format.
        ci.fmt = s > 0 && s < int(xfs.size()) ? xfs[size_t(s)] : nullptr;
        // Column records must come in ascending order without overlap; a record starting at or
        // before the previous record's last column fails.
        if (!sheet.cols.empty() && sheet.cols.back().last >= ci.first)
            return fail(QStringLiteral("%1: the column records overlap").arg(part));
        sheet.cols.push_back(ci);
    }

    // lastRow tracks the previous row, so a row without r takes the next number. A first row
    // without r is row 0.
    int lastRow = -1;
    for (pugi::xml_node rn = child(child(root, "sheetData"), "row"); rn; rn = rn.next_sibling()) {
        if (!is(rn, "row"))
            continue;
        int r = lastRow + 1;
        if (rn.attribute("r")) {
            // r is 1-based in the file, so r="1" is row 0. A non-number reads as 0, gives -1 and
            // fails.
            r = toInt(rn.attribute("r"), 0) - 1;
            if (r < 0 || r >= kMaxRows)
                return fail(QStringLiteral("%1: the row number '%2' is outside a sheet (at most %3 rows)")
                                .arg(part, u(rn.attribute("r")))
                                .arg(kMaxRows));
        }
        // Only rows without r can reach this, when they follow row kMaxRows-1.
        if (r >= kMaxRows)
            return fail(QStringLiteral("%1: more than %2 rows").arg(part).arg(kMaxRows));
        lastRow = r;
        // The row entry is created here and erased again below if it turns out to hold nothing.
        Row& row = sheet.rows[r];
        double ht = 0;
        // A height applies only when customHeight is set and the height lies within 0-409.5
        // points.
        if (toBool(rn.attribute("customHeight"), false) && toDouble(rn.attribute("ht").value(), ht) && ht >= 0 &&
            ht <= 409.5)
            row.height = ht;
        row.hidden = toBool(rn.attribute("hidden"), false);
        row.outline = std::max(0, std::min(7, toInt(rn.attribute("outlineLevel"), 0)));
        // A row style counts only when customFormat is set. Style 0 or an out-of-range style gives
        // a null fmt.
        if (toBool(rn.attribute("customFormat"), false)) {
            const int s = toInt(rn.attribute("s"), -1);
            row.fmt = s > 0 && s < int(xfs.size()) ? xfs[size_t(s)] : nullptr;
        }
        // As with rows, a cell without r takes the column after the previous cell, starting at
        // column 0.
        int lastCol = -1;
        for (pugi::xml_node cn = rn.first_child(); cn; cn = cn.next_sibling()) {
            if (!is(cn, "c"))
                continue;
            int c = lastCol + 1;
            // One pass over the cell's attributes and children (the cells are
            // most of a sheet): r, s, t; v, f.
            pugi::xml_attribute ref, style, type;
            for (pugi::xml_attribute a = cn.first_attribute(); a; a = a.next_attribute()) {
                const char* an = a.name();
                // Only one-character attribute names are considered, so prefixed or longer names
                // are skipped at once. The first r, s and t found win.
                if (!an[0] || an[1])
                    continue;
                if (an[0] == 'r' && !ref)
                    ref = a;
                else if (an[0] == 's' && !style)
                    style = a;
                else if (an[0] == 't' && !type)
                    type = a;
            }
            pugi::xml_node v, f;
            for (pugi::xml_node k = cn.first_child(); k; k = k.next_sibling()) {
                if (k.type() != pugi::node_element)
                    continue;
                const char* kn = local(k);
                // Matches the local names v and f exactly, and keeps the first of each.
                if (kn[0] == 'v' && !kn[1] && !v)
                    v = k;
                else if (kn[0] == 'f' && !kn[1] && !f)
                    f = k;
            }
            if (ref) {
                int rr = 0;
                // A reference like "C5" gives row 4 and column 2, and it must name the row the
                // cell sits in.
                if (!parseCellRef(ref.value(), std::strlen(ref.value()), rr, c))
                    return cellError(ref.value());
                if (rr != r)
                    return fail(QStringLiteral("%1: the cell %2 lies outside its row %3").arg(part, u(ref)).arg(r + 1));
            } else if (c >= kMaxCols) {
                return fail(QStringLiteral("%1: row %2 has more than %3 columns").arg(part).arg(r + 1).arg(kMaxCols));
            }
            lastCol = c;
            // The cell is counted before it is created, and the count runs across all sheets.
            if (++cellCount > limits.maxCells)
                return fail(QStringLiteral("the workbook holds more than %1 cells").arg(limits.maxCells));
            Cell& cell = row.at(c);
            // A missing or unparseable s reads as 0. Style 0 and out-of-range styles leave the
            // cell's format unset.
            const int s = toInt(style, 0);
            if (s > 0 && s < int(xfs.size()))
                cell.fmt = xfs[size_t(s)];
            const char* t = type.value();
            // The formula text is kept as written; any cached value is read from v below.
            if (f)
                cell.formula = u(f.text().get());
            // An absent v is a null node whose text is empty, so vt is "" rather than null.
            const char* vt = v.text().get();
            // A missing t means a number. A numeric cell with an empty value is blank, unless it
            // has a formula; then it is a number whose value was not cached.
            if (!*t || !std::strcmp(t, "n")) {
                if (v && *vt) {
                    // Non-numeric text fails the read; the message shows at most 40 characters of
                    // the value.
                    if (!toDouble(vt, cell.num))
                        return fail(QStringLiteral("%1: the cell %2 holds '%3', not a number")
                                        .arg(part, xl::colName(c) + QString::number(r + 1), u(vt).left(40)));
                    cell.kind = CellKind::Number;
                } else {
                    cell.kind = f ? CellKind::Number : CellKind::Blank;
                }
            } else if (!std::strcmp(t, "s") && !*vt) {
                cell.kind = CellKind::Blank; // a shared string cell without its index: nothing to show
            } else if (!std::strcmp(t, "s")) {
                double idx = -1;
                // The index must be a whole number within the table. With three strings, "2" is
                // accepted, while "2.5" and "3" fail.
                if (!toDouble(vt, idx) || idx < 0 || idx >= double(strings.size()) || idx != std::floor(idx))
                    return fail(QStringLiteral("%1: the cell %2 refers to shared string %3, but the table has %4")
                                    .arg(part, xl::colName(c) + QString::number(r + 1), u(vt).left(40))
                                    .arg(strings.size()));
                cell.kind = CellKind::String;
                cell.text = strings[size_t(idx)];
                // The rich pointer is shared with the table entry, so every cell using that string
                // holds the same RichText.
                cell.rich = richStrings[size_t(idx)];
            } else if (!std::strcmp(t, "inlineStr")) {
                cell.kind = CellKind::String;
                // Inline strings carry their item in an <is> child; a missing <is> gives an empty
                // string.
                if (!readRich(child(cn, "is"), cell.text, cell.rich))
                    return false;
            } else if (!std::strcmp(t, "str")) {
                cell.kind = CellKind::String;
                // Formula results of type str carry their text in v, which may hold _xHHHH_
                // escapes.
                cell.text = itemText(vt);
            } else if (!std::strcmp(t, "b")) {
                cell.kind = CellKind::Boolean;
                // Only "1" and "true" are true; anything else, including an empty value, is false.
                cell.num = std::strcmp(vt, "1") == 0 || std::strcmp(vt, "true") == 0 ? 1 : 0;
            } else if (!std::strcmp(t, "e")) {
                cell.kind = CellKind::Error;
                // The error text, such as "#N/A", is kept as is.
                cell.text = u(vt);
            } else if (!std::strcmp(t, "d")) {
                // ISO date cells become serial numbers in the book's date system, so book.date1904
                // must already be set.
                if (!isoToSerial(vt, book.date1904, cell.num))
                    return fail(QStringLiteral("%1: the cell %2 holds '%3', not a date")
                                    .arg(part, xl::colName(c) + QString::number(r + 1), u(vt).left(40)));
                cell.kind = CellKind::Number;
            } else {
                return fail(QStringLiteral("%1: the cell %2 has the unknown type '%3'")
                                .arg(part, xl::colName(c) + QString::number(r + 1), u(t).left(20)));
            }
        }
        // A row with no cells and nothing set on it (no custom height, not hidden, no outline
        // level, no style) is erased, and forgetRows is called after the erase.
        if (row.cells.empty() && row.height < 0 && !row.hidden && !row.outline && !row.fmt) {
            sheet.rows.erase(r);
            sheet.forgetRows();
        }
    }

    const pugi::xml_node prot = child(root, "sheetProtection");
    if (prot) {
        // The password attribute is stored as the text found in the file; nothing is checked
        // against it.
        sheet.protect = toBool(prot.attribute("sheet"), false);
        sheet.protectHash = u(prot.attribute("password"));
    }
    Range range;
    const pugi::xml_node af = child(root, "autoFilter");
    // An autoFilter whose ref does not parse is ignored.
    if (af && parseRange(u(af.attribute("ref")), range))
        sheet.autoFilter = range;
    for (pugi::xml_node m = child(child(root, "mergeCells"), "mergeCell"); m; m = m.next_sibling()) {
        if (!parseRange(u(m.attribute("ref")), range))
            return fail(
                QStringLiteral("%1: the merge '%2' is not a range of a sheet").arg(part, u(m.attribute("ref"))));
        // Merges are capped at one million per sheet.
        if (sheet.merges.size() >= 1000000)
            return fail(QStringLiteral("%1: too many merges").arg(part));
        sheet.merges.push_back(range);
    }
    for (pugi::xml_node d = child(child(root, "dataValidations"), "dataValidation"); d; d = d.next_sibling()) {
        Validation v;
        // A validation without a type is stored as "none".
        v.type = d.attribute("type") ? u(d.attribute("type")) : QStringLiteral("none");
        v.op = u(d.attribute("operator"));
        // Only the first of several space-separated ranges in sqref is kept: "A1:A10 C1:C10" gives
        // A1:A10. A range that does not parse drops the whole validation.
        const QString sqref = u(d.attribute("sqref")).section(QLatin1Char(' '), 0, 0);
        if (!parseRange(sqref, v.range))
            continue;
        v.allowBlank = toBool(d.attribute("allowBlank"), false);
        v.hideDropDown = toBool(d.attribute("showDropDown"), false);
        v.showInput = toBool(d.attribute("showInputMessage"), false);
        v.showError = toBool(d.attribute("showErrorMessage"), false);
        v.promptTitle = u(d.attribute("promptTitle"));
        v.prompt = u(d.attribute("prompt"));
        v.errorTitle = u(d.attribute("errorTitle"));
        v.error = u(d.attribute("error"));
        v.formula1 = u(child(d, "formula1").text().get());
        v.formula2 = u(child(d, "formula2").text().get());
        sheet.validations.push_back(v);
    }
    for (pugi::xml_node h = child(child(root, "hyperlinks"), "hyperlink"); h; h = h.next_sibling()) {
        Hyperlink link;
        if (!parseRange(u(h.attribute("ref")), link.range))
            continue;
        const pugi::xml_attribute id = attr(h, "id");
        // When the relationship id resolves, the target is the relationship's target, plus
        // "#location" when a location is also present. Otherwise the link is internal, and its
        // target is the location alone, which may be empty.
        if (id && rels.contains(u(id))) {
            link.target = rels.value(u(id)).target;
            if (h.attribute("location"))
                link.target += QLatin1Char('#') + u(h.attribute("location"));
        } else {
            link.internal = true;
            link.target = u(h.attribute("location"));
        }
        sheet.hyperlinks.push_back(link);
    }
    const pugi::xml_node po = child(root, "printOptions");
    // With no printOptions element all four flags are false.
    sheet.page.hCenter = toBool(po.attribute("horizontalCentered"), false);
    sheet.page.vCenter = toBool(po.attribute("verticalCentered"), false);
    sheet.page.printGridlines = toBool(po.attribute("gridLines"), false);
    sheet.page.printHeadings = toBool(po.attribute("headings"), false);
    const pugi::xml_node pm = child(root, "pageMargins");
    if (pm) {
        double* m[] = {&sheet.page.left,   &sheet.page.right,  &sheet.page.top,
                       &sheet.page.bottom, &sheet.page.header, &sheet.page.footer};
        const char* names[] = {"left", "right", "top", "bottom", "header", "footer"};
        for (int i = 0; i < 6; ++i) {
            double v = 0;
            // Margin values outside 0 to 100 are ignored, and the page keeps its defaults.
            if (toDouble(pm.attribute(names[i]).value(), v) && v >= 0 && v < 100)
                *m[i] = v;
        }
    }
    const pugi::xml_node ps = child(root, "pageSetup");
    if (ps) {
        sheet.page.landscape = std::strcmp(ps.attribute("orientation").value(), "landscape") == 0;
        sheet.page.paper = std::max(0, toInt(ps.attribute("paperSize"), 0));
        // Scale is clamped to 10-400, and a negative paper size becomes 0.
        sheet.page.scale = std::max(10, std::min(400, toInt(ps.attribute("scale"), 100)));
        if (fitToPage) {
            // Absent fit counts default to 1, and negative ones become 0.
            sheet.page.fitWidth = std::max(0, toInt(ps.attribute("fitToWidth"), 1));
            sheet.page.fitHeight = std::max(0, toInt(ps.attribute("fitToHeight"), 1));
        }
    }
    const pugi::xml_node hf = child(root, "headerFooter");
    // Only the odd-page header and footer are kept.
    sheet.page.headerText = u(child(hf, "oddHeader").text().get());
    sheet.page.footerText = u(child(hf, "oddFooter").text().get());
    // At most 1026 breaks of each kind are kept, and their ids are clamped to the grid.
    for (pugi::xml_node b = child(child(root, "rowBreaks"), "brk"); b; b = b.next_sibling())
        if (sheet.rowBreaks.size() < 1026)
            sheet.rowBreaks.push_back(std::max(0, std::min(kMaxRows, toInt(b.attribute("id"), 0))));
    for (pugi::xml_node b = child(child(root, "colBreaks"), "brk"); b; b = b.next_sibling())
        if (sheet.colBreaks.size() < 1026)
            sheet.colBreaks.push_back(std::max(0, std::min(kMaxCols, toInt(b.attribute("id"), 0))));

    // Comments and drawings are read after the cells, in the hash order of rels. With several
    // drawing parts, their pictures are therefore appended in no fixed order.
    for (auto it = rels.cbegin(); it != rels.cend(); ++it) {
        if (it->external)
            continue;
        if (it->type == QLatin1String("comments") && !readComments(it->target, sheet))
            return false;
        if (it->type == QLatin1String("drawing") && !readDrawing(it->target, sheet))
            return false;
    }
    (void)index;
    return true;
}

// The comments part is optional, so a missing one adds no comments. Authors are collected by
// position, then each comment is stored under its cell. A comment whose ref is not a cell of a
// sheet fails the read.
bool Reader::readComments(const QString& part, Sheet& sheet)
{
    pugi::xml_document doc;
    if (!parsePart(part, doc, true))
        return false;
    const pugi::xml_node root = doc.document_element();
    QStringList authors;
    for (pugi::xml_node a = child(child(root, "authors"), "author"); a; a = a.next_sibling())
        authors << u(a.text().get());
    for (pugi::xml_node c = child(child(root, "commentList"), "comment"); c; c = c.next_sibling()) {
        int r = 0, col = 0;
        if (!parseCellRef(u(c.attribute("ref")), r, col))
            return fail(
                QStringLiteral("%1: the comment cell '%2' is outside a sheet").arg(part, u(c.attribute("ref"))));
        Comment comment;
        std::shared_ptr<RichText> rich;
        // The text goes through readRich, so runs are flattened into plain text; the run
        // formatting is not stored on the comment.
        if (!readRich(child(c, "text"), comment.text, rich))
            return false;
        const int a = toInt(c.attribute("authorId"), -1);
        // An absent or out-of-range authorId leaves the author empty.
        if (a >= 0 && a < authors.size())
            comment.author = authors.at(a);
        sheet.comments[{r, col}] = comment;
    }
    return true;
}

// Reads picture anchors from a drawing part into sheet.pictures. Anchors without a picture or a
// from position are skipped, and so are pictures whose embed id does not lead to an internal part.
// Each distinct media part is read once into book.images.
bool Reader::readDrawing(const QString& part, Sheet& sheet)
{
    pugi::xml_document doc;
    if (!parsePart(part, doc, true))
        return false;
    Rels rels;
    if (!readRels(part, rels))
        return false;
    // EMUs per pixel at 96 pixels per inch: 914,400 EMU per inch divided by 96.
    constexpr double emuPerPx = 9525;
    for (pugi::xml_node anchor = doc.document_element().first_child(); anchor; anchor = anchor.next_sibling()) {
        const pugi::xml_node pic = child(anchor, "pic");
        const pugi::xml_node from = child(anchor, "from");
        if (!pic || !from)
            continue;
        const pugi::xml_attribute embed = attr(child(child(pic, "blipFill"), "blip"), "embed");
        // An unknown id gives a default Rel with an empty target, which is skipped below.
        const Rel rel = rels.value(u(embed));
        if (rel.target.isEmpty() || rel.external)
            continue;
        Picture p;
        // Anchor cells are 0-based and are clamped into the grid.
        p.col = std::max(0, std::min(kMaxCols - 1, toInt(child(from, "col").text().as_string(), 0)));
        p.row = std::max(0, std::min(kMaxRows - 1, toInt(child(from, "row").text().as_string(), 0)));
        double v = 0;
        // Offsets within the anchor cell are converted from EMU to pixels, truncated: 190500 gives
        // 20.
        if (toDouble(child(from, "colOff").text().as_string(), v))
            p.offsetX = int(v / emuPerPx);
        if (toDouble(child(from, "rowOff").text().as_string(), v))
            p.offsetY = int(v / emuPerPx);
        // A one-cell anchor carries its size in its own ext; otherwise the shape's xfrm ext is
        // used. Sizes are capped at a million pixels; cx=952500 gives 100.
        pugi::xml_node ext = child(anchor, "ext");
        if (!ext)
            ext = child(child(child(pic, "spPr"), "xfrm"), "ext");
        if (toDouble(ext.attribute("cx").value(), v))
            p.width = int(std::min(v / emuPerPx, 1e6));
        if (toDouble(ext.attribute("cy").value(), v))
            p.height = int(std::min(v / emuPerPx, 1e6));
        // One image per media part, shared by the pictures that show it.
        int found = imageByPart.value(rel.target, -1);
        if (found < 0) {
            Image img;
            if (!readPart(rel.target, img.bytes))
                return false;
            // The image type is the part's extension, lowercased: "xl/media/image1.PNG" gives
            // "png".
            img.ext = rel.target.mid(rel.target.lastIndexOf(QLatin1Char('.')) + 1).toLower();
            book.images.push_back(img);
            found = int(book.images.size()) - 1;
            imageByPart.insert(rel.target, found);
        }
        p.image = found;
        sheet.pictures.push_back(p);
    }
    return true;
}

// Opens bytes as a zip in memory, checks the entry count, then finds the workbook part through the
// package rels. It reads the styles and shared strings the workbook's rels name, each worksheet
// listed under sheets, the active tab and the defined names. Print areas and print titles are
// moved onto their sheets rather than kept as names.
bool Reader::run(const QByteArray& bytes)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The archive reads straight from bytes without copying. freep 0 leaves the buffer with the
    // caller, so bytes must stay alive as long as zip does.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &zerr);
    if (!src) {
        const QString m = u(zip_error_strerror(&zerr));
        zip_error_fini(&zerr);
        return fail(QStringLiteral("not a zip container: %1").arg(m));
    }
    // On success the archive owns src and frees it when it is closed.
    zip.reset(zip_open_from_source(src, ZIP_RDONLY, &zerr));
    if (!zip) {
        // On failure libzip does not take src, so it is freed here.
        zip_source_free(src);
        const QString m = u(zip_error_strerror(&zerr));
        zip_error_fini(&zerr);
        QString encrypted;
        // A password-protected workbook is a compound document, not a zip, so it gets its own
        // message.
        if (isEncryptedWorkbook(bytes, encrypted))
            return fail(encrypted);
        return fail(QStringLiteral("not a zip container: %1").arg(m));
    }
    zip_error_fini(&zerr);
    const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
    // The entry count is checked before any part is read.
    if (entries > limits.maxEntries)
        return fail(QStringLiteral("the container holds %1 entries, more than the limit of %2")
                        .arg(entries)
                        .arg(limits.maxEntries));

    // This default is used when the package rels are missing or name no internal officeDocument.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    Rels root;
    // An empty part name makes readRels read "_rels/.rels".
    if (!readRels(QString(), root))
        return false;
    for (const Rel& r : root)
        if (r.type == QLatin1String("officeDocument") && !r.external)
            workbookPart = r.target;
    if (!has(workbookPart))
        return fail(QStringLiteral("not a workbook: the part %1 is missing").arg(workbookPart));
    Rels wbRels;
    if (!readRels(workbookPart, wbRels))
        return false;
    pugi::xml_document wb;
    if (!parsePart(workbookPart, wb))
        return false;
    const pugi::xml_node wbRoot = wb.document_element();
    if (!is(wbRoot, "workbook"))
        return fail(QStringLiteral("%1 is not a workbook").arg(workbookPart));
    // Read before any sheet, since date cells are converted with it.
    book.date1904 = toBool(child(wbRoot, "workbookPr").attribute("date1904"), false);

    // Styles first: the fonts of rich text are matched against them.
    for (const Rel& r : wbRels) {
        if (r.external)
            continue;
        if (r.type == QLatin1String("styles") && !readStyles(r.target))
            return false;
    }
    // Shared strings are read in a second pass, so the styles are complete whatever order the hash
    // yields.
    for (const Rel& r : wbRels) {
        if (r.external)
            continue;
        if (r.type == QLatin1String("sharedStrings") && !readSharedStrings(r.target))
            return false;
    }

    for (pugi::xml_node s = child(child(wbRoot, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (!is(s, "sheet"))
            continue;
        // Only sheets kept so far are counted, so skipped chart sheets do not count toward the
        // limit.
        if (int(book.sheets.size()) >= limits.maxSheets)
            return fail(QStringLiteral("the workbook has more than %1 sheets").arg(limits.maxSheets));
        // attr finds r:id by local name. A missing relationship gives an empty type, and the sheet
        // is skipped.
        const Rel rel = wbRels.value(u(attr(s, "id")));
        if (rel.type != QLatin1String("worksheet"))
            continue; // chart sheets and dialog sheets are not kept
        auto sheet = std::make_unique<Sheet>();
        sheet->name = u(s.attribute("name"));
        const char* state = s.attribute("state").value();
        // 0 is visible, 1 hidden and 2 veryHidden.
        sheet->hidden = !std::strcmp(state, "hidden") ? 1 : !std::strcmp(state, "veryHidden") ? 2 : 0;
        // The sheet is added only after it reads fully; on failure the unique_ptr frees it. book
        // may already hold fonts, images and earlier sheets by then.
        if (!readSheet(rel.target, *sheet, int(book.sheets.size())))
            return false;
        book.sheets.push_back(std::move(sheet));
    }
    const int active = toInt(child(child(wbRoot, "bookViews"), "workbookView").attribute("activeTab"), 0);
    // An activeTab outside the kept sheets falls back to the first sheet.
    book.activeSheet = active >= 0 && active < int(book.sheets.size()) ? active : 0;

    for (pugi::xml_node d = child(child(wbRoot, "definedNames"), "definedName"); d; d = d.next_sibling()) {
        DefinedName n;
        n.name = u(d.attribute("name"));
        n.ref = u(d.text().get());
        n.hidden = toBool(d.attribute("hidden"), false);
        const int scope = toInt(d.attribute("localSheetId"), -1);
        // localSheetId is a position among book.sheets; out of range means workbook scope (-1).
        n.scope = scope >= 0 && scope < int(book.sheets.size()) ? scope : -1;
        Sheet* sheet = n.scope >= 0 ? book.sheets[size_t(n.scope)].get() : nullptr;
        if (sheet && n.name == QLatin1String("_xlnm.Print_Area")) {
            Range r;
            // Takes the range after the last '!' and drops every '$': "Sheet1!$A$1:$D$20" gives
            // A1:D20. The name is consumed even when the range does not parse.
            if (parseRange(n.ref.section(QLatin1Char('!'), -1).remove(QLatin1Char('$')), r))
                sheet->printArea = r;
            continue;
        }
        if (sheet && n.name == QLatin1String("_xlnm.Print_Titles")) {
            // Print titles may list a row span and a column span separated by a comma; each part
            // is applied to the sheet.
            for (const QString& part : n.ref.split(QLatin1Char(','))) {
                const QString ref = part.section(QLatin1Char('!'), -1).remove(QLatin1Char('$'));
                const QString a = ref.section(QLatin1Char(':'), 0, 0), b = ref.section(QLatin1Char(':'), 1, 1);
                bool okA = false, okB = false;
                const int ra = a.toInt(&okA), rb = b.toInt(&okB);
                // Numbers on both sides mean rows: "$1:$2" gives rows 0-1.
                if (okA && okB && ra >= 1 && rb >= ra && rb <= kMaxRows) {
                    sheet->repeatRow1 = ra - 1;
                    sheet->repeatRow2 = rb - 1;
                } else {
                    int r0 = 0, c1 = 0, c2 = 0;
                    // Otherwise both sides are taken as columns by appending row 1: "A:B" checks
                    // "A1" and "B1" and gives columns 0-1.
                    if (parseCellRef(a + QStringLiteral("1"), r0, c1) &&
                        parseCellRef(b + QStringLiteral("1"), r0, c2)) {
                        sheet->repeatCol1 = c1;
                        sheet->repeatCol2 = c2;
                    }
                }
            }
            continue;
        }
        if (n.name == QLatin1String("_xlnm._FilterDatabase"))
            continue; // written again from the sheet's filter
        // Print names without a valid sheet scope also reach this line and are kept as ordinary
        // defined names.
        book.names.push_back(n);
    }
    return true;
}

} // namespace

// Each call uses a fresh Reader, so no state carries over between reads. book is filled in place
// and is left partly filled when false is returned.
bool readXlsx(const QByteArray& bytes, Book& book, QString& error, const ReadLimits& limits)
{
    Reader reader(book, error, limits);
    return reader.run(bytes);
}

} // namespace xl
