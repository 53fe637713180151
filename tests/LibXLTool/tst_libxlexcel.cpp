// LibXLExcel, LibXLExcelSheet and LibXLExcelFormat: the members' own rules,
// round trips through openpyxl in both directions, and hostile files.
#include "LibXLTool/LibXLExcel.h"

#include "SitoolRunner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using sitooltest::Run;

namespace {

// Runs openpyxl_peer.py from beside the test binary with the system python3, empty input and a
// limit of 120000; the first argument picks the peer's mode: describe, details, write, hostile or
// lenient.
Run peer(const QStringList& args)
{
    const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/openpyxl_peer.py");
    return sitooltest::run(QStringLiteral("/usr/bin/python3"), QStringList{script} + args, QByteArray(), QString(),
                           120000);
}

// A single cell gives its plain address ('B2'), and any larger range gives 'first:last' ('A1:D3'),
// the form openpyxl reports for merges, filters, print areas and validations.
QString rangeText(const LibXLExcelSheet& s, int r1, int r2, int c1, int c2)
{
    const QString a = s.RowColToAddr(r1, c1);
    return r1 == r2 && c1 == c2 ? a : a + QLatin1Char(':') + s.RowColToAddr(r2, c2);
}

// Turns Qt horizontal flags into the names openpyxl reports. The checks run in this order, so a
// mask holding several horizontal bits gives the first match, and a mask holding none gives
// 'general'.
QString horizontal(Qt::Alignment a)
{
    if (a & Qt::AlignLeft)
        return QStringLiteral("left");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("general");
}

// Any mask without the top or vertical-centre bit, whether it holds AlignBottom or nothing, reads
// as 'bottom', the value pinned below for cells with no alignment set.
QString vertical(Qt::Alignment a)
{
    if (a & Qt::AlignTop)
        return QStringLiteral("top");
    if (a & Qt::AlignVCenter)
        return QStringLiteral("center");
    return QStringLiteral("bottom");
}

// What our classes read from a book, in the shape openpyxl_peer.py describe prints.
QJsonObject describe(LibXLExcel& book)
{
    QJsonObject out;
    QJsonObject names;
    const QList<LibXLExcelSheet> sheets = book.GetSheets();
    // Defined names are listed through the first sheet. Scope -1 marks a book-wide name and names
    // starting with '_xlnm' are built in (print area, filter, repeated rows), so sheet-local and
    // built-in names are skipped. Each kept name is then asked of every sheet, and a later sheet
    // that knows it replaces an earlier answer; the range is written absolute after the quoted
    // sheet name, as in 'Other sheet'!$C$3:$C$31.
    if (!sheets.isEmpty()) {
        for (int i = 0; i < sheets.first().NamedRangeSize(); ++i) {
            int scope = 0;
            int r1, r2, c1, c2;
            const QString name = sheets.first().NamedRange(i, &r1, &r2, &c1, &c2, &scope);
            if (scope != -1 || name.startsWith(QLatin1String("_xlnm")))
                continue;
            for (const LibXLExcelSheet& s : sheets)
                if (s.GetNamedRange(name, &r1, &r2, &c1, &c2))
                    names.insert(name, QStringLiteral("'%1'!").arg(s.Name()) + s.RowColToAddr(r1, c1, false, false) +
                                           QLatin1Char(':') + s.RowColToAddr(r2, c2, false, false));
        }
    }
    out.insert(QStringLiteral("names"), names);
    QJsonArray list;
    for (const LibXLExcelSheet& s : sheets) {
        QJsonObject so;
        so.insert(QStringLiteral("name"), s.Name());
        QJsonObject cells, comments, links, cols, rows;
        // LastRow and LastCol are one past the last used index, so the loops use '<'; a sheet with
        // no cells has all four at 0 and yields none.
        const int lastRow = s.LastRow(), firstCol = s.FirstCol(), lastCol = s.LastCol();
        for (int r = s.FirstRow(); r < lastRow; ++r)
            for (int c = firstCol; c < lastCol; ++c) {
                const LibXLExcelSheet::CellType t = s.GetCellType(r, c);
                // Blank cells that carry only a format are left out, so B3 of buildFullBook, a
                // blank with the money format, does not appear among the cells.
                if (t == LibXLExcelSheet::CELLTYPE_EMPTY || t == LibXLExcelSheet::CELLTYPE_BLANK)
                    continue;
                QJsonObject cell;
                // The formula check comes first, so a formula cell is recorded by its formula
                // text, as I2's 'SUM(B2:C2)', whatever type its result has.
                if (s.IsFormula(r, c)) {
                    cell.insert(QStringLiteral("t"), QStringLiteral("f"));
                    cell.insert(QStringLiteral("v"), s.ReadFormula(r, c));
                } else if (t == LibXLExcelSheet::CELLTYPE_STRING) {
                    cell.insert(QStringLiteral("t"), QStringLiteral("s"));
                    cell.insert(QStringLiteral("v"), s.ReadStr(r, c));
                } else if (t == LibXLExcelSheet::CELLTYPE_NUMBER) {
                    cell.insert(QStringLiteral("t"), QStringLiteral("n"));
                    cell.insert(QStringLiteral("v"), s.ReadNum(r, c));
                } else if (t == LibXLExcelSheet::CELLTYPE_BOOLEAN) {
                    cell.insert(QStringLiteral("t"), QStringLiteral("b"));
                    cell.insert(QStringLiteral("v"), s.ReadBool(r, c));
                } else {
                    cell.insert(QStringLiteral("t"), QStringLiteral("e"));
                    cell.insert(QStringLiteral("v"), s.ReadStr(r, c));
                }
                const LibXLExcelFormat f = s.CellFormat(r, c);
                // The number format is recorded as its code text through CustomNumFormat, so a
                // built-in id such as 49 and a custom code both compare with openpyxl's text ('@'
                // for 49).
                cell.insert(QStringLiteral("fmt"), book.CustomNumFormat(f.NumFormat()));
                const QFont font = f.GetFont();
                // The font goes in as [family, size, bold, italic, underline, strike] and the
                // alignment as [horizontal, vertical, wrap], the array shapes the pins below spell
                // out.
                cell.insert(QStringLiteral("font"), QJsonArray{font.family(), font.pointSizeF(), font.bold(),
                                                               font.italic(), font.underline(), font.strikeOut()});
                cell.insert(QStringLiteral("align"),
                            QJsonArray{horizontal(f.GetAlignment()), vertical(f.GetAlignment()), f.Wrap()});
                cells.insert(s.RowColToAddr(r, c), cell);
            }
        // Comments can sit on cells with no value (J10 in buildFullBook) and so lie outside the
        // cell extent; the scan therefore runs five rows and columns past it, and ReadComment
        // gives empty text where there is none.
        for (int r = 0; r < lastRow + 5; ++r)
            for (int c = 0; c < lastCol + 5; ++c) {
                QString author;
                const QString text = s.ReadComment(r, c, &author);
                if (!text.isEmpty())
                    comments.insert(s.RowColToAddr(r, c), QJsonArray{text, author});
            }
        // Each link is keyed by the top-left cell of its range.
        for (int i = 0; i < s.HyperlinkSize(); ++i) {
            int r1, r2, c1, c2;
            const QString target = s.Hyperlink(i, &r1, &r2, &c1, &c2);
            links.insert(s.RowColToAddr(r1, c1), target);
        }
        // Column XFD is given no width in these books, so its width serves as the default. Only
        // the first 20 columns are looked at, and a column is recorded when its width differs or
        // it is hidden, with the width rounded to hundredths; its letter comes from the row-1
        // address with the '1' chopped off.
        const double defaultWidth = s.ColWidth(16383);
        for (int c = 0; c < 20; ++c)
            if (s.ColWidth(c) != defaultWidth || s.ColHidden(c))
                cols.insert(s.RowColToAddr(0, c).chopped(1),
                            QJsonObject{{QStringLiteral("w"), std::round(s.ColWidth(c) * 100) / 100},
                                        {QStringLiteral("hidden"), s.ColHidden(c)}});
        // Row 1048576 likewise gives the default height. A row recorded only because it is hidden
        // gets a null height, matching the pin '"6":{"h":null,"hidden":true}'.
        const double defaultHeight = s.RowHeight(1048575);
        for (int r = 0; r < 40; ++r)
            if (s.RowHeight(r) != defaultHeight || s.RowHidden(r))
                rows.insert(QString::number(r + 1),
                            QJsonObject{{QStringLiteral("h"),
                                         s.RowHeight(r) != defaultHeight ? QJsonValue(s.RowHeight(r)) : QJsonValue()},
                                        {QStringLiteral("hidden"), s.RowHidden(r)}});
        QJsonArray merges;
        QStringList mergeList;
        // Merges are sorted by their text so the order in which the sheet keeps them does not
        // matter; validations below are sorted the same way.
        for (int i = 0; i < s.MergeSize(); ++i) {
            int r1, r2, c1, c2;
            s.Merge(i, &r1, &r2, &c1, &c2);
            mergeList << rangeText(s, r1, r2, c1, c2);
        }
        mergeList.sort();
        for (const QString& m : mergeList)
            merges.append(m);
        int fr = 0, fc = 0;
        // The freeze pane is given as the first cell below and right of the split, so Split(1, 1)
        // reads back as 'B2'; no split gives empty text.
        so.insert(QStringLiteral("freeze"), s.SplitInfo(&fr, &fc) ? s.RowColToAddr(fr, fc) : QString());
        int r1, r2, c1, c2;
        // r1..c2 are reused for the filter and the print area, and each gives empty text when the
        // sheet has none.
        so.insert(QStringLiteral("filter"),
                  s.GetAutoFilter(&r1, &r2, &c1, &c2) ? rangeText(s, r1, r2, c1, c2) : QString());
        so.insert(QStringLiteral("printArea"),
                  s.PrintArea(&r1, &r2, &c1, &c2) ? rangeText(s, r1, r2, c1, c2) : QString());
        so.insert(QStringLiteral("landscape"), s.Landscape());
        so.insert(QStringLiteral("zoom"), s.Zoom());
        QStringList validations;
        // Each validation becomes 'range type first-value', e.g. 'H5:H9 decimal 0'; the second
        // value and the messages are not included.
        for (int i = 0; i < s.DataValidationSize(); ++i) {
            QString v1;
            const QString type = s.DataValidation(i, &r1, &r2, &c1, &c2, &v1);
            validations << rangeText(s, r1, r2, c1, c2) + QLatin1Char(' ') + type + QLatin1Char(' ') + v1;
        }
        validations.sort();
        so.insert(QStringLiteral("validations"), QJsonArray::fromStringList(validations));
        so.insert(QStringLiteral("cells"), cells);
        so.insert(QStringLiteral("comments"), comments);
        so.insert(QStringLiteral("links"), links);
        so.insert(QStringLiteral("cols"), cols);
        so.insert(QStringLiteral("rows"), rows);
        so.insert(QStringLiteral("merges"), merges);
        list.append(so);
    }
    out.insert(QStringLiteral("sheets"), list);
    return out;
}

// The first difference between two descriptions, or empty; numbers agree to 1e-9.
QString difference(const QJsonValue& a, const QJsonValue& b, const QString& path)
{
    // Numbers agree within 1e-9 of the first value's magnitude, and never less than 1e-9 absolute:
    // 1e-10 against 0 agrees, 1000 against 1000.0000005 agrees, and 1000 against 1000.000002 does
    // not.
    if (a.isDouble() && b.isDouble())
        return std::fabs(a.toDouble() - b.toDouble()) <= 1e-9 * std::max(1.0, std::fabs(a.toDouble()))
                   ? QString()
                   : QStringLiteral("%1: %2 against %3")
                         .arg(path)
                         .arg(a.toDouble(), 0, 'g', 17)
                         .arg(b.toDouble(), 0, 'g', 17);
    // QJsonDocument holds only objects and arrays, so a scalar is printed wrapped as {"v": ...},
    // and mismatch messages show text such as {"v":12}.
    auto text = [](const QJsonValue& v) {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), v}}).toJson(QJsonDocument::Compact));
    };
    // QJsonValue keeps every number as Double, so 12 and 12.0 both take the numeric branch above;
    // any other mismatch of kind stops the walk here.
    if (a.type() != b.type())
        return QStringLiteral("%1: %2 against %3").arg(path, text(a), text(b));
    if (a.isObject()) {
        const QJsonObject oa = a.toObject(), ob = b.toObject();
        // The keys of both sides are joined so that a key present on only one side is reported by
        // name rather than skipped; the walk stops at the first difference, so each message names
        // a single path.
        QStringList keys = oa.keys() + ob.keys();
        keys.removeDuplicates();
        for (const QString& k : keys) {
            if (!oa.contains(k) || !ob.contains(k))
                return QStringLiteral("%1/%2: only in the %3").arg(path, k, oa.contains(k) ? "first" : "second");
            const QString d = difference(oa.value(k), ob.value(k), path + QLatin1Char('/') + k);
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    if (a.isArray()) {
        const QJsonArray xa = a.toArray(), xb = b.toArray();
        // Arrays must match in length before their items are compared in order; the path grows by
        // '[i]' for each item.
        if (xa.size() != xb.size())
            return QStringLiteral("%1: %2 items against %3").arg(path).arg(xa.size()).arg(xb.size());
        for (int i = 0; i < xa.size(); ++i) {
            const QString d = difference(xa.at(i), xb.at(i), path + QStringLiteral("[%1]").arg(i));
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    // Strings, booleans and null compare by plain equality.
    return a == b ? QString() : QStringLiteral("%1: %2 against %3").arg(path, text(a), text(b));
}

// The parts of a description that .xls keeps here: values, types, number
// formats, fonts and alignment of cells, merges, column widths, row heights.
QJsonObject xlsPart(const QJsonObject& d, bool withAlignment, bool withFormulas = false)
{
    QJsonArray sheets;
    for (const QJsonValue& v : d.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject s = v.toObject();
        QJsonObject kept;
        // Of the sheet members, only the name, merges, column widths and row heights are kept;
        // comments, links, freeze, filter, print settings and validations are dropped before
        // comparing.
        for (const char* key : {"name", "merges", "cols", "rows"})
            kept.insert(QLatin1String(key), s.value(QLatin1String(key)));
        QJsonObject cells;
        const QJsonObject all = s.value(QStringLiteral("cells")).toObject();
        for (auto it = all.begin(); it != all.end(); ++it) {
            QJsonObject c = it.value().toObject();
            if (!withFormulas && c.value(QStringLiteral("t")).toString() == QLatin1String("f"))
                continue; // .xls keeps a formula's result, not the formula
            // Callers drop alignment when comparing with xlrd's description and keep it when
            // comparing two of their own descriptions.
            if (!withAlignment)
                c.remove(QStringLiteral("align"));
            cells.insert(it.key(), c);
        }
        kept.insert(QStringLiteral("cells"), cells);
        sheets.append(kept);
    }
    return QJsonObject{{QStringLiteral("sheets"), sheets}};
}

// Runs xls_peer.py in describe mode; on failure its error text is logged, and output that does not
// parse gives an empty object, which the comparisons then report.
QJsonObject xlrdDescription(const QString& path)
{
    const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/xls_peer.py");
    const Run r = sitooltest::run(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("describe"), path},
                                  QByteArray(), QString(), 120000);
    if (r.exitCode != 0)
        qWarning().noquote() << r.err;
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// Same as xlrdDescription, but through peer() and openpyxl_peer.py.
QJsonObject openpyxlDescription(const QString& path)
{
    const Run r = peer({QStringLiteral("describe"), path});
    if (r.exitCode != 0)
        qWarning().noquote() << r.err;
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// The compact JSON of the value at path ("sheets/0/cells/A1"; array items by
// index) in a description, "missing" when there is none.
QString jsonAt(const QJsonObject& root, const QString& path)
{
    QJsonValue v(root);
    for (const QString& key : path.split(QLatin1Char('/'))) {
        if (v.isArray()) {
            bool ok = false;
            const int i = key.toInt(&ok);
            if (!ok || i < 0 || i >= v.toArray().size())
                return QStringLiteral("missing");
            v = v.toArray().at(i);
        } else if (v.isObject() && v.toObject().contains(key)) {
            v = v.toObject().value(key);
        } else {
            return QStringLiteral("missing");
        }
    }
    // QJsonDocument cannot print a bare scalar, so the value is wrapped in a one-item array and
    // the brackets are cut off: [85] gives 85, and ["B2"] gives "B2" with its quotes, the form the
    // pins use.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// What the description leaves out (page set-up, view, protection, outline,
// pictures, borders, fills, sheet-local names), as openpyxl reads it.
QJsonObject openpyxlDetails(const QString& path)
{
    // The details mode prints page set-up and the other parts that describe leaves out.
    const Run r = peer({QStringLiteral("details"), path});
    if (r.exitCode != 0)
        qWarning().noquote() << r.err;
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // Gives an empty array for a missing or unreadable file instead of failing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Cases build books in memory, through Python peers (openpyxl_peer.py for .xlsx, xls_peer.py for
// .xls) or through the sitool command line, and keep their files in m_dir. m_dir lives as long as
// the test object, so a folder made by one slot, such as 'hostile', is still there for later slots
// and rows.
class TestLibXLExcel : public QObject
{
    Q_OBJECT

private slots:
    void openRefusesMissingFilesAndOtherSuffixes();
    void nullBookAnswersNeutrally();
    void addSheetRules();
    void getSheetByNameIsExact();
    void setColRefusalIsLogged();
    void readStr_data();
    void readStr();
    void addressesOverTheWholeSheet();
    void datesRoundTripThroughTheLeapDay();
    void rowsColumnsMergesAndShifts();
    void extentFollowsEveryChange();
    void openpyxlReadsWhatWeWrite();
    void weReadWhatOpenpyxlWrites();
    void openThenSaveKeepsEverything();
    void hostileFilesAreRefusedClearly_data();
    void hostileFilesAreRefusedClearly();
    void failedSaveKeepsTheOldFile();
    void sitoolDumpAndFromCsv();
    void sitoolDumpWalksStoredCells();
    void lenientFilesAreRead();
    void xlsWeReadWhatXlwtWrites();
    void xlsXlrdReadsWhatWeWrite();
    void xlsxToXlsAndBackKeepsValuesFormatsMerges();
    void xlsHostileFilesAreRefusedClearly_data();
    void xlsHostileFilesAreRefusedClearly();

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // QVERIFY inside this helper returns only from the helper, so callers check
    // QTest::currentTestFailed before going on.
    void buildFullBook(LibXLExcel& book);
};

void TestLibXLExcel::openRefusesMissingFilesAndOtherSuffixes()
{
    // Open returns a new book or null: a missing path, an empty path and a text file named .txt
    // all give null, and OpenRaw refuses the .txt as well.
    QVERIFY(!LibXLExcel::Open(path(QStringLiteral("missing.xlsx"))));
    QVERIFY(!LibXLExcel::Open(QString()));
    QFile txt(path(QStringLiteral("book.txt")));
    QVERIFY(txt.open(QIODevice::WriteOnly));
    txt.write("not a workbook");
    txt.close();
    QVERIFY(!LibXLExcel::Open(txt.fileName()));
    QVERIFY(!LibXLExcel::OpenRaw(txt.fileName()));

    // A real workbook under an upper-case suffix opens; its path is stored absolute.
    LibXLExcel book;
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("A")));
    QVERIFY(s->WriteStr(0, 0, QStringLiteral("x")));
    // Save and Open both take the upper-case '.XLSX' suffix.
    QVERIFY(book.Save(path(QStringLiteral("UPPER.XLSX"))));
    // With the current folder set to m_dir, Open is given a bare name, and GetFilePath must still
    // return the full absolute path.
    QDir::setCurrent(m_dir.path());
    std::unique_ptr<LibXLExcel> opened(LibXLExcel::Open(QStringLiteral("UPPER.XLSX")));
    QVERIFY(opened);
    QVERIFY(opened->IsOpened());
    QCOMPARE(opened->GetFilePath(), QFileInfo(path(QStringLiteral("UPPER.XLSX"))).absoluteFilePath());
    std::unique_ptr<LibXLExcel> raw(LibXLExcel::OpenRaw(path(QStringLiteral("UPPER.XLSX"))));
    QVERIFY(raw);
    // GetSheet hands back a new sheet object owned by the caller, hence the unique_ptr around each
    // such call here and below.
    QCOMPARE(std::unique_ptr<LibXLExcelSheet>(raw->GetSheet(0))->ReadStr(0, 0), QStringLiteral("x"));
}

void TestLibXLExcel::nullBookAnswersNeutrally()
{
    // Built with type 0, the book reports Type 0 and has nothing behind it: every query below
    // answers false, null, 0, -1 or empty, and every change fails without crashing.
    LibXLExcel none(0);
    QCOMPARE(none.Type(), 0);
    // Save fails and does not create the file.
    QVERIFY(!none.Save(path(QStringLiteral("none.xlsx"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("none.xlsx"))));
    QVERIFY(!none.Load(path(QStringLiteral("none.xlsx"))));
    QVERIFY(!none.AddSheet(QStringLiteral("a")));
    QVERIFY(!none.InsertSheet(0, QStringLiteral("a")));
    QVERIFY(!none.GetSheet(0));
    QVERIFY(!none.GetSheetByName(QStringLiteral("a")));
    QVERIFY(none.GetSheets().isEmpty());
    QCOMPARE(none.GetSheetCount(), 0);
    QVERIFY(!none.DelSheet(0));
    QVERIFY(!none.MoveSheet(0, 0));
    QVERIFY(!none.GetActiveSheet());
    QVERIFY(!none.SetActiveSheet(0));
    QVERIFY(!none.SetActiveSheet(nullptr));
    QString name;
    int size = 0;
    QVERIFY(!none.GetDefaultFont(name, size));
    QVERIFY(!none.SetDefaultFont(QStringLiteral("Arial"), 10));
    QVERIFY(none.AddFormat().IsNull());
    QVERIFY(none.Format(0).IsNull());
    QCOMPARE(none.FormatSize(), 0);
    QCOMPARE(none.AddCustomNumFormat(QStringLiteral("0.0")), 0);
    QVERIFY(none.CustomNumFormat(2).isEmpty());
    QCOMPARE(none.AddPicture2(QByteArray("x")), -1);
    QCOMPARE(none.PictureSize(), 0);
    QVERIFY(none.GetPicture(0).isEmpty());
    QVERIFY(!none.SetDate1904(true));
    QCOMPARE(none.DatePack(2024, 1, 1), 0.0);
    // DateUnpack is given null out pointers and must simply return false.
    QVERIFY(!none.DateUnpack(1, nullptr, nullptr, nullptr));
    // Even with nothing behind it, ErrorToMessage gives a non-empty explanation.
    QVERIFY(!none.ErrorToMessage().isEmpty());

    LibXLExcelSheet s; // no book, no sheet
    LibXLExcelFormat f;
    int a = 0, b = 0, c = 0, d = 0;
    // A default-constructed sheet answers the same way: empty cell type, zero sizes and margins,
    // empty texts, and -1 wherever an index is asked for.
    QCOMPARE(s.GetCellType(0, 0), LibXLExcelSheet::CELLTYPE_EMPTY);
    QVERIFY(!s.IsFormula(0, 0));
    QVERIFY(!s.IsDate(0, 0));
    QVERIFY(s.ReadStr(0, 0).isEmpty());
    QVERIFY(s.ReadFormula(0, 0).isEmpty());
    QVERIFY(s.ReadComment(0, 0).isEmpty());
    QCOMPARE(s.ReadNum(0, 0), 0.0);
    QVERIFY(!s.ReadBool(0, 0));
    QVERIFY(s.ReadRichStr(0, 0).isEmpty());
    QVERIFY(!s.WriteStr(0, 0, QStringLiteral("x")));
    QVERIFY(!s.WriteStr(0, 0, QStringLiteral("x"), f));
    QVERIFY(!s.WriteNum(0, 0, 1));
    QVERIFY(!s.WriteBool(0, 0, true));
    QVERIFY(!s.WriteBlank(0, 0, f));
    QVERIFY(!s.WriteFormulaStr(0, 0, QStringLiteral("A1"), QStringLiteral("x")));
    QVERIFY(!s.WriteFormulaNum(0, 0, QStringLiteral("A1"), 1));
    QVERIFY(!s.WriteFormulaBool(0, 0, QStringLiteral("A1"), true));
    QVERIFY(!s.WriteRichStr(0, 0, {}));
    QVERIFY(!s.WriteComment(0, 0, QStringLiteral("c")));
    QVERIFY(!s.RemoveComment(0, 0));
    QVERIFY(!s.CopyCell(0, 0, 1, 1));
    QVERIFY(s.CellFormat(0, 0).IsNull());
    QVERIFY(!s.SetCellFormat(0, 0, f));
    QVERIFY(!s.Clear());
    QVERIFY(!s.SetCol(0, 0, 10));
    QVERIFY(!s.SetColPx(0, 0, 10));
    QVERIFY(!s.SetColHidden(0, true));
    QCOMPARE(s.ColWidth(0), 0.0);
    QCOMPARE(s.ColWidthPX(0), 0.0);
    QCOMPARE(s.RowHeight(0), 0.0);
    QCOMPARE(s.RowHeightPX(0), 0.0);
    QVERIFY(!s.ColHidden(0));
    QVERIFY(!s.SetRow(0, 10));
    QVERIFY(!s.SetRowPx(0, 10));
    QVERIFY(!s.SetRowHidden(0, true));
    QVERIFY(!s.RowHidden(0));
    QVERIFY(!s.InsertRow(0, 1));
    QVERIFY(!s.InsertCol(0, 1));
    QVERIFY(!s.RemoveRow(0, 1));
    QVERIFY(!s.RemoveCol(0, 1));
    QVERIFY(!s.GroupRows(0, 1));
    QVERIFY(!s.GroupCols(0, 1));
    QVERIFY(!s.SetAutoFitArea());
    QVERIFY(!s.SetMerge(0, 1, 0, 1));
    QVERIFY(!s.GetMerge(0, 0, &a, &b, &c, &d));
    QVERIFY(!s.DelMerge(0, 0));
    QCOMPARE(s.MergeSize(), 0);
    QVERIFY(!s.Merge(0, &a, &b, &c, &d));
    QVERIFY(!s.DelMergeByIndex(0));
    QCOMPARE(s.PictureSize(), 0);
    // Queries that return an index give -1 for 'none', since 0 is a valid index.
    QCOMPARE(s.GetPicture(0, &a, &b, &c, &d), -1);
    QVERIFY(!s.SetPicture(0, 0, 0));
    QVERIFY(!s.SetPicture2(0, 0, 0, 1, 1));
    QVERIFY(!s.RemovePictureByIndex(0));
    QCOMPARE(s.HyperlinkSize(), 0);
    QVERIFY(s.Hyperlink(0, &a, &b, &c, &d).isEmpty());
    QVERIFY(!s.AddHyperlink(QStringLiteral("http://x"), 0, 0, 0, 0));
    QVERIFY(!s.DelHyperlink(0));
    QCOMPARE(s.HyperlinkIndex(0, 0), -1);
    QVERIFY(!s.GetNamedRange(QStringLiteral("n"), &a, &b, &c, &d));
    QVERIFY(!s.SetNamedRange(QStringLiteral("n"), 0, 0, 0, 0));
    QVERIFY(!s.DelNamedRange(QStringLiteral("n")));
    QCOMPARE(s.NamedRangeSize(), 0);
    QVERIFY(s.NamedRange(0, &a, &b, &c, &d).isEmpty());
    QVERIFY(!s.SetAutoFilter(0, 1, 0, 1));
    QVERIFY(!s.GetAutoFilter(&a, &b, &c, &d));
    QVERIFY(!s.RemoveFilter());
    QVERIFY(!s.AddDataValidation(QStringLiteral("list"), QString(), 0, 0, 0, 0, QStringLiteral("\"a\"")));
    QCOMPARE(s.DataValidationSize(), 0);
    QVERIFY(s.DataValidation(0, &a, &b, &c, &d).isEmpty());
    QVERIFY(!s.RemoveDataValidations());
    QCOMPARE(s.MarginLeft(), 0.0);
    QCOMPARE(s.MarginRight(), 0.0);
    QCOMPARE(s.MarginTop(), 0.0);
    QCOMPARE(s.MarginBottom(), 0.0);
    QCOMPARE(s.HeaderMargin(), 0.0);
    QCOMPARE(s.FooterMargin(), 0.0);
    QVERIFY(!s.SetMarginLeft(1));
    QVERIFY(!s.SetMarginRight(1));
    QVERIFY(!s.SetMarginTop(1));
    QVERIFY(!s.SetMarginBottom(1));
    QVERIFY(s.Header().isEmpty());
    QVERIFY(s.Footer().isEmpty());
    QVERIFY(!s.SetHeader(QStringLiteral("h")));
    QVERIFY(!s.SetFooter(QStringLiteral("f")));
    QVERIFY(!s.SetPrintArea(0, 1, 0, 1));
    QVERIFY(!s.PrintArea(&a, &b, &c, &d));
    QVERIFY(!s.ClearPrintArea());
    QVERIFY(!s.SetPrintRepeatRows(0, 1));
    QVERIFY(!s.PrintRepeatRows(&a, &b));
    QVERIFY(!s.SetPrintRepeatCols(0, 1));
    QVERIFY(!s.PrintRepeatCols(&a, &b));
    QVERIFY(!s.ClearPrintRepeats());
    QVERIFY(!s.SetPrintFit());
    QVERIFY(!s.GetPrintFit(&a, &b));
    QCOMPARE(s.PrintZoom(), 0);
    QVERIFY(!s.SetPrintZoom(100));
    QCOMPARE(s.Zoom(), 0);
    QVERIFY(!s.SetZoom(100));
    QVERIFY(!s.DisplayGridlines());
    QVERIFY(!s.SetDisplayGridlines(true));
    QVERIFY(!s.PrintGridlines());
    QVERIFY(!s.SetPrintGridlines(true));
    QVERIFY(!s.HCenter());
    QVERIFY(!s.SetHCenter(true));
    QVERIFY(!s.VCenter());
    QVERIFY(!s.SetVCenter(true));
    QVERIFY(!s.Landscape());
    QVERIFY(!s.SetLandscape(true));
    QCOMPARE(s.Paper(), 0);
    QVERIFY(!s.SetPaper(9));
    QVERIFY(!s.SetHorPageBreak(1));
    QCOMPARE(s.GetHorPageBreakSize(), 0);
    QCOMPARE(s.GetHorPageBreak(0), -1);
    QVERIFY(!s.SetVerPageBreak(1));
    QCOMPARE(s.GetVerPageBreakSize(), 0);
    QCOMPARE(s.GetVerPageBreak(0), -1);
    QVERIFY(!s.Split(1, 1));
    QVERIFY(!s.SplitInfo(&a, &b));
    QVERIFY(!s.GetTopLeftView(&a, &b));
    QVERIFY(!s.SetTopLeftView(1, 1));
    QVERIFY(!s.TabColor().isValid());
    QVERIFY(!s.SetTabColor(Qt::red));
    QVERIFY(!s.RightToLeft());
    QVERIFY(!s.SetRightToLeft(true));
    QVERIFY(!s.Hidden());
    QVERIFY(!s.SetHidden(true));
    QVERIFY(!s.Protect());
    QVERIFY(!s.SetProtect(true));
    // Even address conversion needs a sheet here: RowColToAddr gives empty text and AddrToRowCol
    // gives false.
    QVERIFY(s.RowColToAddr(0, 0).isEmpty());
    QVERIFY(!s.AddrToRowCol(QStringLiteral("A1"), &a, &b));
    QCOMPARE(s.FirstRow(), 0);
    QCOMPARE(s.LastRow(), 0);
    QCOMPARE(s.FirstCol(), 0);
    QCOMPARE(s.LastCol(), 0);
    QVERIFY(s.Name().isEmpty());
    QVERIFY(!s.SetName(QStringLiteral("n")));
    QVERIFY(!s.ErrorToMessage().isEmpty());

    // A default-constructed format is null and refuses every setter; its getters give 0, false, no
    // alignment and an invalid colour.
    QVERIFY(f.IsNull());
    QVERIFY(!f.SetFont(QFont()));
    QVERIFY(!f.SetAlignment(Qt::AlignLeft));
    QVERIFY(!f.SetNumFormat(2));
    QVERIFY(!f.SetWrap(true));
    QVERIFY(!f.SetBorder(LibXLExcelFormat::BorderThin));
    QVERIFY(!f.SetFillColor(Qt::red));
    QVERIFY(!f.SetFontColor(Qt::red));
    QVERIFY(!f.SetLocked(false));
    QVERIFY(!f.SetHidden(true));
    QVERIFY(!f.SetRotation(90));
    QCOMPARE(f.NumFormat(), 0);
    QVERIFY(!f.Wrap());
    QCOMPARE(f.GetAlignment(), Qt::Alignment());
    QVERIFY(!f.FillColor().isValid());
}

void TestLibXLExcel::addSheetRules()
{
    LibXLExcel book;
    // An empty name brings a warning, but the sheet is still created, under the name Sheet1.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sheet名称不能为空")));
    std::unique_ptr<LibXLExcelSheet> unnamed(book.AddSheet(QString()));
    QVERIFY(unnamed);
    QCOMPARE(book.GetSheetCount(), 1);
    QCOMPARE(unnamed->Name(), QStringLiteral("Sheet1")); // a nameless sheet would not open elsewhere
    // A new sheet's default row height is 14.25 points, which is 19 pixels.
    QCOMPARE(unnamed->RowHeight(0), 14.25);
    QCOMPARE(unnamed->RowHeightPX(0), 19.0);

    // Names clash without regard to case, so 'sheet1' collides with 'Sheet1'; the warning and
    // ErrorToMessage both carry the underlying reason, which mentions 'exists'.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^创建工作簿 'sheet1' 失败!\r\n 原因:.+exists")));
    QVERIFY(!book.AddSheet(QStringLiteral("sheet1")));
    QVERIFY(book.ErrorToMessage().contains(QStringLiteral("exists")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^创建工作簿 'a/b' 失败!")));
    // '/' is refused in a sheet name.
    QVERIFY(!book.AddSheet(QStringLiteral("a/b")));

    // InsertSheet at 0 puts the sheet first, and MoveSheet(0, 1) then moves it to index 1.
    std::unique_ptr<LibXLExcelSheet> first(book.InsertSheet(0, QStringLiteral("封面")));
    QVERIFY(first);
    QCOMPARE(std::unique_ptr<LibXLExcelSheet>(book.GetSheet(0))->Name(), QStringLiteral("封面"));
    QVERIFY(book.MoveSheet(0, 1));
    QCOMPARE(std::unique_ptr<LibXLExcelSheet>(book.GetSheet(1))->Name(), QStringLiteral("封面"));
    // SetActiveSheet takes the sheet object itself, and GetActiveSheet hands back a new object for
    // that sheet.
    QVERIFY(book.SetActiveSheet(first.get()));
    QCOMPARE(std::unique_ptr<LibXLExcelSheet>(book.GetActiveSheet())->Name(), QStringLiteral("封面"));
    // After the move, index 0 is Sheet1, so Sheet1 is deleted and the inserted sheet, still held
    // in first, remains; index 3 does not exist.
    QVERIFY(book.DelSheet(0));
    QCOMPARE(book.GetSheetCount(), 1);
    QVERIFY(!book.DelSheet(3));
}

void TestLibXLExcel::getSheetByNameIsExact()
{
    LibXLExcel book;
    // AddSheet's result belongs to the caller; deleting it leaves the sheet in the book, as
    // GetSheetByName shows.
    delete book.AddSheet(QStringLiteral("Prices"));
    delete book.AddSheet(QStringLiteral("汇总"));
    std::unique_ptr<LibXLExcelSheet> s(book.GetSheetByName(QStringLiteral("汇总")));
    QVERIFY(s);
    QCOMPARE(s->Name(), QStringLiteral("汇总"));
    // Lookup by name is exact, unlike AddSheet's clash check: a different case or a trailing blank
    // finds nothing.
    QVERIFY(!book.GetSheetByName(QStringLiteral("prices")));
    QVERIFY(!book.GetSheetByName(QStringLiteral("Prices ")));
    QVERIFY(!book.GetSheetByName(QString()));
}

void TestLibXLExcel::setColRefusalIsLogged()
{
    LibXLExcel book;
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("S")));
    // The reversed column range 5..2 is refused with a warning that holds the columns as [5:2] and
    // the width as [characters:pixels]; the widths here fit 7 pixels per character plus 5, so 10
    // gives 75 and 20 gives 145.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^设置列\\[5:2\\]宽\\[10:75\\]不成功!原因:.+")));
    QVERIFY(!s->SetCol(5, 2, 10));
    QVERIFY(s->ErrorToMessage().contains(QStringLiteral("columns")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^设置列\\[0:0\\]宽\\[300:")));
    // A width of 300 characters is refused, and so is column 16384, one past XFD.
    QVERIFY(!s->SetCol(0, 0, 300));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^设置列\\[0:16384\\]")));
    QVERIFY(!s->SetCol(0, 16384, 10));

    // SetCol sets every column from first to last inclusive, here 1 to 3.
    QVERIFY(s->SetCol(1, 3, 20));
    QCOMPARE(s->ColWidth(2), 20.0);
    QCOMPARE(s->ColWidthPX(2), 145.0);
    // A pixel width set on column 2 alone leaves its neighbours at 20 characters.
    QVERIFY(s->SetColPx(2, 2, 64));
    QCOMPARE(s->ColWidthPX(2), 64.0);
    QCOMPARE(s->ColWidth(1), 20.0);
    QCOMPARE(s->ColWidth(3), 20.0);
    // Row heights convert at 0.75 point per pixel, so 40 pixels are 30 points.
    QVERIFY(s->SetRowPx(4, 40));
    QCOMPARE(s->RowHeight(4), 30.0);
    QCOMPARE(s->RowHeightPX(4), 40.0);
}

// A format is either '#N' for built-in id N, told apart by the '#' and a length of at most three,
// or a custom code; custom codes that start with '#', such as '#,##0.000', are longer than three
// and so stay custom.
void TestLibXLExcel::readStr_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format"); // a built-in id as "#N" or a custom code
    QTest::addColumn<QString>("expected");

    // Scientific notation read as a number and shown by the format.
    QTest::newRow("1e-5 fmt 2") << 1e-5 << "#2"
                                << "0.00";
    QTest::newRow("1.5e-5 fmt 4") << 1.5e-5 << "#4"
                                  << "0.00";
    // Without an exponent in the format, large numbers are written out in full, never in E
    // notation: 1.23456e10 shows as 12345600000.
    QTest::newRow("1.23456e10 fmt 1") << 1.23456e10 << "#1"
                                      << "12345600000";
    QTest::newRow("2.5e20 fmt 3") << 2.5e20 << "#3"
                                  << "250000000000000000000";
    // General shows 1e-5 as 0.00001 and 1e21 in full.
    QTest::newRow("1e-5 general") << 1e-5 << "#0"
                                  << "0.00001";
    QTest::newRow("1e21 general") << 1e21 << "#0"
                                  << "1000000000000000000000";
    // 1.23456e-3 under a code with three decimals shows as 0.001.
    QTest::newRow("custom escapes") << 1.23456e-3 << "0.000\\ "
                                    << "0.001";
    QTest::newRow("custom 1e-7") << 1.5e-7 << "0.0000000"
                                 << "0.0000002";
    // Rounding: up when the next digit is above 4, from 15 significant digits.
    QTest::newRow("2.675") << 2.675 << "#2"
                           << "2.68";
    // 0.125 is exact in binary, and a 5 rounds up, giving 0.13 rather than the 0.12 of
    // round-half-to-even.
    QTest::newRow("0.125") << 0.125 << "#2"
                           << "0.13";
    // Rounding 9.995 carries through every digit to 10.00.
    QTest::newRow("9.995 carries") << 9.995 << "#2"
                                   << "10.00";
    QTest::newRow("0.5 to 0") << 0.5 << "#1"
                              << "1";
    QTest::newRow("0.4999 to 0") << 0.4999 << "#1"
                                 << "0";
    // The magnitude is rounded and the sign put back: -1.005 gives -1.01.
    QTest::newRow("negative") << -1.005 << "#4"
                              << "-1.01";
    // In a one-section code, a negative value that rounds to zero loses its sign: 0.00, not -0.00.
    QTest::newRow("negative to zero") << -0.001 << "#2"
                                      << "0.00";
    // Padding of missing decimals.
    QTest::newRow("padding") << 12.0 << "0.000"
                             << "12.000";
    // '#' places drop trailing zeros, so 12.5 under 0.0## shows one decimal.
    QTest::newRow("optional decimals") << 12.5 << "0.0##"
                                       << "12.5";
    // Formats beyond 1 to 4.
    QTest::newRow("grouping") << 1234567.891 << "#,##0.000"
                              << "1,234,567.891";
    // With two sections, the second serves negatives without an added minus: -5 gives (5.00).
    QTest::newRow("parentheses") << -5.0 << "#,##0.00;(#,##0.00)"
                                 << "(5.00)";
    // Built-in 10 multiplies by 100 and shows two decimals: 0.256 gives 25.60%.
    QTest::newRow("percent") << 0.256 << "#10"
                             << "25.60%";
    QTest::newRow("literal text") << 3.0 << "0\"台\""
                                  << "3台";
    // Built-in 11 shows 123456, which is 1.23456E+05, with two decimals.
    QTest::newRow("scientific format") << 123456.0 << "#11"
                                       << "1.23E+05";
    // Built-in 49 is the text format; a number under it reads as General would show it.
    QTest::newRow("text format") << 42.5 << "#49"
                                 << "42.5";
    // Serial 45000 is 15 March 2023, and ReadStr shows built-in date format 14 as yyyy-mm-dd.
    QTest::newRow("date") << 45000.0 << "#14"
                          << "2023-03-15";
    // 0.5732638889 of a day is 49530 of 86400 seconds, which is 13:45:30.
    QTest::newRow("date time") << 45351.5732638889 << "yyyy-mm-dd hh:mm:ss"
                               << "2024-02-29 13:45:30";
    // 0.75 of a day is 18:00, shown with seconds.
    QTest::newRow("time") << 0.75 << "#20"
                          << "18:00:00";

    // What spreadsheet programs show. Each text below was checked once by hand
    // against LibreOffice 7.4 (libreoffice-calc-nogui, headless, the cell
    // exported "as shown" to CSV) for the same value and format code, and
    // agrees, except where a row says otherwise: "LO: ..." gives LibreOffice's
    // text where it differs on purpose.
    auto row = [](const char* name, double value, const char* format, const char* expected) {
        QTest::newRow(name) << value << QString::fromUtf8(format) << QString::fromUtf8(expected);
    };
    // Built-in formats by id.
    row("44 accounting", 2416.67, "#44", " $2,416.67 ");
    row("44 negative", -2416.67, "#44", " $(2,416.67)");
    // A zero under the accounting codes shows a dash in place of digits.
    row("44 zero", 0, "#44", " $-   ");
    row("43 zero", 0, "#43", " -   ");
    row("43 negative", -1234.5, "#43", " (1,234.50)");
    row("41", 1234, "#41", " 1,234 ");
    row("42", 1234, "#42", " $1,234 ");
    // Negatives under these currency and grouping built-ins are shown in parentheses, without a
    // minus.
    row("5 negative", -5, "#5", "($5)");
    row("38 negative", -1234, "#38", "(1,234)");
    // A fraction takes the closest value the places allow: one-digit denominators give 3 1/7
    // (0.142857 against 0.14159), and two digits give 3 14/99 (0.141414).
    row("12 fraction", 3.14159, "#12", "3 1/7");
    row("13 fraction", 3.14159, "#13", "3 14/99");
    row("9 percent", 0.5, "#9", "50%");
    // Built-in 48 keeps the exponent a multiple of three: 12345 is 12.345E+3, shown as 12.3E+3.
    row("48 engineering", 12345, "#48", "12.3E+3");
    // General within a custom code.
    row("General_)", 17846, "General_)", "17846 ");
    row("[Red]General", -5, "[Red]General", "-5");
    row("text and General", 17846, "\"Total \"General", "Total 17846");
    // Locale tags in brackets are left out of the shown text.
    row("locale General", 7, "[$-1010409]General", "7");
    row("DBNum1 General", 7, "[DBNum1][$-804]General", "7"); // LO: 七 (numerals under [DBNum1] are not drawn here)
    // Not checked in LibreOffice: its en-US locale reads the Chinese name of General as text.
    row("Chinese General", 12.5, "G/通用格式", "12.5");
    row("Chinese General and text", 3, "G/通用格式\"米\"", "3米");
    // Digits spread over places with text between them.
    row("postcode", 4227200310, "00000\\-00000", "42272-00310");
    row("phone", 13812345678, "000\\-0000\\-0000", "138-1234-5678");
    // '#' shows no leading zeros, so with only two digits for seven places the literal dash is
    // left in front: -12.
    row("few digits", 12, "###-####", "-12");
    // Fractions.
    row("?/?", 0.3333, "?/?", "1/3");
    // With '?/?' and no whole part, 2.5 shows as the improper fraction 5/2.
    row("?/? improper", 2.5, "?/?", "5/2");
    // Below one: '#' shows nothing, then comes the separating blank, the numerator padded to two
    // (' 1'), '/', and the denominator padded ('4 '), giving '  1/4 '.
    row("# ?\?/?\? below one", 0.25, "# ?\?/?\?", "  1/4 ");
    // A whole number shows blanks where the fraction would be.
    row("# ?/? whole", 3, "# ?/?", "3    ");
    row("# ?/? negative", -3.14159, "# ?/?", "-3 1/7");
    // A fixed denominator rounds to it: 0.3 × 8 = 2.4, so 2/8, and '#' shows no zero whole part.
    row("eighths", 0.3, "# ?/8", " 2/8");
    // 0.98 × 16 = 15.68 rounds to 16/16, which carries into the whole part: 14 becomes 15 and the
    // fraction turns to blanks.
    row("sixteenths, none", 14.98, "# ?\?/16", "15    ");
    // Sections, conditions, scaling, exponents, currencies.
    row("zero section", 0, "#,##0.00;-#,##0.00;\"zero\"", "zero");
    // An empty negative section shows nothing at all.
    row("empty negative section", -5, "0;;", "");
    // A bracketed condition picks the section; the minus of -5 is not shown, because the section
    // supplies its own text.
    row("condition", -5, "[<0]\"neg\"0;\"pos\"0", "neg5");
    // The section is picked by the sign before rounding: -0.001 takes the negative section and
    // shows (0.00), unlike the one-section row above, which gives 0.00.
    row("negative section near zero", -0.001, "#,##0.00;(#,##0.00)", "(0.00)");
    // Each comma after the last digit place divides by 1000: 1234567 becomes 1234.567 and shows as
    // 1,235, and two commas divide 1234567890 by a million to give 1234.6.
    row("thousands scaled", 1234567, "#,##0,", "1,235");
    row("millions scaled", 1234567890, "0.0,,", "1234.6");
    // The '##0' mantissa keeps the exponent a multiple of three: 0.000123 is 123.0E-6.
    row("engineering small", 0.000123, "##0.0E+0", "123.0E-6");
    row("padded mantissa", 12345, "00.0E+0", "01.2E+4");
    // 'E-' shows a sign only for negative exponents, so 1.23456E+05 prints as 1.23E05.
    row("E- exponent", 123456, "0.00E-00", "1.23E05");
    // Three whole places step the exponent by threes: 987654321.987 is 987.65E6, shown as 988E6.
    row("exponent in steps of three", 987654321.987, "??0E-0", "988E6");
    // Four whole places step the exponent by fours: 12 is 0012.0E0, with the quoted '$' put in
    // front.
    row("exponent in steps of four", 12, "\"$\"0000.0#E-0", "$0012.0E0");
    row("small, steps of four", 1e-7, "0000.???E+00", "0010.   E-08");
    row("zero mantissa", 0, "\"Total \"#.0#E-0", "Total 0.0E0");
    // A code that starts at the decimal point still shows the whole part: 12.5 gives 12.50.
    row("no whole places", 12.5, ".00", "12.50");
    // The minus goes before the literal text: -$5.00, not $-5.00.
    row("sign before text", -5, "\"$\"0.00", "-$5.00");
    // The currency sign is taken from the [$...-804] tag, and the locale part is dropped.
    row("currency before", 1234.5, "[$¥-804]#,##0.00", "¥1,234.50");
    row("currency after", 1234.5, "#,##0.00 [$€-407]", "1,234.50 €");
    row("optional decimals gone", 5, "#.##", "5");
    // '?' pads a missing decimal with a blank: 1.5 gives '1.5 '.
    row("? decimal", 1.5, "0.0?", "1.5 ");
    // A code of '#' places alone shows nothing for zero.
    row("# shows no zero", 0, "#,###", "");
    // -0.0012 is -0.12%, rounded to one decimal as -0.1%; it keeps its sign because it does not
    // round to zero.
    row("percent negative", -0.0012, "0.0%", "-0.1%");
    // A second section holding '@' is the text section, not a negative one, so -42.5 uses the
    // first section with a minus.
    row("text section", -42.5, "0.00;@", "-42.50");
    // Codes common in Chinese workbooks.
    row("red minus", -1234.5, "#,##0.00_ ;[Red]-#,##0.00 ", "-1,234.50 ");
    // The escaped parentheses are literal; the negative section supplies them, and no minus is
    // added.
    row("red parentheses", -3.5, "0.00_);[Red]\\(0.00\\)", "(3.50)");
    // The second section puts its own minus after the ¥ sign.
    row("yuan", -1234.5, "¥#,##0.00;¥-#,##0.00", "¥-1,234.50");
    row("yuan by locale", -1234.5, "[$¥-804]#,##0.00;[Red][$¥-804]-#,##0.00", "¥-1,234.50");
    row("unit after", 12.5, "0.00\"元\"", "12.50元");
    // A third section holding a quoted dash shows - for zero.
    row("dash for zero", 0, "#,##0;-#,##0;\"-\"", "-");
    // [=0] with empty text hides a zero; the next row shows other values falling through to
    // General.
    row("zero hidden by condition", 0, "[=0]\"\";General", "");
    row("General after a condition", 5.5, "[=0]\"\";General", "5.5");
    // Dates and times, in the forms ReadStr gives them (checked in LibreOffice
    // under the same form: "yyyy-mm-dd", "hh:mm:ss", "[hh]:mm:ss").
    row("serial 1", 1, "yyyy-mm-dd", "1900-01-01");   // LO: 1899-12-31 (no 1900 leap day there)
    row("serial 59", 59, "yyyy-mm-dd", "1900-02-28"); // LO: 1900-02-27
    row("serial 60", 60, "yyyy-mm-dd", "1900-02-29"); // LO: 1900-02-28
    row("serial 61", 61, "yyyy-mm-dd", "1900-03-01");
    row("serial 0", 0, "yyyy-mm-dd", "1899-12-31"); // the day before 1900-01-01; LO: 1899-12-30
    row("date only", 45000.75, "yyyy-mm-dd", "2023-03-15");
    // The time comes from the fraction alone, so 1.5 is noon of day 1; ReadStr adds the seconds.
    row("time only past a day", 1.5, "hh:mm;@", "12:00:00");
    // A system time tag gives the same form; 1.75 is 18:00 of day 1.
    row("system time", 1.75, "[$-F400]h:mm:ss AM/PM", "18:00:00");
    // Elapsed hours do not wrap at a day: 10.63206018518519 days are 255 hours (10 × 24 + 15), 10
    // minutes and 10 seconds.
    row("elapsed hours", 10.63206018518519, "[h]:mm", "255:10:10");
    row("elapsed hh", 10.63206018518519, "[hh]:mm:ss", "255:10:10");
    row("date and time at midnight", 45000, "yyyy-mm-dd hh:mm", "2023-03-15 00:00:00");
    // 1e-8 of a day is under a millisecond, so the time rounds up to midnight and the date moves
    // on to 16 March.
    row("date and time rounding", 45000.99999999, "yyyy-mm-dd hh:mm:ss", "2023-03-16 00:00:00");
    // 0.1234567 of a day is 10666.65888 seconds: 2 h 57 min 46.66 s.
    row("hundredths of a second", 0.1234567, "hh:mm:ss.00", "02:57:46.66");
}

void TestLibXLExcel::readStr()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    LibXLExcel book;
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("S")));
    LibXLExcelFormat f = book.AddFormat();
    // '#' plus at most two digits picks a built-in id ('#44' gives 44); any other text is
    // registered with AddCustomNumFormat, and the id it returns is set on the format.
    QVERIFY(f.SetNumFormat(format.startsWith(QLatin1Char('#')) && format.size() <= 3
                               ? format.mid(1).toInt()
                               : book.AddCustomNumFormat(format)));
    // Writes the number at D4 with the format; ReadStr must return the formatted text, not the
    // bare number.
    QVERIFY(s->WriteNum(3, 2, value, f));
    QCOMPARE(s->ReadStr(3, 2), expected);
}

void TestLibXLExcel::datesRoundTripThroughTheLeapDay()
{
    // DatePack, ReadStr and DateUnpack agree on the 1900 date system's serials,
    // 29 February 1900 (serial 60) included.
    LibXLExcel book;
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("S")));
    LibXLExcelFormat date = book.AddFormat();
    QVERIFY(date.SetNumFormat(book.AddCustomNumFormat(QStringLiteral("yyyy-mm-dd"))));
    const struct
    {
        int y, m, d;
        double serial;
    } days[] = {{1900, 1, 1, 1}, {1900, 2, 28, 59}, {1900, 2, 29, 60}, {1900, 3, 1, 61}, {2024, 2, 29, 45351}};
    for (const auto& e : days) {
        const QString text =
            QStringLiteral("%1-%2-%3").arg(e.y).arg(e.m, 2, 10, QLatin1Char('0')).arg(e.d, 2, 10, QLatin1Char('0'));
        QCOMPARE(book.DatePack(e.y, e.m, e.d), e.serial);
        QVERIFY(s->WriteNum(0, 0, e.serial, date));
        QCOMPARE(s->ReadStr(0, 0), text);
        int y = 0, m = 0, d = 0;
        // Adding 0.25, six in the morning, checks that DateUnpack keeps the date and drops the
        // time of day.
        QVERIFY(book.DateUnpack(e.serial + 0.25, &y, &m, &d));
        QCOMPARE(QStringLiteral("%1-%2-%3").arg(y).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0')),
                 text);
    }
    // In the 1904 date system, day 0 is 1 January 1904, so 2 January is serial 1.
    QVERIFY(book.SetDate1904(true));
    QCOMPARE(book.DatePack(1904, 1, 2), 1.0);
}

void TestLibXLExcel::addressesOverTheWholeSheet()
{
    LibXLExcel book;
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("S")));
    // Column letters count bijectively in base 26: 25 is Z, 26 is AA, 701 is ZZ (26 + 26 × 26 − 1)
    // and 702 is AAA.
    QCOMPARE(s->RowColToAddr(0, 0), QStringLiteral("A1"));
    QCOMPARE(s->RowColToAddr(0, 25), QStringLiteral("Z1"));
    QCOMPARE(s->RowColToAddr(0, 26), QStringLiteral("AA1"));
    QCOMPARE(s->RowColToAddr(0, 701), QStringLiteral("ZZ1"));
    QCOMPARE(s->RowColToAddr(0, 702), QStringLiteral("AAA1"));
    // The last row and column of a sheet, 1048575 and 16383, give XFD1048576.
    QCOMPARE(s->RowColToAddr(1048575, 16383), QStringLiteral("XFD1048576"));
    // The third argument says whether the row is relative and the fourth whether the column is;
    // false puts a '$' before that part.
    QCOMPARE(s->RowColToAddr(4, 1, false, false), QStringLiteral("$B$5"));
    QCOMPARE(s->RowColToAddr(4, 1, false, true), QStringLiteral("B$5"));
    QCOMPARE(s->RowColToAddr(4, 1, true, false), QStringLiteral("$B5"));
    // Indexes outside the sheet, on either side, give empty text.
    QVERIFY(s->RowColToAddr(1048576, 0).isEmpty());
    QVERIFY(s->RowColToAddr(0, 16384).isEmpty());
    QVERIFY(s->RowColToAddr(-1, 0).isEmpty());

    // Every column, and rows across the whole range, both ways and both kinds.
    for (int col = 0; col < 16384; ++col)
        for (int row : {0, 9, 99999, 1048575}) {
            for (bool rel : {true, false}) {
                // rel picks one of the two mixed forms, so both '$'-row and '$'-column addresses
                // round trip; rowRel and colRel start opposite to the expected result, so
                // AddrToRowCol must set them.
                const QString a = s->RowColToAddr(row, col, rel, !rel);
                int r = -1, c = -1;
                bool rowRel = !rel, colRel = rel;
                QVERIFY2(s->AddrToRowCol(a, &r, &c, &rowRel, &colRel), qPrintable(a));
                QVERIFY2(r == row && c == col && rowRel == rel && colRel == !rel, qPrintable(a));
            }
        }
    // Rows across the whole range, in steps of 997, all on one column.
    for (int row = 0; row < 1048576; row += 997) {
        int r = -1, c = -1;
        QVERIFY(s->AddrToRowCol(s->RowColToAddr(row, 700), &r, &c));
        QVERIFY(r == row && c == 700);
    }
    int r = 0, c = 0;
    // Refused: empty text, a lone letter or a lone number, row 0, a column past XFD, a row past
    // 1048576, a number before the letters, letters after the row, a bare '$', four letters, a
    // minus and a blank.
    for (const char* bad : {"", "A", "1", "A0", "XFE1", "A1048577", "1A", "A1B", "$", "AAAA1", "A-1", "A 1"})
        QVERIFY2(!s->AddrToRowCol(QString::fromLatin1(bad), &r, &c), bad);
    // Lower-case letters are accepted.
    QVERIFY(s->AddrToRowCol(QStringLiteral("xfd1048576"), &r, &c));
    QVERIFY(r == 1048575 && c == 16383);
}

void TestLibXLExcel::rowsColumnsMergesAndShifts()
{
    LibXLExcel book;
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("S")));
    // Each cell holds r × 10 + c, so a value tells where a cell started before the shifts below.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            QVERIFY(s->WriteNum(r, c, r * 10 + c));
    QVERIFY(s->SetMerge(1, 2, 1, 2));
    // B2:C3 is merged; C3:D4 overlaps it and is refused, as is a merge of one cell.
    QVERIFY(!s->SetMerge(2, 3, 2, 3)); // overlaps
    QVERIFY(!s->SetMerge(0, 0, 0, 0)); // one cell
    int r1, r2, c1, c2;
    // GetMerge finds the merge from any cell inside it, here C3.
    QVERIFY(s->GetMerge(2, 2, &r1, &r2, &c1, &c2));
    QVERIFY(r1 == 1 && r2 == 2 && c1 == 1 && c2 == 2);
    QVERIFY(!s->GetMerge(0, 0, &r1, &r2, &c1, &c2));
    QVERIFY(s->WriteComment(4, 0, QStringLiteral("note"), QStringLiteral("me")));
    QVERIFY(s->AddHyperlink(QStringLiteral("https://example.com"), 5, 5, 3, 3));

    // Rows 1 and 2 are inserted: 11 moves from B2 to B4, the merge's rows 1–2 become 3–4, the
    // comment moves from row 4 to 6 and the link from row 5 to 7.
    QVERIFY(s->InsertRow(1, 2)); // two rows before row 1
    QCOMPARE(s->ReadNum(3, 1), 11.0);
    QVERIFY(s->GetCellType(1, 0) == LibXLExcelSheet::CELLTYPE_EMPTY);
    QVERIFY(s->GetMerge(3, 1, &r1, &r2, &c1, &c2));
    QVERIFY(r1 == 3 && r2 == 4);
    QCOMPARE(s->ReadComment(6, 0), QStringLiteral("note"));
    QCOMPARE(s->HyperlinkIndex(7, 3), 0);
    // Removing column A moves 11 into column 0, drops the comment that lived in that column, and
    // shifts the merge's columns 1–2 to 0–1.
    QVERIFY(s->RemoveCol(0, 0));
    QCOMPARE(s->ReadNum(3, 0), 11.0);
    QVERIFY(s->ReadComment(6, 0).isEmpty()); // its column went
    QVERIFY(s->GetMerge(3, 0, &r1, &r2, &c1, &c2));
    QVERIFY(c1 == 0 && c2 == 1);
    QVERIFY(s->RemoveRow(3, 4)); // the merged rows go, and the merge with them
    QCOMPARE(s->MergeSize(), 0);
    // The row now at index 3 started as row 3, and its cell now in column 0 started in column 1,
    // hence 31. Eight rows less two leave 6, and four columns less one leave 3.
    QCOMPARE(s->ReadNum(3, 0), 31.0);
    QCOMPARE(s->LastRow(), 6);
    QCOMPARE(s->LastCol(), 3);
    // The third argument collapses the group, hiding its rows.
    QVERIFY(s->GroupRows(1, 2, true));
    QVERIFY(s->RowHidden(2));
    // A1 now holds 1 (it started as B1), and the copy lands at F21.
    QVERIFY(s->CopyCell(0, 0, 20, 5));
    QCOMPARE(s->ReadNum(20, 5), 1.0);
    // Clearing a range that covers every cell empties the sheet, and the extent drops back to 0.
    QVERIFY(s->Clear(0, 100, 0, 100));
    QCOMPARE(s->LastRow(), 0);
}

void TestLibXLExcel::extentFollowsEveryChange()
{
    LibXLExcel book;
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("S")));
    // The extent as 'first-row last-row first-col last-col', with each last value one past the
    // end.
    auto extent = [&] {
        return QStringLiteral("%1 %2 %3 %4").arg(s->FirstRow()).arg(s->LastRow()).arg(s->FirstCol()).arg(s->LastCol());
    };
    QCOMPARE(extent(), QStringLiteral("0 0 0 0"));
    // One cell at D6, which is (5, 3), gives rows 5 to 6 and columns 3 to 4.
    QVERIFY(s->WriteNum(5, 3, 1));
    QCOMPARE(extent(), QStringLiteral("5 6 3 4"));
    QVERIFY(s->WriteStr(2, 7, QStringLiteral("x")));
    QVERIFY(s->SetCellFormat(9, 1, book.AddFormat())); // a blank cell counts
    QCOMPARE(extent(), QStringLiteral("2 10 1 8"));
    QVERIFY(s->SetRow(20, 30)); // a row height is not a cell
    QCOMPARE(extent(), QStringLiteral("2 10 1 8"));
    // Inserting columns 0 and 1 shifts every cell two to the right, so columns 1..8 become 3..10.
    QVERIFY(s->InsertCol(0, 1));
    QCOMPARE(extent(), QStringLiteral("2 10 3 10"));
    // Removing row 9, the formatted blank, leaves cells at rows 2 and 5, now in columns 9 and 5:
    // rows 2..6, columns 5..10.
    QVERIFY(s->RemoveRow(9, 9));
    QCOMPARE(extent(), QStringLiteral("2 6 5 10"));
    QVERIFY(s->CopyCell(0, 0, 2, 9)); // an empty source empties the target
    QCOMPARE(extent(), QStringLiteral("5 6 5 6"));
    QVERIFY(s->Clear(5, 5, 5, 5));
    QCOMPARE(extent(), QStringLiteral("0 0 0 0"));
    // Cells at both far corners stretch the extent over the whole sheet.
    QVERIFY(s->WriteNum(1048575, 16383, 1));
    QVERIFY(s->WriteNum(0, 0, 1));
    QCOMPARE(extent(), QStringLiteral("0 1048576 0 16384"));
    // The loop over the extent in its condition reads the same cells.
    int cells = 0;
    // Each step jumps from 0 straight to the last index and then to LastRow or LastCol, which ends
    // the loop: rows 0 and 1048575 and columns 0 and 16383 make four cells, two of which hold
    // numbers.
    for (int r = s->FirstRow(); r < s->LastRow(); r = r ? s->LastRow() : 1048575)
        for (int c = s->FirstCol(); c < s->LastCol(); c = c ? s->LastCol() : 16383)
            cells += s->GetCellType(r, c) == LibXLExcelSheet::CELLTYPE_NUMBER;
    QCOMPARE(cells, 2);
    // NextRow and NextCol give the next stored row or column after the one given, and -1 when
    // there is none.
    QCOMPARE(s->NextRow(1), 1048575);
    QCOMPARE(s->NextCol(1048575, 0), 16383);
    QCOMPARE(s->NextCol(0, 1), -1);
    QCOMPARE(s->NextRow(1048576), -1);
}

// Builds two sheets holding one of each feature that the description and the openpyxl details
// cover, every setter checked with QVERIFY.
void TestLibXLExcel::buildFullBook(LibXLExcel& book)
{
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("清单")));
    std::unique_ptr<LibXLExcelSheet> s2(book.AddSheet(QStringLiteral("Other sheet")));
    LibXLExcelFormat bold = book.AddFormat();
    QFont font(QStringLiteral("SimSun"));
    font.setPointSizeF(14);
    font.setBold(true);
    QVERIFY(bold.SetFont(font));
    LibXLExcelFormat money = book.AddFormat();
    QVERIFY(money.SetNumFormat(book.AddCustomNumFormat(QStringLiteral("#,##0.000"))));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(9);
    arial.setItalic(true);
    arial.setUnderline(true);
    arial.setStrikeOut(true);
    QVERIFY(money.SetFont(arial));
    QVERIFY(money.SetAlignment(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(money.SetBorder(LibXLExcelFormat::BorderThin));
    QVERIFY(money.SetFillColor(QColor(255, 255, 0)));
    LibXLExcelFormat date = book.AddFormat();
    QVERIFY(date.SetNumFormat(book.AddCustomNumFormat(QStringLiteral("yyyy-mm-dd"))));
    LibXLExcelFormat wrap = book.AddFormat();
    QVERIFY(wrap.SetWrap(true));
    QVERIFY(wrap.SetAlignment(Qt::AlignHCenter | Qt::AlignTop));
    LibXLExcelFormat text = book.AddFormat();
    QVERIFY(text.SetNumFormat(49));

    QVERIFY(s->WriteStr(0, 0, QStringLiteral("编码"), bold));
    QVERIFY(s->WriteStr(0, 1, QStringLiteral("  spaces kept  ")));
    QVERIFY(s->WriteStr(0, 2, QStringLiteral("line one\nline two"), wrap));
    // Markup characters and the literal '_x0041_', a form that spreadsheet XML uses as an escape,
    // must survive a round trip unchanged.
    QVERIFY(s->WriteStr(0, 3, QStringLiteral("<&\"'> and _x0041_ literally")));
    QVERIFY(s->WriteStr(0, 4, QStringLiteral("tab\there")));
    QVERIFY(s->WriteStr(0, 5, QStringLiteral("crlf\r\nkept")));
    QVERIFY(s->WriteStr(1, 0, QStringLiteral("007"), text));
    QVERIFY(s->WriteNum(1, 1, 12));
    QVERIFY(s->WriteNum(1, 2, 1234.5678, money));
    QVERIFY(s->WriteNum(1, 3, -0.125));
    QVERIFY(s->WriteNum(1, 4, 1.5e-7));
    QVERIFY(s->WriteBool(1, 5, true));
    QVERIFY(s->WriteBool(1, 6, false));
    QVERIFY(s->WriteNum(1, 7, book.DatePack(2024, 2, 29), date));
    QVERIFY(s->WriteFormulaNum(1, 8, QStringLiteral("SUM(B2:C2)"), 1246.5678));
    // An error cell is written as its text with the error type.
    QVERIFY(s->WriteStr(1, 9, QStringLiteral("#N/A"), LibXLExcelFormat(), LibXLExcelSheet::CELLTYPE_ERROR));
    QVERIFY(s->WriteRichStr(
        2, 0, {{QStringLiteral("red "), QFont(QStringLiteral("Arial"))}, {QStringLiteral("bold"), font}}));
    // A blank cell at B3 that carries only a format.
    QVERIFY(s->WriteBlank(2, 1, money));
    // A4:C5 and E4:E8, the two merges pinned below.
    QVERIFY(s->SetMerge(3, 4, 0, 2));
    QVERIFY(s->SetMerge(3, 7, 4, 4));
    QVERIFY(s->SetCol(1, 1, 20.5));
    QVERIFY(s->SetCol(3, 3, 4));
    QVERIFY(s->SetColHidden(5, true));
    QVERIFY(s->SetRow(2, 30));
    QVERIFY(s->SetRowHidden(5, true));
    QVERIFY(s->WriteComment(1, 0, QStringLiteral("a code keeps its zeros"), QStringLiteral("审核人")));
    QVERIFY(s->WriteComment(9, 9, QStringLiteral("on an empty cell\nwith two lines"), QStringLiteral("Tester")));
    QVERIFY(s->WriteStr(9, 0, QStringLiteral("link")));
    QVERIFY(s->WriteStr(9, 1, QStringLiteral("inside")));
    QVERIFY(s->AddHyperlink(QStringLiteral("https://example.com/boq?id=7&x=1"), 9, 9, 0, 0));
    QVERIFY(s->AddHyperlink(QStringLiteral("#'Other sheet'!B2"), 9, 9, 1, 1));
    // Freezes one row and one column, which reads back as B2.
    QVERIFY(s->Split(1, 1));
    QVERIFY(s->SetAutoFilter(0, 2, 0, 3));
    QVERIFY(s->AddDataValidation(QStringLiteral("list"), QString(), 4, 8, 6, 6, QStringLiteral("\"A,B,C\"")));
    QVERIFY(s->AddDataValidation(QStringLiteral("decimal"), QStringLiteral("between"), 4, 8, 7, 7, QStringLiteral("0"),
                                 QStringLiteral("100"), QStringLiteral("0 to 100")));
    QVERIFY(s->SetLandscape(true));
    QVERIFY(s->SetMarginLeft(0.5));
    QVERIFY(s->SetPrintArea(0, 19, 0, 9));
    QVERIFY(s->SetPrintRepeatRows(0, 0));
    QVERIFY(s->SetTabColor(QColor(0, 176, 80)));
    QVERIFY(s->SetZoom(85));
    QVERIFY(s->SetHeader(QStringLiteral("&C工程量清单")));
    QVERIFY(s->SetFooter(QStringLiteral("&P / &N")));
    QVERIFY(s->SetPrintFit(1, 0));
    QVERIFY(s->SetHorPageBreak(10));
    QVERIFY(s->SetPaper(9));
    // The password is kept only as a hash; openThenSaveKeepsEverything checks that the file does
    // not contain it.
    QVERIFY(s->SetProtect(true, QStringLiteral("secret")));
    QVERIFY(s->SetCol(7, 8, 12));
    QVERIFY(s->GroupCols(7, 8));
    QVERIFY(s2->WriteNum(0, 0, 3.14159));
    QVERIFY(s2->WriteStr(1, 1, QStringLiteral("target")));
    for (int r = 2; r < 31; ++r)
        QVERIFY(s2->WriteNum(r, 2, (r - 1) * 1.5));
    QVERIFY(s2->SetNamedRange(QStringLiteral("Prices"), 2, 30, 2, 2));
    // The last argument scopes 'Local' to sheet index 1, so it appears as a sheet-local name and
    // not in 'names'.
    QVERIFY(s2->SetNamedRange(QStringLiteral("Local"), 0, 0, 0, 0, 1));
    QVERIFY(s2->SetRightToLeft(true));
    QVERIFY(s2->SetDisplayGridlines(false));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(&buffer, "PNG");
    // The first picture added to the book gets index 0, which SetPicture then places at E5 on the
    // second sheet.
    const int pic = book.AddPicture2(png);
    QVERIFY(pic == 0);
    // Scale 2 doubles the 20 × 10 image to 40 × 20, as openThenSaveKeepsEverything reads back.
    QVERIFY(s2->SetPicture(4, 4, pic, 2.0));
}

void TestLibXLExcel::openpyxlReadsWhatWeWrite()
{
    LibXLExcel book;
    buildFullBook(book);
    if (QTest::currentTestFailed())
        return;
    const QString file = path(QStringLiteral("ours.xlsx"));
    QVERIFY2(book.Save(file), qPrintable(book.ErrorToMessage()));
    // theirs is openpyxl's view of the saved file and ours comes from the same book in memory, so
    // the difference between them must be empty.
    const QJsonObject theirs = openpyxlDescription(file);
    // An empty object means the peer failed; openpyxlDescription has already logged its error
    // text.
    QVERIFY(!theirs.isEmpty());
    const QJsonObject ours = describe(book);
    const QString d = difference(ours, theirs, QString());
    QVERIFY2(d.isEmpty(), qPrintable(d));

    // Both descriptions come from the same model: what each setter of
    // buildFullBook asked for is pinned in what openpyxl reads.
    const QStringList pins = {
        R"p(sheets/0/cells/A1/font ["SimSun",14,true,false,false,false])p",
        R"p(sheets/0/cells/A2 {"align":["general","bottom",false],"fmt":"@","font":["Calibri",11,false,false,false,false],"t":"s","v":"007"})p",
        R"p(sheets/0/cells/B1/v "  spaces kept  ")p",
        R"p(sheets/0/cells/C1 {"align":["center","top",true],"fmt":"General","font":["Calibri",11,false,false,false,false],"t":"s","v":"line one\nline two"})p",
        R"p(sheets/0/cells/D1/v "<&\"'> and _x0041_ literally")p",
        R"p(sheets/0/cells/E1/v "tab\there")p",
        R"p(sheets/0/cells/F1/v "crlf\r\nkept")p",
        R"p(sheets/0/cells/B2/v 12)p",
        R"p(sheets/0/cells/C2 {"align":["right","center",false],"fmt":"#,##0.000","font":["Arial",9,false,true,true,true],"t":"n","v":1234.5678})p",
        R"p(sheets/0/cells/D2/v -0.125)p",
        R"p(sheets/0/cells/F2 {"align":["general","bottom",false],"fmt":"General","font":["Calibri",11,false,false,false,false],"t":"b","v":true})p",
        R"p(sheets/0/cells/G2/v false)p",
        R"p(sheets/0/cells/H2/fmt "yyyy-mm-dd")p",
        R"p(sheets/0/cells/H2/v 45351)p",
        R"p(sheets/0/cells/I2/t "f")p",
        R"p(sheets/0/cells/I2/v "SUM(B2:C2)")p",
        R"p(sheets/0/cells/J2/t "e")p",
        R"p(sheets/0/cells/J2/v "#N/A")p",
        R"p(sheets/0/cells/A3/v "red bold")p",
        R"p(sheets/0/cells/A10/v "link")p",
        R"p(sheets/0/cells/B10/v "inside")p",
        R"p(sheets/0/merges ["A4:C5","E4:E8"])p",
        R"p(sheets/0/cols {"B":{"hidden":false,"w":20.5},"D":{"hidden":false,"w":4},"F":{"hidden":true,"w":8.43},"H":{"hidden":false,"w":12},"I":{"hidden":false,"w":12}})p",
        R"p(sheets/0/rows {"3":{"h":30,"hidden":false},"6":{"h":null,"hidden":true}})p",
        R"p(sheets/0/comments {"A2":["a code keeps its zeros","审核人"],"J10":["on an empty cell\nwith two lines","Tester"]})p",
        R"p(sheets/0/links {"A10":"https://example.com/boq?id=7&x=1","B10":"#'Other sheet'!B2"})p",
        R"p(sheets/0/freeze "B2")p",
        R"p(sheets/0/filter "A1:D3")p",
        R"p(sheets/0/printArea "A1:J20")p",
        R"p(sheets/0/landscape true)p",
        R"p(sheets/0/zoom 85)p",
        R"p(sheets/0/validations ["G5:G9 list \"A,B,C\"","H5:H9 decimal 0"])p",
        R"p(sheets/1/name "Other sheet")p",
        R"p(sheets/1/cells/A1/v 3.14159)p",
        R"p(sheets/1/cells/B2/v "target")p",
        R"p(sheets/1/cells/C3/v 1.5)p",
        R"p(sheets/1/cells/C31/v 43.5)p",
        R"p(names {"Prices":"'Other sheet'!$C$3:$C$31"})p",
    };
    // Each pin is 'path expected-json', split at its first blank.
    for (const QString& pin : pins) {
        const QString where = pin.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(jsonAt(theirs, where), pin.section(QLatin1Char(' '), 1));
    }

    // What the description leaves out, read by openpyxl as well.
    const QJsonObject more = openpyxlDetails(file);
    QVERIFY(!more.isEmpty());
    const QStringList details = {
        R"p(localNames ["1 Local 'Other sheet'!$A$1"])p",
        R"p(oddFooters ["&P / &N"])p",
        R"p(sheets/0/borders {"B3":["thin","thin","thin","thin"],"C2":["thin","thin","thin","thin"]})p",
        R"p(sheets/0/fills {"B3":"FFFFFF00","C2":"FFFFFF00"})p",
        R"p(sheets/0/fit [1,0])p",
        R"p(sheets/0/fitToPage true)p",
        R"p(sheets/0/header ["","工程量清单",""])p",
        R"p(sheets/0/marginLeft 0.5)p",
        R"p(sheets/0/outlineCols {"H":1})p",
        R"p(sheets/0/paper 9)p",
        R"p(sheets/0/protected true)p",
        R"p(sheets/0/repeatRows "$1:$1")p",
        R"p(sheets/0/rowBreaks [10])p",
        R"p(sheets/0/tabColor "FF00B050")p",
        R"p(sheets/0/rightToLeft false)p",
        R"p(sheets/0/gridlines true)p",
        R"p(sheets/1/rightToLeft true)p",
        R"p(sheets/1/gridlines false)p",
        R"p(sheets/1/pictures ["4,4 20x10"])p",
    };
    for (const QString& pin : details) {
        const QString where = pin.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(jsonAt(more, where), pin.section(QLatin1Char(' '), 1));
    }
    // The password is kept as the legacy hash openpyxl computes for it.
    QCOMPARE(jsonAt(more, QStringLiteral("sheets/0/passwordHash")),
             jsonAt(more, QStringLiteral("sheets/0/secretHash")));
    // The description covers what openpyxl reports; a few more by hand.
    QVERIFY(ours.value(QStringLiteral("sheets"))
                .toArray()
                .at(0)
                .toObject()
                .value(QStringLiteral("cells"))
                .toObject()
                .contains(QStringLiteral("J2")));
}

// The peer writes its own workbook, both descriptions must agree, and ReadStr applies the formats
// openpyxl wrote: 1234.5678 under #,##0.000 reads as 1,234.568.
void TestLibXLExcel::weReadWhatOpenpyxlWrites()
{
    const QString file = path(QStringLiteral("theirs.xlsx"));
    const Run w = peer({QStringLiteral("write"), file});
    QVERIFY2(w.exitCode == 0, qPrintable(w.err));
    const QJsonObject theirs = openpyxlDescription(file);
    std::unique_ptr<LibXLExcel> book(LibXLExcel::Open(file));
    QVERIFY(book);
    const QString d = difference(describe(*book), theirs, QString());
    QVERIFY2(d.isEmpty(), qPrintable(d));

    std::unique_ptr<LibXLExcelSheet> s(book->GetSheet(0));
    QCOMPARE(s->ReadStr(1, 0), QStringLiteral("007"));
    QCOMPARE(s->ReadStr(1, 2), QStringLiteral("1,234.568"));
    QCOMPARE(s->ReadStr(1, 7), QStringLiteral("2024-02-29 13:45:30"));
    // Only the cell with a date format counts as a date.
    QVERIFY(s->IsDate(1, 7) && !s->IsDate(1, 2));
    QCOMPARE(s->ReadStr(2, 1), QStringLiteral("10.00"));
    QCOMPARE(s->CellFormat(2, 3).FillColor(), QColor(255, 255, 0));
    QCOMPARE(s->CellFormat(2, 1).FontColor(), QColor(255, 0, 0));
    QCOMPARE(s->TabColor(), QColor(0, 176, 80));
}

void TestLibXLExcel::openThenSaveKeepsEverything()
{
    LibXLExcel book;
    buildFullBook(book);
    if (QTest::currentTestFailed())
        return;
    const QString first = path(QStringLiteral("first.xlsx"));
    const QString second = path(QStringLiteral("second.xlsx"));
    QVERIFY(book.Save(first));
    std::unique_ptr<LibXLExcel> opened(LibXLExcel::Open(first));
    QVERIFY2(opened, "reopen");
    QVERIFY(opened->Save(second));
    // The writer is deterministic: the same model gives the same bytes, so
    // equal files mean the reader took in everything the writer put out.
    QCOMPARE(fileBytes(second), fileBytes(first));

    std::unique_ptr<LibXLExcelSheet> s(opened->GetSheet(0));
    std::unique_ptr<LibXLExcelSheet> s2(opened->GetSheet(1));
    // The rich text in A3 keeps its two runs and the bold of the second.
    QCOMPARE(s->ReadRichStr(2, 0).size(), 2);
    QCOMPARE(s->ReadRichStr(2, 0).at(1).second.bold(), true);
    QCOMPARE(s->ReadStr(0, 3), QStringLiteral("<&\"'> and _x0041_ literally"));
    // Types survive the reopen: J2 stays an error cell and B3 a blank with only a format.
    QCOMPARE(s->GetCellType(1, 9), LibXLExcelSheet::CELLTYPE_ERROR);
    QCOMPARE(s->ReadStr(0, 5), QStringLiteral("crlf\r\nkept"));
    QCOMPARE(s->GetCellType(2, 1), LibXLExcelSheet::CELLTYPE_BLANK);
    QCOMPARE(s->Header(), QStringLiteral("&C工程量清单"));
    int a = 0, b = 0;
    QVERIFY(s->GetPrintFit(&a, &b) && a == 1 && b == 0);
    QVERIFY(s->PrintRepeatRows(&a, &b) && a == 0 && b == 0);
    QCOMPARE(s->GetHorPageBreak(0), 10);
    QCOMPARE(s->Paper(), 9);
    QVERIFY(s->Protect());
    QVERIFY(s2->RightToLeft() && !s2->DisplayGridlines());
    int r, c, w, h;
    QCOMPARE(s2->GetPicture(0, &r, &c, &w, &h), 0);
    // The picture's anchor, and its size scaled by 2: 20 × 10 becomes 40 × 20.
    QVERIFY(r == 4 && c == 4 && w == 40 && h == 20);
    QVERIFY(!opened->GetPicture(0).isEmpty());
    // The sheet-local name is found with scope 1.
    QVERIFY(s2->GetNamedRange(QStringLiteral("Local"), &r, &b, &c, &a, 1));
    // The sheet password is kept only as the legacy hash.
    QVERIFY(!fileBytes(first).contains("secret"));
}

// Each row names a damaged package and a phrase that must appear in the error message.
void TestLibXLExcel::hostileFilesAreRefusedClearly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("zip bomb") << "bomb.xlsx"
                              << "compressed";
    QTest::newRow("malformed XML") << "malformed.xlsx"
                                   << "not well-formed XML";
    QTest::newRow("a million columns") << "million_columns.xlsx"
                                       << "'AZZZ1' is outside a sheet";
    QTest::newRow("a million column widths") << "million_column_widths.xlsx"
                                             << "1:1000000 is outside a sheet";
    QTest::newRow("missing shared string") << "missing_shared_string.xlsx"
                                           << "shared string 5, but the table has 1";
    QTest::newRow("row beyond the sheet") << "row_beyond.xlsx"
                                          << "'2000000' is outside a sheet";
    QTest::newRow("not a zip") << "not_a_zip.xlsx"
                               << "not a zip container";
}

void TestLibXLExcel::hostileFilesAreRefusedClearly()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QString dir = path(QStringLiteral("hostile"));
    // The damaged packages are generated once into m_dir and reused by the following rows;
    // good.xlsx opening shows that each load refuses the damage, not the package as a whole.
    if (!QFile::exists(QDir(dir).filePath(QStringLiteral("good.xlsx")))) {
        QDir().mkpath(dir);
        const Run r = peer({QStringLiteral("hostile"), dir});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        std::unique_ptr<LibXLExcel> good(LibXLExcel::Open(QDir(dir).filePath(QStringLiteral("good.xlsx"))));
        QVERIFY(good); // the same package without the fault reads
    }
    LibXLExcel book;
    // A book with content of its own, to check that a refused Load does not replace any of it.
    std::unique_ptr<LibXLExcelSheet> kept(book.AddSheet(QStringLiteral("kept")));
    kept->WriteStr(0, 0, QStringLiteral("still here"));
    QVERIFY(!book.Load(QDir(dir).filePath(file)));
    QVERIFY2(book.ErrorToMessage().contains(reason), qPrintable(book.ErrorToMessage()));
    // A refused file leaves the book as it was.
    QCOMPARE(book.GetSheetCount(), 1);
    QCOMPARE(kept->ReadStr(0, 0), QStringLiteral("still here"));
    // Open also refuses, with a warning that is expected here.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("失败")));
    QVERIFY(!LibXLExcel::Open(QDir(dir).filePath(file)));
}

void TestLibXLExcel::failedSaveKeepsTheOldFile()
{
    const QString file = path(QStringLiteral("keep.xlsx"));
    LibXLExcel good;
    std::unique_ptr<LibXLExcelSheet> s(good.AddSheet(QStringLiteral("S")));
    s->WriteNum(0, 0, 1);
    QVERIFY(good.Save(file));
    const QByteArray before = fileBytes(file);
    LibXLExcel empty; // no sheets: nothing a spreadsheet program could open
    // A book with no sheets is refused before the old file is touched, with a reason that mentions
    // 'sheet'.
    QVERIFY(!empty.Save(file));
    QVERIFY(empty.ErrorToMessage().contains(QStringLiteral("sheet")));
    QCOMPARE(fileBytes(file), before);
    // A missing folder is refused with 'cannot write'.
    QVERIFY(!good.Save(path(QStringLiteral("no/such/folder/x.xlsx"))));
    QVERIFY(good.ErrorToMessage().contains(QStringLiteral("cannot write")));
    // If Save with no path succeeds, it used the last path saved to, not the failed one.
    QVERIFY(!good.Save(QString()) || good.GetFilePath() == file);
    LibXLExcel unsaved;
    delete unsaved.AddSheet(QStringLiteral("S"));
    // A book that was never saved has no path to fall back on.
    QVERIFY(!unsaved.Save());
    QVERIFY(unsaved.ErrorToMessage().contains(QStringLiteral("no path")));
}

void TestLibXLExcel::sitoolDumpAndFromCsv()
{
    const QString csv = path(QStringLiteral("in.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The input holds a UTF-8 byte order mark, a quoted comma, doubled quotes with a line break
    // inside the quotes, a code with leading zeros, 1e3, -0 and a 17-digit number.
    f.write(QStringLiteral("\xFEFF编码,名称,数量,单价\n007,\"钢筋, HRB400\",12,3.50\n1e3,\"a \"\"quoted\"\"\nline\",-0,"
                           "12345678901234567\n")
                .toUtf8());
    f.close();
    const QString out = path(QStringLiteral("fromcsv.xlsx"));
    Run r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("from-csv"), csv, out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject theirs = openpyxlDescription(out);
    const QJsonObject cells =
        theirs.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("cells")).toObject();
    auto cell = [&](const char* a) { return cells.value(QLatin1String(a)).toObject(); };
    // from-csv keeps '007' as text under the '@' format, so its zeros stay.
    QCOMPARE(cell("A2").value(QStringLiteral("v")).toString(), QStringLiteral("007"));
    QCOMPARE(cell("A2").value(QStringLiteral("fmt")).toString(), QStringLiteral("@"));
    // 12 and 3.50 become numbers, and 1e3 becomes 1000.
    QCOMPARE(cell("C2").value(QStringLiteral("v")).toDouble(), 12.0);
    QCOMPARE(cell("D2").value(QStringLiteral("t")).toString(), QStringLiteral("n"));
    QCOMPARE(cell("A3").value(QStringLiteral("v")).toDouble(), 1000.0);
    QCOMPARE(cell("B3").value(QStringLiteral("v")).toString(), QStringLiteral("a \"quoted\"\nline"));
    QCOMPARE(cell("C3").value(QStringLiteral("t")).toString(), QStringLiteral("s")); // "-0" is text
    QCOMPARE(cell("D3").value(QStringLiteral("t")).toString(), QStringLiteral("s")); // 17 digits: an identifier

    // The CSV dump writes CRLF line ends, quotes only where needed, and numbers in shortest form:
    // 3.50 comes back as 3.5 and 1e3 as 1000.
    r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("dump"), out, QStringLiteral("--csv")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out,
             QStringLiteral("编码,名称,数量,单价\r\n007,\"钢筋, HRB400\",12,3.5\r\n1000,\"a \"\"quoted\"\"\nline\",-0,"
                            "12345678901234567\r\n"));
    // The plain dump lists one 'address TAB value' line per cell, with a line break inside a value
    // written as '\n'.
    r = sitooltest::sitool(
        {QStringLiteral("excel"), QStringLiteral("dump"), out, QStringLiteral("--sheet"), QStringLiteral("0")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith(QStringLiteral("A1\t编码\nB1\t名称\n")));
    QVERIFY(r.out.contains(QStringLiteral("B3\ta \"quoted\"\\nline\n")));

    // The same through .xls.
    const QString outXls = path(QStringLiteral("fromcsv.xls"));
    r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("from-csv"), csv, outXls});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("dump"), outXls, QStringLiteral("--csv")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out,
             QStringLiteral("编码,名称,数量,单价\r\n007,\"钢筋, HRB400\",12,3.5\r\n1000,\"a \"\"quoted\"\"\nline\",-0,"
                            "12345678901234567\r\n"));
    // xlrd reads A2 of the .xls as text under '@' as well.
    const QJsonObject xlrd = xlrdDescription(outXls);
    const QJsonObject a2 = xlrd.value(QStringLiteral("sheets"))
                               .toArray()
                               .at(0)
                               .toObject()
                               .value(QStringLiteral("cells"))
                               .toObject()
                               .value(QStringLiteral("A2"))
                               .toObject();
    QCOMPARE(a2.value(QStringLiteral("v")).toString(), QStringLiteral("007"));
    QCOMPARE(a2.value(QStringLiteral("fmt")).toString(), QStringLiteral("@"));

    // Bad arguments: exit 2 with one line; unreadable input: exit 1 with the reason.
    r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("dump")});
    QCOMPARE(r.exitCode, 2);
    // An unknown output suffix counts as a bad argument.
    r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("from-csv"), csv, path(QStringLiteral("x.txt"))});
    QCOMPARE(r.exitCode, 2);
    // A sheet index the file does not have is an input error, exit 1.
    r = sitooltest::sitool(
        {QStringLiteral("excel"), QStringLiteral("dump"), out, QStringLiteral("--sheet"), QStringLiteral("9")});
    QCOMPARE(r.exitCode, 1);
    QFile broken(path(QStringLiteral("broken.csv")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("a,\"never closed\n");
    broken.close();
    r = sitooltest::sitool(
        {QStringLiteral("excel"), QStringLiteral("from-csv"), broken.fileName(), path(QStringLiteral("broken.xlsx"))});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(QStringLiteral("never closed")));
    // On failure no output file is left behind.
    QVERIFY(!QFile::exists(path(QStringLiteral("broken.xlsx"))));
    const QString hostile = path(QStringLiteral("hostile/missing_shared_string.xlsx"));
    // The damaged packages exist only if hostileFilesAreRefusedClearly ran earlier in this
    // process, so the check is skipped otherwise.
    if (QFile::exists(hostile)) {
        r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("dump"), hostile});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("shared string")));
    }
}

void TestLibXLExcel::sitoolDumpWalksStoredCells()
{
    // Two cells at the far corners, formatted blank cells between them: the
    // dump visits the stored cells, not the 17 billion places between.
    LibXLExcel book;
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("S")));
    LibXLExcelFormat fill = book.AddFormat();
    fill.SetFillColor(QColor(255, 255, 0));
    QVERIFY(s->WriteStr(0, 0, QStringLiteral("first")));
    QVERIFY(s->WriteNum(1048575, 16383, 2.5));
    // Formatted blanks in the bottom row and in the middle add stored cells that hold no value.
    QVERIFY(s->SetCellFormat(1048575, 16000, fill));
    QVERIFY(s->SetCellFormat(500000, 9000, fill));
    std::unique_ptr<LibXLExcelSheet> blanks(book.AddSheet(QStringLiteral("Blanks")));
    // The second sheet holds only formatted blanks.
    QVERIFY(blanks->SetCellFormat(1048575, 16383, fill));
    QVERIFY(blanks->SetCellFormat(3, 3, fill));
    const QString file = path(QStringLiteral("corners.xlsx"));
    QVERIFY(book.Save(file));

    Run r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("dump"), file});
    QCOMPARE(r.exitCode, 0);
    // Each sheet is headed '== name' and only cells with values are printed, so Blanks gives just
    // its heading.
    QCOMPARE(r.out, QStringLiteral("== S\nA1\tfirst\nXFD1048576\t2.5\n== Blanks\n"));
    r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("dump"), file, QStringLiteral("--csv")});
    QCOMPARE(r.exitCode, 0);
    // Rows end at their last cell with content, the text at the last row with one.
    QCOMPARE(r.out.size(), 7 + 2 * 1048574 + 16383 + 5);
    QVERIFY(r.out.startsWith(QStringLiteral("first\r\n\r\n")));
    QVERIFY(r.out.endsWith(QStringLiteral("\r\n") + QString(16383, QLatin1Char(',')) + QStringLiteral("2.5\r\n")));
    r = sitooltest::sitool({QStringLiteral("excel"), QStringLiteral("dump"), file, QStringLiteral("--sheet"),
                            QStringLiteral("Blanks"), QStringLiteral("--csv")});
    QCOMPARE(r.exitCode, 0);
    // A sheet holding only formatted blanks gives empty CSV.
    QCOMPARE(r.out, QString());
}

void TestLibXLExcel::lenientFilesAreRead()
{
    const QString dir = path(QStringLiteral("lenient"));
    QDir().mkpath(dir);
    // The peer writes .xlsx files whose cells use loose forms, such as a date cell holding a time
    // alone or a string cell with an empty value.
    Run r = peer({QStringLiteral("lenient"), dir});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    std::unique_ptr<LibXLExcel> x(LibXLExcel::Open(QDir(dir).filePath(QStringLiteral("lenient.xlsx"))));
    QVERIFY(x);
    std::unique_ptr<LibXLExcelSheet> s(x->GetSheet(0));
    QCOMPARE(s->ReadNum(0, 0), 49530000 / 86400000.0); // t="d" holding a time alone
    // 21600500 ms is six hours and half a second.
    QCOMPARE(s->ReadNum(0, 1), 21600500 / 86400000.0);
    // A full date and time reads as serial 45351.5.
    QCOMPARE(s->ReadNum(0, 2), 45351.5);
    QCOMPARE(s->GetCellType(0, 3), LibXLExcelSheet::CELLTYPE_BLANK); // t="s" with an empty <v/>
    QCOMPARE(s->GetCellType(0, 4), LibXLExcelSheet::CELLTYPE_BLANK);
    QCOMPARE(s->ReadStr(0, 5), QStringLiteral("only"));
    QCOMPARE(s->ReadNum(0, 6), 1.0); // serial 1 of the 1900 date system

    const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/xls_peer.py");
    const QString good = QDir(dir).filePath(QStringLiteral("good.xls"));
    r = sitooltest::run(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("write"), good});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = sitooltest::run(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("lenient"), good, dir});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The good file, as xlrd reads it, is the reference that both damaged variants must match.
    const QJsonObject expected = xlsPart(xlrdDescription(good), false);
    for (const char* name : {"upper_case_stream.xls", "short_sst.xls"}) {
        std::unique_ptr<LibXLExcel> b(LibXLExcel::Open(QDir(dir).filePath(QLatin1String(name))));
        QVERIFY2(b, name);
        const QString d = difference(xlsPart(describe(*b), false), expected, QString());
        QVERIFY2(d.isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(": ") + d));
    }
}

void TestLibXLExcel::xlsWeReadWhatXlwtWrites()
{
    const QString file = path(QStringLiteral("xlwt.xls"));
    const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/xls_peer.py");
    const Run w = sitooltest::run(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("write"), file});
    QVERIFY2(w.exitCode == 0, qPrintable(w.err));
    std::unique_ptr<LibXLExcel> book(LibXLExcel::Open(file));
    QVERIFY(book);
    // The type is taken from the file, so a .xls opens as XLS.
    QCOMPARE(book->Type(), int(LibXLExcel::XLS));
    const QString d = difference(xlsPart(describe(*book), false), xlsPart(xlrdDescription(file), false), QString());
    QVERIFY2(d.isEmpty(), qPrintable(d));
    std::unique_ptr<LibXLExcelSheet> s(book->GetSheet(0));
    QCOMPARE(s->ReadStr(1, 4), QStringLiteral("2024-02-29"));
    QCOMPARE(s->ReadStr(1, 2), QStringLiteral("1,234.568"));
    // Row heights survive in points: 30.
    QCOMPARE(s->RowHeight(2), 30.0);
}

void TestLibXLExcel::xlsXlrdReadsWhatWeWrite()
{
    // The type given to the constructor makes Save write .xls.
    LibXLExcel book(LibXLExcel::XLS);
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("清单")));
    std::unique_ptr<LibXLExcelSheet> s2(book.AddSheet(QStringLiteral("Second")));
    LibXLExcelFormat bold = book.AddFormat();
    QFont font(QStringLiteral("SimSun"));
    font.setPointSizeF(14);
    font.setBold(true);
    bold.SetFont(font);
    LibXLExcelFormat money = book.AddFormat();
    money.SetNumFormat(book.AddCustomNumFormat(QStringLiteral("#,##0.000")));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(9);
    arial.setItalic(true);
    arial.setUnderline(true);
    arial.setStrikeOut(true);
    money.SetFont(arial);
    LibXLExcelFormat text = book.AddFormat();
    text.SetNumFormat(49);
    s->WriteStr(0, 0, QStringLiteral("编码"), bold);
    s->WriteStr(0, 1, QStringLiteral("  spaces  "));
    s->WriteStr(0, 2, QString(9000, QChar(0x6C49))); // longer than one record: CONTINUE
    s->WriteStr(1, 0, QStringLiteral("007"), text);
    s->WriteNum(1, 1, 12);
    s->WriteNum(1, 2, 1234.5678, money);
    s->WriteBool(1, 3, true);
    s->WriteStr(1, 4, QStringLiteral("#DIV/0!"), LibXLExcelFormat(), LibXLExcelSheet::CELLTYPE_ERROR);
    s->WriteNum(1, 5, -1.5e-7);
    s->SetMerge(3, 4, 0, 2);
    s->SetCol(1, 1, 20.5);
    s->SetColHidden(5, true);
    s->SetRow(2, 30);
    s->SetRowHidden(6, true);
    for (int r = 0; r < 3000; ++r)
        s2->WriteStr(r, 0, QStringLiteral("文本 %1").arg(r)); // a shared string table over many records
    const QString file = path(QStringLiteral("ours.xls"));
    QVERIFY2(book.Save(file), qPrintable(book.ErrorToMessage()));
    // xlrd must read the same values, types, formats, fonts, merges, widths and heights; alignment
    // is left out of this comparison.
    const QString d = difference(xlsPart(describe(book), false), xlsPart(xlrdDescription(file), false), QString());
    QVERIFY2(d.isEmpty(), qPrintable(d));

    // And back through our reader, whole.
    std::unique_ptr<LibXLExcel> again(LibXLExcel::Open(file));
    QVERIFY(again);
    // Reading our own .xls back must give the same description, alignment included.
    const QString d2 = difference(xlsPart(describe(*again), true), xlsPart(describe(book), true), QString());
    QVERIFY2(d2.isEmpty(), qPrintable(d2));

    // What .xls cannot hold is refused with the reason, the old file kept
    // byte for byte.
    const QByteArray saved = fileBytes(file);
    QVERIFY(!saved.isEmpty());
    // A merge past column 256 is accepted in memory; only saving to .xls refuses it.
    QVERIFY(s->SetMerge(0, 1, 300, 301));
    QVERIFY(!book.Save(file));
    QVERIFY(book.ErrorToMessage().contains(QStringLiteral("256 columns")));
    QCOMPARE(fileBytes(file), saved);
    QVERIFY(s->DelMerge(0, 300));
    // Row 70000 lies past the 65,536 rows a .xls can hold.
    QVERIFY(s->WriteNum(70000, 0, 1));
    QVERIFY(!book.Save(file));
    QVERIFY(book.ErrorToMessage().contains(QStringLiteral("65,536 rows")));
    QCOMPARE(fileBytes(file), saved);
}

void TestLibXLExcel::xlsxToXlsAndBackKeepsValuesFormatsMerges()
{
    const QString file = path(QStringLiteral("theirs2.xlsx"));
    const Run w = peer({QStringLiteral("write"), file});
    QVERIFY2(w.exitCode == 0, qPrintable(w.err));
    std::unique_ptr<LibXLExcel> book(LibXLExcel::Open(file));
    QVERIFY(book);
    const QJsonObject before = xlsPart(describe(*book), true);
    // Saving under a .xls name converts the book, so its type becomes XLS.
    QVERIFY(book->Save(path(QStringLiteral("converted.xls"))));
    QCOMPARE(book->Type(), int(LibXLExcel::XLS));
    std::unique_ptr<LibXLExcel> xls(LibXLExcel::Open(path(QStringLiteral("converted.xls"))));
    QVERIFY(xls);
    QVERIFY(xls->Save(path(QStringLiteral("back.xlsx"))));
    std::unique_ptr<LibXLExcel> back(LibXLExcel::Open(path(QStringLiteral("back.xlsx"))));
    QVERIFY(back);
    // Formulas travel as their results: leave those cells out of the comparison.
    QJsonObject after = xlsPart(describe(*back), true);
    QJsonArray sheets = after.value(QStringLiteral("sheets")).toArray();
    const QJsonArray all = describe(*book).value(QStringLiteral("sheets")).toArray();
    // before already leaves formula cells out, but after holds them as plain results, so they are
    // removed by the addresses where the original had formulas.
    for (int i = 0; i < sheets.size() && i < all.size(); ++i) {
        QJsonObject s = sheets.at(i).toObject();
        QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
        const QJsonObject original = all.at(i).toObject().value(QStringLiteral("cells")).toObject();
        for (auto it = original.begin(); it != original.end(); ++it)
            if (it.value().toObject().value(QStringLiteral("t")).toString() == QLatin1String("f"))
                cells.remove(it.key());
        s.insert(QStringLiteral("cells"), cells);
        sheets.replace(i, s);
    }
    after.insert(QStringLiteral("sheets"), sheets);
    const QString d = difference(after, before, QString());
    QVERIFY2(d.isEmpty(), qPrintable(d));
}

void TestLibXLExcel::xlsHostileFilesAreRefusedClearly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("record too long") << "long_record.xls"
                                     << "claims 65535 bytes";
    QTest::newRow("BIFF5") << "biff5.xls"
                           << "only BIFF8";
    QTest::newRow("missing shared string") << "missing_shared_string.xls"
                                           << "refers to shared string";
    QTest::newRow("not a compound document") << "not_ole.xls"
                                             << "not a compound document";
    QTest::newRow("sheet at the globals") << "sheet_at_globals.xls"
                                          << "where a BOF of type 0x0005 is, not a worksheet's";
    QTest::newRow("encrypted .xls") << "encrypted.xls"
                                    << "the workbook is encrypted";
    QTest::newRow("encrypted .xlsx") << "encrypted.xlsx"
                                     << "the workbook is encrypted";
}

void TestLibXLExcel::xlsHostileFilesAreRefusedClearly()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    // Generated once and reused by the later rows, like the .xlsx set.
    const QString dir = path(QStringLiteral("hostile_xls"));
    if (!QFile::exists(QDir(dir).filePath(QStringLiteral("not_ole.xls")))) {
        QDir().mkpath(dir);
        const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/xls_peer.py");
        const QString good = QDir(dir).filePath(QStringLiteral("good.xls"));
        Run r = sitooltest::run(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("write"), good});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = sitooltest::run(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("hostile"), good, dir});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }
    // The book's type follows the file's suffix, so Load goes through the matching reader;
    // encrypted.xlsx is made by the .xls peer too.
    LibXLExcel book(file.endsWith(QLatin1String(".xlsx")) ? LibXLExcel::XLSX : LibXLExcel::XLS);
    std::unique_ptr<LibXLExcelSheet> kept(book.AddSheet(QStringLiteral("kept")));
    QVERIFY(!book.Load(QDir(dir).filePath(file)));
    QVERIFY2(book.ErrorToMessage().contains(reason), qPrintable(book.ErrorToMessage()));
    // A refused load leaves the book's one sheet in place.
    QCOMPARE(book.GetSheetCount(), 1);
}

// QTEST_MAIN rather than the guiless form, since the cases build QFont values, which need a gui
// application object.
QTEST_MAIN(TestLibXLExcel)
#include "tst_libxlexcel.moc"
