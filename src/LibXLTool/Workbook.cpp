/*
 * Implements the in-memory workbook model: rows sit in a map by index, each holding its cells
 * sorted by column, and column records are kept as sorted, non-overlapping spans. A book owns
 * fonts, formats and custom number format codes. Sheet::cell routes writes through a one-row cache
 * that findRow shares for reads, and it widens the used range only while that range is known;
 * used() rescans the rows after the range is forgotten. Number format ids resolve against custom
 * codes first and a built-in table second, and codeIsDate judges custom codes. Free helpers
 * convert A1 addresses to and from 0-based indices, and column widths and row heights to and from
 * pixels.
 */
#include "LibXLTool/Workbook_p.h"

#include <QFont>

#include <algorithm>
#include <cmath>

namespace xl {

namespace {

// The built-in number formats every spreadsheet program knows by id: the
// published table (ids 0 to 4, 9 to 22, 37 to 40, 45 to 49, with 37 to 40 as
// spreadsheet programs write them) and the en-US forms of the currency and
// accounting ids 5 to 8 and 41 to 44.
const std::map<int, const char*>& builtinFormats()
{
    // A function-local static, so the table is built once on first use and shared by addNumFmt and
    // numFmtCode. Its keys are sorted, so addNumFmt's scan returns the lowest id whose code
    // matches.
    static const std::map<int, const char*> m = {
        {0, "General"},
        {1, "0"},
        {2, "0.00"},
        {3, "#,##0"},
        {4, "#,##0.00"},
        {5, "\"$\"#,##0_);(\"$\"#,##0)"},
        {6, "\"$\"#,##0_);[Red](\"$\"#,##0)"},
        {7, "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
        {8, "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
        {9, "0%"},
        {10, "0.00%"},
        {11, "0.00E+00"},
        {12, "# ?/?"},
        {13, "# ?\?/??"},
        {14, "mm-dd-yy"},
        {15, "d-mmm-yy"},
        {16, "d-mmm"},
        {17, "mmm-yy"},
        {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"},
        {20, "h:mm"},
        {21, "h:mm:ss"},
        {22, "m/d/yy h:mm"},
        {37, "#,##0_);(#,##0)"},
        {38, "#,##0_);[Red](#,##0)"},
        {39, "#,##0.00_);(#,##0.00)"},
        {40, "#,##0.00_);[Red](#,##0.00)"},
        {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
        {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
        {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
        {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
        {45, "mm:ss"},
        {46, "[h]:mm:ss"},
        {47, "mm:ss.0"}, // the published table's "mmss.0" lacks the colon spreadsheet programs show
        {48, "##0.0E+0"},
        {49, "@"},
    };
    return m;
}

// Decides by the first telling character of the first section. A date or time letter makes it
// true, and a digit placeholder 0, # or ? makes it false. For example "[Red]0.00" skips the
// colour, meets 0 and is false, while "yyyy" is true at its first y.
bool codeIsDate(const QString& code)
{
    // Letters of dates and times outside quoted text, escapes and [...] parts.
    bool inQuote = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (inQuote) {
            // Everything up to the closing quote is literal text: in "\"Due\" d" the quoted D is
            // passed over and the final d makes the code a date.
            inQuote = ch != QLatin1Char('"');
            continue;
        }
        if (ch == QLatin1Char('"')) {
            inQuote = true;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            // A backslash escapes the next character, and _ and * take a padding or fill
            // character. The character after each is skipped, so "_m" does not count as a month.
            ++i;
        } else if (ch == QLatin1Char('[')) {
            // [h], [mm], [ss] are elapsed times; colours and locales are not dates.
            const int end = code.indexOf(QLatin1Char(']'), i);
            // With no closing bracket, the rest of the code becomes the inner text. The inner text
            // counts as an elapsed time only when it is one of h, m or s repeated, such as "hh" or
            // "mmm", so "Red" fails.
            const QString inner = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (!inner.isEmpty() &&
                (inner.at(0) == QLatin1Char('h') || inner.at(0) == QLatin1Char('m') ||
                 inner.at(0) == QLatin1Char('s')) &&
                inner.count(inner.at(0)) == inner.size())
                return true;
            // An unclosed bracket ends the scan as not a date.
            if (end < 0)
                return false;
            i = end;
            (void)bracket;
        } else if (ch == QLatin1Char(';')) {
            break; // the positive section decides
        } else {
            const QChar l = ch.toLower();
            if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y') || l == QLatin1Char('h') ||
                l == QLatin1Char('s'))
                return true;
            // A digit placeholder before any date letter makes the section numeric. "General"
            // holds neither kind of character, so it ends false below.
            if (l == QLatin1Char('0') || l == QLatin1Char('#') || l == QLatin1Char('?'))
                return false;
        }
    }
    return false;
}

} // namespace

// Carries face, size, bold, italic and strike over to the QFont. Either underline style, single or
// double, becomes a plain underline, and script and color are not carried over.
QFont toQFont(const Font& f)
{
    QFont q(f.name);
    q.setPointSizeF(f.size > 0 ? f.size : 11);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline != 0);
    q.setStrikeOut(f.strike);
    return q;
}

// Binary search over the column-sorted cells. A missing column gives null, so finding never
// inserts.
Cell* Row::find(int col)
{
    auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

const Cell* Row::find(int col) const
{
    // The non-const find does not modify the row, so casting away const only reuses it.
    return const_cast<Row*>(this)->find(col);
}

// Inserts an Empty cell in sorted place when none exists. References into cells may move whenever
// a later call inserts into the same row.
Cell& Row::at(int col)
{
    // Fast path for rows filled left to right: a column past the last one is appended without a
    // search.
    if (cells.empty() || cells.back().col < col) {
        cells.emplace_back();
        cells.back().col = col;
        return cells.back();
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    if (it != cells.end() && it->col == col)
        return *it;
    // Inserting in the middle shifts the later cells, which keeps the vector sorted by col.
    it = cells.insert(it, Cell());
    it->col = col;
    return *it;
}

// Shares the one-row cache with cell(), so a hit costs no map lookup. Pointers into a std::map
// stay valid while other rows are inserted, so the cached pointer goes stale only when rows are
// erased.
Row* Sheet::findRow(int r)
{
    if (r == cachedRow)
        return cachedRowPtr;
    auto it = rows.find(r);
    // A miss leaves the cache as it was, so looking up a missing row never displaces the row being
    // read.
    if (it == rows.end())
        return nullptr;
    cachedRow = r;
    cachedRowPtr = &it->second;
    return cachedRowPtr;
}

const Row* Sheet::findRow(int r) const
{
    return const_cast<Sheet*>(this)->findRow(r);
}

Cell* Sheet::findCell(int r, int c)
{
    Row* row = findRow(r);
    return row ? row->find(c) : nullptr;
}

const Cell* Sheet::findCell(int r, int c) const
{
    const Row* row = findRow(r);
    return row ? row->find(c) : nullptr;
}

Cell& Sheet::cell(int r, int c)
{
    if (r != cachedRow) {
        // A new row is likely as wide as the one before it.
        const size_t width = cachedRowPtr ? cachedRowPtr->cells.size() : 0;
        // operator[] creates the row when it is absent, and other rows' addresses are unaffected.
        cachedRowPtr = &rows[r];
        cachedRow = r;
        if (cachedRowPtr->cells.empty() && width > 1)
            cachedRowPtr->cells.reserve(std::min<size_t>(width, 256));
    }
    // Widened only while the range is known; otherwise the next used() rescans. For example, the
    // first cell (4, 2) of an empty sheet gives {4, 4, 2, 2}, and a later (1, 7) makes it {1, 4,
    // 2, 7}.
    if (usedKnown) {
        // An r2 below zero marks the empty range {0, -1, 0, -1}.
        if (usedRange.r2 < 0) {
            usedRange = Range{r, r, c, c};
        } else {
            usedRange.r1 = std::min(usedRange.r1, r);
            usedRange.r2 = std::max(usedRange.r2, r);
            usedRange.c1 = std::min(usedRange.c1, c);
            usedRange.c2 = std::max(usedRange.c2, c);
        }
    }
    return cachedRowPtr->at(c);
}

// The map visits rows in ascending order, so the first non-empty row gives r1 and each later one
// moves r2. Each row's sorted cells give its lowest and highest column. Rows that exist only for a
// height or format add nothing to the range.
void Sheet::findUsed() const
{
    Range u{0, -1, 0, -1};
    for (const auto& e : rows) {
        const std::vector<Cell>& cells = e.second.cells;
        if (cells.empty())
            continue;
        if (u.r2 < 0) {
            u = Range{e.first, e.first, cells.front().col, cells.back().col};
            continue;
        }
        u.r2 = e.first;
        u.c1 = std::min(u.c1, cells.front().col);
        u.c2 = std::max(u.c2, cells.back().col);
    }
    usedRange = u;
    usedKnown = true;
}

// Linear scan that returns the first record whose span holds c. A column with default settings
// gives null.
const ColInfo* Sheet::findCol(int c) const
{
    for (const ColInfo& ci : cols)
        if (c >= ci.first && c <= ci.last)
            return &ci;
    return nullptr;
}

// Suppose cols holds one record for columns 0 to 10 and the call asks for 3 to 5. The result is
// copies 0-2, 3-5 and 6-10, and only 3-5 is returned. If cols is empty, a call for 2 to 4 leaves
// one default record 2-4. The returned pointers point into cols and go stale on its next change.
std::vector<ColInfo*> Sheet::colSpan(int first, int last)
{
    // Cut existing records at first and last+1, then fill the gaps.
    std::vector<ColInfo> out;
    for (const ColInfo& ci : cols) {
        // Records wholly outside [first, last] pass through unchanged.
        if (ci.last < first || ci.first > last) {
            out.push_back(ci);
            continue;
        }
        // A record straddling first or last is split into up to three copies that share its
        // settings; only the middle piece lies inside the span.
        if (ci.first < first) {
            ColInfo a = ci;
            a.last = first - 1;
            out.push_back(a);
        }
        ColInfo mid = ci;
        mid.first = std::max(ci.first, first);
        mid.last = std::min(ci.last, last);
        out.push_back(mid);
        if (ci.last > last) {
            ColInfo b = ci;
            b.first = last + 1;
            out.push_back(b);
        }
    }
    // Walking the records in column order finds the uncovered gaps. next is the first column of
    // the span not yet covered.
    std::sort(out.begin(), out.end(), [](const ColInfo& a, const ColInfo& b) { return a.first < b.first; });
    std::vector<ColInfo> filled;
    int next = first;
    for (const ColInfo& ci : out) {
        if (ci.first >= first && ci.first <= last && ci.first > next) {
            // Gap records are default-constructed, so they have the default width, are visible and
            // have no format.
            ColInfo gap;
            gap.first = next;
            gap.last = ci.first - 1;
            filled.push_back(gap);
        }
        filled.push_back(ci);
        // Only records inside the span advance next; records before or after it are carried along.
        if (ci.first >= first && ci.last <= last)
            next = ci.last + 1;
    }
    // Columns still uncovered at the span's end get one trailing gap record.
    if (next <= last) {
        ColInfo gap;
        gap.first = next;
        gap.last = last;
        filled.push_back(gap);
    }
    // The trailing gap was appended after any records beyond last, so a second sort restores
    // column order.
    std::sort(filled.begin(), filled.end(), [](const ColInfo& a, const ColInfo& b) { return a.first < b.first; });
    cols = std::move(filled);
    std::vector<ColInfo*> span;
    for (ColInfo& ci : cols)
        if (ci.first >= first && ci.last <= last)
            span.push_back(&ci);
    return span;
}

// Index 0 of each list is the default, and the default format points at the default font. Both
// live as long as the book.
Book::Book()
{
    fonts.push_back(std::make_unique<Font>());
    formats.push_back(std::make_unique<Format>());
    formats.front()->font = fonts.front().get();
}

Font* Book::addFont(const Font* like)
{
    // The new font is a copy of like, or of the default font when like is null. The book keeps
    // ownership.
    fonts.push_back(std::make_unique<Font>(like ? *like : *defaultFont()));
    return fonts.back().get();
}

Font* Book::fontLike(const Font& f)
{
    // Linear search by value with Font::operator==, so equal fonts are shared instead of
    // duplicated.
    for (const auto& existing : fonts)
        if (*existing == f)
            return existing.get();
    return addFont(&f);
}

Format* Book::addFormat(const Format* like)
{
    // The new format is a copy of like or a fresh Format. One without a font gets the default
    // font, so every format made here has a font.
    formats.push_back(std::make_unique<Format>(like ? *like : Format()));
    if (!formats.back()->font)
        formats.back()->font = defaultFont();
    return formats.back().get();
}

int Book::addNumFmt(const QString& code)
{
    // A code matching a built-in or an existing custom code reuses that id, so adding the same
    // code twice yields one id.
    for (const auto& b : builtinFormats())
        if (code == QLatin1String(b.second))
            return b.first;
    for (const auto& c : numFmts)
        if (c.second == code)
            return c.first;
    // New ids start at 164 and follow the highest id in numFmts. With customs 164 and 170 the next
    // is 171; with only an id of 50 read from a file it is 164.
    const int id = numFmts.empty() ? 164 : std::max(164, numFmts.rbegin()->first + 1);
    numFmts[id] = code;
    return id;
}

QString Book::numFmtCode(int id) const
{
    // Custom codes are checked first, so a custom code stored under a built-in id overrides the
    // built-in one.
    auto c = numFmts.find(id);
    if (c != numFmts.end())
        return c->second;
    auto b = builtinFormats().find(id);
    return b != builtinFormats().end() ? QString::fromLatin1(b->second) : QString();
}

bool Book::isDateFormat(int id) const
{
    // These ids count as dates by id alone, whatever the custom table holds. Any other id is a
    // date only through its custom code.
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    auto c = numFmts.find(id);
    return c != numFmts.end() && codeIsDate(c->second);
}

// Bijective base 26 from a 0-based index, where col 0 gives "A". For col 27: 28 has remainder 1,
// giving "B", then 1 has remainder 0, giving "A", so the result is "AB".
QString colName(int col)
{
    QString s;
    ++col;
    while (col > 0) {
        const int m = (col - 1) % 26;
        s.prepend(QChar('A' + m));
        col = (col - 1) / 26;
    }
    return s;
}

// Accepts an optional $, one to three letters, an optional $ and one to seven digits, with nothing
// after them; "$B$12" yields row 11, col 1. The letter and digit caps keep the accumulators small
// before the range check. Row 0 ("A0"), a column past kMaxCols and trailing text all fail.
bool parseCellRef(const char* s, size_t n, int& row, int& col)
{
    size_t i = 0;
    if (i < n && s[i] == '$')
        ++i;
    long c = 0;
    size_t letters = 0;
    while (i < n && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        // OR with 0x20 lower-cases an ASCII letter, so 'B' and 'b' both count as 2.
        c = c * 26 + ((s[i] | 0x20) - 'a' + 1);
        if (++letters > 3)
            return false;
        ++i;
    }
    if (letters == 0)
        return false;
    if (i < n && s[i] == '$')
        ++i;
    long r = 0;
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        r = r * 10 + (s[i] - '0');
        if (++digits > 7)
            return false;
        ++i;
    }
    if (digits == 0 || i != n || r < 1 || r > kMaxRows || c > kMaxCols)
        return false;
    row = int(r - 1);
    col = int(c - 1);
    return true;
}

// The absolute flags come from the text alone, whether or not the parse succeeds. colAbs comes
// from a leading $, and rowAbs from a $ met before the first digit.
bool parseCellRef(const QString& s, int& row, int& col, bool* rowAbs, bool* colAbs)
{
    const QByteArray b = s.toLatin1();
    if (colAbs)
        *colAbs = b.startsWith('$');
    if (rowAbs) {
        int i = b.startsWith('$') ? 1 : 0;
        while (i < b.size() && b.at(i) != '$' && !(b.at(i) >= '0' && b.at(i) <= '9'))
            ++i;
        *rowAbs = i < b.size() && b.at(i) == '$';
    }
    return parseCellRef(b.constData(), size_t(b.size()), row, col);
}

// A single address gives a one-cell range. Two ends in any corner order are normalised, so "B5:A1"
// becomes rows 0 to 4 and columns 0 to 1. On false, r may be partly written.
bool parseRange(const QString& s, Range& r)
{
    const int colon = s.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        if (!parseCellRef(s, r.r1, r.c1))
            return false;
        r.r2 = r.r1;
        r.c2 = r.c1;
        return true;
    }
    if (!parseCellRef(s.left(colon), r.r1, r.c1) || !parseCellRef(s.mid(colon + 1), r.r2, r.c2))
        return false;
    if (r.r1 > r.r2)
        std::swap(r.r1, r.r2);
    if (r.c1 > r.c2)
        std::swap(r.c1, r.c2);
    return true;
}

// The inverse of parseRange: a one-cell range prints as one address, and absolute puts $ before
// every column and row, as in "$A$1:$B$5".
QString rangeRef(const Range& r, bool absolute)
{
    const QString d = absolute ? QStringLiteral("$") : QString();
    const QString a = d + colName(r.c1) + d + QString::number(r.r1 + 1);
    if (r.r1 == r.r2 && r.c1 == r.c2)
        return a;
    return a + QLatin1Char(':') + d + colName(r.c2) + d + QString::number(r.r2 + 1);
}

// Widths under one character scale at 12 pixels per character. From one character up it is 7
// pixels per character plus 5, rounded half up: 8.43 gives 64.01 and so 64 pixels.
double colWidthToPx(double width)
{
    if (width <= 0)
        return 0;
    return std::floor(width < 1 ? width * 12 + 0.5 : width * 7 + 5 + 0.5);
}

// Inverts colWidthToPx and rounds to 1/256 of a character. 64 pixels give 59/7, about 8.4286,
// which becomes 2158/256 = 8.4296875.
double pxToColWidth(double px)
{
    if (px <= 0)
        return 0;
    const double w = px < 12 ? px / 12 : (px - 5) / 7;
    return std::round(w * 256) / 256;
}

// At 96 dpi a point is 4/3 of a pixel, so 15 points give 20 pixels.
double rowPointsToPx(double points)
{
    return std::round(points * 4 / 3);
}

double pxToRowPoints(double px)
{
    // For example 21 pixels give 15.75 points, and 20 give exactly 15.
    return std::round(px * 3 / 4 * 4) / 4; // heights go in quarter points
}

} // namespace xl
