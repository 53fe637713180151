// The service client's round trip: ServicesUtil::MsgReplyLoop with a 64-byte
// echo to the reference service ZIRovorad.exe (a separate process), beside the
// OS layer's raw slot round trip (a slot of the same size under a named mutex,
// both sides spinning on the state word, with a peer process) measured in the
// same run in alternating blocks, and beside a connected Unix stream socket
// pair with a blocking peer process (the anchor with a limit of 2.5 on the
// median). Prints the median and 99th percentile of each and the ratios. Then the asynchronous throughput: many
// commands queued at once with metaMsgAsync, replies counted through doGotMsg.
//
//   bench_service [--rounds N] [--async N]   (defaults 2000 and 2000)
#include "HttpUtil/ServicesUtil.h"
#include "platform/os/LocalStream.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/WordWait.h"

#include "LatencyFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 SlotSize = 0xA00094;
constexpr qint64 LengthOffset = 128, PayloadOffset = 132, StateOffset = 0xA00084;
constexpr quint32 StateFree = 0, StateRequest = 5, StateReply = 1;
constexpr int Block = 200;
constexpr int MessageBytes = 64;
const char* const RawSlot = "Global\\bench_service_raw";
const char* const RawMutex = "bench_service_raw_mutex";

using Clock = std::chrono::steady_clock;

// Spins while a block of the raw slot runs, yielding now and then (both sides
// may share one core when other jobs hold the other); after 2 ms without a
// change it sleeps on the word (both sides wake it after each store), so that
// the peer does not take a core from the other blocks (two cores are common).
bool spinUntil(const os::SharedMemory& slot, quint32 state)
{
    const auto start = Clock::now();
    for (unsigned n = 1;; ++n) {
        const quint32 now = slot.loadWord(StateOffset);
        if (now == state)
            return true;
        if ((n & 0xFF) == 0) {
            const auto spent = Clock::now() - start;
            if (spent > std::chrono::seconds(10))
                return false;
            if (spent > std::chrono::milliseconds(2))
                os::waitWord(slot.data() + StateOffset, now, 1);
            else if ((n & 0xFFF) == 0)
                QThread::yieldCurrentThread();
        }
    }
}

// Takes the raw slot's mutex by trying again at once (the other side holds it
// for a copy of 64 bytes): a spinning anchor, without the mutex's back-off.
bool spinLock(os::NamedMutex& mutex)
{
    const auto start = Clock::now();
    while (!mutex.tryLock()) {
        if (Clock::now() - start > std::chrono::seconds(30))
            return false;
    }
    return true;
}

// The raw slot's peer: answers each request with its first byte flipped.
int runPeer(int rounds)
{
    os::SharedMemory slot;
    if (!slot.open(QString::fromLatin1(RawSlot)))
        return 1;
    os::NamedMutex mutex(QString::fromLatin1(RawMutex));
    for (int i = 0; i < rounds; ++i) {
        if (!spinUntil(slot, StateRequest) || !spinLock(mutex))
            return 2;
        slot.data()[PayloadOffset] ^= 1;
        slot.storeWord(StateOffset, StateReply);
        mutex.unlock();
        os::wakeWord(slot.data() + StateOffset); // in case the other side fell asleep
    }
    return 0;
}

// The socket peer: answers each 64-byte message on a Unix stream socket with
// its first byte flipped.
int runSocketPeer(const QString& path, int rounds)
{
    os::LocalStream listener, connection;
    if (!listener.listen(path) || !listener.accept(&connection, 10000))
        return 1;
    char buf[MessageBytes];
    for (int i = 0; i < rounds; ++i) {
        if (!connection.readExact(buf, MessageBytes, 10000))
            return 2;
        buf[0] ^= 1;
        if (!connection.writeAll(buf, MessageBytes, 10000))
            return 2;
    }
    return 0;
}

int argValue(const QStringList& args, const char* name, int fallback)
{
    const int at = args.indexOf(QLatin1String(name));
    return at > 0 ? qMax(Block, args.value(at + 1).toInt()) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--peer"))
        return runPeer(args.value(2).toInt());
    if (args.value(1) == QLatin1String("--socket-peer"))
        return runSocketPeer(args.value(2), args.value(3).toInt());
    const int rounds = argValue(args, "--rounds", 2000) / Block * Block;
    const int asyncCount = argValue(args, "--async", 2000);

    QTemporaryDir dir;
    qputenv("KAL_RUNTIME_DIR", QFile::encodeName(dir.path() + "/rt"));
    QProcess service;
    service.start(app.applicationDirPath() + QStringLiteral("/ZIRovorad.exe"), QStringList());
    if (!service.waitForStarted(10000) || !service.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_service: the service did not start\n");
        return 1;
    }
    os::SharedMemory slot;
    if (!slot.create(QString::fromLatin1(RawSlot), SlotSize)) {
        std::fprintf(stderr, "bench_service: %s\n", qPrintable(slot.errorString()));
        return 1;
    }
    os::NamedMutex mutex(QString::fromLatin1(RawMutex));
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedChannels);
    peer.start(app.applicationFilePath(), {"--peer", QString::number(rounds + Block)});
    if (!peer.waitForStarted(10000))
        return 1;

    const QString socketPath = dir.path() + QStringLiteral("/pair");
    QProcess socketPeer;
    socketPeer.setProcessChannelMode(QProcess::ForwardedChannels);
    socketPeer.start(app.applicationFilePath(), {"--socket-peer", socketPath, QString::number(rounds + Block)});
    if (!socketPeer.waitForStarted(10000))
        return 1;
    os::LocalStream pair;
    for (QElapsedTimer w; !pair.connectTo(socketPath, 1000);) {
        if (!w.isValid())
            w.start();
        if (w.elapsed() > 10000)
            return 1;
        QThread::msleep(10);
    }

    ServicesUtil::InitServices();
    const QJsonObject data{{"text", QString(MessageBytes - 12, QLatin1Char('x'))}};
    const QByteArray expected = QJsonDocument(QJsonObject{{"code", 0}, {"data", data}}).toJson(QJsonDocument::Compact);
    QJsonObject echo{{"cmd", "echo"}, {"data", data}};

    std::vector<double> rawUs, clientUs, socketUs;
    char request[MessageBytes];
    std::memset(request, 'q', sizeof request);
    int failures = 0;
    for (int b = 0; b <= rounds / Block; ++b) {
        const bool keep = b > 0; // the first block of each warms up
        for (int i = 0; i < Block; ++i) {
            const auto t0 = Clock::now();
            if (!spinLock(mutex))
                return 2;
            std::memcpy(slot.data() + PayloadOffset, request, MessageBytes);
            const quint32 n = MessageBytes;
            std::memcpy(slot.data() + LengthOffset, &n, 4);
            slot.storeWord(StateOffset, StateRequest);
            mutex.unlock();
            os::wakeWord(slot.data() + StateOffset);
            if (!spinUntil(slot, StateReply) || !spinLock(mutex))
                return 2;
            const char reply0 = char(slot.data()[PayloadOffset]);
            slot.storeWord(StateOffset, StateFree);
            mutex.unlock();
            const auto t1 = Clock::now();
            if (reply0 != (request[0] ^ 1))
                return 3;
            if (keep)
                rawUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        for (int i = 0; i < Block; ++i) {
            char back[MessageBytes];
            const auto t0 = Clock::now();
            if (!pair.writeAll(request, MessageBytes, 10000) || !pair.readExact(back, MessageBytes, 10000))
                return 2;
            const auto t1 = Clock::now();
            if (back[0] != (request[0] ^ 1))
                return 3;
            if (keep)
                socketUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        for (int i = 0; i < Block; ++i) {
            const auto t0 = Clock::now();
            const QByteArray r = ServicesUtil::MsgReplyLoop(echo);
            const auto t1 = Clock::now();
            if (r != expected)
                ++failures;
            if (keep)
                clientUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    peer.waitForFinished(10000);
    socketPeer.waitForFinished(10000);

    // Asynchronous throughput: everything queued at once, replies counted.
    ServicesUtil* client = ServicesUtil::instance();
    int replies = 0;
    QObject::connect(client, &ServicesUtil::doGotMsg, [&replies](const QJsonObject&) { ++replies; });
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < asyncCount; ++i)
        client->metaMsgAsync(echo);
    while (replies < asyncCount && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double asyncSeconds = t.nsecsElapsed() / 1e9;

    ServicesUtil::ReleaseServices();
    service.kill();
    service.waitForFinished(10000);

    const bench::LatencyFigures raw = bench::latencyFigures(rawUs);
    const bench::LatencyFigures cli = bench::latencyFigures(clientUs);
    const bench::LatencyFigures sock = bench::latencyFigures(socketUs);
    std::printf("round trip of a %d-byte command between two processes, %d rounds each (%d cores)\n", MessageBytes,
                rounds, QThread::idealThreadCount());
    std::printf("%-52s %12s %12s\n", "transport", "median us", "p99 us");
    std::printf("%-52s %12.1f %12.1f\n", "ServicesUtil::MsgReplyLoop to ZIRovorad.exe", cli.median, cli.p99);
    std::printf("%-52s %12.1f %12.1f\n", "raw slot + named mutex, spinning peer (anchor)", raw.median, raw.p99);
    std::printf("%-52s %12.1f %12.1f\n", "Unix stream socket pair, blocking peer (anchor)", sock.median, sock.p99);
    std::printf("%-52s %12.1f %12.1f\n", "ratio client / raw slot", cli.median / raw.median, cli.p99 / raw.p99);
    std::printf("%-52s %12.1f %12.1f   limit 2.5 (median) %s\n", "ratio client / socket pair", cli.median / sock.median,
                cli.p99 / sock.p99, cli.median / sock.median <= 2.5 ? "ok" : "OVER");
    std::printf("%-52s %12.2f\n", "client median / 1 ms processing tick", cli.median / 1000.0);
    std::printf("asynchronous throughput: %d of %d replies in %.2f s = %.0f commands/s\n", replies, asyncCount,
                asyncSeconds, replies / asyncSeconds);
    if (failures)
        std::printf("%d round trips without the expected reply\n", failures);
    return failures == 0 && replies == asyncCount && peer.exitCode() == 0 ? 0 : 1;
}
