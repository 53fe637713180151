/*
 * Tests cover SocketInfo, the per-socket record that stamps outgoing payloads with a rising
 * write_count and reads that count back from received objects. They also cover WriteBuffer and
 * ReadBuffer, which move frames over a QLocalSocket. A message handler installed once in
 * initTestCase collects debug lines from the PipesManager.PipeDataHelper category into g_captured,
 * and init clears it before every slot, so a slot can check which waits were logged. SocketPair
 * builds a connected local server and client inside a temporary directory, so socket tests run
 * within a single process.
 */
#include "PipesManager/PipeDataHelper.h"
#include "PipesManager/SocketInfo.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtTest>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Debug lines of the pipe functions, with the function that wrote them.
struct Captured
{
    QString text;
    QString function;
};
// Filled by capture and cleared by init before each slot.
QList<Captured> g_captured;
// The handler that was installed before capture; it receives every message capture does not keep.
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only messages of exactly this category are kept, and they are not passed on; all others go
    // to the previous handler, so normal test output is unchanged.
    if (context.category && qstrcmp(context.category, "PipesManager.PipeDataHelper") == 0) {
        g_captured.append({text, QString::fromLatin1(context.function)});
        return;
    }
    g_previous(type, context, text);
}

// A connected pair of local sockets in this process.
struct SocketPair
{
    // Declared first so it is destroyed last, after the server and client sockets; the pipe is
    // named by a path inside it.
    QTemporaryDir dir;
    QLocalServer server;
    QLocalSocket client;
    // Owned by server once accepted; null until connect succeeds.
    QLocalSocket* peer = nullptr;

    // Listens, connects the client and takes the accepted socket, waiting up to 2000 ms at each
    // step; any failure returns false.
    bool connect()
    {
        if (!dir.isValid() || !server.listen(dir.filePath("pipe")))
            return false;
        client.connectToServer(server.fullServerName());
        if (!client.waitForConnected(2000) || !server.waitForNewConnection(2000))
            return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
};

} // namespace

class tst_SocketInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Each slot then sees only the debug lines its own calls produced.
    void init() { g_captured.clear(); }
    void writeCount();
    void writeCountWraps();
    void verify_data();
    void verify();
    void createAttachesOnce();
    void createFromManyThreads();
    void frameOverSocket();
    void readNothingPending();
    void writeToPeerThatDoesNotRead();
    void writeToClosingSocket();
};

void tst_SocketInfo::initTestCase()
{
    // Installed once for the whole run and never removed; capture forwards everything else to the
    // handler saved here.
    g_previous = qInstallMessageHandler(capture);
}

void tst_SocketInfo::writeCount()
{
    SocketInfo info(nullptr, false);
    // A new record starts both counts at -1, so the first AddJsonVerify gives 0.
    QCOMPARE(info.m_writeCount, -1);
    QCOMPARE(info.m_readCount, -1);
    for (int expected = 0; expected < 3; ++expected) {
        QJsonObject obj{{"a", 1}};
        QCOMPARE(info.AddJsonVerify(obj), expected);
        QCOMPARE(obj, (QJsonObject{{"a", 1}, {"write_count", expected}}));
        // write_count is stored as a JSON number, not as text.
        QVERIFY(obj.value("write_count").isDouble());
    }
    QCOMPARE(info.m_readCount, -1); // the caller's own count is left alone
}

void tst_SocketInfo::writeCountWraps()
{
    const int max = std::numeric_limits<int>::max();
    SocketInfo info(nullptr, false);
    // Starting one below INT_MAX, the next call gives INT_MAX and the call after that wraps to 0
    // instead of going negative.
    info.m_writeCount = max - 1;
    QJsonObject obj;
    QCOMPARE(info.AddJsonVerify(obj), max);
    QCOMPARE(obj.value("write_count").toInt(), max);
    QCOMPARE(info.AddJsonVerify(obj), 0);
    QCOMPARE(info.AddJsonVerify(obj), 1);

    // A caller that stores the largest count itself still gets 0 next, not an overflow.
    info.m_writeCount = max;
    QCOMPARE(info.AddJsonVerify(obj), 0);
}

void tst_SocketInfo::verify_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<QJsonObject>("obj");
    QTest::addColumn<int>("count");

    // The same count, 5, sits either at the top level or inside msg; the wrapped flag decides
    // where VerfifyJson looks, and -1 means no count was found.
    const QJsonObject flat{{"write_count", 5}};
    const QJsonObject framed{{"cmd", "Event_Loop"}, {"msg", QJsonObject{{"write_count", 5}}}};
    QTest::newRow("wrapped, count at top level") << true << flat << -1;
    QTest::newRow("wrapped, count in msg") << true << framed << 5;
    QTest::newRow("flat, count at top level") << false << flat << 5;
    QTest::newRow("flat, count in msg") << false << framed << -1;
    QTest::newRow("wrapped, no msg") << true << QJsonObject{{"cmd", "Event_Loop"}} << -1;
    QTest::newRow("wrapped, msg not an object") << true << QJsonObject{{"msg", 5}} << -1;
    // A count given as text, or with a fraction, is rejected with -1 rather than converted.
    QTest::newRow("count is text") << false << QJsonObject{{"write_count", "5"}} << -1;
    QTest::newRow("count not whole") << false << QJsonObject{{"write_count", 5.5}} << -1;
    // 0 is a valid count, distinct from the -1 that signals failure.
    QTest::newRow("count 0") << false << QJsonObject{{"write_count", 0}} << 0;
    QTest::newRow("largest count") << true << QJsonObject{{"msg", QJsonObject{{"write_count", 2147483647}}}}
                                   << 2147483647;
}

void tst_SocketInfo::verify()
{
    QFETCH(bool, wrapped);
    QFETCH(QJsonObject, obj);
    QFETCH(int, count);
    SocketInfo info(nullptr, wrapped);
    QCOMPARE(info.VerfifyJson(obj), count);
}

void tst_SocketInfo::createAttachesOnce()
{
    QPointer<SocketInfo> info;
    {
        QLocalSocket socket;
        // Create returns the record attached to this socket and makes one only if none exists yet.
        info = SocketInfo::Create(&socket, true);
        QVERIFY(info);
        QCOMPARE(info->m_pSocket, &socket);
        QVERIFY(info->m_bWrapped);
        // A second Create on the same socket returns the same record and ignores the new flag.
        QCOMPARE(SocketInfo::Create(&socket, false), info.data());
        QVERIFY(info->m_bWrapped); // the first flag stays

        QJsonObject obj;
        info->AddJsonVerify(obj);
        QCOMPARE(SocketInfo::Create(&socket, true)->m_writeCount, 0); // the same record, state kept
    }
    QVERIFY(info.isNull()); // deleted with its socket
    // A null socket yields no record.
    QCOMPARE(SocketInfo::Create(nullptr, true), nullptr);
}

void tst_SocketInfo::createFromManyThreads()
{
    // Repeated 20 times to give a race between the threads more chances to appear.
    for (int round = 0; round < 20; ++round) {
        QLocalSocket socket;
        // All eight threads spin on go, so their Create calls start at nearly the same moment.
        std::atomic<bool> go{false};
        std::vector<SocketInfo*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                // Even-numbered threads ask for wrapped and odd-numbered ones for flat, yet all
                // must get the same record.
                seen[t] = SocketInfo::Create(&socket, t % 2 == 0);
            });
        }
        go = true;
        // Joined before seen is checked and before socket goes out of scope at the end of the
        // round.
        for (std::thread& t : threads)
            t.join();
        for (SocketInfo* info : seen) {
            QVERIFY(info);
            QCOMPARE(info, seen.front());
        }
    }
}

// A frame written on one end arrives whole on the other; two frames written
// back to back arrive in one buffer (splitting them is the caller's business).
void tst_SocketInfo::frameOverSocket()
{
    SocketPair pair;
    QVERIFY(pair.connect());

    const QByteArray first = PipeDataHelper::combineClientCmd(PipeDataHelper::Client_Add_Tab, 42,
                                                              QJsonObject{{"title", QStringLiteral("工程1")}})
                                 .toUtf8();
    PipeDataHelper::WriteBuffer(&pair.client, first);
    // For a frame this small, WriteBuffer returns with nothing left pending.
    QCOMPARE(pair.client.bytesToWrite(), 0);
    QByteArray buffer;
    // Data may arrive in pieces, so ReadBuffer is called repeatedly and appends until the whole
    // frame is in, or until 2000 ms pass with no data.
    while (buffer.size() < first.size() && pair.peer->waitForReadyRead(2000))
        PipeDataHelper::ReadBuffer(pair.peer, buffer);
    QCOMPARE(buffer, first);
    QCOMPARE(PipeDataHelper::cmdType(buffer), PipeDataHelper::Client_Add_Tab);
    // The winid comes back as the string "42", not as a number.
    QCOMPARE(PipeDataHelper::byte2Json(buffer).value("winid").toString(), QStringLiteral("42"));

    const QByteArray second = PipeDataHelper::combineCmd(PipeDataHelper::Server_Close_Exe, {}).toUtf8();
    PipeDataHelper::WriteBuffer(pair.peer, second);
    PipeDataHelper::WriteBuffer(pair.peer, second);
    buffer.clear();
    while (buffer.size() < 2 * second.size() && pair.client.waitForReadyRead(2000))
        PipeDataHelper::ReadBuffer(&pair.client, buffer);
    QCOMPARE(buffer, second + second);
    // The joined buffer is not a single JSON document, so cmdType gives Unknow.
    QCOMPARE(PipeDataHelper::cmdType(buffer), PipeDataHelper::Unknow);
    // Small writes finish without any logged rounds of waiting.
    QVERIFY(g_captured.isEmpty());
}

void tst_SocketInfo::readNothingPending()
{
    SocketPair pair;
    QVERIFY(pair.connect());
    QByteArray buffer("kept");
    PipeDataHelper::ReadBuffer(pair.peer, buffer);
    // With nothing pending, or with a null socket, the buffer keeps its contents.
    QCOMPARE(buffer, QByteArray("kept"));
    PipeDataHelper::ReadBuffer(nullptr, buffer);
    QCOMPARE(buffer, QByteArray("kept"));
    QVERIFY(g_captured.isEmpty());
}

// More than the pipe holds, to a peer that does not read: the writer waits a
// few rounds, says so on the debug stream, and returns with the rest still in
// its buffer; nothing is lost once the peer reads.
void tst_SocketInfo::writeToPeerThatDoesNotRead()
{
    SocketPair pair;
    QVERIFY(pair.connect());
    QByteArray data(16 * 1024 * 1024, 'x');
    // Every 4096th byte is a letter cycling from a to z, so a lost or reordered block changes the
    // data compared at the end.
    for (int i = 0; i < data.size(); i += 4096)
        data[i] = char('a' + (i / 4096) % 26);

    PipeDataHelper::WriteBuffer(&pair.client, data);
    QVERIFY(pair.client.bytesToWrite() > 0);
    // Rounds 2 to 5 each say how much is still waiting.
    QCOMPARE(g_captured.size(), 4);
    // Each logged line carries its round number, 2 to 5, and the count of bytes still waiting.
    QRegularExpression line(QStringLiteral("^========== 第 ([2-5]) 次等待数据写入缓存:(\\d+)$"));
    for (int i = 0; i < g_captured.size(); ++i) {
        const QRegularExpressionMatch m = line.match(g_captured.at(i).text);
        QVERIFY2(m.hasMatch(), qPrintable(g_captured.at(i).text));
        // The lines must arrive in order, starting with round 2.
        QCOMPARE(m.captured(1).toInt(), i + 2);
        QVERIFY(g_captured.at(i).function.contains(QLatin1String("WriteBuffer")));
    }

    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    // Without an event loop, the client flush and the peer read are driven by hand in turn, 5 ms
    // each, for up to 20 s.
    while (received.size() < data.size() && timer.elapsed() < 20000) {
        pair.client.waitForBytesWritten(5);
        pair.peer->waitForReadyRead(5);
        received.append(pair.peer->readAll());
    }
    QCOMPARE(received.size(), data.size());
    // The receiver must get every byte, unchanged and in order.
    QVERIFY(received == data);
}

void tst_SocketInfo::writeToClosingSocket()
{
    SocketPair pair;
    QVERIFY(pair.connect());
    // 16 MiB is queued and only partly flushed, so the client cannot finish closing at once.
    pair.client.write(QByteArray(16 * 1024 * 1024, 'x'));
    pair.client.flush();
    pair.client.disconnectFromServer(); // pending bytes: the socket stays closing
    QCOMPARE(pair.client.state(), QLocalSocket::ClosingState);
    // Writing to a socket that is still in ClosingState.
    PipeDataHelper::WriteBuffer(&pair.client, "tail");
    // Returned without a round of waiting (a connected socket with this much
    // pending would report four rounds, see above).
    QVERIFY(g_captured.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SocketInfo)
#include "tst_socketinfo.moc"
