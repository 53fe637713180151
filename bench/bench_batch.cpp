// Round trip of the batch channel: zAzeUtil::SyncReplyLoop of a small echo
// request to the reference batch service (vuradorar.exe beside this program,
// started through Prepar), against the OS layer's raw window-message round
// trip (os::sendMessage of the same bytes to a window of another process that
// answers at once), measured in the same run in alternating blocks. Prints the
// median and the 99th percentile of both and their ratio.
//
// A channel round trip is two window-message round trips (the wake-up and the
// service's "your answer is ready"), the copies through both segments, the
// service's own event loop and the wake-up of the waiting caller's event loop.
//
//   bench_batch [--rounds N]     (N round trips of each kind, default 2000)
#include "HttpUtil/Prepar.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/os/MessageWindow.h"

#include "LatencyFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int Block = 200;
const char* const PeerClass = "bench_batch_raw_window";

// The raw anchor's peer: a window that answers every message with 0.
int runPeer()
{
    os::MessageWindow window;
    if (!window.create(QString::fromLatin1(PeerClass), [](const os::WindowMessage&) { return qint64(0); }))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    os::WindowMessage m;
    while (window.getMessage(&m))
        window.dispatchMessage(m);
    return 0;
}

bool waitForWindow(const QString& cls, quint64* window)
{
    QElapsedTimer t;
    t.start();
    while ((*window = os::findWindow(cls)) == 0) {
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
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--peer"))
        return runPeer();
    QLoggingCategory::setFilterRules(QStringLiteral("HttpUtil.*.debug=false\nkal.os.debug=false"));
    int rounds = 2000;
    const int at = args.indexOf(QStringLiteral("--rounds"));
    if (at > 0)
        rounds = qMax(Block, args.value(at + 1).toInt() / Block * Block);
    const int blocks = rounds / Block + 1; // the first block of each kind warms up

    QTemporaryDir dir;
    qputenv("KAL_RUNTIME_DIR", QFile::encodeName(dir.path() + "/rt"));
    const QString serviceClass = QStringLiteral("zAze") + zAzeUtil::ChannelKey(SharedInterface::GetAppPath());
    quint64 serviceWindow = 0;
    if (!Prepar::BeginzBat() || !waitForWindow(serviceClass, &serviceWindow)) {
        std::fprintf(stderr, "bench_batch: the batch service %s did not start: %s\n", qPrintable(Prepar::ZAzePath()),
                     qPrintable(Prepar::GetError()));
        return 1;
    }
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(app.applicationFilePath(), {"--peer"});
    quint64 rawWindow = 0;
    if (!peer.waitForStarted(5000) || !waitForWindow(QString::fromLatin1(PeerClass), &rawWindow)) {
        std::fprintf(stderr, "bench_batch: the peer window did not start\n");
        return 1;
    }
    zAzeUtil::InitServices();

    const QJsonObject payload{{"text", QString(40, QLatin1Char('q'))}};
    QJsonObject request{{"cmd", "echo"}, {"data", payload}};
    const QByteArray rawBytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
    std::vector<double> channelUs, rawUs;
    using Clock = std::chrono::steady_clock;
    int rc = 0;
    for (int b = 0; b < blocks && rc == 0; ++b) {
        const bool keep = b > 0;
        for (int i = 0; i < Block; ++i) {
            const auto t0 = Clock::now();
            const QByteArray answer = zAzeUtil::SyncReplyLoop(request);
            const auto t1 = Clock::now();
            if (QJsonDocument::fromJson(answer).object().value("data").toObject() != payload) {
                std::fprintf(stderr, "bench_batch: wrong answer: %s\n", answer.constData());
                rc = 2;
                break;
            }
            if (keep)
                channelUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        for (int i = 0; i < Block && rc == 0; ++i) {
            qint64 result = -1;
            const auto t0 = Clock::now();
            const bool ok = os::sendMessage(rawWindow, os::MsgCopyData, 0, 0, rawBytes, &result, 10000);
            const auto t1 = Clock::now();
            if (!ok || result != 0) {
                std::fprintf(stderr, "bench_batch: raw send failed\n");
                rc = 2;
            }
            if (keep)
                rawUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    zAzeUtil::ReleaseServices();
    const int pid = Prepar::GetZAzePid();
    if (pid)
        Prepar::shutDownProcess(QString::number(pid));
    os::postMessage(rawWindow, os::MsgQuit);
    peer.waitForFinished(5000);
    if (rc != 0)
        return rc;

    const bench::LatencyFigures c = bench::latencyFigures(channelUs);
    const bench::LatencyFigures r = bench::latencyFigures(rawUs);
    std::printf("round trip of a %d-byte request between two processes, %d rounds each (%d cores)\n",
                int(rawBytes.size()), rounds, QThread::idealThreadCount());
    std::printf("%-50s %12s %12s\n", "transport", "median us", "p99 us");
    std::printf("%-50s %12.1f %12.1f\n", "batch channel (SyncReplyLoop, echo)", c.median, c.p99);
    std::printf("%-50s %12.1f %12.1f\n", "raw window message, os::sendMessage (anchor)", r.median, r.p99);
    std::printf("%-50s %12.2f %12.2f\n", "ratio channel / raw", c.median / r.median, c.p99 / r.p99);
    return 0;
}
