// sitool excel: workbooks through LibXLExcel.
#include "SitoolCommand.h"

#include "LibXLTool/LibXLExcel.h"
#include "platform/os/Terminal.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace {

// One CSV field as RFC 4180 writes it: quoted when it holds a comma, a
// quote or a line break.
QString csvField(const QString& s)
{
    // Example: abc is returned unchanged, while a"b becomes "a""b" with the inner quote doubled
    // and the whole field quoted.
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Opens a workbook with the reason of a failure.
std::unique_ptr<LibXLExcel> openBook(const QString& path, QString& error)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        error = QStringLiteral("%1 is a folder, not a workbook").arg(path);
        return nullptr;
    }
    if (!info.isFile()) {
        error = QStringLiteral("%1: no such file").arg(path);
        return nullptr;
    }
    // The suffix is lower-cased, so "Book.XLSX" is accepted; it also chooses between the XLSX and
    // XLS modes.
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("xls")) {
        error = QStringLiteral("%1: not a workbook (.xlsx or .xls)").arg(path);
        return nullptr;
    }
    auto book = std::make_unique<LibXLExcel>(suffix == QLatin1String("xlsx") ? LibXLExcel::XLSX : LibXLExcel::XLS);
    if (!book->Load(path)) {
        // The book's message names the file when the file itself failed.
        const QString why = book->ErrorToMessage();
        // Example: if the message does not mention the path, it becomes "cannot read <path>:
        // <message>".
        error = why.contains(path) ? why : QStringLiteral("cannot read %1: %2").arg(path, why);
        return nullptr;
    }
    return book;
}

// Walks the stored cells only, so a sheet with two cells far apart costs two
// cells. The listing shows cells with content (blank cells carry a format
// only); CSV rows end at their last cell with content and the text ends at
// the last row with one.
void dumpSheet(const LibXLExcelSheet& sheet, bool csv, QTextStream& out)
{
    // Lets CSV output keep one line per row, so that line n+1 of the output is row n of the sheet
    // even across rows without content.
    int nextRow = 0; // the first row not written yet (CSV)
    // Visits only the rows that NextRow reports, stopping when it returns a negative number. At
    // row 1048575, the last row the row limit in runFromCsv allows, it stops without asking past
    // the end. Columns stop the same way at 16383.
    for (int r = sheet.NextRow(0); r >= 0; r = r < 1048575 ? sheet.NextRow(r + 1) : -1) {
        QStringList fields;
        for (int c = sheet.NextCol(r, 0); c >= 0; c = c < 16383 ? sheet.NextCol(r, c + 1) : -1) {
            const LibXLExcelSheet::CellType type = sheet.GetCellType(r, c);
            // Skipping empty and blank cells means a row holding only formatted cells leaves
            // fields empty and writes no CSV line.
            if (type == LibXLExcelSheet::CELLTYPE_EMPTY || type == LibXLExcelSheet::CELLTYPE_BLANK)
                continue;
            QString text = sheet.ReadStr(r, c);
            if (csv) {
                // Pads skipped columns with empty fields, so content in columns 0 and 3 gives
                // "a,,,d".
                while (fields.size() < c)
                    fields << QString();
                fields << csvField(text);
                continue;
            }
            // The backslash is escaped first so that the escapes added next are not doubled.
            // Example: the text x\y followed by a line break becomes x\\y\n.
            text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
            text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
            out << sheet.RowColToAddr(r, c) << '\t' << text << '\n';
        }
        if (!csv || fields.isEmpty())
            continue;
        // Example: with content in rows 0 and 3, nextRow is 1 after row 0. At r = 3 two empty
        // lines are written for rows 1 and 2, then row 3, and nextRow becomes 4.
        for (; nextRow < r; ++nextRow)
            out << "\r\n"; // rows without content between rows with content
        out << fields.join(QLatin1Char(',')) << "\r\n";
        nextRow = r + 1;
    }
}

int runDump(const QStringList& args, sitool::Io& io)
{
    QString file, sheetArg;
    bool csv = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--csv")) {
            csv = true;
        } else if (a == QLatin1String("--sheet")) {
            if (++i >= args.size())
                return io.usage(QStringLiteral("--sheet needs a sheet number or name"));
            sheetArg = args.at(i);
        } else if (a.startsWith(QLatin1String("--"))) {
            return io.usage(QStringLiteral("unknown option %1").arg(a));
        } else if (file.isEmpty()) {
            file = a;
        } else {
            return io.usage(QStringLiteral("usage: sitool excel dump FILE [--sheet N] [--csv]"));
        }
    }
    if (file.isEmpty())
        return io.usage(QStringLiteral("usage: sitool excel dump FILE [--sheet N] [--csv]"));
    QString error;
    std::unique_ptr<LibXLExcel> book = openBook(file, error);
    if (!book)
        return io.fail(error);
    const QList<LibXLExcelSheet> sheets = book->GetSheets();
    QList<LibXLExcelSheet> chosen;
    // A numeric argument is a 0-based index and anything else is matched exactly against sheet
    // names. A sheet whose name parses as a number can therefore only be chosen by its index.
    if (!sheetArg.isEmpty()) {
        bool isNumber = false;
        const int n = sheetArg.toInt(&isNumber);
        for (int i = 0; i < sheets.size(); ++i)
            if ((isNumber && i == n) || (!isNumber && sheets.at(i).Name() == sheetArg))
                chosen << sheets.at(i);
        if (chosen.isEmpty())
            return io.fail(QStringLiteral("%1 has no sheet %2 (it has %3: numbers from 0, or names)")
                               .arg(file, sheetArg)
                               .arg(sheets.size()));
    } else {
        // CSV without --sheet uses only the first sheet. The listing uses all sheets and heads
        // each with "== name" when there is more than one.
        chosen = csv ? sheets.mid(0, 1) : sheets;
    }
    for (const LibXLExcelSheet& s : chosen) {
        if (!csv && chosen.size() > 1)
            io.out << "== " << s.Name() << '\n';
        dumpSheet(s, csv, io.out);
    }
    return 0;
}

// Splits CSV text (RFC 4180: quoted fields may hold commas, quotes and line
// breaks) into rows; false on a quote left open.
class CsvReader
{
public:
    explicit CsvReader(const QString& text)
        : t(text)
    {
        // A leading byte order mark is skipped by starting at position 1.
        if (t.startsWith(QChar(0xFEFF)))
            pos = 1;
    }
    bool atEnd() const { return pos >= t.size(); }
    int position() const { return pos; }
    // Reads one row per call and leaves pos just after its line break. A quote opens a quoted
    // field only at the start of a field, inside one "" is a literal quote, and a quote anywhere
    // else is ordinary text. Example: a,"b,""c""" gives [a] and [b,"c"].
    bool next(QStringList& row)
    {
        row.clear();
        QString field;
        bool quoted = false;
        while (pos < t.size()) {
            const QChar ch = t.at(pos++);
            if (quoted) {
                if (ch == QLatin1Char('"')) {
                    if (pos < t.size() && t.at(pos) == QLatin1Char('"')) {
                        field += ch;
                        ++pos;
                    } else {
                        quoted = false;
                    }
                } else {
                    field += ch;
                }
            } else if (ch == QLatin1Char('"') && field.isEmpty()) {
                quoted = true;
            } else if (ch == QLatin1Char(',')) {
                row << field;
                field.clear();
            } else if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
                // CR LF counts as one break, and a lone CR or LF also ends the row.
                if (ch == QLatin1Char('\r') && pos < t.size() && t.at(pos) == QLatin1Char('\n'))
                    ++pos;
                row << field;
                return true;
            } else {
                field += ch;
            }
        }
        // Text that ends inside quotes fails. Otherwise the last row is returned even without a
        // final line break. After a trailing break atEnd is already true, so no extra empty row
        // follows.
        if (quoted)
            return false;
        row << field;
        return true;
    }

private:
    // A reference, so the text given to the constructor must outlive the reader; in runFromCsv
    // both live in the same scope.
    const QString& t;
    int pos = 0;
};

// A number only when the text reads back exactly as the number shows it:
// no leading zeros ("007" is a code), no "+", no spaces, at most 15
// significant digits (longer digit strings are identifiers).
bool asNumber(const QString& s, double& v)
{
    // Examples: "12", "-0.5" and "1e10" match; "007", "+3", " 4", "1." and ".5" do not.
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][-+]?[0-9]{1,3})?$"));
    if (!re.match(s).hasMatch())
        return false;
    // Counts significant digits of the mantissa after removing the sign, the point and leading
    // zeros: "0.00012345" leaves "12345", five digits. A 16-digit integer is rejected.
    const QString mantissa = s.section(QRegularExpression(QStringLiteral("[eE]")), 0, 0);
    QString digits = mantissa;
    digits.remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > 15)
        return false;
    bool ok = false;
    v = s.toDouble(&ok);
    // "-0" and "-0.0" are refused because the number would show as 0, not as typed. Out-of-range
    // exponents such as "1e999" fail the ok or finiteness test.
    return ok && std::isfinite(v) && !(v == 0 && s.startsWith(QLatin1Char('-')));
}

int runFromCsv(const QStringList& args, sitool::Io& io)
{
    if (args.size() != 2)
        return io.usage(QStringLiteral("usage: sitool excel from-csv CSV OUT.xlsx|OUT.xls"));
    const QString in = args.at(0), out = args.at(1);
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("xls"))
        return io.usage(QStringLiteral("the output %1 must end in .xlsx or .xls").arg(out));
    QFile f(in);
    // "-" reads the CSV from standard input.
    if (in == QLatin1String("-") ? !f.open(stdin, QIODevice::ReadOnly) : !f.open(QIODevice::ReadOnly))
        return io.fail(QStringLiteral("cannot read %1: %2").arg(in, f.errorString()));
    const QString text = QString::fromUtf8(f.readAll());

    LibXLExcel book(suffix == QLatin1String("xls") ? LibXLExcel::XLS : LibXLExcel::XLSX);
    // The sheet object returned by AddSheet is owned and freed here.
    std::unique_ptr<LibXLExcelSheet> sheet(book.AddSheet(QStringLiteral("Sheet1")));
    LibXLExcelFormat textFormat = book.AddFormat();
    textFormat.SetNumFormat(49); // "@": spreadsheet programs keep the text as typed

    // The progress bar is shown only when standard error is a terminal and the text exceeds
    // 1,000,000 characters, so redirected runs and small files stay quiet.
    const bool progress = os::isTerminal(os::StandardError) && text.size() > 1000000;
    CsvReader csv(text);
    QStringList row;
    int r = 0, lastPercent = -1;
    while (!csv.atEnd()) {
        // Every failure returns before Save, so no output file is written at all.
        if (!csv.next(row))
            return io.fail(
                QStringLiteral("%1: a quoted field in row %2 is never closed; nothing written").arg(in).arg(r + 1));
        // r counts the rows already written, so a 1048577th row fails.
        if (r >= 1048576)
            return io.fail(QStringLiteral("%1: more than 1048576 rows; nothing written").arg(in));
        if (row.size() > 16384)
            return io.fail(QStringLiteral("%1: row %2 has more than 16384 fields; nothing written").arg(in).arg(r + 1));
        for (int c = 0; c < row.size(); ++c) {
            const QString& field = row.at(c);
            double v = 0;
            // Empty fields leave their cells unwritten.
            if (field.isEmpty())
                continue;
            // Example: "3.5" is written as a number, "007" and "+5" as text with the "@" format
            // because they start like a number, and "abc" as plain text.
            const bool written = asNumber(field, v) ? sheet->WriteNum(r, c, v)
                                 : field.at(0).isDigit() || field.startsWith(QLatin1Char('-')) ||
                                         field.startsWith(QLatin1Char('+')) || field.startsWith(QLatin1Char('.'))
                                     ? sheet->WriteStr(r, c, field, textFormat)
                                     : sheet->WriteStr(r, c, field);
            if (!written)
                return io.fail(QStringLiteral("%1: row %2, field %3: %4; nothing written")
                                   .arg(in)
                                   .arg(r + 1)
                                   .arg(c + 1)
                                   .arg(book.ErrorToMessage()));
        }
        ++r;
        if (progress) {
            // The percentage is the reader's position over the text length. The qint64 keeps
            // position times 100 from overflowing int on very large texts. The bar shows percent/2
            // '#' signs, padded to 50 characters.
            const int percent = int(qint64(csv.position()) * 100 / text.size());
            if (percent != lastPercent) {
                lastPercent = percent;
                // The leading \r redraws the bar on the same terminal line.
                io.err << '\r' << '[' << QString(percent / 2, QLatin1Char('#')).leftJustified(50, QLatin1Char(' '))
                       << "] " << percent << "% " << r << " rows" << Qt::flush;
            }
        }
    }
    // Ends the bar's line before any later output.
    if (progress)
        io.err << '\n' << Qt::flush;
    if (!book.Save(out))
        return io.fail(QStringLiteral("cannot write %1: %2").arg(out, book.ErrorToMessage()));
    return 0;
}

int runExcel(const QStringList& args, sitool::Io& io)
{
    // Silences the workbook library's logging, since the commands print their own one-line errors.
    QLoggingCategory::setFilterRules(QStringLiteral("LibXLTool.*=false"));
    const QString sub = args.value(0);
    if (sub == QLatin1String("dump"))
        return runDump(args.mid(1), io);
    if (sub == QLatin1String("from-csv"))
        return runFromCsv(args.mid(1), io);
    return io.usage(
        QStringLiteral("usage: sitool excel dump FILE [--sheet N] [--csv] | excel from-csv CSV OUT.xlsx|OUT.xls"));
}

} // namespace

SITOOL_COMMAND("excel", "excel dump FILE [--sheet N] [--csv] | excel from-csv CSV OUT.xlsx|OUT.xls",
               "the cells of a workbook as text, or a workbook made from CSV", runExcel)
