// Small GET requests through zHttpUtil (asynchronous and synchronous) against
// the same requests through a bare QNetworkAccessManager, taking turns request
// by request, 3,000 of each, against the same local server
// (tests/HttpUtil/http_server.py on 127.0.0.1); the medians per request and
// their ratios are printed. The asynchronous forms wait for each answer in a
// local event loop, as a caller does.
//
// Then the peak memory of a 300 MB download: zHttpUtil, a bare
// QNetworkAccessManager streaming loop into a file and curl, each in a process
// of its own (this program started again with --download-child, curl under
// /usr/bin/time), against the same server. The figure is how far the peak
// resident memory rises over the process's resident memory before the
// download (limit 32 MB for zHttpUtil).
#include "BenchRatio.h"
#include "HttpUtil/zHttpUtil.h"
#include "LocalHttpServer.h"
#include "platform/os/ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString pathUrl; // what the builder is given
QString fullUrl; // the address it sends to, with the common parameters

// One GET each way; the time it took in nanoseconds, -1 without an answer.
qint64 bareGet(QNetworkAccessManager& manager, const QNetworkRequest& request)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QNetworkReply* reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const bool ok =
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && !reply->readAll().isEmpty();
    reply->deleteLater();
    return ok ? clock.nsecsElapsed() : -1;
}

qint64 builderGet()
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    bool done = false, ok = false;
    zHttpUtil::Def(pathUrl)->Get()->Build([&](bool good, QByteArray body) {
        ok = good && !body.isEmpty();
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return ok ? clock.nsecsElapsed() : -1;
}

// The synchronous form also ends the updater of the application directory
// before each answer (a walk over the process list).
qint64 builderGetSync()
{
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    zHttpUtil::Def(pathUrl)->Get()->SetSynchro()->BuildStrData([&](bool b) { ok = b; });
    return ok ? clock.nsecsElapsed() : -1;
}

// The three kinds take turns, request by request, in a rotating order: on a
// shared, loaded machine each meets the same load as its anchor.
std::vector<qint64> bareTimes, asyncTimes, syncTimes;

void BM_HttpGetRounds(benchmark::State& state)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(fullUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0:
                bareTimes.push_back(bareGet(manager, request));
                break;
            case 1:
                asyncTimes.push_back(builderGet());
                break;
            default:
                syncTimes.push_back(builderGetSync());
                break;
            }
        }
        ++round;
    }
}

BENCHMARK(BM_HttpGetRounds)->Iterations(3000)->UseRealTime();

double medianMicros(std::vector<qint64> v)
{
    if (v.empty() || std::find(v.begin(), v.end(), -1) != v.end())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2] / 1000.0;
}

// The medians per request and their ratios, in the table form of BenchRatio.h;
// false when a ratio is over its limit or a request failed.
bool printRatios()
{
    const double bare = medianMicros(bareTimes), async = medianMicros(asyncTimes), sync = medianMicros(syncTimes);
    std::printf(
        "\nmedian per request (us): bare QNetworkAccessManager %.0f, zHttpUtil %.0f, zHttpUtil synchronous %.0f\n",
        bare, async, sync);
    bool ok = bare > 0 && async > 0 && sync > 0;
    std::printf("%-44s %-36s %8s %8s\n", "figure", "anchor", "ratio", "limit");
    const struct
    {
        const char* figure;
        double value;
        double limit;
    } rows[] = {{"zHttpUtil GET (median)", async, 1.3}, {"zHttpUtil GET synchronous (median)", sync, 2.0}};
    for (const auto& r : rows) {
        const double ratio = bare > 0 && r.value > 0 ? r.value / bare : -1;
        const bool over = ratio < 0 || ratio > r.limit;
        ok = ok && !over;
        std::printf("%-44s %-36s %8.2f %8.2f  %s\n", r.figure, "bare QNetworkAccessManager GET", ratio, r.limit,
                    over ? "OVER" : "ok");
    }
    return ok;
}

} // namespace

namespace {

constexpr qint64 downloadBytes = 300LL * 1024 * 1024;
constexpr double downloadLimitMB = 32;

// The child: downloads url into file through zHttpUtil ("zhttp") or a bare
// streaming loop ("qnam") and prints "<bytes written> <rise of the peak over
// the start in bytes>".
int downloadChild(const QString& kind, const QString& url, const QString& file)
{
    os::ProcessMemory before;
    os::processMemory(before);
    qint64 written = 0;
    if (kind == QLatin1String("answer")) {
        zHttpUtil::Custom(url)->Get()->SetSynchro()->Build([&](bool ok, QByteArray body) {
            if (ok)
                written = body.size();
        });
    } else if (kind == QLatin1String("zhttp")) {
        zHttpUtil::Instance()->DownFile(url)->FileName(file)->BuildDownProgress(
            [&](bool ok, int got, int, int percent) {
                if (ok && percent == 100)
                    written = got;
            });
    } else {
        QNetworkAccessManager manager;
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QEventLoop loop;
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { written += out.write(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        written += out.write(reply->readAll());
        delete reply;
    }
    os::ProcessMemory after;
    os::processMemory(after);
    std::printf("%lld %lld\n", static_cast<long long>(written),
                static_cast<long long>(after.peakBytes - before.currentBytes));
    return 0;
}

// Runs one child; its figure in MB, or -1 when it did not download it all.
double childRise(const QString& program, const QStringList& args, bool curl, qint64 expectedBytes = downloadBytes)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    if (curl) // /usr/bin/time -f %M: the peak in KiB on standard error
        return QString::fromLatin1(p.readAllStandardError()).trimmed().split('\n').last().toDouble() / 1024;
    const QStringList words = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(' ');
    if (words.size() != 2 || words.at(0).toLongLong() != expectedBytes)
        return -1;
    return words.at(1).toDouble() / 1048576;
}

// Prints the three figures; false when zHttpUtil's is over the limit or missing.
bool downloadMemory(const QString& url, const QString& dir)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QString file = dir + QStringLiteral("/download.bin");
    std::printf("\npeak memory of a %lld MB download over the process's start:\n", downloadBytes >> 20);
    const double zhttp =
        childRise(self, {QStringLiteral("--download-child"), QStringLiteral("zhttp"), url, file}, false);
    QFile::remove(file);
    const double qnam = childRise(self, {QStringLiteral("--download-child"), QStringLiteral("qnam"), url, file}, false);
    QFile::remove(file);
    double curl = -1;
    if (QFileInfo::exists(QStringLiteral("/usr/bin/time")) && QFileInfo::exists(QStringLiteral("/usr/bin/curl")))
        curl = childRise(QStringLiteral("/usr/bin/time"),
                         {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("/usr/bin/curl"),
                          QStringLiteral("-s"), QStringLiteral("-o"), file, url},
                         true);
    QFile::remove(file);
    const auto show = [](const char* name, double mb, const char* note) {
        if (mb < 0)
            std::printf("  %-44s %8s\n", name, "(not run)");
        else
            std::printf("  %-44s %8.1f MB  %s\n", name, mb, note);
    };
    const bool ok = zhttp >= 0 && zhttp <= downloadLimitMB;
    show("zHttpUtil DownFile (rise)", zhttp, ok ? "ok (limit 32 MB)" : "OVER (limit 32 MB)");
    show("bare QNetworkAccessManager loop (rise)", qnam, "");
    show("curl (whole peak)", curl, "");
    // An answer read into memory (form 1) of 60 MiB, within the 64 MiB limit.
    const qint64 answerBytes = 60LL * 1024 * 1024;
    const QString answerUrl = url.left(url.lastIndexOf(QLatin1Char('/')) + 1) + QString::number(answerBytes);
    const double answer = childRise(
        self, {QStringLiteral("--download-child"), QStringLiteral("answer"), answerUrl, file}, false, answerBytes);
    show("zHttpUtil 60 MiB answer in memory (rise)", answer, "");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--download-child")
        return downloadChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]));
    // A host's release build does not print the builder's debug lines.
    QLoggingCategory::setFilterRules(QStringLiteral("HttpUtil.*.debug=false"));
    QTemporaryDir dir;
    LocalHttpServer server;
    if (!dir.isValid() || !server.start(dir.path())) {
        std::fprintf(stderr, "cannot start the local server: %s\n", qPrintable(server.error()));
        return 1;
    }
    zHttpUtil::mToken = QStringLiteral("bench-token");
    zHttpUtil::mProID = QStringLiteral("P1");
    zHttpUtil::mVer = QStringLiteral("1.0");
    pathUrl = server.base() + QStringLiteral("/small");
    zHttpUtil* probe = zHttpUtil::Def(pathUrl)->Get();
    fullUrl = probe->URL();
    probe->PutNode();
    // The ratios come from the medians of requests taking turns (below), not
    // from two benchmarks run one after the other.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool ratiosOk = printRatios();
    const bool memoryOk =
        downloadMemory(server.base() + QStringLiteral("/stream/") + QString::number(downloadBytes), dir.path());
    return ratiosOk && memoryOk ? 0 : 1;
}
