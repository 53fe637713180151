// The cost of idling: processor time used over 10 s by the reference
// background service (ZIRovorad.exe) and by a service client (ServicesUtil)
// that has nothing to do, then by the reference batch service (vuradorar.exe)
// and a batch client (zAzeUtil), printed side by side as a share of one core
// with the limit of 0.2 %. Each pair runs in a runtime folder of its own.
//
//   bench_idle [--seconds N]   (default 10)
#include "HttpUtil/ServicesUtil.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/os/MessageWindow.h"
#include "platform/os/ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

constexpr double LimitPercent = 0.2;

int argValue(const QStringList& args, const char* name, int fallback)
{
    const int i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

struct Idle
{
    double servicePercent = -1;
    double clientPercent = -1;
};

// Lets the event loop run for ms milliseconds and measures the processor time
// of service and of this process meanwhile.
Idle measure(qint64 servicePid, int ms)
{
    const qint64 self = QCoreApplication::applicationPid();
    // Settle first: start-up work is not idling.
    QTimer::singleShot(1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const qint64 s0 = os::processCpuNs(servicePid), c0 = os::processCpuNs(self);
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double wall = double(t.nsecsElapsed());
    const qint64 s1 = os::processCpuNs(servicePid), c1 = os::processCpuNs(self);
    Idle r;
    if (s0 >= 0 && s1 >= 0)
        r.servicePercent = 100.0 * double(s1 - s0) / wall;
    if (c0 >= 0 && c1 >= 0)
        r.clientPercent = 100.0 * double(c1 - c0) / wall;
    return r;
}

void print(const char* what, double percent, bool* over)
{
    const bool bad = percent < 0 || percent > LimitPercent;
    *over = *over || bad;
    std::printf("%-52s %10.3f %8.1f  %s\n", what, percent, LimitPercent, bad ? "OVER" : "ok");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = qMax(1, argValue(app.arguments(), "--seconds", 10));
    QTemporaryDir dir;

    // The service channel.
    qputenv("KAL_RUNTIME_DIR", QFile::encodeName(dir.path() + "/svc"));
    QProcess service;
    service.start(app.applicationDirPath() + QStringLiteral("/ZIRovorad.exe"), QStringList());
    if (!service.waitForStarted(10000) || !service.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_idle: ZIRovorad.exe did not start\n");
        return 1;
    }
    ServicesUtil::InitServices();
    QJsonObject echo{{"cmd", "echo"}, {"data", 1}};
    const bool served = !ServicesUtil::MsgReplyLoop(echo).isEmpty();
    const Idle svc = measure(service.processId(), seconds * 1000);
    ServicesUtil::ReleaseServices();
    service.kill();
    service.waitForFinished(10000);

    // The batch channel: its service lives in the application directory.
    qputenv("KAL_RUNTIME_DIR", QFile::encodeName(dir.path() + "/bat"));
    QProcess batch;
    batch.start(app.applicationDirPath() + QStringLiteral("/vuradorar.exe"), {"zAze", "default"});
    if (!batch.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_idle: vuradorar.exe did not start\n");
        return 1;
    }
    const QString windowClass = QStringLiteral("zAze") + zAzeUtil::ChannelKey(SharedInterface::GetAppPath());
    QElapsedTimer wait;
    wait.start();
    while (os::findWindow(windowClass) == 0 && wait.elapsed() < 10000)
        QThread::msleep(20);
    zAzeUtil::InitServices();
    const bool batchServed = !zAzeUtil::SyncReplyLoop(echo).isEmpty();
    const Idle bat = measure(batch.processId(), seconds * 1000);
    zAzeUtil::ReleaseServices();
    batch.kill();
    batch.waitForFinished(10000);

    std::printf("processor time while idle for %d s, %% of one core (%d cores)\n", seconds,
                QThread::idealThreadCount());
    std::printf("%-52s %10s %8s\n", "process", "% core", "limit");
    bool over = false;
    print("reference service ZIRovorad.exe", svc.servicePercent, &over);
    print("service client (ServicesUtil), whole process", svc.clientPercent, &over);
    print("reference batch service vuradorar.exe", bat.servicePercent, &over);
    print("batch client (zAzeUtil), whole process", bat.clientPercent, &over);
    if (!served || !batchServed)
        std::printf("a channel did not answer before idling (service %d, batch %d)\n", served, batchServed);
    return over || !served || !batchServed ? 1 : 0;
}
