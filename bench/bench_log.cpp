// Error records per second through LogManagement::logRecord against the floor
// of any design that opens the file for every record: a plain loop that opens
// the same file for appending, writes the same line and closes it.
#include "BenchRatio.h"

#include "logging/LogManagement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

#include <cstdio>
namespace {

const QString kItem = QStringLiteral("打开数据库失败");

QByteArray sameLine()
{
    return (QStringLiteral(" [") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
            QStringLiteral("] ") + kItem + QStringLiteral(" 42\n"))
        .toUtf8();
}

// The anchor: open for appending, write the line, close.
bool plainAppend(const QByteArray& path, const QByteArray& line)
{
    std::FILE* f = std::fopen(path.constData(), "a");
    if (!f)
        return false;
    std::fwrite(line.constData(), 1, size_t(line.size()), f);
    std::fclose(f);
    return true;
}

void BM_LogRecordError(benchmark::State& state)
{
    for (auto _ : state)
        LogManagement::logRecord(1, kItem, 42);
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainAppendLoop(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(LogManagement::logFilePath(1));
    const QByteArray line = sameLine();
    for (auto _ : state) {
        if (!plainAppend(path, line)) {
            state.SkipWithError("cannot open the log file");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The machine is shared, so the ratio is taken from alternating blocks of
// both loops: the median of the per-round rate ratios.
double interleavedRatio(int rounds, int perBlock, double* logRate, double* plainRate)
{
    const QByteArray path = QFile::encodeName(LogManagement::logFilePath(1));
    const QByteArray line = sameLine();
    std::vector<double> ratios;
    qint64 logNs = 0;
    qint64 plainNs = 0;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        t.start();
        for (int i = 0; i < perBlock; ++i)
            plainAppend(path, line);
        const qint64 p = t.nsecsElapsed();
        t.start();
        for (int i = 0; i < perBlock; ++i)
            LogManagement::logRecord(1, kItem, 42);
        const qint64 l = t.nsecsElapsed();
        plainNs += p;
        logNs += l;
        ratios.push_back(double(p) / double(l));
    }
    std::sort(ratios.begin(), ratios.end());
    *logRate = 1e9 * rounds * perBlock / double(logNs);
    *plainRate = 1e9 * rounds * perBlock / double(plainNs);
    return ratios[ratios.size() / 2];
}

} // namespace

BENCHMARK(BM_PlainAppendLoop);
BENCHMARK(BM_LogRecordError);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/log")).removeRecursively();
    QDir(QCoreApplication::applicationDirPath()).mkdir(QStringLiteral("log"));

    benchmark::Initialize(&argc, argv);
    bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double logRate = 0;
    double plainRate = 0;
    const double ratio = interleavedRatio(21, 4000, &logRate, &plainRate);
    std::printf("\n%-40s %12s %12s %8s %8s\n", "records per second, alternating blocks", "logRecord", "plain loop",
                "ratio", "floor");
    std::printf("%-40s %12.0f %12.0f %8.2f %8.2f  %s\n", "error record, two items", logRate, plainRate, ratio, 0.8,
                ratio >= 0.8 ? "ok" : "UNDER");
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/log")).removeRecursively();
    return ratio >= 0.8 ? 0 : 1;
}
