/*
 * Gives one xl::Sheet of a LibXLExcel book a call-per-operation interface: every member first
 * checks that the handle has a sheet and a book (ok() for a cell, SHEET_OR otherwise), then
 * range-checks its arguments against kMaxRows and kMaxCols and edits the sheet model in place. A
 * refused call returns its failure value and, through fail(), leaves its reason in the book's
 * error text, which the book and all its sheets share. Row and column inserts and removals go
 * through shiftRows and shiftCols, which re-map every stored item with shiftIndex and shiftSpan.
 * Edits that drop cells or rows call forgetUsed or forgetRows so the sheet's used range is worked
 * out again.
 */
#include "LibXLTool/LibXLExcelSheet.h"

#include "LibXLTool/LibXLExcel.h"
#include "LibXLTool/LibXLLog_p.h"
#include "LibXLTool/NumberText_p.h"
#include "LibXLTool/Workbook_p.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using xl::kMaxCols;
using xl::kMaxRows;

// All ranges here are inclusive with first not after last: validRange(0, 0, 3, 2) is false because
// the last column comes before the first.
bool validRange(int r1, int r2, int c1, int c2)
{
    return r1 >= 0 && r2 >= r1 && r2 < kMaxRows && c1 >= 0 && c2 >= c1 && c2 < kMaxCols;
}

// The six properties of the QFont replace those of base; others, such as the colour, come from
// base. A point size of -1 (a QFont sized in pixels) keeps base's size, and any underline becomes
// style 1.
xl::Font fontFromQFont(const QFont& q, const xl::Font& base)
{
    xl::Font f = base;
    f.name = q.family();
    if (q.pointSizeF() > 0)
        f.size = q.pointSizeF();
    f.bold = q.bold();
    f.italic = q.italic();
    f.underline = q.underline() ? 1 : 0;
    f.strike = q.strikeOut();
    return f;
}

// Copies r into the out-arguments that are given (a null one is skipped).
void putRange(const xl::Range& r, int* rowFirst, int* rowLast, int* colFirst, int* colLast)
{
    if (rowFirst)
        *rowFirst = r.r1;
    if (rowLast)
        *rowLast = r.r2;
    if (colFirst)
        *colFirst = r.c1;
    if (colLast)
        *colLast = r.c2;
}

// Moves index i for count lines inserted at at (count > 0) or removed from at
// on (count < 0). False when i was removed.
bool shiftIndex(int& i, int at, int count)
{
    if (count > 0) {
        if (i >= at)
            i += count;
        return true;
    }
    // Removal of lines at..end. For at 5 and count -3, end is 7: index 4 stays, 6 is removed, 9
    // becomes 6. An insertion of 2 at 5 moves 5 to 7 and leaves 4.
    const int end = at - count - 1;
    if (i < at)
        return true;
    if (i <= end)
        return false;
    i += count;
    return true;
}

// The same for a span first..last; false when it vanished.
bool shiftSpan(int& first, int& last, int at, int count)
{
    if (count > 0) {
        if (first >= at)
            first += count;
        if (last >= at)
            last += count;
        return true;
    }
    const int n = -count;
    const int end = at + n - 1;
    const int f = first < at ? first : (first > end ? first - n : at);
    const int l = last < at ? last : (last > end ? last - n : at - 1);
    if (l < f)
        return false;
    first = f;
    last = l;
    return true;
}

} // namespace

// No check here: a handle with a null sheet or book answers every member with its failure value.
LibXLExcelSheet::LibXLExcelSheet(LibXLExcel* book, xl::Sheet* sheet)
    : m_book(book)
    , m_sheet(sheet)
{
}

// The message goes into the book's error text, read by LibXLExcel::ErrorToMessage. Returning false
// lets callers write return fail(...). Without a book the message is dropped.
bool LibXLExcelSheet::fail(const QString& message) const
{
    if (m_book && m_book->Handle())
        m_book->Handle()->error = message;
    return false;
}

// A missing sheet or book fails silently, since there is no book to hold a message; a cell outside
// the sheet records one. Members about a whole row or column pass 0 for the other index so only
// the one that matters is tested.
bool LibXLExcelSheet::ok(int row, int col) const
{
    if (!m_sheet || !m_book || !m_book->Handle())
        return false;
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols)
        return fail(QStringLiteral("the cell (%1, %2) is outside the sheet").arg(row).arg(col));
    return true;
}

// Only the handle is checked, not any index. The macro expands to an unbraced if and is used as
// the first statement of a member.
#define SHEET_OR(value)                                                                                                \
    if (!m_sheet || !m_book || !m_book->Handle())                                                                      \
    return value

// ---- cells ----

LibXLExcelSheet::CellType LibXLExcelSheet::GetCellType(int row, int col) const
{
    if (!ok(row, col))
        return CELLTYPE_EMPTY;
    const xl::Cell* c = m_sheet->findCell(row, col);
    // The cell kind is converted by its integer value, so CellType and xl::CellKind must keep the
    // same numbering. A cell with no stored entry reads as empty.
    return c ? CellType(int(c->kind)) : CELLTYPE_EMPTY;
}

bool LibXLExcelSheet::IsFormula(int row, int col) const
{
    if (!ok(row, col))
        return false;
    const xl::Cell* c = m_sheet->findCell(row, col);
    return c && !c->formula.isEmpty();
}

bool LibXLExcelSheet::IsDate(int row, int col) const
{
    if (!ok(row, col))
        return false;
    const xl::Cell* c = m_sheet->findCell(row, col);
    // Only the number format of the cell's own format decides; the value is not looked at. A
    // number cell without its own format reports false.
    return c && c->kind == xl::CellKind::Number && c->fmt && m_book->Handle()->isDateFormat(c->fmt->numFmt);
}

QString LibXLExcelSheet::ReadStr(int row, int col, LibXLExcelFormat* format) const
{
    if (!ok(row, col))
        return QString();
    const xl::Cell* c = m_sheet->findCell(row, col);
    // The format is handed back even for a cell with no entry, then as the book's default format
    // from CellFormat.
    if (format)
        *format = CellFormat(row, col);
    // The text comes from xl::cellText with the book, so non-string kinds are given as text by
    // that function; an absent cell gives an empty text.
    return c ? xl::cellText(*m_book->Handle(), *c) : QString();
}

double LibXLExcelSheet::ReadNum(int row, int col, LibXLExcelFormat* format) const
{
    if (!ok(row, col))
        return 0;
    const xl::Cell* c = m_sheet->findCell(row, col);
    if (format)
        *format = CellFormat(row, col);
    // Only number cells give a value: a string cell holding "12" reads as 0.
    return c && c->kind == xl::CellKind::Number ? c->num : 0;
}

bool LibXLExcelSheet::ReadBool(int row, int col, LibXLExcelFormat* format) const
{
    if (!ok(row, col))
        return false;
    const xl::Cell* c = m_sheet->findCell(row, col);
    if (format)
        *format = CellFormat(row, col);
    // Booleans are stored in num as 0 or 1, so the kind is checked before the value.
    return c && c->kind == xl::CellKind::Boolean && c->num != 0;
}

QString LibXLExcelSheet::ReadFormula(int row, int col, LibXLExcelFormat* format) const
{
    if (!ok(row, col))
        return QString();
    const xl::Cell* c = m_sheet->findCell(row, col);
    if (format)
        *format = CellFormat(row, col);
    return c ? c->formula : QString();
}

LibXLExcelSheet::RichText LibXLExcelSheet::ReadRichStr(int row, int col) const
{
    RichText out;
    if (!ok(row, col))
        return out;
    const xl::Cell* c = m_sheet->findCell(row, col);
    if (!c || c->kind != xl::CellKind::String)
        return out;
    // A run without its own font takes the cell's font, and a cell without its own format or font
    // takes the book's default font. A plain string comes back as one run.
    const xl::Font& cellFont = c->fmt && c->fmt->font ? *c->fmt->font : *m_book->Handle()->defaultFont();
    if (!c->rich) {
        out << qMakePair(c->text, xl::toQFont(cellFont));
        return out;
    }
    for (const xl::RichRun& r : *c->rich)
        out << qMakePair(r.text, xl::toQFont(r.font ? *r.font : cellFont));
    return out;
}

namespace {

// Finds or makes the cell and wipes the formula, rich runs, text and number so nothing of the
// earlier value survives a change of kind; the caller then sets the kind and value. A null format
// keeps the cell's current format.
xl::Cell& writable(xl::Sheet& sheet, int row, int col, const LibXLExcelFormat& format)
{
    xl::Cell& c = sheet.cell(row, col);
    c.formula.clear();
    c.rich.reset();
    c.text.clear();
    c.num = 0;
    if (format.Handle())
        c.fmt = format.Handle();
    return c;
}

} // namespace

bool LibXLExcelSheet::WriteStr(int row, int col, const QString& value)
{
    // Passing a null format means the cell keeps the format it had.
    return WriteStr(row, col, value, LibXLExcelFormat());
}

bool LibXLExcelSheet::WriteStr(int row, int col, const QString& value, const LibXLExcelFormat& format, CellType type)
{
    if (!ok(row, col))
        return false;
    // Both checks come before writable() so a refused write leaves the cell untouched.
    if (type != CELLTYPE_STRING && type != CELLTYPE_ERROR)
        return fail(QStringLiteral("WriteStr writes strings and error codes only"));
    if (value.size() > 32767)
        return fail(QStringLiteral("a cell holds at most 32767 characters"));
    xl::Cell& c = writable(*m_sheet, row, col, format);
    c.kind = type == CELLTYPE_ERROR ? xl::CellKind::Error : xl::CellKind::String;
    c.text = value;
    return true;
}

bool LibXLExcelSheet::WriteNum(int row, int col, double value, const LibXLExcelFormat& format)
{
    if (!ok(row, col))
        return false;
    // NaN and infinities are refused before the cell is touched.
    if (!std::isfinite(value))
        return fail(QStringLiteral("a cell cannot hold NaN or an infinite number"));
    xl::Cell& c = writable(*m_sheet, row, col, format);
    c.kind = xl::CellKind::Number;
    c.num = value;
    return true;
}

bool LibXLExcelSheet::WriteBool(int row, int col, bool value, const LibXLExcelFormat& format)
{
    if (!ok(row, col))
        return false;
    xl::Cell& c = writable(*m_sheet, row, col, format);
    c.kind = xl::CellKind::Boolean;
    c.num = value ? 1 : 0;
    return true;
}

bool LibXLExcelSheet::WriteBlank(int row, int col, const LibXLExcelFormat& format)
{
    if (!ok(row, col))
        return false;
    xl::Cell& c = writable(*m_sheet, row, col, format);
    c.kind = xl::CellKind::Blank;
    return true;
}

bool LibXLExcelSheet::WriteFormulaStr(int row, int col, const QString& expr, const QString& value,
                                      const LibXLExcelFormat& format)
{
    // The value is written first as the cached result; the formula is set afterwards because
    // writable() clears it. A leading '=' is dropped: "=SUM(A1:A3)" is stored as "SUM(A1:A3)".
    // findCell cannot be null here since the write just made the cell.
    if (!WriteStr(row, col, value, format))
        return false;
    m_sheet->findCell(row, col)->formula = expr.startsWith(QLatin1Char('=')) ? expr.mid(1) : expr;
    return true;
}

bool LibXLExcelSheet::WriteFormulaNum(int row, int col, const QString& expr, double value,
                                      const LibXLExcelFormat& format)
{
    if (!WriteNum(row, col, value, format))
        return false;
    m_sheet->findCell(row, col)->formula = expr.startsWith(QLatin1Char('=')) ? expr.mid(1) : expr;
    return true;
}

bool LibXLExcelSheet::WriteFormulaBool(int row, int col, const QString& expr, bool value,
                                       const LibXLExcelFormat& format)
{
    if (!WriteBool(row, col, value, format))
        return false;
    m_sheet->findCell(row, col)->formula = expr.startsWith(QLatin1Char('=')) ? expr.mid(1) : expr;
    return true;
}

bool LibXLExcelSheet::WriteRichStr(int row, int col, const RichText& runs, const LibXLExcelFormat& format)
{
    if (!ok(row, col))
        return false;
    xl::Book& book = *m_book->Handle();
    // The runs are built before the length check; on failure they are discarded and the cell stays
    // as it was.
    auto rich = std::make_shared<xl::RichText>();
    QString text;
    for (const auto& run : runs) {
        xl::RichRun r;
        r.text = run.first;
        // Each run's font starts from a default xl::Font, not the cell's font, so properties a
        // QFont lacks take their default values; fontLike supplies the book's font for those
        // properties.
        r.font = book.fontLike(fontFromQFont(run.second, xl::Font()));
        // The cell's plain text is the runs joined, and the 32767 limit applies to that total. An
        // empty list writes an empty string with no runs.
        text += run.first;
        rich->append(r);
    }
    if (text.size() > 32767)
        return fail(QStringLiteral("a cell holds at most 32767 characters"));
    xl::Cell& c = writable(*m_sheet, row, col, format);
    c.kind = xl::CellKind::String;
    c.text = text;
    c.rich = rich;
    return true;
}

QString LibXLExcelSheet::ReadComment(int row, int col, QString* author) const
{
    if (!ok(row, col))
        return QString();
    // Comments live in a map keyed by (row, column), apart from the cells, so a cell with a
    // comment needs no cell entry.
    auto it = m_sheet->comments.find({row, col});
    if (it == m_sheet->comments.end())
        return QString();
    if (author)
        *author = it->second.author;
    return it->second.text;
}

bool LibXLExcelSheet::WriteComment(int row, int col, const QString& value, const QString& author, int width, int height)
{
    if (!ok(row, col))
        return false;
    // operator[] makes the comment when absent, so writing again replaces text and author. The
    // size is clamped to 10..2000: a width of 5 becomes 10, one of 5000 becomes 2000.
    xl::Comment& c = m_sheet->comments[{row, col}];
    c.text = value;
    c.author = author;
    c.width = std::max(10, std::min(2000, width));
    c.height = std::max(10, std::min(2000, height));
    return true;
}

bool LibXLExcelSheet::RemoveComment(int row, int col)
{
    if (!ok(row, col))
        return false;
    // erase returns how many entries went, 0 when the cell had no comment.
    if (m_sheet->comments.erase({row, col}) == 0)
        return fail(QStringLiteral("the cell has no comment"));
    return true;
}

bool LibXLExcelSheet::CopyCell(int rowSrc, int colSrc, int rowDst, int colDst)
{
    if (!ok(rowSrc, colSrc) || !ok(rowDst, colDst))
        return false;
    const xl::Cell* src = m_sheet->findCell(rowSrc, colSrc);
    // Copying an empty cell clears the destination: its entry is erased from the row and
    // forgetUsed lets the used range shrink. A destination that has no entry is left as it is.
    if (!src) {
        if (xl::Row* r = m_sheet->findRow(rowDst)) {
            auto it =
                std::find_if(r->cells.begin(), r->cells.end(), [&](const xl::Cell& c) { return c.col == colDst; });
            if (it != r->cells.end()) {
                r->cells.erase(it);
                m_sheet->forgetUsed();
            }
        }
        return true;
    }
    // The source is copied before cell() may add the destination to the same row storage, which
    // could leave src pointing at moved data.
    const xl::Cell copy = *src;
    xl::Cell& dst = m_sheet->cell(rowDst, colDst);
    // The whole cell is copied, format and formula text included; the formula is not adjusted to
    // the new position. The copy carries the source column, so it is set back to colDst.
    dst = copy;
    dst.col = colDst;
    return true;
}

LibXLExcelFormat LibXLExcelSheet::CellFormat(int row, int col) const
{
    if (!ok(row, col))
        return LibXLExcelFormat();
    xl::Book* book = m_book->Handle();
    const xl::Cell* c = m_sheet->findCell(row, col);
    // Never null for a cell inside the sheet: a cell without an entry or without its own format
    // gets the book's default format.
    return LibXLExcelFormat(book, c && c->fmt ? c->fmt : book->defaultFormat());
}

bool LibXLExcelSheet::SetCellFormat(int row, int col, const LibXLExcelFormat& format)
{
    if (!ok(row, col))
        return false;
    if (!format.Handle())
        return fail(QStringLiteral("a null format"));
    xl::Cell& c = m_sheet->cell(row, col);
    // An absent cell is created as Blank so the format has a cell to be kept in; a cell with a
    // value keeps its value.
    if (c.kind == xl::CellKind::Empty)
        c.kind = xl::CellKind::Blank;
    c.fmt = format.Handle();
    return true;
}

bool LibXLExcelSheet::Clear(int rowFirst, int rowLast, int colFirst, int colLast)
{
    SHEET_OR(false);
    if (!validRange(rowFirst, rowLast, colFirst, colLast))
        return fail(QStringLiteral("the range is outside the sheet"));
    // Only cells are removed; row entries with their height, format and hidden flag stay.
    for (auto it = m_sheet->rows.lower_bound(rowFirst); it != m_sheet->rows.end() && it->first <= rowLast; ++it) {
        auto& cells = it->second.cells;
        cells.erase(std::remove_if(cells.begin(), cells.end(),
                                   [&](const xl::Cell& c) { return c.col >= colFirst && c.col <= colLast; }),
                    cells.end());
    }
    m_sheet->forgetUsed();
    const xl::Range area{rowFirst, rowLast, colFirst, colLast};
    // Merges and hyperlinks go only when they lie wholly inside the area; ones that merely overlap
    // it are kept. Comments go when their cell is inside.
    auto inside = [&](const xl::Range& r) {
        return r.r1 >= rowFirst && r.r2 <= rowLast && r.c1 >= colFirst && r.c2 <= colLast;
    };
    auto& m = m_sheet->merges;
    m.erase(std::remove_if(m.begin(), m.end(), inside), m.end());
    auto& h = m_sheet->hyperlinks;
    h.erase(std::remove_if(h.begin(), h.end(), [&](const xl::Hyperlink& l) { return inside(l.range); }), h.end());
    for (auto it = m_sheet->comments.begin(); it != m_sheet->comments.end();)
        it = area.contains(it->first.first, it->first.second) ? m_sheet->comments.erase(it) : std::next(it);
    return true;
}

// ---- rows and columns ----

bool LibXLExcelSheet::SetCol(int first, int last, double width, const LibXLExcelFormat& format, bool hidden)
{
    SHEET_OR(false);
    QString why;
    // A negative width is allowed and means auto-fit; NaN and widths above 255 are refused.
    if (first < 0 || last < first || last >= kMaxCols)
        why = QStringLiteral("the columns %1 to %2 are outside 0..%3").arg(first).arg(last).arg(kMaxCols - 1);
    else if (!std::isfinite(width) || width > 255)
        why = QStringLiteral("a column is at most 255 characters wide");
    // Besides the error text, the refusal is logged with the columns, the width and its pixel
    // size.
    if (!why.isEmpty()) {
        fail(why);
        qCWarning(lcLibXL).noquote() << QStringLiteral("设置列[%1:%2]宽[%3:%4]不成功!原因:%5")
                                            .arg(first)
                                            .arg(last)
                                            .arg(width)
                                            .arg(xl::colWidthToPx(width))
                                            .arg(why);
        return false;
    }
    // colSpan yields column entries covering first..last. A negative width sets auto-fit and
    // stores -1. The format is changed only when one is given, but hidden is always written, so a
    // call that omits it also sets the columns' hidden flag to its default.
    for (xl::ColInfo* ci : m_sheet->colSpan(first, last)) {
        ci->autoFit = width < 0;
        ci->width = width < 0 ? -1 : width;
        if (format.Handle())
            ci->fmt = format.Handle();
        ci->hidden = hidden;
    }
    return true;
}

bool LibXLExcelSheet::SetColPx(int first, int last, int px)
{
    SHEET_OR(false);
    // A negative pixel count asks for auto-fit; otherwise the pixels are turned into a character
    // width and checked by SetCol.
    if (px < 0)
        return SetCol(first, last, -1);
    return SetCol(first, last, xl::pxToColWidth(px));
}

bool LibXLExcelSheet::SetColHidden(int col, bool hidden)
{
    if (!ok(0, col))
        return false;
    for (xl::ColInfo* ci : m_sheet->colSpan(col, col))
        ci->hidden = hidden;
    return true;
}

double LibXLExcelSheet::ColWidth(int col) const
{
    if (!ok(0, col))
        return 0;
    const xl::ColInfo* ci = m_sheet->findCol(col);
    if (ci && ci->width >= 0)
        return ci->width;
    // An auto-fit or unset width (below 0) falls back to the sheet's default, and to 8.43 when
    // that default is not positive.
    return m_sheet->defaultColWidth > 0 ? m_sheet->defaultColWidth : 8.43;
}

double LibXLExcelSheet::ColWidthPX(int col) const
{
    return ok(0, col) ? xl::colWidthToPx(ColWidth(col)) : 0;
}

bool LibXLExcelSheet::ColHidden(int col) const
{
    if (!ok(0, col))
        return false;
    const xl::ColInfo* ci = m_sheet->findCol(col);
    return ci && ci->hidden;
}

bool LibXLExcelSheet::SetRow(int row, double height, const LibXLExcelFormat& format, bool hidden)
{
    if (!ok(row, 0))
        return false;
    // NaN and heights above 409.5 points are refused; a negative height stores -1, read back as
    // the sheet's default height.
    if (!std::isfinite(height) || height > 409.5)
        return fail(QStringLiteral("a row is at most 409.5 points high"));
    // operator[] creates the row entry, so setting a height on an empty row makes a row with no
    // cells.
    xl::Row& r = m_sheet->rows[row];
    r.height = height < 0 ? -1 : height;
    if (format.Handle())
        r.fmt = format.Handle();
    r.hidden = hidden;
    return true;
}

bool LibXLExcelSheet::SetRowPx(int row, int px)
{
    return SetRow(row, px < 0 ? -1 : xl::pxToRowPoints(px));
}

bool LibXLExcelSheet::SetRowHidden(int row, bool hidden)
{
    if (!ok(row, 0))
        return false;
    m_sheet->rows[row].hidden = hidden;
    return true;
}

double LibXLExcelSheet::RowHeight(int row) const
{
    if (!ok(row, 0))
        return 0;
    const xl::Row* r = m_sheet->findRow(row);
    return r && r->height >= 0 ? r->height : m_sheet->defaultRowHeight;
}

double LibXLExcelSheet::RowHeightPX(int row) const
{
    return ok(row, 0) ? xl::rowPointsToPx(RowHeight(row)) : 0;
}

bool LibXLExcelSheet::RowHidden(int row) const
{
    if (!ok(row, 0))
        return false;
    const xl::Row* r = m_sheet->findRow(row);
    return r && r->hidden;
}

bool LibXLExcelSheet::shiftRows(int at, int count)
{
    xl::Sheet& s = *m_sheet;
    // The highest stored row must stay inside the sheet after an insert, so rows are never pushed
    // off the end; the call then fails with nothing changed.
    if (count > 0 && !s.rows.empty() && s.rows.rbegin()->first + count >= kMaxRows)
        return fail(QStringLiteral("the rows would move past the last row of the sheet"));
    // Map keys cannot change in place, so the rows are moved into a new map under their shifted
    // numbers; removed rows are left out.
    std::map<int, xl::Row> rows;
    for (auto& e : s.rows) {
        int r = e.first;
        if (shiftIndex(r, at, count))
            rows.emplace(r, std::move(e.second));
    }
    s.rows = std::move(rows);
    s.forgetRows();
    // Merges, hyperlinks and validations move or shrink with shiftSpan; a merge cut down to one
    // cell is dropped because a merge needs two.
    auto shiftRange = [&](xl::Range& r) { return shiftSpan(r.r1, r.r2, at, count); };
    std::vector<xl::Range> merges;
    for (xl::Range r : s.merges)
        if (shiftRange(r) && (r.r1 != r.r2 || r.c1 != r.c2))
            merges.push_back(r);
    s.merges = merges;
    std::vector<xl::Hyperlink> links;
    for (xl::Hyperlink h : s.hyperlinks)
        if (shiftRange(h.range))
            links.push_back(h);
    s.hyperlinks = links;
    std::vector<xl::Validation> vals;
    for (xl::Validation v : s.validations)
        if (shiftRange(v.range))
            vals.push_back(v);
    s.validations = vals;
    std::map<std::pair<int, int>, xl::Comment> comments;
    for (auto& c : s.comments) {
        int r = c.first.first;
        if (shiftIndex(r, at, count))
            comments.emplace(std::make_pair(r, c.first.second), c.second);
    }
    s.comments = comments;
    std::vector<xl::Picture> pics;
    // A picture goes with its anchor row; one anchored on a removed row is dropped.
    for (xl::Picture p : s.pictures)
        if (shiftIndex(p.row, at, count))
            pics.push_back(p);
    s.pictures = pics;
    // r1 below 0 marks an unset range. A set filter or print area that vanishes becomes unset.
    for (xl::Range* r : {&s.autoFilter, &s.printArea})
        if (r->r1 >= 0 && !shiftRange(*r))
            *r = xl::Range{-1, -1, -1, -1};
    return true;
}

bool LibXLExcelSheet::shiftCols(int at, int count)
{
    xl::Sheet& s = *m_sheet;
    // Cells are kept in column order, so the last cell of each row has the highest column; an
    // insert that would push it past the last column fails before anything moves.
    if (count > 0)
        for (const auto& e : s.rows)
            if (!e.second.cells.empty() && e.second.cells.back().col + count >= kMaxCols)
                return fail(QStringLiteral("the columns would move past the last column of the sheet"));
    for (auto& e : s.rows) {
        std::vector<xl::Cell> cells;
        for (xl::Cell& c : e.second.cells)
            if (shiftIndex(c.col, at, count))
                cells.push_back(std::move(c));
        e.second.cells = std::move(cells);
    }
    s.forgetUsed();
    std::vector<xl::ColInfo> cols;
    // The cell check does not cover column entries, merges or other ranges, so any of those
    // shifted past the last column is dropped by the < kMaxCols tests.
    for (xl::ColInfo ci : s.cols)
        if (shiftSpan(ci.first, ci.last, at, count) && ci.last < kMaxCols)
            cols.push_back(ci);
    s.cols = cols;
    auto shiftRange = [&](xl::Range& r) { return shiftSpan(r.c1, r.c2, at, count) && r.c2 < kMaxCols; };
    std::vector<xl::Range> merges;
    for (xl::Range r : s.merges)
        if (shiftRange(r) && (r.r1 != r.r2 || r.c1 != r.c2))
            merges.push_back(r);
    s.merges = merges;
    std::vector<xl::Hyperlink> links;
    for (xl::Hyperlink h : s.hyperlinks)
        if (shiftRange(h.range))
            links.push_back(h);
    s.hyperlinks = links;
    std::vector<xl::Validation> vals;
    for (xl::Validation v : s.validations)
        if (shiftRange(v.range))
            vals.push_back(v);
    s.validations = vals;
    std::map<std::pair<int, int>, xl::Comment> comments;
    for (auto& c : s.comments) {
        int col = c.first.second;
        if (shiftIndex(col, at, count))
            comments.emplace(std::make_pair(c.first.first, col), c.second);
    }
    s.comments = comments;
    std::vector<xl::Picture> pics;
    for (xl::Picture p : s.pictures)
        if (shiftIndex(p.col, at, count))
            pics.push_back(p);
    s.pictures = pics;
    for (xl::Range* r : {&s.autoFilter, &s.printArea})
        if (r->r1 >= 0 && !shiftRange(*r))
            *r = xl::Range{-1, -1, -1, -1};
    return true;
}

bool LibXLExcelSheet::InsertRow(int first, int last)
{
    SHEET_OR(false);
    if (!validRange(first, last, 0, 0))
        return fail(QStringLiteral("the rows are outside the sheet"));
    // The count is the inclusive length: InsertRow(4, 6) inserts 3 rows at 4 and old row 4 becomes
    // row 7.
    return shiftRows(first, last - first + 1);
}

bool LibXLExcelSheet::InsertCol(int first, int last)
{
    SHEET_OR(false);
    if (!validRange(0, 0, first, last))
        return fail(QStringLiteral("the columns are outside the sheet"));
    return shiftCols(first, last - first + 1);
}

bool LibXLExcelSheet::RemoveRow(int first, int last)
{
    SHEET_OR(false);
    if (!validRange(first, last, 0, 0))
        return fail(QStringLiteral("the rows are outside the sheet"));
    // The negative count removes: RemoveRow(4, 6) drops rows 4 to 6 and old row 7 becomes row 4.
    return shiftRows(first, -(last - first + 1));
}

bool LibXLExcelSheet::RemoveCol(int first, int last)
{
    SHEET_OR(false);
    if (!validRange(0, 0, first, last))
        return fail(QStringLiteral("the columns are outside the sheet"));
    return shiftCols(first, -(last - first + 1));
}

bool LibXLExcelSheet::GroupRows(int first, int last, bool collapsed)
{
    SHEET_OR(false);
    if (!validRange(first, last, 0, 0))
        return fail(QStringLiteral("the rows are outside the sheet"));
    for (int r = first; r <= last; ++r) {
        xl::Row& row = m_sheet->rows[r];
        // Each call nests one level deeper, up to 7. Collapsing hides the rows; grouping without
        // it does not show rows already hidden.
        row.outline = std::min(7, row.outline + 1);
        if (collapsed)
            row.hidden = true;
    }
    return true;
}

bool LibXLExcelSheet::GroupCols(int first, int last, bool collapsed)
{
    SHEET_OR(false);
    if (!validRange(0, 0, first, last))
        return fail(QStringLiteral("the columns are outside the sheet"));
    for (xl::ColInfo* ci : m_sheet->colSpan(first, last)) {
        ci->outline = std::min(7, ci->outline + 1);
        if (collapsed)
            ci->hidden = true;
    }
    return true;
}

bool LibXLExcelSheet::SetAutoFitArea(int rowFirst, int colFirst, int rowLast, int colLast)
{
    SHEET_OR(false);
    // The arguments come in the order row, column, row, column, unlike the other range setters,
    // and the area is stored as given.
    if (rowFirst < 0 || colFirst < 0 || rowFirst >= kMaxRows || colFirst >= kMaxCols || rowLast >= kMaxRows ||
        colLast >= kMaxCols)
        return fail(QStringLiteral("the auto-fit area is outside the sheet"));
    m_sheet->autoFitArea = xl::Range{rowFirst, rowLast, colFirst, colLast};
    return true;
}

// ---- merges ----

bool LibXLExcelSheet::SetMerge(int rowFirst, int rowLast, int colFirst, int colLast)
{
    SHEET_OR(false);
    if (!validRange(rowFirst, rowLast, colFirst, colLast))
        return fail(QStringLiteral("the merge is outside the sheet"));
    if (rowFirst == rowLast && colFirst == colLast)
        return fail(QStringLiteral("a merge needs more than one cell"));
    // Two ranges are apart when one ends before the other starts in rows or in columns; anything
    // else overlaps. For a merge at rows 1..2, columns 1..2, a new one at rows 2..4, column 0 is
    // apart because its columns end before 1.
    for (const xl::Range& m : m_sheet->merges)
        if (!(m.r2 < rowFirst || m.r1 > rowLast || m.c2 < colFirst || m.c1 > colLast))
            return fail(QStringLiteral("the merge overlaps the merge %1").arg(xl::rangeRef(m)));
    m_sheet->merges.push_back(xl::Range{rowFirst, rowLast, colFirst, colLast});
    return true;
}

bool LibXLExcelSheet::GetMerge(int row, int col, int* rowFirst, int* rowLast, int* colFirst, int* colLast) const
{
    if (!ok(row, col))
        return false;
    // The first merge holding the cell is reported through Merge(i).
    for (int i = 0; i < int(m_sheet->merges.size()); ++i)
        if (m_sheet->merges[size_t(i)].contains(row, col))
            return Merge(i, rowFirst, rowLast, colFirst, colLast);
    return fail(QStringLiteral("the cell is not merged"));
}

bool LibXLExcelSheet::DelMerge(int row, int col)
{
    if (!ok(row, col))
        return false;
    for (int i = 0; i < int(m_sheet->merges.size()); ++i)
        if (m_sheet->merges[size_t(i)].contains(row, col))
            return DelMergeByIndex(i);
    return fail(QStringLiteral("the cell is not merged"));
}

int LibXLExcelSheet::MergeSize() const
{
    SHEET_OR(0);
    return int(m_sheet->merges.size());
}

bool LibXLExcelSheet::Merge(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast) const
{
    SHEET_OR(false);
    if (index < 0 || index >= int(m_sheet->merges.size()))
        return fail(QStringLiteral("no merge %1").arg(index));
    const xl::Range& m = m_sheet->merges[size_t(index)];
    putRange(m, rowFirst, rowLast, colFirst, colLast);
    return true;
}

bool LibXLExcelSheet::DelMergeByIndex(int index)
{
    SHEET_OR(false);
    if (index < 0 || index >= int(m_sheet->merges.size()))
        return fail(QStringLiteral("no merge %1").arg(index));
    m_sheet->merges.erase(m_sheet->merges.begin() + index);
    return true;
}

// ---- pictures, hyperlinks, named ranges, filters, validations ----

int LibXLExcelSheet::PictureSize() const
{
    SHEET_OR(0);
    return int(m_sheet->pictures.size());
}

int LibXLExcelSheet::GetPicture(int index, int* row, int* col, int* width, int* height) const
{
    SHEET_OR(-1);
    if (index < 0 || index >= int(m_sheet->pictures.size())) {
        fail(QStringLiteral("no picture %1").arg(index));
        return -1;
    }
    const xl::Picture& p = m_sheet->pictures[size_t(index)];
    if (row)
        *row = p.row;
    if (col)
        *col = p.col;
    if (width)
        *width = p.width;
    if (height)
        *height = p.height;
    return p.image;
}

bool LibXLExcelSheet::SetPicture(int row, int col, int pictureId, double scale, int offsetX, int offsetY)
{
    if (!ok(row, col))
        return false;
    if (!std::isfinite(scale) || scale <= 0 || scale > 100)
        return fail(QStringLiteral("a picture scale must be above 0 and at most 100"));
    // The picture is placed at its natural size by SetPicture2, then the entry it just appended
    // (back()) is scaled and rounded: 200 by 100 at 0.5 becomes 100 by 50. The && means the
    // scaling runs only after SetPicture2 succeeded.
    return SetPicture2(row, col, pictureId, -1, -1, offsetX, offsetY) &&
           ((m_sheet->pictures.back().width = int(std::lround(m_sheet->pictures.back().width * scale))),
            (m_sheet->pictures.back().height = int(std::lround(m_sheet->pictures.back().height * scale))), true);
}

bool LibXLExcelSheet::SetPicture2(int row, int col, int pictureId, int width, int height, int offsetX, int offsetY)
{
    if (!ok(row, col))
        return false;
    xl::Book& book = *m_book->Handle();
    // The id indexes the book's images, so one picture can be placed on any number of sheets.
    if (pictureId < 0 || pictureId >= int(book.images.size()))
        return fail(QStringLiteral("no picture %1 in the book").arg(pictureId));
    xl::Picture p;
    p.image = pictureId;
    p.row = row;
    p.col = col;
    p.offsetX = std::max(0, offsetX);
    p.offsetY = std::max(0, offsetY);
    // A negative width or height takes the picture's own size, read from its bytes by
    // QImageReader; an unreadable size gives 1. The other dimension can still be given, so the
    // picture is stretched.
    if (width < 0 || height < 0) {
        QBuffer buffer;
        buffer.setData(book.images[size_t(pictureId)].bytes);
        const QSize size = QImageReader(&buffer).size();
        p.width = width < 0 ? std::max(1, size.width()) : width;
        p.height = height < 0 ? std::max(1, size.height()) : height;
    } else {
        p.width = width;
        p.height = height;
    }
    m_sheet->pictures.push_back(p);
    return true;
}

bool LibXLExcelSheet::RemovePictureByIndex(int index)
{
    SHEET_OR(false);
    if (index < 0 || index >= int(m_sheet->pictures.size()))
        return fail(QStringLiteral("no picture %1").arg(index));
    m_sheet->pictures.erase(m_sheet->pictures.begin() + index);
    return true;
}

int LibXLExcelSheet::HyperlinkSize() const
{
    SHEET_OR(0);
    return int(m_sheet->hyperlinks.size());
}

QString LibXLExcelSheet::Hyperlink(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast) const
{
    SHEET_OR(QString());
    if (index < 0 || index >= int(m_sheet->hyperlinks.size())) {
        fail(QStringLiteral("no hyperlink %1").arg(index));
        return QString();
    }
    const xl::Hyperlink& h = m_sheet->hyperlinks[size_t(index)];
    putRange(h.range, rowFirst, rowLast, colFirst, colLast);
    // Internal targets are stored without '#' and handed back with it.
    return h.internal ? QLatin1Char('#') + h.target : h.target;
}

bool LibXLExcelSheet::AddHyperlink(const QString& target, int rowFirst, int rowLast, int colFirst, int colLast)
{
    SHEET_OR(false);
    if (!validRange(rowFirst, rowLast, colFirst, colLast))
        return fail(QStringLiteral("the hyperlink is outside the sheet"));
    // A lone "#" has no target. "#Sheet2!A1" is stored as internal "Sheet2!A1"; anything else is
    // an external target.
    if (target.isEmpty() || target == QLatin1String("#"))
        return fail(QStringLiteral("a hyperlink needs a target"));
    xl::Hyperlink h;
    h.range = xl::Range{rowFirst, rowLast, colFirst, colLast};
    h.internal = target.startsWith(QLatin1Char('#'));
    h.target = h.internal ? target.mid(1) : target;
    m_sheet->hyperlinks.push_back(h);
    return true;
}

bool LibXLExcelSheet::DelHyperlink(int index)
{
    SHEET_OR(false);
    if (index < 0 || index >= int(m_sheet->hyperlinks.size()))
        return fail(QStringLiteral("no hyperlink %1").arg(index));
    m_sheet->hyperlinks.erase(m_sheet->hyperlinks.begin() + index);
    return true;
}

int LibXLExcelSheet::HyperlinkIndex(int row, int col) const
{
    if (!ok(row, col))
        return -1;
    for (int i = 0; i < int(m_sheet->hyperlinks.size()); ++i)
        if (m_sheet->hyperlinks[size_t(i)].range.contains(row, col))
            return i;
    return -1;
}

namespace {

// Always quotes and doubles inner apostrophes: "Bob's" becomes "'Bob''s'".
QString quoted(const QString& sheet)
{
    QString q = sheet;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The sheet name and range of a reference such as "'My sheet'!$A$1:$B$2".
bool splitRef(const QString& ref, QString& sheet, xl::Range& range)
{
    // The last '!' splits, so a sheet name holding '!' stays whole.
    const int bang = ref.lastIndexOf(QLatin1Char('!'));
    if (bang < 0)
        return false;
    sheet = ref.left(bang);
    // Quotes are taken off and doubled apostrophes undone, and '$' is removed so absolute and
    // relative references parse alike: "'Bob''s'!$C$3" gives the sheet "Bob's" and the cells "C3".
    if (sheet.startsWith(QLatin1Char('\'')) && sheet.endsWith(QLatin1Char('\'')) && sheet.size() >= 2)
        sheet = sheet.mid(1, sheet.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    QString cells = ref.mid(bang + 1);
    cells.remove(QLatin1Char('$'));
    return xl::parseRange(cells, range);
}

} // namespace

bool LibXLExcelSheet::GetNamedRange(const QString& name, int* rowFirst, int* rowLast, int* colFirst, int* colLast,
                                    int scopeId) const
{
    SHEET_OR(false);
    for (const xl::DefinedName& d : m_book->Handle()->names) {
        // The scope must match exactly and the name case-insensitively; names that point to
        // another sheet or whose reference does not split are skipped.
        if (d.scope != scopeId || d.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QString sheet;
        xl::Range r;
        if (!splitRef(d.ref, sheet, r) || sheet != m_sheet->name)
            continue;
        putRange(r, rowFirst, rowLast, colFirst, colLast);
        return true;
    }
    return fail(QStringLiteral("no named range '%1' on this sheet").arg(name));
}

bool LibXLExcelSheet::SetNamedRange(const QString& name, int rowFirst, int rowLast, int colFirst, int colLast,
                                    int scopeId)
{
    SHEET_OR(false);
    xl::Book& book = *m_book->Handle();
    if (!validRange(rowFirst, rowLast, colFirst, colLast))
        return fail(QStringLiteral("the named range is outside the sheet"));
    // A name must be 1 to 255 characters, hold no space and not start with a digit.
    if (name.isEmpty() || name.size() > 255 || name.contains(QLatin1Char(' ')) || name.at(0).isDigit())
        return fail(QStringLiteral("'%1' is not a valid name").arg(name));
    // Scope -1 is accepted besides the index of a sheet of the book.
    if (scopeId < -1 || scopeId >= int(book.sheets.size()))
        return fail(QStringLiteral("no sheet %1 for the scope").arg(scopeId));
    const QString ref =
        quoted(m_sheet->name) + QLatin1Char('!') + xl::rangeRef(xl::Range{rowFirst, rowLast, colFirst, colLast}, true);
    // An existing name of the same scope (compared case-insensitively) gets the new reference;
    // otherwise a visible name is appended.
    for (xl::DefinedName& d : book.names)
        if (d.scope == scopeId && d.name.compare(name, Qt::CaseInsensitive) == 0) {
            d.ref = ref;
            return true;
        }
    book.names.push_back(xl::DefinedName{name, ref, scopeId, false});
    return true;
}

bool LibXLExcelSheet::DelNamedRange(const QString& name, int scopeId)
{
    SHEET_OR(false);
    auto& names = m_book->Handle()->names;
    // Only the first match goes; the loop returns straight after erase, before the iterator is
    // used again.
    for (auto it = names.begin(); it != names.end(); ++it)
        if (it->scope == scopeId && it->name.compare(name, Qt::CaseInsensitive) == 0) {
            names.erase(it);
            return true;
        }
    return fail(QStringLiteral("no named range '%1'").arg(name));
}

int LibXLExcelSheet::NamedRangeSize() const
{
    SHEET_OR(0);
    // Counts the names of the whole book, not of this sheet.
    return int(m_book->Handle()->names.size());
}

QString LibXLExcelSheet::NamedRange(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast, int* scopeId,
                                    bool* hidden) const
{
    SHEET_OR(QString());
    const auto& names = m_book->Handle()->names;
    if (index < 0 || index >= int(names.size())) {
        fail(QStringLiteral("no named range %1").arg(index));
        return QString();
    }
    const xl::DefinedName& d = names[size_t(index)];
    QString sheet;
    // The range starts as -1s, so a reference without '!' hands back -1 for all four.
    xl::Range r{-1, -1, -1, -1};
    splitRef(d.ref, sheet, r);
    putRange(r, rowFirst, rowLast, colFirst, colLast);
    if (scopeId)
        *scopeId = d.scope;
    if (hidden)
        *hidden = d.hidden;
    return d.name;
}

bool LibXLExcelSheet::SetAutoFilter(int rowFirst, int rowLast, int colFirst, int colLast)
{
    SHEET_OR(false);
    if (!validRange(rowFirst, rowLast, colFirst, colLast))
        return fail(QStringLiteral("the filter range is outside the sheet"));
    m_sheet->autoFilter = xl::Range{rowFirst, rowLast, colFirst, colLast};
    return true;
}

bool LibXLExcelSheet::GetAutoFilter(int* rowFirst, int* rowLast, int* colFirst, int* colLast) const
{
    SHEET_OR(false);
    const xl::Range& r = m_sheet->autoFilter;
    // An unset filter gives false without recording an error, unlike RemoveFilter.
    if (r.r1 < 0)
        return false;
    putRange(r, rowFirst, rowLast, colFirst, colLast);
    return true;
}

bool LibXLExcelSheet::RemoveFilter()
{
    SHEET_OR(false);
    if (m_sheet->autoFilter.r1 < 0)
        return fail(QStringLiteral("the sheet has no filter"));
    m_sheet->autoFilter = xl::Range{-1, -1, -1, -1};
    return true;
}

bool LibXLExcelSheet::AddDataValidation(const QString& type, const QString& op, int rowFirst, int rowLast, int colFirst,
                                        int colLast, const QString& value1, const QString& value2,
                                        const QString& prompt, const QString& error)
{
    SHEET_OR(false);
    static const QStringList types = {QStringLiteral("whole"), QStringLiteral("decimal"), QStringLiteral("list"),
                                      QStringLiteral("date"),  QStringLiteral("time"),    QStringLiteral("textLength"),
                                      QStringLiteral("custom")};
    static const QStringList ops = {QStringLiteral("between"),
                                    QStringLiteral("notBetween"),
                                    QStringLiteral("equal"),
                                    QStringLiteral("notEqual"),
                                    QStringLiteral("greaterThan"),
                                    QStringLiteral("lessThan"),
                                    QStringLiteral("greaterThanOrEqual"),
                                    QStringLiteral("lessThanOrEqual")};
    if (!validRange(rowFirst, rowLast, colFirst, colLast))
        return fail(QStringLiteral("the validation range is outside the sheet"));
    if (!types.contains(type))
        return fail(QStringLiteral("'%1' is not a validation type").arg(type));
    // Lists and custom formulas take no operator: op is then not checked and is stored empty.
    const bool needsOp = type != QLatin1String("list") && type != QLatin1String("custom");
    if (needsOp && !ops.contains(op))
        return fail(QStringLiteral("'%1' is not a validation operator").arg(op));
    // value1 is required for every type; value2 is stored as given, even empty.
    if (value1.isEmpty())
        return fail(QStringLiteral("a validation needs a value"));
    xl::Validation v;
    v.type = type;
    v.op = needsOp ? op : QString();
    v.range = xl::Range{rowFirst, rowLast, colFirst, colLast};
    v.formula1 = value1;
    v.formula2 = value2;
    v.prompt = prompt;
    v.error = error;
    m_sheet->validations.push_back(v);
    return true;
}

int LibXLExcelSheet::DataValidationSize() const
{
    SHEET_OR(0);
    return int(m_sheet->validations.size());
}

QString LibXLExcelSheet::DataValidation(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast,
                                        QString* value1) const
{
    SHEET_OR(QString());
    if (index < 0 || index >= int(m_sheet->validations.size())) {
        fail(QStringLiteral("no validation %1").arg(index));
        return QString();
    }
    const xl::Validation& v = m_sheet->validations[size_t(index)];
    putRange(v.range, rowFirst, rowLast, colFirst, colLast);
    if (value1)
        *value1 = v.formula1;
    return v.type;
}

bool LibXLExcelSheet::RemoveDataValidations()
{
    SHEET_OR(false);
    m_sheet->validations.clear();
    return true;
}

// ---- page and view ----

namespace {
bool margin(double v)
{
    // NaN is refused, and so is 49 itself: 48.9 passes, 49 does not.
    return std::isfinite(v) && v >= 0 && v < 49;
}
} // namespace

// Makes the getter and setter for one page margin; the four expansions below give left, right, top
// and bottom.
#define MARGIN(Name, field)                                                                                            \
    double LibXLExcelSheet::Margin##Name() const                                                                       \
    {                                                                                                                  \
        SHEET_OR(0);                                                                                                   \
        return m_sheet->page.field;                                                                                    \
    }                                                                                                                  \
    bool LibXLExcelSheet::SetMargin##Name(double inches)                                                               \
    {                                                                                                                  \
        SHEET_OR(false);                                                                                               \
        if (!margin(inches))                                                                                           \
            return fail(QStringLiteral("a margin is 0 to 49 inches"));                                                 \
        m_sheet->page.field = inches;                                                                                  \
        return true;                                                                                                   \
    }
MARGIN(Left, left)
MARGIN(Right, right)
MARGIN(Top, top)
MARGIN(Bottom, bottom)
#undef MARGIN

QString LibXLExcelSheet::Header() const
{
    SHEET_OR(QString());
    return m_sheet->page.headerText;
}

bool LibXLExcelSheet::SetHeader(const QString& header, double margin_)
{
    SHEET_OR(false);
    // Text and margin are checked together, and neither is stored unless both pass.
    if (header.size() > 255 || !margin(margin_))
        return fail(QStringLiteral("a header has at most 255 characters and a margin of 0 to 49 inches"));
    m_sheet->page.headerText = header;
    m_sheet->page.header = margin_;
    return true;
}

QString LibXLExcelSheet::Footer() const
{
    SHEET_OR(QString());
    return m_sheet->page.footerText;
}

bool LibXLExcelSheet::SetFooter(const QString& footer, double margin_)
{
    SHEET_OR(false);
    if (footer.size() > 255 || !margin(margin_))
        return fail(QStringLiteral("a footer has at most 255 characters and a margin of 0 to 49 inches"));
    m_sheet->page.footerText = footer;
    m_sheet->page.footer = margin_;
    return true;
}

double LibXLExcelSheet::HeaderMargin() const
{
    SHEET_OR(0);
    return m_sheet->page.header;
}

double LibXLExcelSheet::FooterMargin() const
{
    SHEET_OR(0);
    return m_sheet->page.footer;
}

bool LibXLExcelSheet::SetPrintArea(int rowFirst, int rowLast, int colFirst, int colLast)
{
    SHEET_OR(false);
    if (!validRange(rowFirst, rowLast, colFirst, colLast))
        return fail(QStringLiteral("the print area is outside the sheet"));
    m_sheet->printArea = xl::Range{rowFirst, rowLast, colFirst, colLast};
    return true;
}

bool LibXLExcelSheet::PrintArea(int* rowFirst, int* rowLast, int* colFirst, int* colLast) const
{
    SHEET_OR(false);
    const xl::Range& r = m_sheet->printArea;
    if (r.r1 < 0)
        return false;
    putRange(r, rowFirst, rowLast, colFirst, colLast);
    return true;
}

bool LibXLExcelSheet::ClearPrintArea()
{
    SHEET_OR(false);
    m_sheet->printArea = xl::Range{-1, -1, -1, -1};
    return true;
}

bool LibXLExcelSheet::SetPrintRepeatRows(int rowFirst, int rowLast)
{
    SHEET_OR(false);
    if (!validRange(rowFirst, rowLast, 0, 0))
        return fail(QStringLiteral("the rows are outside the sheet"));
    m_sheet->repeatRow1 = rowFirst;
    m_sheet->repeatRow2 = rowLast;
    return true;
}

bool LibXLExcelSheet::PrintRepeatRows(int* rowFirst, int* rowLast) const
{
    SHEET_OR(false);
    if (m_sheet->repeatRow1 < 0)
        return false;
    if (rowFirst)
        *rowFirst = m_sheet->repeatRow1;
    if (rowLast)
        *rowLast = m_sheet->repeatRow2;
    return true;
}

bool LibXLExcelSheet::SetPrintRepeatCols(int colFirst, int colLast)
{
    SHEET_OR(false);
    if (!validRange(0, 0, colFirst, colLast))
        return fail(QStringLiteral("the columns are outside the sheet"));
    m_sheet->repeatCol1 = colFirst;
    m_sheet->repeatCol2 = colLast;
    return true;
}

bool LibXLExcelSheet::PrintRepeatCols(int* colFirst, int* colLast) const
{
    SHEET_OR(false);
    if (m_sheet->repeatCol1 < 0)
        return false;
    if (colFirst)
        *colFirst = m_sheet->repeatCol1;
    if (colLast)
        *colLast = m_sheet->repeatCol2;
    return true;
}

bool LibXLExcelSheet::ClearPrintRepeats()
{
    SHEET_OR(false);
    m_sheet->repeatRow1 = m_sheet->repeatRow2 = m_sheet->repeatCol1 = m_sheet->repeatCol2 = -1;
    return true;
}

bool LibXLExcelSheet::SetPrintFit(int wPages, int hPages)
{
    SHEET_OR(false);
    // 0 is allowed for either direction.
    if (wPages < 0 || hPages < 0 || wPages > 32767 || hPages > 32767)
        return fail(QStringLiteral("pages to fit are 0 to 32767"));
    m_sheet->page.fitWidth = wPages;
    m_sheet->page.fitHeight = hPages;
    return true;
}

bool LibXLExcelSheet::GetPrintFit(int* wPages, int* hPages) const
{
    SHEET_OR(false);
    if (m_sheet->page.fitWidth < 0)
        return false;
    if (wPages)
        *wPages = m_sheet->page.fitWidth;
    if (hPages)
        *hPages = m_sheet->page.fitHeight;
    return true;
}

int LibXLExcelSheet::PrintZoom() const
{
    SHEET_OR(0);
    return m_sheet->page.scale;
}

bool LibXLExcelSheet::SetPrintZoom(int zoom)
{
    SHEET_OR(false);
    if (zoom < 10 || zoom > 400)
        return fail(QStringLiteral("a print scale is 10 to 400 percent"));
    m_sheet->page.scale = zoom;
    // A print scale and fitting to pages exclude each other: setting the scale marks fitting unset
    // (-1), so GetPrintFit then gives false. SetPrintFit leaves the scale as it was.
    m_sheet->page.fitWidth = m_sheet->page.fitHeight = -1;
    return true;
}

int LibXLExcelSheet::Zoom() const
{
    SHEET_OR(0);
    return m_sheet->zoom;
}

bool LibXLExcelSheet::SetZoom(int zoom)
{
    SHEET_OR(false);
    if (zoom < 10 || zoom > 400)
        return fail(QStringLiteral("a zoom is 10 to 400 percent"));
    m_sheet->zoom = zoom;
    return true;
}

// Makes a bool getter and setter for one sheet field; the setter takes any value.
#define FLAG(Getter, Setter, expr)                                                                                     \
    bool LibXLExcelSheet::Getter() const                                                                               \
    {                                                                                                                  \
        SHEET_OR(false);                                                                                               \
        return m_sheet->expr;                                                                                          \
    }                                                                                                                  \
    bool LibXLExcelSheet::Setter(bool value)                                                                           \
    {                                                                                                                  \
        SHEET_OR(false);                                                                                               \
        m_sheet->expr = value;                                                                                         \
        return true;                                                                                                   \
    }
FLAG(DisplayGridlines, SetDisplayGridlines, gridlines)
FLAG(PrintGridlines, SetPrintGridlines, page.printGridlines)
FLAG(HCenter, SetHCenter, page.hCenter)
FLAG(VCenter, SetVCenter, page.vCenter)
FLAG(Landscape, SetLandscape, page.landscape)
FLAG(RightToLeft, SetRightToLeft, rightToLeft)
#undef FLAG

int LibXLExcelSheet::Paper() const
{
    SHEET_OR(0);
    return m_sheet->page.paper;
}

bool LibXLExcelSheet::SetPaper(int paper)
{
    SHEET_OR(false);
    if (paper < 0 || paper > 118)
        return fail(QStringLiteral("no paper size %1").arg(paper));
    m_sheet->page.paper = paper;
    return true;
}

namespace {
bool setBreak(std::vector<int>& breaks, int at, bool on)
{
    // The list stays sorted and without duplicates: setting a break already there, or clearing one
    // that is absent, changes nothing and still gives true.
    auto it = std::lower_bound(breaks.begin(), breaks.end(), at);
    const bool has = it != breaks.end() && *it == at;
    if (on && !has)
        breaks.insert(it, at);
    else if (!on && has)
        breaks.erase(it);
    return true;
}
} // namespace

bool LibXLExcelSheet::SetHorPageBreak(int row, bool pageBreak)
{
    if (!ok(row, 0))
        return false;
    // The limit applies only when adding; clearing a break is always allowed.
    if (pageBreak && m_sheet->rowBreaks.size() >= 1026)
        return fail(QStringLiteral("a sheet has at most 1026 page breaks"));
    return setBreak(m_sheet->rowBreaks, row, pageBreak);
}

int LibXLExcelSheet::GetHorPageBreakSize() const
{
    SHEET_OR(0);
    return int(m_sheet->rowBreaks.size());
}

int LibXLExcelSheet::GetHorPageBreak(int index) const
{
    SHEET_OR(-1);
    return index >= 0 && index < int(m_sheet->rowBreaks.size()) ? m_sheet->rowBreaks[size_t(index)] : -1;
}

bool LibXLExcelSheet::SetVerPageBreak(int col, bool pageBreak)
{
    if (!ok(0, col))
        return false;
    if (pageBreak && m_sheet->colBreaks.size() >= 1026)
        return fail(QStringLiteral("a sheet has at most 1026 page breaks"));
    return setBreak(m_sheet->colBreaks, col, pageBreak);
}

int LibXLExcelSheet::GetVerPageBreakSize() const
{
    SHEET_OR(0);
    return int(m_sheet->colBreaks.size());
}

int LibXLExcelSheet::GetVerPageBreak(int index) const
{
    SHEET_OR(-1);
    return index >= 0 && index < int(m_sheet->colBreaks.size()) ? m_sheet->colBreaks[size_t(index)] : -1;
}

bool LibXLExcelSheet::Split(int row, int col)
{
    if (!ok(row, col))
        return false;
    m_sheet->splitRow = row;
    m_sheet->splitCol = col;
    return true;
}

bool LibXLExcelSheet::SplitInfo(int* row, int* col) const
{
    SHEET_OR(false);
    // Row 0 and column 0 together mean no split, so Split(0, 0) removes one.
    if (!m_sheet->splitRow && !m_sheet->splitCol)
        return false;
    if (row)
        *row = m_sheet->splitRow;
    if (col)
        *col = m_sheet->splitCol;
    return true;
}

bool LibXLExcelSheet::GetTopLeftView(int* row, int* col) const
{
    SHEET_OR(false);
    if (row)
        *row = m_sheet->topRow;
    if (col)
        *col = m_sheet->leftCol;
    return true;
}

bool LibXLExcelSheet::SetTopLeftView(int row, int col)
{
    if (!ok(row, col))
        return false;
    m_sheet->topRow = row;
    m_sheet->leftCol = col;
    return true;
}

QColor LibXLExcelSheet::TabColor() const
{
    SHEET_OR(QColor());
    return m_sheet->tabColor ? QColor::fromRgba(m_sheet->tabColor) : QColor();
}

bool LibXLExcelSheet::SetTabColor(const QColor& color)
{
    SHEET_OR(false);
    // As with format colours, the alpha byte is forced so a valid colour never packs to 0, which
    // means no tab colour.
    m_sheet->tabColor = color.isValid() ? (color.rgba() | 0xff000000u) : 0;
    return true;
}

bool LibXLExcelSheet::Hidden() const
{
    SHEET_OR(false);
    return m_sheet->hidden != 0;
}

bool LibXLExcelSheet::SetHidden(bool hidden)
{
    SHEET_OR(false);
    if (hidden) {
        // Counts the sheets other than this one that are visible; hiding fails when none is left.
        // Showing a sheet is always allowed.
        int visible = 0;
        for (const auto& s : m_book->Handle()->sheets)
            visible += s->hidden == 0 && s.get() != m_sheet;
        if (!visible)
            return fail(QStringLiteral("a book needs one visible sheet"));
    }
    m_sheet->hidden = hidden ? 1 : 0;
    return true;
}

bool LibXLExcelSheet::Protect() const
{
    SHEET_OR(false);
    return m_sheet->protect;
}

bool LibXLExcelSheet::SetProtect(bool protect, const QString& password)
{
    SHEET_OR(false);
    m_sheet->protect = protect;
    // The hash is cleared on every call, so unprotecting or protecting without a password leaves
    // none.
    m_sheet->protectHash.clear();
    if (protect && !password.isEmpty()) {
        // The format's legacy sheet password hash (the password itself is never kept).
        const QByteArray p = password.toLatin1().left(15);
        quint16 h = 0;
        // From the last character to the first: rotate left in 15 bits, then
        // mix the character in ("password" gives 83AF).
        for (int i = p.size() - 1; i >= 0; --i) {
            h = quint16(((h >> 14) & 1) | ((h << 1) & 0x7fff));
            h ^= quint8(p.at(i));
        }
        // After the loop one more rotation, then the length and a fixed constant are mixed in.
        h = quint16(((h >> 14) & 1) | ((h << 1) & 0x7fff));
        h ^= quint16(p.size());
        h ^= 0xCE4B;
        // Stored as four upper-case hex digits, padded with zeros: 0x3AF gives "03AF".
        m_sheet->protectHash = QString::number(h, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    }
    return true;
}

// ---- addresses and extent ----

QString LibXLExcelSheet::RowColToAddr(int row, int col, bool rowRelative, bool colRelative) const
{
    if (!ok(row, col))
        return QString();
    // Rows count from 0 here and from 1 in the address, so row 4 prints as 5; a '$' is placed
    // before the part that is not relative.
    return (colRelative ? QString() : QStringLiteral("$")) + xl::colName(col) +
           (rowRelative ? QString() : QStringLiteral("$")) + QString::number(row + 1);
}

bool LibXLExcelSheet::AddrToRowCol(const QString& addr, int* row, int* col, bool* rowRelative, bool* colRelative) const
{
    SHEET_OR(false);
    int r = 0, c = 0;
    bool rowAbs = false, colAbs = false;
    // The text is trimmed and upper-cased first, so " a1" parses as "A1".
    if (!xl::parseCellRef(addr.trimmed().toUpper(), r, c, &rowAbs, &colAbs))
        return fail(QStringLiteral("'%1' is not a cell address").arg(addr));
    if (row)
        *row = r;
    if (col)
        *col = c;
    // The parser reports absolute parts; the out-arguments give their opposite.
    if (rowRelative)
        *rowRelative = !rowAbs;
    if (colRelative)
        *colRelative = !colAbs;
    return true;
}

// The used range is kept by the sheet: each of these costs the same however
// many rows the sheet holds, so loops may ask for the bounds on every pass.
// A handle with a sheet always has its book, so the sheet alone is checked.
int LibXLExcelSheet::FirstRow() const
{
    return m_sheet ? m_sheet->used().r1 : 0;
}

int LibXLExcelSheet::LastRow() const
{
    // One past the last used row, so for (r = FirstRow(); r < LastRow(); ++r) visits every used
    // row; LastCol works the same way.
    return m_sheet ? m_sheet->used().r2 + 1 : 0;
}

int LibXLExcelSheet::FirstCol() const
{
    return m_sheet ? m_sheet->used().c1 : 0;
}

int LibXLExcelSheet::LastCol() const
{
    return m_sheet ? m_sheet->used().c2 + 1 : 0;
}

int LibXLExcelSheet::NextRow(int row) const
{
    SHEET_OR(-1);
    // Rows holding only a height, format or hidden flag have no cells and are skipped. A negative
    // start counts from 0; -1 means no further row.
    for (auto it = m_sheet->rows.lower_bound(std::max(row, 0)); it != m_sheet->rows.end(); ++it)
        if (!it->second.cells.empty())
            return it->first;
    return -1;
}

int LibXLExcelSheet::NextCol(int row, int col) const
{
    SHEET_OR(-1);
    const xl::Row* r = row >= 0 ? m_sheet->findRow(row) : nullptr;
    if (!r)
        return -1;
    auto it =
        std::lower_bound(r->cells.begin(), r->cells.end(), col, [](const xl::Cell& c, int v) { return c.col < v; });
    return it == r->cells.end() ? -1 : it->col;
}

QString LibXLExcelSheet::Name() const
{
    SHEET_OR(QString());
    return m_sheet->name;
}

bool LibXLExcelSheet::SetName(const QString& name)
{
    SHEET_OR(false);
    if (name.isEmpty() || name.size() > 31 || name.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]"))) ||
        name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return fail(QStringLiteral("'%1' is not a valid sheet name").arg(name));
    // Names are unique regardless of case; the sheet's own name is skipped so only its case can be
    // changed.
    for (const auto& s : m_book->Handle()->sheets)
        if (s.get() != m_sheet && s->name.compare(name, Qt::CaseInsensitive) == 0)
            return fail(QStringLiteral("a sheet named '%1' exists already").arg(s->name));
    // Names that refer to the sheet follow it.
    const QString oldPrefix = quoted(m_sheet->name) + QLatin1Char('!');
    // Only references in the quoted form that SetNamedRange writes are matched and rewritten to
    // the new name.
    for (xl::DefinedName& d : m_book->Handle()->names)
        if (d.ref.startsWith(oldPrefix))
            d.ref = quoted(name) + QLatin1Char('!') + d.ref.mid(oldPrefix.size());
    m_sheet->name = name;
    return true;
}

QString LibXLExcelSheet::ErrorToMessage() const
{
    // The book's error text is shared with every sheet, so this gives the last failure anywhere in
    // the book, not just on this sheet.
    SHEET_OR(QStringLiteral("no sheet"));
    return m_book->ErrorToMessage();
}
