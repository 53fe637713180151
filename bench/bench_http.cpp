// 1,000 small GET requests through zHttpUtil against the same requests
// through a bare QNetworkAccessManager, one after the other, against the same
// local server (tests/HttpUtil/http_server.py on 127.0.0.1) in the same run.
// Both wait for each answer in a local event loop, as a caller does.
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
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString pathUrl; // what the builder is given
QString fullUrl; // the address it sends to, with the common parameters

void BM_ZHttpUtilGet(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        QEventLoop loop;
        bool done = false;
        zHttpUtil::Def(pathUrl)->Get()->Build([&](bool ok, QByteArray body) {
            if (ok)
                bytes += body.size();
            done = true;
            loop.quit();
        });
        if (!done)
            loop.exec();
    }
    if (bytes == 0)
        state.SkipWithError("no answer");
}

void BM_QNetworkAccessManagerGet(benchmark::State& state)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(fullUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    qint64 bytes = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QNetworkReply* reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            bytes += reply->readAll().size();
        reply->deleteLater();
    }
    if (bytes == 0)
        state.SkipWithError("no answer");
}

// The synchronous form also ends the updater of the application directory
// before each answer (a walk over the process list): shown for its cost.
void BM_ZHttpUtilGetSync(benchmark::State& state)
{
    for (auto _ : state) {
        bool ok = false;
        zHttpUtil::Def(pathUrl)->Get()->SetSynchro()->BuildStrData([&](bool b) { ok = b; });
        if (!ok)
            state.SkipWithError("no answer");
    }
}

BENCHMARK(BM_QNetworkAccessManagerGet)->Iterations(1000)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_ZHttpUtilGet)->Iterations(1000)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_ZHttpUtilGetSync)->Iterations(1000)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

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
    if (kind == QLatin1String("zhttp")) {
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
double childRise(const QString& program, const QStringList& args, bool curl)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    if (curl) // /usr/bin/time -f %M: the peak in KiB on standard error
        return QString::fromLatin1(p.readAllStandardError()).trimmed().split('\n').last().toDouble() / 1024;
    const QStringList words = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(' ');
    if (words.size() != 2 || words.at(0).toLongLong() != downloadBytes)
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
    const int rc = bench::runWithRatios(argc, argv,
                                        {{"BM_ZHttpUtilGet/iterations:1000/repeats:5/real_time",
                                          "BM_QNetworkAccessManagerGet/iterations:1000/repeats:5/real_time", 1.3},
                                         {"BM_ZHttpUtilGetSync/iterations:1000/repeats:5/real_time",
                                          "BM_QNetworkAccessManagerGet/iterations:1000/repeats:5/real_time", 2.0}});
    const bool memoryOk =
        downloadMemory(server.base() + QStringLiteral("/stream/") + QString::number(downloadBytes), dir.path());
    return rc == 0 && memoryOk ? 0 : 1;
}
