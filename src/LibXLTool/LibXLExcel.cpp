/*
 * LibXLExcel wraps an in-memory xl::Book that is made empty for a type (XLSX or XLS), filled by
 * Load or edited through the sheet, format and picture calls, and written by Save. Load parses
 * into a fresh book and swaps it in only on success. Save auto-fits flagged columns, serializes by
 * the target's suffix and replaces the file atomically. LibXLExcelSheet and LibXLExcelFormat
 * values point into the book's own sheets and formats. Inserting, deleting or moving a sheet
 * renumbers the scope of defined names and the active sheet index. Failures leave their reason in
 * the book's error, which ErrorToMessage returns.
 */
#include "LibXLTool/LibXLExcel.h"

#include "LibXLTool/LibXLLog_p.h"
#include "LibXLTool/NumberText_p.h"
#include "LibXLTool/Workbook_p.h"
#include "LibXLTool/Xls_p.h"
#include "LibXLTool/Xlsx_p.h"
#include "SharedInterface/saveFileAtomically_p.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cmath>

Q_LOGGING_CATEGORY(lcLibXL, "LibXLTool.LibXLExcel")

namespace {

// ErrorToMessage returns this text when the constructor made no book, so there is nowhere to keep
// an error.
const QString kNoBook = QStringLiteral("no workbook");

// Checks the length limit, the forbidden characters and a leading or trailing apostrophe, and puts
// the reason in why. An empty name passes here; InsertSheet replaces empty names before it calls
// this.
bool validSheetName(const QString& name, QString& why)
{
    if (name.size() > 31) {
        why = QStringLiteral("a sheet name has at most 31 characters");
        return false;
    }
    for (QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c)) {
            why = QStringLiteral("a sheet name cannot hold any of []:*?/\\");
            return false;
        }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\''))) {
        why = QStringLiteral("a sheet name cannot begin or end with '");
        return false;
    }
    return true;
}

// The width in characters that shows text whole in the default font.
double textWidth(const QString& text)
{
    double w = 0;
    // Each line is measured on its own and the longest one wins: "ab\n中文字" gives max(2, 6) = 6.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        double lw = 0;
        for (QChar c : line)
            lw += c.unicode() >= 0x1100 ? 2 : 1; // wide (CJK) characters take two
        w = std::max(w, lw);
    }
    return w;
}

// For each column range flagged autoFit, finds the widest text among that sheet's cells inside
// both the range and the sheet's autoFitArea, and stores it as the column width.
void applyAutoFit(xl::Book& book)
{
    for (auto& sp : book.sheets) {
        xl::Sheet& s = *sp;
        // A negative bound in autoFitArea means the sheet's edge on that side, so an unset area
        // covers the whole sheet.
        const xl::Range area{
            s.autoFitArea.r1 < 0 ? 0 : s.autoFitArea.r1, s.autoFitArea.r2 < 0 ? xl::kMaxRows - 1 : s.autoFitArea.r2,
            s.autoFitArea.c1 < 0 ? 0 : s.autoFitArea.c1, s.autoFitArea.c2 < 0 ? xl::kMaxCols - 1 : s.autoFitArea.c2};
        for (xl::ColInfo& ci : s.cols) {
            if (!ci.autoFit)
                continue;
            double w = 0;
            for (const auto& row : s.rows) {
                if (row.first < area.r1 || row.first > area.r2)
                    continue;
                for (const xl::Cell& c : row.second.cells)
                    if (c.col >= ci.first && c.col <= ci.last && c.col >= area.c1 && c.col <= area.c2)
                        w = std::max(w, textWidth(xl::cellText(book, c)));
            }
            // Adds 10% and a margin, capped at 255: a widest text of 10 gives ceil(12.5) = 13. A
            // column with no text gets 8.43.
            ci.width = std::min(255.0, w > 0 ? std::ceil(w * 1.1 + 1.5) : 8.43);
        }
    }
}

} // namespace

// Any type other than XLSX or XLS leaves m_book null. Then most methods return their failure
// value, and Type returns 0.
LibXLExcel::LibXLExcel(int type)
{
    if (type == XLSX || type == XLS) {
        m_type = type;
        m_book = std::make_unique<xl::Book>();
    } else {
        qCWarning(lcLibXL) << "unknown workbook type" << type << "- no book was made";
    }
}

LibXLExcel::~LibXLExcel() = default;

// Chooses the reader by the file suffix, ignoring case. On success the caller receives the new
// object; on any failure it gets nullptr and a warning is logged.
LibXLExcel* LibXLExcel::load(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile()) {
        qCWarning(lcLibXL) << "the workbook" << path << "does not exist";
        return nullptr;
    }
    const QString suffix = info.suffix().toLower();
    const int type = suffix == QLatin1String("xlsx") ? XLSX : suffix == QLatin1String("xls") ? XLS : 0;
    if (!type) {
        qCWarning(lcLibXL) << "not a workbook by its suffix:" << path;
        return nullptr;
    }
    auto book = std::make_unique<LibXLExcel>(type);
    if (!book->Load(path)) {
        qCWarning(lcLibXL).noquote()
            << QStringLiteral("打开工作簿 '%1' 失败! 原因:%2").arg(path, book->ErrorToMessage());
        return nullptr;
    }
    // Ownership passes to the caller; unique_ptr frees the object on every failure path above.
    return book.release();
}

// Open and OpenRaw both do exactly what load does.
LibXLExcel* LibXLExcel::Open(const QString& path)
{
    return load(path);
}

LibXLExcel* LibXLExcel::OpenRaw(const QString& path)
{
    return load(path);
}

// Parses into a separate book, so a failed load leaves the current book as it was, with only its
// error text replaced.
bool LibXLExcel::Load(const QString& path)
{
    if (!m_book)
        return false;
    auto fresh = std::make_unique<xl::Book>();
    auto failWith = [&](const QString& message) {
        m_book->error = message;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const xl::ReadLimits limits;
    // The size is checked before readAll, so a file over the limit is never read into memory.
    if (file.size() > limits.maxTotalSize)
        return failWith(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limits.maxTotalSize));
    const QByteArray bytes = file.readAll();
    QString error;
    if (!(m_type == XLS ? xl::readXls(bytes, *fresh, error, limits) : xl::readXlsx(bytes, *fresh, error, limits)))
        return failWith(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), error));
    // Only now does the parsed book replace the old one, and the path and opened flag are set.
    m_book = std::move(fresh);
    m_path = QFileInfo(path).absoluteFilePath();
    m_opened = true;
    return true;
}

// An empty path means the remembered m_path. Only an explicit path is remembered afterwards,
// together with the type it chose, so a later Save() writes the same file in the same format.
bool LibXLExcel::Save(const QString& path)
{
    if (!m_book)
        return false;
    const QString target = path.isEmpty() ? m_path : path;
    if (target.isEmpty())
        return m_book->fail(QStringLiteral("no path to save to"));
    if (m_book->sheets.empty())
        return m_book->fail(QStringLiteral("a workbook needs at least one sheet"));
    // Column widths are computed in the book itself, so the widths stay changed after the save.
    applyAutoFit(*m_book);
    // The suffix of the target decides the format; another suffix keeps the book's.
    const QString suffix = QFileInfo(target).suffix().toLower();
    // "out.XLS" is written as XLS, while "out.dat" keeps the book's own type.
    const int type = suffix == QLatin1String("xls") ? XLS : suffix == QLatin1String("xlsx") ? XLSX : m_type;
    QByteArray bytes;
    QString error;
    if (!(type == XLS ? xl::writeXls(*m_book, bytes, error) : xl::writeXlsx(*m_book, bytes, error)))
        return m_book->fail(error);
    if (!si::saveFileAtomically(target, bytes, &error))
        return m_book->fail(QStringLiteral("cannot write %1: %2").arg(target, error));
    if (!path.isEmpty()) {
        m_path = path;
        m_type = type;
    }
    // A successful save sets the error text to "ok", replacing any earlier failure message.
    m_book->error = QStringLiteral("ok");
    return true;
}

QString LibXLExcel::GetFilePath() const
{
    return m_path;
}

bool LibXLExcel::IsOpened() const
{
    return m_opened;
}

int LibXLExcel::Type() const
{
    return m_book ? m_type : 0;
}

LibXLExcelSheet* LibXLExcel::AddSheet(const QString& name)
{
    return m_book ? InsertSheet(int(m_book->sheets.size()), name) : nullptr;
}

// Valid indexes run from 0 to the sheet count; the count itself appends. A name is rejected when
// another sheet has it, ignoring case.
LibXLExcelSheet* LibXLExcel::InsertSheet(int index, const QString& name)
{
    if (!m_book)
        return nullptr;
    QString sheetName = name;
    if (name.isEmpty()) {
        qCWarning(lcLibXL).noquote() << QStringLiteral("Sheet名称不能为空") << name;
        // A workbook with a nameless sheet does not open in spreadsheet
        // programs: the sheet is added under the first free "SheetN".
        for (int n = int(m_book->sheets.size()) + 1;; ++n) {
            sheetName = QStringLiteral("Sheet%1").arg(n);
            bool taken = false;
            for (const auto& s : m_book->sheets)
                taken = taken || s->name.compare(sheetName, Qt::CaseInsensitive) == 0;
            if (!taken)
                break;
        }
    }
    QString why;
    if (index < 0 || index > int(m_book->sheets.size()))
        why = QStringLiteral("the sheet index %1 is outside 0..%2").arg(index).arg(m_book->sheets.size());
    else if (validSheetName(sheetName, why))
        for (const auto& s : m_book->sheets)
            if (s->name.compare(sheetName, Qt::CaseInsensitive) == 0)
                why = QStringLiteral("a sheet named '%1' exists already").arg(s->name);
    if (!why.isEmpty()) {
        m_book->error = why;
        qCWarning(lcLibXL).noquote() << QStringLiteral("创建工作簿 '%1' 失败!\r\n 原因:%2").arg(name, why);
        return nullptr;
    }
    auto sheet = std::make_unique<xl::Sheet>();
    sheet->name = sheetName;
    sheet->defaultRowHeight = 14.25;
    xl::Sheet* raw = sheet.get();
    // Sheets at or after index move up one place, so the defined names scoped to them and the
    // active index move with them. Global names have a negative scope and are unaffected.
    m_book->sheets.insert(m_book->sheets.begin() + index, std::move(sheet));
    for (xl::DefinedName& n : m_book->names)
        if (n.scope >= index)
            ++n.scope;
    // When the book was empty before this insert, the active index is left alone, so the first
    // sheet added stays active at 0.
    if (m_book->activeSheet >= index && int(m_book->sheets.size()) > 1)
        ++m_book->activeSheet;
    return new LibXLExcelSheet(this, raw);
}

// Returns a new handle on the sheet at index, or nullptr when the index is out of range or there
// is no book.
LibXLExcelSheet* LibXLExcel::sheetAt(int index)
{
    if (!m_book || index < 0 || index >= int(m_book->sheets.size()))
        return nullptr;
    return new LibXLExcelSheet(this, m_book->sheets[size_t(index)].get());
}

LibXLExcelSheet* LibXLExcel::GetSheet(int index)
{
    return sheetAt(index);
}

// Matches the name exactly, with case. InsertSheet's uniqueness check, by contrast, ignores case.
LibXLExcelSheet* LibXLExcel::GetSheetByName(const QString& name)
{
    if (!m_book)
        return nullptr;
    for (size_t i = 0; i < m_book->sheets.size(); ++i)
        if (m_book->sheets[i]->name == name)
            return sheetAt(int(i));
    return nullptr;
}

QList<LibXLExcelSheet> LibXLExcel::GetSheets()
{
    QList<LibXLExcelSheet> out;
    if (m_book)
        for (const auto& s : m_book->sheets)
            out << LibXLExcelSheet(this, s.get());
    return out;
}

int LibXLExcel::GetSheetCount() const
{
    return m_book ? int(m_book->sheets.size()) : 0;
}

// Names scoped to the removed sheet are dropped and later scopes shift down one. The active index
// moves down when it was after the removed sheet or is now past the end. Example: with three
// sheets, active 2, deleting 0 makes it 1. Deleting the active sheet itself, when it is not last,
// leaves the index pointing at the next sheet.
bool LibXLExcel::DelSheet(int index)
{
    if (!m_book)
        return false;
    if (index < 0 || index >= int(m_book->sheets.size()))
        return m_book->fail(QStringLiteral("no sheet %1").arg(index));
    m_book->sheets.erase(m_book->sheets.begin() + index);
    std::vector<xl::DefinedName> kept;
    for (xl::DefinedName n : m_book->names) {
        if (n.scope == index)
            continue;
        if (n.scope > index)
            --n.scope;
        kept.push_back(n);
    }
    m_book->names = kept;
    if (m_book->activeSheet >= int(m_book->sheets.size()) || m_book->activeSheet > index)
        m_book->activeSheet = std::max(0, m_book->activeSheet - 1);
    return true;
}

bool LibXLExcel::MoveSheet(int from, int to)
{
    if (!m_book)
        return false;
    const int n = int(m_book->sheets.size());
    if (from < 0 || from >= n || to < 0 || to >= n)
        return m_book->fail(QStringLiteral("cannot move sheet %1 to %2 of %3").arg(from).arg(to).arg(n));
    auto sheet = std::move(m_book->sheets[size_t(from)]);
    m_book->sheets.erase(m_book->sheets.begin() + from);
    m_book->sheets.insert(m_book->sheets.begin() + to, std::move(sheet));
    // Maps an old sheet index to its new one. Moving 0 to 2 among three sheets maps 0→2, 1→0 and
    // 2→1.
    auto moved = [&](int i) {
        if (i == from)
            return to;
        if (from < to && i > from && i <= to)
            return i - 1;
        if (from > to && i >= to && i < from)
            return i + 1;
        return i;
    };
    for (xl::DefinedName& d : m_book->names)
        if (d.scope >= 0)
            d.scope = moved(d.scope);
    m_book->activeSheet = moved(m_book->activeSheet);
    return true;
}

LibXLExcelSheet* LibXLExcel::GetActiveSheet()
{
    return m_book ? sheetAt(m_book->activeSheet) : nullptr;
}

// Making a sheet active also clears its hidden flag.
bool LibXLExcel::SetActiveSheet(int index)
{
    if (!m_book)
        return false;
    if (index < 0 || index >= int(m_book->sheets.size()))
        return m_book->fail(QStringLiteral("no sheet %1").arg(index));
    m_book->activeSheet = index;
    m_book->sheets[size_t(index)]->hidden = 0;
    return true;
}

// Finds the sheet by the underlying xl::Sheet the handle points to. A handle from another book
// fails.
bool LibXLExcel::SetActiveSheet(LibXLExcelSheet* sheet)
{
    if (!m_book || !sheet)
        return false;
    for (size_t i = 0; i < m_book->sheets.size(); ++i)
        if (m_book->sheets[i].get() == sheet->Handle())
            return SetActiveSheet(int(i));
    return m_book->fail(QStringLiteral("the sheet is not one of this book"));
}

bool LibXLExcel::GetDefaultFont(QString& name, int& size) const
{
    if (!m_book)
        return false;
    name = m_book->defaultFont()->name;
    // The stored size is rounded to whole points.
    size = int(std::lround(m_book->defaultFont()->size));
    return true;
}

bool LibXLExcel::SetDefaultFont(const QString& name, int size)
{
    if (!m_book)
        return false;
    if (name.isEmpty() || size < 1 || size > 409)
        return m_book->fail(QStringLiteral("a default font needs a name and a size of 1 to 409 points"));
    m_book->defaultFont()->name = name;
    m_book->defaultFont()->size = size;
    return true;
}

LibXLExcelFormat LibXLExcel::AddFormat(const LibXLExcelFormat& like)
{
    if (!m_book)
        return LibXLExcelFormat();
    // Returns an empty format when there is no book.
    return LibXLExcelFormat(m_book.get(), m_book->addFormat(like.Handle()));
}

int LibXLExcel::FormatSize() const
{
    return m_book ? int(m_book->formats.size()) : 0;
}

LibXLExcelFormat LibXLExcel::Format(int index)
{
    if (!m_book || index < 0 || index >= int(m_book->formats.size()))
        return LibXLExcelFormat();
    return LibXLExcelFormat(m_book.get(), m_book->formats[size_t(index)].get());
}

// Returns 0 when there is no book or the code is empty; otherwise it returns the id that addNumFmt
// gives.
int LibXLExcel::AddCustomNumFormat(const QString& code)
{
    if (!m_book || code.isEmpty())
        return 0;
    return m_book->addNumFmt(code);
}

QString LibXLExcel::CustomNumFormat(int id) const
{
    return m_book ? m_book->numFmtCode(id) : QString();
}

// Returns the new picture's index in the book, or -1 with the reason in the error text.
int LibXLExcel::AddPicture(const QString& file)
{
    if (!m_book)
        return -1;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_book->error = QStringLiteral("cannot read %1: %2").arg(file, f.errorString());
        return -1;
    }
    return AddPicture2(f.readAll());
}

int LibXLExcel::AddPicture2(const QByteArray& data)
{
    if (!m_book)
        return -1;
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // The format is detected from the bytes themselves, not from a file name.
    QByteArray format = reader.format().toLower();
    if (format.isEmpty() || !reader.canRead()) {
        m_book->error = QStringLiteral("not a picture");
        return -1;
    }
    xl::Image img;
    img.bytes = data;
    // PNG, JPEG, GIF and BMP are kept byte for byte. Any other readable format is decoded and
    // re-encoded as PNG.
    if (format == "jpg")
        format = "jpeg";
    if (format != "png" && format != "jpeg" && format != "gif" && format != "bmp") {
        // Other kinds are stored as PNG, which every spreadsheet program shows.
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!reader.read().save(&out, "PNG")) {
            m_book->error = QStringLiteral("cannot convert the picture to PNG");
            return -1;
        }
        img.bytes = png;
        format = "png";
    }
    img.ext = QString::fromLatin1(format);
    m_book->images.push_back(img);
    return int(m_book->images.size()) - 1;
}

int LibXLExcel::PictureSize() const
{
    return m_book ? int(m_book->images.size()) : 0;
}

QByteArray LibXLExcel::GetPicture(int id) const
{
    if (!m_book || id < 0 || id >= int(m_book->images.size()))
        return QByteArray();
    return m_book->images[size_t(id)].bytes;
}

bool LibXLExcel::IsDate1904() const
{
    return m_book && m_book->date1904;
}

bool LibXLExcel::SetDate1904(bool date1904)
{
    if (!m_book)
        return false;
    m_book->date1904 = date1904;
    return true;
}

// Returns a serial day number with the time as a fraction. In the 1900 system, 1900-01-01 gives 1
// and 1900-03-01 gives 61; in the 1904 system, 1904-01-01 gives 0. 12:00 adds 0.5. An invalid date
// gives 0.
double LibXLExcel::DatePack(int year, int month, int day, int hour, int min, int sec, int msec) const
{
    if (!m_book)
        return 0;
    const double time = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / 86400000.0;
    // The 1900 date system counts a 29 February 1900 (serial 60): days before
    // it count from 1899-12-31 (serial 1 is 1900-01-01), as ReadStr shows them.
    if (!m_book->date1904 && year == 1900 && month == 2 && day == 29)
        return 60 + time;
    const QDate d(year, month, day);
    if (!d.isValid())
        return 0;
    if (m_book->date1904)
        return double(QDate(1904, 1, 1).daysTo(d)) + time;
    const bool beforeLeapDay = d < QDate(1900, 3, 1);
    return double(QDate(1899, 12, beforeLeapDay ? 31 : 30).daysTo(d)) + time;
}

bool LibXLExcel::DateUnpack(double value, int* year, int* month, int* day, int* hour, int* min, int* sec,
                            int* msec) const
{
    // Non-finite values and magnitudes above 3e6 days are rejected before any date arithmetic is
    // done.
    if (!m_book || !std::isfinite(value) || std::fabs(value) > 3e6)
        return false;
    double days = std::floor(value);
    // The fraction is rounded to whole milliseconds. If that rounds up to a full day, the result
    // carries into the next day: 0.9999999999 becomes day 1 at 00:00.
    qint64 ms = std::llround((value - days) * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += 1;
    }
    int y = 1900, m = 2, dd = 29; // serial 60 of the 1900 date system
    if (m_book->date1904 || days != 60) {
        // Serials below 60 count from 1899-12-31 and serials above it from 1899-12-30, mirroring
        // DatePack: 1 gives 1900-01-01 and 61 gives 1900-03-01.
        const QDate epoch = m_book->date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, days < 60 ? 31 : 30);
        epoch.addDays(qint64(days)).getDate(&y, &m, &dd);
    }
    if (year)
        *year = y;
    if (month)
        *month = m;
    if (day)
        *day = dd;
    if (hour)
        *hour = int(ms / 3600000);
    if (min)
        *min = int(ms / 60000 % 60);
    if (sec)
        *sec = int(ms / 1000 % 60);
    if (msec)
        *msec = int(ms % 1000);
    return true;
}

// Returns the last error text recorded in the book, or kNoBook when there is no book.
QString LibXLExcel::ErrorToMessage() const
{
    return m_book ? m_book->error : kNoBook;
}
