// Workbooks of 100,000 cells (numbers, strings, a few formats).
//  - writing: LibXLExcel (model filled, then Save) against libxlsxwriter used
//    directly for the same cells (limit 1.5x);
//  - reading: LibXLExcel::Open and every cell read, against openpyxl loading
//    the same file and reading every value (the ratio must stay below 0.1,
//    that is at least ten times faster). openpyxl times itself in its own
//    process, so the interpreter's start is not counted against it;
//  - the same as .xls: writing and reading beside the .xlsx work (printed,
//    limit 2x), and reading against xlrd (at least ten times faster);
//  - the text path: opening and ReadStr of every cell (numbers shown by their
//    formats), against openpyxl (limit 0.1) and xlrd (limit 0.3) reading values;
//  - a loop over 100,000 rows asking FirstCol()/LastCol() on every pass,
//    beside the same loop with the bounds read once (limit 1.1).
#include "BenchRatio.h"

#include "LibXLTool/LibXLExcel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <memory>

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 10; // 100,000 cells

QTemporaryDir& dir()
{
    // In memory where it can be, so the disk does not time the benchmark; a
    // static object, so the folder goes with the program's normal end.
    static QTemporaryDir d(QDir(QStringLiteral("/dev/shm")).exists()
                               ? QStringLiteral("/dev/shm/bench_excel-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench_excel-XXXXXX"));
    return d;
}

QString cellText(int r, int c)
{
    return QStringLiteral("项目%1-%2").arg(r % 500).arg(c);
}

double cellNumber(int r, int c)
{
    return r * 1.25 + c * 0.01;
}

// Columns 0, 3 and 6 hold text; the others numbers, two of them formatted.
bool isText(int c)
{
    return c % 3 == 0;
}

void writeOurs(const QString& path)
{
    LibXLExcel book;
    std::unique_ptr<LibXLExcelSheet> s(book.AddSheet(QStringLiteral("清单")));
    LibXLExcelFormat money = book.AddFormat();
    money.SetNumFormat(book.AddCustomNumFormat(QStringLiteral("#,##0.00")));
    LibXLExcelFormat bold = book.AddFormat();
    QFont f(QStringLiteral("Calibri"));
    f.setPointSize(11);
    f.setBold(true);
    bold.SetFont(f);
    LibXLExcelFormat pct = book.AddFormat();
    pct.SetNumFormat(10);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (isText(c))
                s->WriteStr(r, c, cellText(r, c), c == 0 ? bold : LibXLExcelFormat());
            else
                s->WriteNum(r, c, cellNumber(r, c), c == 1 ? money : c == 2 ? pct : LibXLExcelFormat());
        }
    if (!book.Save(path))
        qFatal("save failed: %s", qPrintable(book.ErrorToMessage()));
}

void writeLibxlsxwriter(const QString& path)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "清单");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* pct = workbook_add_format(wb);
    format_set_num_format_index(pct, 10);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (isText(c))
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), cellText(r, c).toUtf8().constData(),
                                       c == 0 ? bold : nullptr);
            else
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), cellNumber(r, c),
                                       c == 1   ? money
                                       : c == 2 ? pct
                                                : nullptr);
        }
    if (workbook_close(wb) != LXW_NO_ERROR)
        qFatal("libxlsxwriter failed");
}

const QString& sampleFile()
{
    static const QString path = [] {
        const QString p = dir().filePath(QStringLiteral("sample.xlsx"));
        writeOurs(p);
        return p;
    }();
    return path;
}

const QString& sampleXls()
{
    static const QString path = [] {
        const QString p = dir().filePath(QStringLiteral("sample.xls"));
        writeOurs(p);
        return p;
    }();
    return path;
}

void BM_WriteOurs(benchmark::State& state)
{
    const QString path = dir().filePath(QStringLiteral("ours.xlsx"));
    for (auto _ : state)
        writeOurs(path);
}
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond);

void BM_WriteLibxlsxwriter(benchmark::State& state)
{
    const QString path = dir().filePath(QStringLiteral("lxw.xlsx"));
    for (auto _ : state)
        writeLibxlsxwriter(path);
}
BENCHMARK(BM_WriteLibxlsxwriter)->Unit(benchmark::kMillisecond);

void readAll(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        std::unique_ptr<LibXLExcel> book(LibXLExcel::Open(path));
        std::unique_ptr<LibXLExcelSheet> s(book->GetSheet(0));
        qint64 chars = 0;
        double sum = 0;
        const int lastRow = s->LastRow(), firstCol = s->FirstCol(), lastCol = s->LastCol();
        for (int r = s->FirstRow(); r < lastRow; ++r)
            for (int c = firstCol; c < lastCol; ++c) {
                if (s->GetCellType(r, c) == LibXLExcelSheet::CELLTYPE_STRING)
                    chars += s->ReadStr(r, c).size();
                else
                    sum += s->ReadNum(r, c);
            }
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(sum);
        // The peers time loading and reading, not freeing: neither is freeing timed here.
        state.PauseTiming();
        s.reset();
        book.reset();
        state.ResumeTiming();
    }
}

void BM_ReadOurs(benchmark::State& state)
{
    readAll(state, sampleFile());
}
BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond);

// The text path: every cell through ReadStr, numbers shown by their formats.
void readAllText(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        std::unique_ptr<LibXLExcel> book(LibXLExcel::Open(path));
        std::unique_ptr<LibXLExcelSheet> s(book->GetSheet(0));
        qint64 chars = 0;
        const int lastRow = s->LastRow(), firstCol = s->FirstCol(), lastCol = s->LastCol();
        for (int r = s->FirstRow(); r < lastRow; ++r)
            for (int c = firstCol; c < lastCol; ++c)
                chars += s->ReadStr(r, c).size();
        benchmark::DoNotOptimize(chars);
        state.PauseTiming();
        s.reset();
        book.reset();
        state.ResumeTiming();
    }
}

void BM_ReadTextOurs(benchmark::State& state)
{
    readAllText(state, sampleFile());
}
BENCHMARK(BM_ReadTextOurs)->Unit(benchmark::kMillisecond);

void BM_ReadTextXls(benchmark::State& state)
{
    readAllText(state, sampleXls());
}
BENCHMARK(BM_ReadTextXls)->Unit(benchmark::kMillisecond);

// The usual loop over a sheet of 100,000 rows (500,000 cells), with the
// column bounds asked on every pass of its condition, beside the same loop
// with the bounds read once.
LibXLExcelSheet& loopSheet()
{
    static LibXLExcel* book = new LibXLExcel;
    static LibXLExcelSheet* sheet = [] {
        LibXLExcelSheet* s = book->AddSheet(QStringLiteral("loop"));
        for (int r = 0; r < 100000; ++r)
            for (int c = 0; c < 5; ++c)
                s->WriteNum(r, c, r + c * 0.5);
        return s;
    }();
    return *sheet;
}

void BM_RowLoopBoundsEachPass(benchmark::State& state)
{
    const LibXLExcelSheet& s = loopSheet();
    for (auto _ : state) {
        double sum = 0;
        for (int r = s.FirstRow(); r < s.LastRow(); ++r)
            for (int c = s.FirstCol(); c < s.LastCol(); ++c)
                sum += s.ReadNum(r, c);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RowLoopBoundsEachPass)->Unit(benchmark::kMillisecond);

void BM_RowLoopBoundsOnce(benchmark::State& state)
{
    const LibXLExcelSheet& s = loopSheet();
    for (auto _ : state) {
        double sum = 0;
        const int firstRow = s.FirstRow(), lastRow = s.LastRow(), firstCol = s.FirstCol(), lastCol = s.LastCol();
        for (int r = firstRow; r < lastRow; ++r)
            for (int c = firstCol; c < lastCol; ++c)
                sum += s.ReadNum(r, c);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RowLoopBoundsOnce)->Unit(benchmark::kMillisecond);

void BM_WriteXls(benchmark::State& state)
{
    const QString path = dir().filePath(QStringLiteral("ours.xls"));
    for (auto _ : state)
        writeOurs(path);
}
BENCHMARK(BM_WriteXls)->Unit(benchmark::kMillisecond);

void BM_ReadXls(benchmark::State& state)
{
    readAll(state, sampleXls());
}
BENCHMARK(BM_ReadXls)->Unit(benchmark::kMillisecond);

// xlrd loads the .xls file and reads every value; it reports its own time.
void BM_ReadXlrd(benchmark::State& state)
{
    const QString script = QStringLiteral("import sys, time, xlrd\n"
                                          "t = time.perf_counter()\n"
                                          "b = xlrd.open_workbook(sys.argv[1])\n"
                                          "s = b.sheet_by_index(0)\n"
                                          "n = 0\n"
                                          "for r in range(s.nrows):\n"
                                          "    for v in s.row_values(r):\n"
                                          "        n += v != ''\n"
                                          "print(time.perf_counter() - t, n)\n");
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, sampleXls()});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            state.SkipWithError("xlrd did not run");
            return;
        }
        const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
        if (words.value(1).toInt() != kRows * kCols) {
            state.SkipWithError("xlrd read a different number of cells");
            return;
        }
        state.SetIterationTime(words.value(0).toDouble());
    }
}
BENCHMARK(BM_ReadXlrd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// openpyxl loads the file and reads every value; it reports its own time.
void BM_ReadOpenpyxl(benchmark::State& state)
{
    const QString path = sampleFile();
    const QString script = QStringLiteral("import sys, time, openpyxl\n"
                                          "t = time.perf_counter()\n"
                                          "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                          "n = 0\n"
                                          "for row in wb.worksheets[0].iter_rows(values_only=True):\n"
                                          "    for v in row:\n"
                                          "        n += v is not None\n"
                                          "print(time.perf_counter() - t, n)\n");
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            state.SkipWithError("openpyxl did not run");
            return;
        }
        const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
        if (words.value(1).toInt() != kRows * kCols) {
            state.SkipWithError("openpyxl read a different number of cells");
            return;
        }
        state.SetIterationTime(words.value(0).toDouble());
    }
}
BENCHMARK(BM_ReadOpenpyxl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("LibXLTool.*=false"));
    return bench::runWithRatios(argc, argv,
                                {{"BM_WriteOurs", "BM_WriteLibxlsxwriter", 1.5},
                                 {"BM_ReadOurs", "BM_ReadOpenpyxl/iterations:3/manual_time", 0.1},
                                 {"BM_WriteXls", "BM_WriteOurs", 2.0},
                                 {"BM_ReadXls", "BM_ReadOurs", 2.0},
                                 {"BM_ReadXls", "BM_ReadXlrd/iterations:3/manual_time", 0.1},
                                 {"BM_ReadTextOurs", "BM_ReadOpenpyxl/iterations:3/manual_time", 0.1},
                                 {"BM_ReadTextXls", "BM_ReadXlrd/iterations:3/manual_time", 0.3},
                                 {"BM_RowLoopBoundsEachPass", "BM_RowLoopBoundsOnce", 1.1}});
}
