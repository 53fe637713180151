// The service client against the reference background service ZIRovorad.exe
// running as a separate process: synchronous and asynchronous requests,
// reply codes, the payload limit, a reply left for its owner, call-backs,
// notifications, many threads, the function log's batches, the bus relay,
// heartbeats; and library mode through zTranKal.dll.
#include "ServiceFixture.h"

#include "Communication/Communication.h"
#include "HttpUtil/ServicesUtil.h"
#include "PipesManager/PipeDataHelper.h"
#include "SharedInterface/PutFuncLog.h"

#include <QJsonArray>
#include <QMutex>
#include <QtTest>

using svctest::parse;
using svctest::waitFor;

namespace {

// Collects the byte arrays passed to plainBack; plainBack and plainCount both take this mutex,
// because the call-backs and the test's checks can run on different threads.
QMutex plainMutex;
QList<QByteArray> plainCalls;

// The plain call-back is handed to the client as a function pointer; it reads its untyped argument
// as a QByteArray and appends a copy.
void plainBack(void* bytes)
{
    QMutexLocker lock(&plainMutex);
    plainCalls << *static_cast<QByteArray*>(bytes);
}

// Read under the same lock, so waitFor conditions polled from the test thread see a consistent
// count.
int plainCount()
{
    QMutexLocker lock(&plainMutex);
    return plainCalls.size();
}

// Builds {"cmd":cmd,"data":data}. The default QJsonValue() is null, not undefined, so a call
// without data still sends "data":null; only an explicit QJsonValue::Undefined leaves the key out.
QJsonObject command(const QString& cmd, const QJsonValue& data = QJsonValue())
{
    QJsonObject o{{QStringLiteral("cmd"), cmd}};
    if (!data.isUndefined())
        o.insert(QStringLiteral("data"), data);
    return o;
}

// A client of its own (not the process's instance) that reaches the message
// record, to see the reply code.
class Probe : public ServicesUtil
{
public:
    // A client object of its own, separate from ServicesUtil::instance(), so the test can reach
    // the protected record calls.
    Probe()
        : ServicesUtil(0, 1)
    {
    }
    // Sends one synchronous request the way the client does inside: createQueue makes the message
    // record, doWrite writes the command and sleepLoop waits for the answer. The copy taken before
    // doWrite reaches the reply through a pointer, so the whole ServiceReply, status word
    // included, can be read after the wait.
    ServiceReply send(const QJsonObject& cmd)
    {
        QueuedMsg* msg = createQueue(true);
        const QueuedMsg shared = *msg;
        doWrite(msg, cmd, true);
        sleepLoop(shared);
        return *shared.reply;
    }
};

// Asks the reference service for its counters; functionLogBatches reads funcRecords from it and
// heartbeats reads the client list.
QByteArray serviceStats()
{
    QJsonObject cmd = command(QStringLiteral("stats"));
    return ServicesUtil::MsgReplyLoop(cmd);
}

} // namespace

// QTest runs these slots in declaration order, and they share one client instance and one service:
// noInstance must come before oneInstance creates the instance, pollingOnlyPeer replaces the
// service and then starts it again, and libraryMode, last, releases the instance and builds a
// library-mode one.
class tst_ServicesUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noInstance();
    void oneInstance();
    void roundTrip_data();
    void roundTrip();
    void replyCode();
    void payloadLimit_data();
    void payloadLimit();
    void replyForAnotherKeyStays();
    void callbacks_data();
    void callbacks();
    void notifications();
    void threadsGetTheirOwnReplies();
    void functionLogBatches();
    void busRelay();
    void heartbeats();
    void pollingOnlyPeer();
    void libraryMode();

private:
    // The reference service process, started once in initTestCase and stopped in cleanupTestCase.
    svctest::Service m_service;
};

void tst_ServicesUtil::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.error));
}

void tst_ServicesUtil::cleanupTestCase()
{
    // The client instance is released while its service still runs, then the service process is
    // stopped.
    ServicesUtil::ReleaseServices();
    m_service.stop();
}

// No InitServices has run yet, so there is no instance to send through.
void tst_ServicesUtil::noInstance()
{
    QVERIFY(!ServicesUtil::instance());
    QJsonObject cmd = command(QStringLiteral("echo"), 1);
    QElapsedTimer t;
    t.start();
    // Without an instance, each static call returns an empty array at once instead of waiting for
    // a reply; the 1 s bound shows that none of the three waits.
    QVERIFY(ServicesUtil::MsgReplyLoop(cmd).isEmpty());
    QVERIFY(ServicesUtil::AsyncReplyLoop(cmd).isEmpty());
    QVERIFY(ServicesUtil::MsgReplyCallLoop(cmd, &plainBack).isEmpty());
    QVERIFY(t.elapsed() < 1000);

    // The marker file of the library mode: only its existence counts.
    const QString marker = QCoreApplication::applicationDirPath() + QStringLiteral("/qxservicedll.ini");
    // Removed first, so that a false result cannot come from a file left by an earlier run.
    QFile::remove(marker);
    QVERIFY(!ServicesUtil::IsFileExist());
    QFile f(marker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(ServicesUtil::IsFileExist());
    QVERIFY(QFile::remove(marker));
}

void tst_ServicesUtil::oneInstance()
{
    // The first InitServices creates the instance in mode 0 and records its address in the
    // application object's "ServicesUtil" property, compared here as an integer.
    ServicesUtil::InitServices();
    ServicesUtil* s = ServicesUtil::instance();
    QVERIFY(s);
    QCOMPARE(s->mode(), 0);
    QCOMPARE(QCoreApplication::instance()->property("ServicesUtil").toLongLong(),
             qint64(reinterpret_cast<quintptr>(s)));
    // The client id is 32 lower-case hex characters; heartbeats later finds this client in the
    // service's list by it.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(s->clientId())).hasMatch());
    // A repeated InitServices and an InitServicesDll(0, 0) keep the existing instance and its
    // mode; the library call still reports success.
    ServicesUtil::InitServices();
    QVERIFY(ServicesUtil::InitServicesDll(0, 0));
    QCOMPARE(ServicesUtil::instance(), s);
    QCOMPARE(s->mode(), 0);
}

// Each row pairs a request with the exact reply text. The service answers {"code":C,"data":D}:
// echo returns data unchanged, delay answers after the given milliseconds so the client must keep
// waiting, and an unknown command gets code 404 with a message.
void tst_ServicesUtil::roundTrip_data()
{
    QTest::addColumn<bool>("async");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("sync echo") << false << QByteArray(R"({"cmd":"echo","data":{"a":[1,"工程"]}})")
                               << QByteArray(R"({"code":0,"data":{"a":[1,"工程"]}})");
    QTest::newRow("async echo") << true << QByteArray(R"({"cmd":"echo","data":"异步"})")
                                << QByteArray(R"({"code":0,"data":"异步"})");
    QTest::newRow("sync, answered after 300 ms")
        << false << QByteArray(R"({"cmd":"delay","data":{"ms":300,"data":3}})") << QByteArray(R"({"code":0,"data":3})");
    QTest::newRow("async, answered after 300 ms")
        << true << QByteArray(R"({"cmd":"delay","data":{"ms":300,"data":4}})") << QByteArray(R"({"code":0,"data":4})");
    QTest::newRow("unknown command") << false << QByteArray(R"({"cmd":"fly"})")
                                     << QByteArray(R"({"code":404,"data":"unknown command: fly"})");
}

void tst_ServicesUtil::roundTrip()
{
    QFETCH(bool, async);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QJsonObject cmd = parse(request);
    QCOMPARE(async ? ServicesUtil::AsyncReplyLoop(cmd) : ServicesUtil::MsgReplyLoop(cmd), reply);
    // After each reply no message record is left pending in the client.
    QCOMPARE(ServicesUtil::instance()->pendingCount(), 0);
}

// The probe sees the whole reply record: the ok flag, the status word of the reply slot and the
// text. The code command asks for code 7, which appears both in the slot's word and in the JSON,
// with null data.
void tst_ServicesUtil::replyCode()
{
    Probe probe;
    const ServiceReply r = probe.send(command(QStringLiteral("code"), QJsonObject{{QStringLiteral("code"), 7}}));
    QVERIFY(r.ok);
    QCOMPARE(r.status, 7); // the kind word of the reply slot
    QCOMPARE(r.data, QByteArray(R"({"code":7,"data":null})"));

    QJsonObject cmd = command(QStringLiteral("echo"), 5);
    // MsgReplyLoopCJZ returns an object rather than bytes; for echo it carries the command name
    // and the echoed data.
    const QJsonObject o = ServicesUtil::MsgReplyLoopCJZ(cmd);
    QCOMPARE(o.value(QStringLiteral("cmd")).toString(), QStringLiteral("echo"));
    QCOMPARE(o.value(QStringLiteral("data")).toInt(), 5);
}

void tst_ServicesUtil::payloadLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("code");
    // The limit is 0xA00000, that is 10,485,760 bytes of compact request JSON; one byte over is
    // answered with code 400, and the service still reports 10,485,760 bytes read, so what reached
    // it was cut at the limit.
    QTest::newRow("exactly 10,485,760 bytes: whole") << 0xA00000 << 0;
    QTest::newRow("one byte more: cut") << 0xA00000 + 1 << 400;
}

void tst_ServicesUtil::payloadLimit()
{
    QFETCH(int, size);
    QFETCH(int, code);
    // The compact request with an empty string, {"cmd":"measure","data":""}, is 27 bytes (keys
    // come out sorted, cmd first). For the first row the string then gets 10,485,760 − 27 =
    // 10,485,733 characters, and the document is exactly size bytes, as checked next.
    const int frame =
        int(QJsonDocument(command(QStringLiteral("measure"), QString())).toJson(QJsonDocument::Compact).size());
    QJsonObject cmd = command(QStringLiteral("measure"), QString(size - frame, QLatin1Char('a')));
    QCOMPARE(QJsonDocument(cmd).toJson(QJsonDocument::Compact).size(), size);
    const QJsonObject r = parse(ServicesUtil::MsgReplyLoop(cmd));
    QCOMPARE(r.value(QStringLiteral("code")).toInt(), code);
    // With code 0 the count sits inside data; the 400 reply carries it at the top level.
    const QJsonValue bytes = code == 0 ? r.value(QStringLiteral("data")).toObject().value(QStringLiteral("bytes"))
                                       : r.value(QStringLiteral("bytes"));
    QCOMPARE(bytes.toInt(), 0xA00000); // what the service found in the slot

    // A reply of the largest size comes back whole.
    QJsonObject big = command(QStringLiteral("payload"), QJsonObject{{QStringLiteral("bytes"), 0xA00000}});
    // The payload command asks for a reply of exactly 10,485,760 bytes; it must arrive unshortened
    // and still parse with code 0.
    const QByteArray reply = ServicesUtil::MsgReplyLoop(big);
    QCOMPARE(reply.size(), 0xA00000);
    QCOMPARE(parse(reply).value(QStringLiteral("code")).toInt(), 0);
}

void tst_ServicesUtil::replyForAnotherKeyStays()
{
    // Opens the reply slot that the service writes for every client; a reply tagged with another
    // client's id and key must stay there for its owner.
    svctest::SlotView replySlot;
    QVERIFY(replySlot.open("Global\\golang_qt_sharew", "golang_qt_mutexw"));
    // Waits until the slot is free (state 0), so the planted reply does not overwrite a live one.
    QVERIFY(waitFor([&] { return replySlot.state() == 0; }, 5000));
    const QByteArray otherId(32, 'e'), otherKey(32, 'f'), otherReply(R"({"code":0,"data":"not yours"})");
    // Plants a reply for another client: a 32-byte id and key that are not this client's, in state
    // 1, as if the service had answered someone else.
    replySlot.put(otherId, otherKey, otherReply, 1);

    QByteArray mine;
    QScopedPointer<QThread> caller(QThread::create([&] {
        QJsonObject cmd = command(QStringLiteral("echo"), QStringLiteral("mine"));
        mine = ServicesUtil::MsgReplyLoop(cmd);
    }));
    caller->start();
    QElapsedTimer t;
    t.start();
    // Lets about 400 ms pass while the caller waits for its reply.
    waitFor([&] { return t.elapsed() > 400; }, 1000);
    // The client ran its ticks all along and left the other reply alone.
    QCOMPARE(replySlot.state(), 1u);
    QCOMPARE(replySlot.key(), otherKey);
    QCOMPARE(replySlot.payload(), otherReply);
    // Its owner takes it; then the service can answer us.
    replySlot.mutex.lock(30000);
    replySlot.mem.storeWord(svctest::StateOffset, 0);
    replySlot.mutex.unlock();
    QVERIFY(waitFor([&] { return caller->isFinished(); }, 15000));
    QCOMPARE(mine, QByteArray(R"({"code":0,"data":"mine"})"));
}

void tst_ServicesUtil::callbacks_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("plain function, synchronous") << "plain";
    QTest::newRow("plain function, asynchronous") << "plain async";
    QTest::newRow("function object") << "object";
}

// Each row sends callback with count 3; the service answers at once with queued 3 and later makes
// the three calls, each with its index 0 to 2 and the row's text as data. The rows use a plain
// function synchronously, a plain function asynchronously and a function object.
void tst_ServicesUtil::callbacks()
{
    QFETCH(QString, how);
    {
        QMutexLocker lock(&plainMutex);
        // Cleared for each row, since all rows share plainCalls.
        plainCalls.clear();
    }
    QList<QByteArray> objectCalls;
    QJsonObject cmd =
        command(QStringLiteral("callback"), QJsonObject{{QStringLiteral("count"), 3}, {QStringLiteral("data"), how}});
    QByteArray reply;
    if (how == QLatin1String("plain"))
        reply = ServicesUtil::MsgReplyCallLoop(cmd, &plainBack);
    else if (how == QLatin1String("plain async"))
        reply = ServicesUtil::AsyncCallLoop(cmd, &plainBack);
    else
        reply = ServicesUtil::MsgReplyObjCallLoop(cmd, [&objectCalls](QByteArray b) { objectCalls << b; });
    QCOMPARE(reply, QByteArray(R"({"code":0,"data":{"queued":3}})"));
    auto count = [&] { return how == QLatin1String("object") ? objectCalls.size() : plainCount(); };
    // On failure the message shows how many calls arrived within the 10 s.
    QVERIFY2(waitFor([&] { return count() == 3; }, 10000), qPrintable(QString::number(count())));
    // The index check needs the calls in the order the service made them.
    const QList<QByteArray> calls = how == QLatin1String("object") ? objectCalls : plainCalls;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject c = parse(calls.at(i));
        QCOMPARE(c.value(QStringLiteral("index")).toInt(), i);
        QCOMPARE(c.value(QStringLiteral("data")).toString(), how);
    }
    // The entry keeps listening (for 20 minutes).
    QVERIFY(ServicesUtil::instance()->callbackCount() >= 1);
}

void tst_ServicesUtil::notifications()
{
    // Notifications arrive through the doNotify signal, not through a call-back; the service sends
    // count 2, each with the text, its index and the data object.
    ServicesUtil* s = ServicesUtil::instance();
    QList<QByteArray> notes;
    const QMetaObject::Connection c =
        connect(s, &ServicesUtil::doNotify, this, [&notes](const QByteArray& b) { notes << b; });
    QJsonObject cmd = command(QStringLiteral("notify"), QJsonObject{{QStringLiteral("text"), QStringLiteral("价格")},
                                                                    {QStringLiteral("data"), QJsonObject{{"id", 7}}},
                                                                    {QStringLiteral("count"), 2}});
    QCOMPARE(ServicesUtil::MsgReplyLoop(cmd), QByteArray(R"({"code":0,"data":{"queued":2}})"));
    QVERIFY(waitFor([&] { return notes.size() == 2; }, 10000));
    // Disconnected before notes goes out of scope, so a later notification never reaches this
    // lambda.
    disconnect(c);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject n = parse(notes.at(i));
        QCOMPARE(n.value(QStringLiteral("text")).toString(), QStringLiteral("价格"));
        QCOMPARE(n.value(QStringLiteral("index")).toInt(), i);
        QCOMPARE(n.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toInt(), 7);
    }
}

void tst_ServicesUtil::threadsGetTheirOwnReplies()
{
    // 4 threads × 25 requests make 100, alternating synchronous and asynchronous calls; each
    // request's data holds its thread and index, so a reply handed to the wrong waiter fails the
    // comparison.
    constexpr int Threads = 4, Requests = 25;
    QAtomicInt wrong, done;
    QList<QThread*> threads;
    for (int t = 0; t < Threads; ++t) {
        threads << QThread::create([t, &wrong, &done] {
            for (int i = 0; i < Requests; ++i) {
                const QJsonObject data{{QStringLiteral("t"), t}, {QStringLiteral("i"), i}};
                QJsonObject cmd = command(QStringLiteral("echo"), data);
                const QByteArray r = (i % 2) ? ServicesUtil::AsyncReplyLoop(cmd) : ServicesUtil::MsgReplyLoop(cmd);
                if (parse(r).value(QStringLiteral("data")).toObject() != data)
                    wrong.ref();
                done.ref();
            }
        });
        threads.last()->start();
    }
    const bool finished = waitFor(
        [&] { return std::all_of(threads.begin(), threads.end(), [](QThread* th) { return th->isFinished(); }); },
        120000);
    qDeleteAll(threads);
    QVERIFY(finished);
    // Every one of the 100 requests returned, and none got another's data.
    QCOMPARE(done.loadAcquire(), Threads * Requests);
    QCOMPARE(wrong.loadAcquire(), 0);
}

void tst_ServicesUtil::functionLogBatches()
{
    // funcRecords counts the function-log records the service has received; the test checks growth
    // from this value.
    const int before = int(parse(serviceStats()).value("data").toObject().value("funcRecords").toDouble());
    // queueFuncLog only queues; send(false) sends the queued batch and returns how many records
    // went out, 2 here.
    QVERIFY(PutFuncLog::queueFuncLog(QStringLiteral(R"({"funcCode":"101","funcData":"a"})")));
    QVERIFY(PutFuncLog::queueFuncLog(QStringLiteral(R"({"funcCode":"102","funcData":"b"})")));
    QCOMPARE(PutFuncLog::getInstance()->send(false), 2);
    // The service counts them after the send returns, so its counter is polled for up to 10 s.
    QVERIFY(waitFor(
        [&] {
            return int(parse(serviceStats()).value("data").toObject().value("funcRecords").toDouble()) == before + 2;
        },
        10000));
}

void tst_ServicesUtil::busRelay()
{
    ServicesUtil* s = ServicesUtil::instance();
    Communication* bus = Communication::GetInstance();
    // Both ends of the bus are set up in this one process, so the main program's side receives
    // what the plug-in side sends.
    s->mainProgramInit();
    s->subProgramInit();
    QList<QList<QVariant>> toPlugins;
    QList<QByteArray> notes;
    const QMetaObject::Connection c1 =
        connect(bus, &Communication::PluginAcceptMsg, this, [&toPlugins](int flag, int code, const QJsonObject& m) {
            toPlugins << QList<QVariant>{flag, code, m};
        });
    const QMetaObject::Connection c2 =
        connect(s, &ServicesUtil::doNotify, this, [&notes](const QByteArray& b) { notes << b; });
    // The plug-in asks the main program to pass a command to the service; the
    // reply's "data" is what the plug-in side sends on.
    const QJsonObject inner = command(QStringLiteral("notify"), QJsonObject{{QStringLiteral("text"), "relayed"}});
    // msg is an echo whose data is a notify command; pid 7 names the plug-in the answer goes back
    // to.
    bus->SendMsgToMain(
        2, PipeDataHelper::Client_ZTran_Msg,
        QJsonObject{{QStringLiteral("msg"), command(QStringLiteral("echo"), inner)}, {QStringLiteral("pid"), 7}});
    // Checked right after the call with no wait, so the relay has finished by the time
    // SendMsgToMain returns.
    QCOMPARE(toPlugins.size(), 1);
    // The flag is the pid 7 from the request, the code is Server_ZTran_Msg, and the object is the
    // service's echo reply.
    QCOMPARE(toPlugins.at(0).at(0).toInt(), 7);
    QCOMPARE(toPlugins.at(0).at(1).toInt(), int(PipeDataHelper::Server_ZTran_Msg));
    QCOMPARE(toPlugins.at(0).at(2).toJsonObject(),
             (QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("data"), inner}}));
    // The notify command sent on by the plug-in side reached the service, which sent a
    // notification back.
    QVERIFY(waitFor([&] { return notes.size() == 1; }, 10000));
    QCOMPARE(parse(notes.at(0)).value(QStringLiteral("text")).toString(), QStringLiteral("relayed"));
    // Other codes are not relayed.
    bus->SendMsgToMain(2, PipeDataHelper::Client_Init, QJsonObject{{QStringLiteral("msg"), inner}});
    // The Client_Init message is not relayed, so the list still holds one entry.
    QCOMPARE(toPlugins.size(), 1);
    disconnect(c1);
    disconnect(c2);
}

void tst_ServicesUtil::heartbeats()
{
    ServicesUtil* s = ServicesUtil::instance();
    QMutex mutex;
    QList<qint64> sentAt;
    QElapsedTimer clock;
    clock.start();
    // With a direct connection the lambda runs in the emitting thread, hence the mutex around
    // sentAt.
    const QMetaObject::Connection c = connect(
        s, &ServicesUtil::doHeartBeatSent, this,
        [&] {
            QMutexLocker lock(&mutex);
            sentAt << clock.elapsed();
        },
        Qt::DirectConnection);
    const int received = s->heartBeatsReceived();
    QVERIFY(received >= 1); // the first one went out when the client was made
    auto sentCount = [&] {
        QMutexLocker lock(&mutex);
        return sentAt.size();
    };
    QVERIFY(waitFor([&] { return sentCount() >= 2; }, 15000));
    disconnect(c);
    // The two heartbeats went out at least 4500 ms apart; the wait above allows up to 15 s for the
    // second.
    QVERIFY2(sentAt.at(1) - sentAt.at(0) >= 4500, qPrintable(QString::number(sentAt.at(1) - sentAt.at(0))));
    // Heartbeats received from the service also grow by two within 5 s.
    QVERIFY(waitFor([&] { return s->heartBeatsReceived() >= received + 2; }, 5000));
    // The service knows this client by its heartbeat.
    bool known = false;
    // The service lists each client with uuid, pid and beats; the test finds its own by clientId
    // and checks the pid and at least two beats.
    const QJsonArray clients = parse(serviceStats()).value("data").toObject().value("clients").toArray();
    for (const QJsonValue& v : clients) {
        const QJsonObject o = v.toObject();
        if (o.value("uuid").toString().toLatin1() == s->clientId()) {
            known = true;
            QCOMPARE(qint64(o.value("pid").toDouble()), QCoreApplication::applicationPid());
            QVERIFY(o.value("beats").toInt() >= 2);
        }
    }
    QVERIFY(known);
}

// A service that never wakes anybody (it only stores the state words) is
// still served: the client looks at the words again within its bound.
void tst_ServicesUtil::pollingOnlyPeer()
{
    // The normal service is stopped; the same client instance, without a new InitServices, then
    // talks to a replacement started with --no-wake.
    m_service.stop();
    {
        svctest::Service polling; // killed when the block ends, whatever happens
        QVERIFY2(polling.start({QStringLiteral("--no-wake")}), qPrintable(polling.error));
        ServicesUtil* s = ServicesUtil::instance();
        QVERIFY(s);
        QList<QByteArray> notes;
        const QMetaObject::Connection c =
            connect(s, &ServicesUtil::doNotify, this, [&notes](const QByteArray& b) { notes << b; });
        // Five rounds of synchronous and asynchronous echo must each return whole, reached only by
        // the client's own re-checks of the state words.
        for (int i = 0; i < 5; ++i) {
            QJsonObject echo = command(QStringLiteral("echo"), i);
            QCOMPARE(ServicesUtil::MsgReplyLoop(echo),
                     QByteArray(R"({"code":0,"data":)") + QByteArray::number(i) + '}');
            QCOMPARE(ServicesUtil::AsyncReplyLoop(echo),
                     QByteArray(R"({"code":0,"data":)") + QByteArray::number(i) + '}');
        }
        // Notifications are delivered too: three are queued and all three arrive.
        QJsonObject note = command(QStringLiteral("notify"), QJsonObject{{QStringLiteral("count"), 3}});
        QCOMPARE(ServicesUtil::MsgReplyLoop(note), QByteArray(R"({"code":0,"data":{"queued":3}})"));
        QVERIFY(waitFor([&] { return notes.size() == 3; }, 10000));
        disconnect(c);
    }
    // The normal service is started again for libraryMode.
    QVERIFY2(m_service.start(), qPrintable(m_service.error));
}

void tst_ServicesUtil::libraryMode()
{
    // Releasing clears the instance, so InitServicesDll(0, 1) creates a fresh one, in mode 1.
    ServicesUtil::ReleaseServices();
    QVERIFY(!ServicesUtil::instance());
    QVERIFY(ServicesUtil::InitServicesDll(0, 1));
    ServicesUtil* s = ServicesUtil::instance();
    QVERIFY(s);
    QCOMPARE(s->mode(), 1);
    // In mode 1 the client does not run its own loop, and it has received the one heartbeat it
    // gets in this mode.
    QVERIFY(!s->IsLoop());
    QCOMPARE(s->heartBeatsReceived(), 1); // the one library heartbeat

    QJsonObject echo = command(QStringLiteral("echo"), QJsonObject{{"a", 1}});
    QCOMPARE(ServicesUtil::MsgReplyLoop(echo), QByteArray(R"({"code":0,"data":{"a":1}})"));
    QCOMPARE(ServicesUtil::AsyncReplyLoop(echo), QByteArray(R"({"code":0,"data":{"a":1}})"));
    QJsonObject silent = command(QStringLiteral("silent"));
    // The service never answers silent, so the call returns empty.
    QVERIFY(ServicesUtil::MsgReplyLoop(silent).isEmpty());

    {
        QMutexLocker lock(&plainMutex);
        plainCalls.clear();
    }
    QList<QByteArray> objectCalls;
    QJsonObject cb = command(QStringLiteral("callback"), QJsonObject{{"count", 2}, {"data", "lib"}});
    // Both call-back forms send the same request; each is answered queued 2, for two plain and two
    // object calls in all.
    QCOMPARE(ServicesUtil::MsgReplyCallLoop(cb, &plainBack), QByteArray(R"({"code":0,"data":{"queued":2}})"));
    QCOMPARE(ServicesUtil::MsgReplyObjCallLoop(cb, [&objectCalls](QByteArray b) { objectCalls << b; }),
             QByteArray(R"({"code":0,"data":{"queued":2}})"));
    QVERIFY(waitFor([&] { return plainCount() == 2 && objectCalls.size() == 2; }, 10000));
    QCOMPARE(parse(objectCalls.at(1)).value("index").toInt(), 1);
    QCOMPARE(parse(plainCalls.at(0)).value("data").toString(), QStringLiteral("lib"));

    QList<QByteArray> notes;
    connect(s, &ServicesUtil::doNotify, this, [&notes](const QByteArray& b) { notes << b; });
    QJsonObject note =
        command(QStringLiteral("notify"), QJsonObject{{"text", "库通知"}, {"data", QJsonObject{{"id", 1}}}});
    QCOMPARE(ServicesUtil::MsgReplyLoop(note), QByteArray(R"({"code":0,"data":{"queued":1}})"));
    QVERIFY(waitFor([&] { return notes.size() == 1; }, 10000));
    // In this mode the notification passed to doNotify is the text alone, not the JSON object the
    // process mode delivers.
    QCOMPARE(QString::fromUtf8(notes.at(0)), QStringLiteral("库通知"));
    // The instance is released; the mode 2 client below is a local object, destroyed when the
    // function ends.
    ServicesUtil::ReleaseServices();

    // Mode 2 runs the slot processing but sends through the library.
    ServicesUtil both(2, 1);
    QVERIFY(!both.IsLoop());
    // writeMsgReply and writeAsyncReply are called on this object directly and return the same
    // echo replies as the static calls.
    QCOMPARE(both.writeMsgReply(echo), QByteArray(R"({"code":0,"data":{"a":1}})"));
    QCOMPARE(both.writeAsyncReply(echo), QByteArray(R"({"code":0,"data":{"a":1}})"));
}

QTEST_MAIN(tst_ServicesUtil)
#include "tst_servicesutil.moc"
