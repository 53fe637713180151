// 1,000 small GET requests through zHttpUtil against the same requests
// through a bare QNetworkAccessManager, one after the other, against the same
// local server (tests/HttpUtil/http_server.py on 127.0.0.1) in the same run.
// Both wait for each answer in a local event loop, as a caller does.
#include "BenchRatio.h"
#include "HttpUtil/zHttpUtil.h"
#include "LocalHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    return bench::runWithRatios(argc, argv,
                                {{"BM_ZHttpUtilGet/iterations:1000/repeats:5/real_time",
                                  "BM_QNetworkAccessManagerGet/iterations:1000/repeats:5/real_time", 1.3},
                                 {"BM_ZHttpUtilGetSync/iterations:1000/repeats:5/real_time",
                                  "BM_QNetworkAccessManagerGet/iterations:1000/repeats:5/real_time", 3.0}});
}
