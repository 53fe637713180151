// Round trip between two processes: a shared-memory slot guarded by a named
// mutex, each side spinning on the slot's state word (how the service client
// talks to its service), against a connected pair of Unix stream sockets (the
// transport under message windows, and the plain kernel floor), measured in
// the same run in alternating blocks. Prints the median and the 99th
// percentile of both, and their ratios; the slot without its mutex is shown
// too, to tell the cost of the locks from that of the spinning.
//
//   bench_ipc [--rounds N]     (N round trips of each kind, default 20000)
#include "platform/os/LocalStream.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"

#include "LatencyFigures.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The service slot layout: payload length at 128, payload at 132, state word
// at 0xA00084 (0 free, 5 request ready, 1 reply ready).
constexpr qint64 SlotSize = 0xA00094;
constexpr qint64 LengthOffset = 128;
constexpr qint64 PayloadOffset = 132;
constexpr qint64 StateOffset = 0xA00084;
constexpr quint32 StateFree = 0, StateRequest = 5, StateReply = 1;
constexpr int Block = 1000;
constexpr int MessageBytes = 64;
const char* const SlotName = "Global\\bench_ipc_slot";
const char* const MutexName = "bench_ipc_mutex";

// Spins on the state word; yields now and then so that a busy machine with
// fewer free cores than spinners still makes progress.
bool spinUntil(const os::SharedMemory& slot, quint32 state)
{
    const auto start = std::chrono::steady_clock::now();
    for (unsigned n = 1;; ++n) {
        if (slot.loadWord(StateOffset) == state)
            return true;
        if ((n & 0xFFFFF) == 0) {
            QThread::yieldCurrentThread();
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
                return false;
        }
    }
}

void writePayload(os::SharedMemory& slot, const char* bytes, quint32 n)
{
    std::memcpy(slot.data() + PayloadOffset, bytes, n);
    std::memcpy(slot.data() + LengthOffset, &n, 4);
}

// The peer's answer: the request with its first byte flipped, marked ready.
void answerInSlot(os::SharedMemory& slot, char* buf)
{
    std::memcpy(buf, slot.data() + PayloadOffset, MessageBytes);
    buf[0] ^= 1;
    writePayload(slot, buf, MessageBytes);
    slot.storeWord(StateOffset, StateReply);
}

int runPeer(const QString& socketPath, int blocks)
{
    os::SharedMemory slot;
    if (!slot.open(QString::fromLatin1(SlotName)))
        return 1;
    os::NamedMutex mutex(QString::fromLatin1(MutexName));
    os::LocalStream stream;
    if (!stream.connectTo(socketPath, 5000))
        return 1;
    char buf[MessageBytes];
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < Block; ++i) {
            if (!spinUntil(slot, StateRequest) || !mutex.lock(30000))
                return 2;
            answerInSlot(slot, buf);
            mutex.unlock();
        }
        for (int i = 0; i < Block; ++i) {
            if (!spinUntil(slot, StateRequest))
                return 2;
            answerInSlot(slot, buf);
        }
        for (int i = 0; i < Block; ++i) {
            if (!stream.readExact(buf, MessageBytes, 10000))
                return 3;
            buf[0] ^= 1;
            if (!stream.writeAll(buf, MessageBytes, 10000))
                return 3;
        }
    }
    return 0;
}

// The client's side of the slot: copies the reply out and frees the slot.
void takeReply(os::SharedMemory& slot, char* reply)
{
    std::memcpy(reply, slot.data() + PayloadOffset, MessageBytes);
    slot.storeWord(StateOffset, StateFree);
}

// Times Block round trips, each by roundTrip (0, or the exit code of a
// failure), checks each reply and, when keep is set (after the warm-up
// block), appends the times in microseconds to us. 0, or the exit code.
template <typename RoundTrip>
int timeBlock(std::vector<double>& us, bool keep, const char* request, const char* reply, RoundTrip roundTrip)
{
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < Block; ++i) {
        const auto t0 = Clock::now();
        if (const int rc = roundTrip())
            return rc;
        const auto t1 = Clock::now();
        if (reply[0] != (request[0] ^ 1))
            return 3;
        if (keep)
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--peer"))
        return runPeer(args.value(2), args.value(3).toInt());

    int rounds = 20000;
    const int at = args.indexOf(QStringLiteral("--rounds"));
    if (at > 0)
        rounds = qMax(Block, args.value(at + 1).toInt() / Block * Block);
    const int blocks = rounds / Block + 1; // the first block of each kind warms up

    QTemporaryDir dir;
    qputenv("KAL_RUNTIME_DIR", QFile::encodeName(dir.path() + "/rt"));
    os::SharedMemory slot;
    if (!slot.create(QString::fromLatin1(SlotName), SlotSize)) {
        std::fprintf(stderr, "bench_ipc: %s\n", qPrintable(slot.errorString()));
        return 1;
    }
    os::NamedMutex mutex(QString::fromLatin1(MutexName));
    const QString socketPath = dir.path() + "/rt/bench.sock";
    os::LocalStream listener;
    if (!listener.listen(socketPath)) {
        std::fprintf(stderr, "bench_ipc: %s\n", qPrintable(listener.errorString()));
        return 1;
    }
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedChannels);
    peer.start(app.applicationFilePath(), {"--peer", socketPath, QString::number(blocks)});
    os::LocalStream stream;
    if (!peer.waitForStarted(5000) || !listener.accept(&stream, 5000)) {
        std::fprintf(stderr, "bench_ipc: the peer process did not start\n");
        return 1;
    }

    std::vector<double> slotUs, bareUs, socketUs;
    slotUs.reserve(size_t(rounds));
    bareUs.reserve(size_t(rounds));
    socketUs.reserve(size_t(rounds));
    char request[MessageBytes], reply[MessageBytes];
    std::memset(request, 'q', sizeof request);
    for (int b = 0; b < blocks; ++b) {
        const bool keep = b > 0;
        int rc = timeBlock(slotUs, keep, request, reply, [&] {
            if (!mutex.lock(30000))
                return 2;
            writePayload(slot, request, MessageBytes);
            slot.storeWord(StateOffset, StateRequest);
            mutex.unlock();
            if (!spinUntil(slot, StateReply) || !mutex.lock(30000))
                return 2;
            takeReply(slot, reply);
            mutex.unlock();
            return 0;
        });
        if (rc == 0) {
            rc = timeBlock(bareUs, keep, request, reply, [&] {
                writePayload(slot, request, MessageBytes);
                slot.storeWord(StateOffset, StateRequest);
                if (!spinUntil(slot, StateReply))
                    return 2;
                takeReply(slot, reply);
                return 0;
            });
        }
        if (rc == 0) {
            rc = timeBlock(socketUs, keep, request, reply, [&] {
                if (!stream.writeAll(request, MessageBytes, 10000) || !stream.readExact(reply, MessageBytes, 10000))
                    return 2;
                return 0;
            });
        }
        if (rc != 0)
            return rc;
    }
    peer.waitForFinished(10000);

    const bench::LatencyFigures s = bench::latencyFigures(slotUs);
    const bench::LatencyFigures k = bench::latencyFigures(socketUs);
    const bench::LatencyFigures n = bench::latencyFigures(bareUs);
    std::printf("round trip of %d bytes between two processes, %d rounds each (%d cores)\n", MessageBytes, rounds,
                QThread::idealThreadCount());
    std::printf("%-46s %12s %12s\n", "transport", "median us", "p99 us");
    std::printf("%-46s %12.2f %12.2f\n", "shared-memory slot + named mutex, spinning", s.median, s.p99);
    std::printf("%-46s %12.2f %12.2f\n", "Unix stream socket pair (anchor)", k.median, k.p99);
    std::printf("%-46s %12.2f %12.2f\n", "(same slot, spinning without the mutex)", n.median, n.p99);
    std::printf("%-46s %12.2f %12.2f\n", "ratio slot / socket", s.median / k.median, s.p99 / k.p99);
    return peer.exitCode() == 0 ? 0 : 1;
}
