// Many clients at once: 8 client processes each make 500 synchronous calls
// with distinct payloads, first on the service channel
// (ServicesUtil::MsgReplyLoop to ZIRovorad.exe), then the same load on the
// batch channel (zAzeUtil::SyncReplyLoop to the reference batch service, the
// anchor), in alternating runs. Every answer is checked against its request.
// Prints the wall time of each run from the common start signal to the last
// client's end, the median of the runs and their ratio (limit 2).
//
//   bench_load [--clients N] [--calls N] [--runs N]   (defaults 8, 500, 3)
#include "HttpUtil/Prepar.h"
#include "HttpUtil/ServicesUtil.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/os/MessageWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString ServiceKind = QStringLiteral("service");

QByteArray call(bool service, QJsonObject& request)
{
    return service ? ServicesUtil::MsgReplyLoop(request) : zAzeUtil::SyncReplyLoop(request);
}

bool answered(const QByteArray& answer, const QJsonObject& data)
{
    return QJsonDocument::fromJson(answer).object().value(QStringLiteral("data")).toObject() == data;
}

// One client process: warms up until its channel answers, says "ready",
// waits for a line on standard input, makes its calls and prints how many
// were answered correctly.
int runClient(bool service, int index, int calls)
{
    if (service)
        ServicesUtil::InitServices();
    else
        zAzeUtil::InitServices();
    QJsonObject data{{"client", index}, {"n", -1}};
    QJsonObject request{{"cmd", "echo"}, {"data", data}};
    QElapsedTimer t;
    t.start();
    while (!answered(call(service, request), data)) {
        if (t.elapsed() > 20000)
            return 1;
        QThread::msleep(20);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    int ok = 0;
    for (int n = 0; n < calls; ++n) {
        data[QStringLiteral("n")] = n;
        request[QStringLiteral("data")] = data;
        if (answered(call(service, request), data))
            ++ok;
    }
    std::printf("%d\n", ok);
    std::fflush(stdout);
    if (service)
        ServicesUtil::ReleaseServices();
    else
        zAzeUtil::ReleaseServices();
    return ok == calls ? 0 : 2;
}

// One run: the clients are started and warmed up, then all told to go at
// once. The seconds from the signal until the last one ended, or -1.
double runLoad(bool service, int clients, int calls, int* answers)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    const QString kind = service ? ServiceKind : QStringLiteral("batch");
    for (int i = 0; i < clients; ++i) {
        procs.emplace_back(new QProcess);
        procs.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        procs.back()->start(QCoreApplication::applicationFilePath(),
                            {"--client", kind, QString::number(i), QString::number(calls)});
    }
    double seconds = -1;
    bool ready = true;
    for (auto& p : procs) {
        while (ready && !p->canReadLine())
            ready = p->waitForReadyRead(30000);
        if (ready)
            ready = p->readLine().trimmed() == "ready";
    }
    *answers = 0;
    if (ready) {
        QElapsedTimer t;
        t.start();
        for (auto& p : procs) {
            p->write("go\n");
            p->waitForBytesWritten(1000);
        }
        bool all = true;
        for (auto& p : procs)
            all = p->waitForFinished(120000) && all;
        seconds = t.nsecsElapsed() / 1e9;
        for (auto& p : procs)
            *answers += p->readAll().trimmed().toInt();
        if (!all)
            seconds = -1;
    }
    for (auto& p : procs) { // whatever happened, no client outlives the run
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int argValue(const QStringList& args, const char* name, int fallback)
{
    const int at = args.indexOf(QLatin1String(name));
    return at > 0 ? qMax(1, args.value(at + 1).toInt()) : fallback;
}

bool waitForWindow(const QString& cls)
{
    QElapsedTimer t;
    t.start();
    while (os::findWindow(cls) == 0) {
        if (t.elapsed() > 15000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("HttpUtil.*.debug=false\nkal.os.debug=false"));
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--client"))
        return runClient(args.value(2) == ServiceKind, args.value(3).toInt(), args.value(4).toInt());
    const int clients = argValue(args, "--clients", 8);
    const int calls = argValue(args, "--calls", 500);
    const int runs = argValue(args, "--runs", 3);

    QTemporaryDir dir;
    qputenv("KAL_RUNTIME_DIR", QFile::encodeName(dir.path() + "/rt"));
    QProcess service;
    service.start(app.applicationDirPath() + QStringLiteral("/ZIRovorad.exe"), QStringList());
    if (!service.waitForStarted(10000) || !service.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_load: the service did not start\n");
        return 1;
    }
    const QString batchClass = QStringLiteral("zAze") + zAzeUtil::ChannelKey(SharedInterface::GetAppPath());
    if (!Prepar::BeginzBat() || !waitForWindow(batchClass)) {
        std::fprintf(stderr, "bench_load: the batch service did not start: %s\n", qPrintable(Prepar::GetError()));
        service.kill();
        service.waitForFinished(5000);
        return 1;
    }

    std::vector<double> serviceS, batchS;
    int rc = 0;
    const int expected = clients * calls;
    for (int r = 0; r < runs && rc == 0; ++r) {
        int sa = 0, ba = 0;
        const double s = runLoad(true, clients, calls, &sa);
        std::printf("run %d: service channel %.3f s, %d of %d answers\n", r + 1, s, sa, expected);
        const double b = runLoad(false, clients, calls, &ba);
        std::printf("run %d: batch channel   %.3f s, %d of %d answers\n", r + 1, b, ba, expected);
        std::fflush(stdout);
        if (s < 0 || b < 0 || sa != expected || ba != expected)
            rc = 2;
        serviceS.push_back(s);
        batchS.push_back(b);
    }
    const int pid = Prepar::GetZAzePid();
    if (pid)
        Prepar::shutDownProcess(QString::number(pid));
    service.kill();
    service.waitForFinished(10000);
    if (rc != 0) {
        std::fprintf(stderr, "bench_load: a run failed\n");
        return rc;
    }
    const double sm = median(serviceS), bm = median(batchS);
    std::printf("%d clients x %d synchronous calls, median of %d runs (%d cores)\n", clients, calls, runs,
                QThread::idealThreadCount());
    std::printf("%-52s %10s %14s\n", "channel", "seconds", "calls/s");
    std::printf("%-52s %10.3f %14.0f\n", "service channel, ServicesUtil::MsgReplyLoop", sm, expected / sm);
    std::printf("%-52s %10.3f %14.0f\n", "batch channel, zAzeUtil::SyncReplyLoop (anchor)", bm, expected / bm);
    std::printf("%-52s %10.2f   limit 2.0 %s\n", "ratio service / batch", sm / bm, sm / bm <= 2.0 ? "ok" : "OVER");
    return 0;
}
