// The service client's side of the slot protocol, with this test playing the
// service: the request layout it writes, the reply code it copies, a late
// reply handed to doGotMsg, which notify-slot entries it takes and which it
// leaves for other clients, and a heartbeat given up after 1 s.
#include "ServiceFixture.h"

#include "HttpUtil/ServicesUtil.h"

#include <QtTest>

using svctest::parse;
using svctest::waitFor;

namespace {

constexpr qint64 CallbackFlagOffset = 0xA0008C;

// The test reads the call-back flag word at this offset in the request slot; requestLayout expects
// 1 there only for MsgReplyObjCallLoop.
struct FakeService
{
    // Index 0 to 3 holds the request, reply, heartbeat and notify slots, in the order the
    // accessors below return them.
    svctest::SlotView views[4];

    // Creates each segment at SlotSize and opens its mutex, stopping at the first failure.
    // initTestCase calls it before InitServices, so the client finds the test's slots instead of a
    // real service.
    bool create()
    {
        const char* names[4][2] = {{"Global\\golang_qt_sharer", "golang_qt_mutexr"},
                                   {"Global\\golang_qt_sharew", "golang_qt_mutexw"},
                                   {"Global\\golang_qt_shareh", "golang_qt_mutexh"},
                                   {"Global\\golang_qt_sharen", "golang_qt_mutexn"}};
        for (int i = 0; i < 4; ++i) {
            if (!views[i].mem.create(QString::fromLatin1(names[i][0]), svctest::SlotSize) ||
                !views[i].mutex.open(QString::fromLatin1(names[i][1])))
                return false;
        }
        return true;
    }
    svctest::SlotView& request() { return views[0]; }
    svctest::SlotView& reply() { return views[1]; }
    svctest::SlotView& heart() { return views[2]; }
    svctest::SlotView& notify() { return views[3]; }
};

// memcpy reads the four bytes whatever the alignment of offset.
qint32 wordAt(const svctest::SlotView& v, qint64 offset)
{
    qint32 w;
    std::memcpy(&w, v.mem.data() + offset, 4);
    return w;
}

// Plays the service taking an entry: under the slot mutex it sets the state word to 0, the free
// state that the client and later rows wait for.
void takeRequest(svctest::SlotView& v)
{
    v.mutex.lock(30000);
    v.mem.storeWord(svctest::StateOffset, 0);
    v.mutex.unlock();
}

} // namespace

class tst_ServicesUtilSlots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void requestLayout_data();
    void requestLayout();
    void lateReplyGoesToGotMsg();
    void notifySlotEntries_data();
    void notifySlotEntries();
    void heartbeatGivenUpAfterOneSecond();

private:
    // doHeartBeatSent is connected directly, so m_sentAt is appended on the client's thread; reads
    // go through m_sentMutex.
    int sentCount()
    {
        QMutexLocker lock(&m_sentMutex);
        return m_sentAt.size();
    }

    FakeService m_service;
    QMutex m_sentMutex;
    QList<qint64> m_sentAt; // when each heartbeat was written, on m_clock
    // Started before InitServices, so every heartbeat stamp and every later check share one clock.
    QElapsedTimer m_clock;
};

void tst_ServicesUtilSlots::initTestCase()
{
    QVERIFY(m_service.create());
    // No service executable beside this test and no slots: nothing to start.
    QVERIFY(!ServicesUtil::StartUpService());
    QVERIFY(!ServicesUtil::instance());

    m_clock.start();
    ServicesUtil::InitServices();
    ServicesUtil* s = ServicesUtil::instance();
    QVERIFY(s);
    // A DirectConnection stamps the time when the heartbeat is written, not when this thread's
    // event loop gets to the signal.
    connect(
        s, &ServicesUtil::doHeartBeatSent, this,
        [this] {
            QMutexLocker lock(&m_sentMutex);
            m_sentAt << m_clock.elapsed();
        },
        Qt::DirectConnection);
}

void tst_ServicesUtilSlots::cleanupTestCase()
{
    ServicesUtil::ReleaseServices();
}

void tst_ServicesUtilSlots::requestLayout_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<quint32>("state");
    QTest::addColumn<int>("callbackFlag");
    // A synchronous request leaves state 5 and an asynchronous one state 4; the call-back row is
    // also state 5 but with the flag set.
    QTest::newRow("synchronous") << "sync" << 5u << 0;
    QTest::newRow("asynchronous") << "async" << 4u << 0;
    QTest::newRow("synchronous with call-backs") << "callback" << 5u << 1;
}

void tst_ServicesUtilSlots::requestLayout()
{
    QFETCH(QString, how);
    QFETCH(quint32, state);
    QFETCH(int, callbackFlag);
    svctest::SlotView& req = m_service.request();
    // The non-ASCII text and the row name make each payload distinct, and the byte comparison
    // below checks that the UTF-8 is written unchanged.
    const QByteArray payload = QByteArray(R"({"cmd":"echo","data":"布局)") + how.toUtf8() + "\"}";
    QByteArray got;
    // Every ReplyLoop call blocks until its reply, so it runs on its own thread while this thread
    // answers as the service.
    QScopedPointer<QThread> caller(QThread::create([&] {
        QJsonObject cmd = parse(payload);
        if (how == QLatin1String("sync"))
            got = ServicesUtil::MsgReplyLoop(cmd);
        else if (how == QLatin1String("async"))
            got = ServicesUtil::AsyncReplyLoop(cmd);
        else
            got = ServicesUtil::MsgReplyObjCallLoop(cmd, [](QByteArray) {});
    }));
    caller->start();
    QVERIFY(waitFor([&] { return req.state() == state; }, 10000));
    QCOMPARE(req.id(), ServicesUtil::instance()->clientId());
    const QByteArray key = req.key();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(key)).hasMatch());
    QCOMPARE(req.payload(), payload);
    // The kind word is 2 for all three ways of asking.
    QCOMPARE(wordAt(req, svctest::KindOffset), 2);
    QCOMPARE(wordAt(req, CallbackFlagOffset), callbackFlag);
    takeRequest(req);

    const QByteArray answer = R"({"code":3,"data":"ok"})";
    // The answer is addressed only by the key the client wrote, with an all-'0' id; got must equal
    // it byte for byte.
    m_service.reply().put(QByteArray(32, '0'), key, answer, 1, 3);
    QVERIFY(waitFor([&] { return caller->isFinished(); }, 10000));
    QCOMPARE(got, answer);
    // After copying the reply, the client frees the reply slot itself.
    QCOMPARE(m_service.reply().state(), 0u); // taken
}

void tst_ServicesUtilSlots::lateReplyGoesToGotMsg()
{
    ServicesUtil* s = ServicesUtil::instance();
    QList<QJsonObject> got;
    const QMetaObject::Connection c =
        connect(s, &ServicesUtil::doGotMsg, this, [&got](const QJsonObject& o) { got << o; });
    // With a 300 ms timeout the call gives up long before the 3 s bound; the timeout is reset
    // before the late answer is written.
    ServicesUtil::SetReplyTimeout(300);
    QJsonObject cmd{{"cmd", "slow"}};
    QElapsedTimer t;
    t.start();
    QVERIFY(ServicesUtil::MsgReplyLoop(cmd).isEmpty());
    QVERIFY(t.elapsed() < 3000);
    ServicesUtil::SetReplyTimeout(0);
    svctest::SlotView& req = m_service.request();
    // The abandoned request is still in the slot at state 5. Its late answer comes back through
    // doGotMsg, carrying the original cmd "slow" with the reply's data "late".
    QVERIFY(waitFor([&] { return req.state() == 5u; }, 5000));
    const QByteArray key = req.key();
    takeRequest(req);
    m_service.reply().put(QByteArray(32, '0'), key, R"({"code":0,"data":"late"})", 1);
    QVERIFY(waitFor([&] { return got.size() == 1; }, 5000));
    disconnect(c);
    QCOMPARE(got.at(0).value("cmd").toString(), QStringLiteral("slow"));
    QCOMPARE(got.at(0).value("data").toString(), QStringLiteral("late"));
    // Handling the late reply also clears the client's pending entry.
    QVERIFY(waitFor([&] { return s->pendingCount() == 0; }, 5000));
}

void tst_ServicesUtilSlots::notifySlotEntries_data()
{
    QTest::addColumn<QString>("addressee");
    QTest::addColumn<quint32>("state");
    QTest::addColumn<bool>("taken");
    // A notification (state 8) is taken when addressed to this client or to no one. A call-back
    // (state 9) with the key of 32 'c's is never taken, and neither is anything for another id.
    QTest::newRow("notification for this client") << "me" << 8u << true;
    QTest::newRow("notification for any client") << "" << 8u << true;
    QTest::newRow("notification for another client") << "other" << 8u << false;
    QTest::newRow("call-back of another client's key") << "" << 9u << false;
    QTest::newRow("call-back for another client") << "other" << 9u << false;
}

void tst_ServicesUtilSlots::notifySlotEntries()
{
    QFETCH(QString, addressee);
    QFETCH(quint32, state);
    QFETCH(bool, taken);
    ServicesUtil* s = ServicesUtil::instance();
    QList<QByteArray> notes;
    const QMetaObject::Connection c =
        connect(s, &ServicesUtil::doNotify, this, [&notes](const QByteArray& b) { notes << b; });
    const QByteArray id = addressee == QLatin1String("me") ? s->clientId()
                          : addressee.isEmpty()            ? QByteArray()
                                                           : QByteArray(32, 'b');
    svctest::SlotView& n = m_service.notify();
    n.put(id, QByteArray(32, 'c'), R"({"text":"n"})", state);
    QElapsedTimer t;
    t.start();
    // The wait ends after 300 ms even with nothing delivered; its result is ignored because the
    // untaken rows expect no note at all.
    waitFor([&] { return !notes.isEmpty() || t.elapsed() > 300; }, 1000);
    disconnect(c);
    QCOMPARE(n.state() == 0, taken);
    // Only a taken state-8 entry reaches doNotify.
    QCOMPARE(notes.size(), taken && state == 8 ? 1 : 0);
    if (!taken)
        QCOMPARE(n.key(), QByteArray(32, 'c')); // left as it was for its owner
    // Frees the notify slot so the next row starts from state 0.
    takeRequest(n);
}

void tst_ServicesUtilSlots::heartbeatGivenUpAfterOneSecond()
{
    ServicesUtil* s = ServicesUtil::instance();
    svctest::SlotView& h = m_service.heart();
    // Wait for a fresh heartbeat (nobody answered the earlier ones).
    const int before = sentCount();
    // Earlier heartbeats went unanswered, so the test waits for a new one to measure from.
    QVERIFY(waitFor([&] { return sentCount() > before; }, 10000));
    const qint64 firstAt = m_sentAt.last();
    QCOMPARE(h.state(), 5u);
    QCOMPARE(h.id(), s->clientId());
    const QJsonObject beat = parse(h.payload());
    QCOMPARE(beat.value("cmd").toString(), QStringLiteral("heartbeat"));
    const QJsonObject data = beat.value("data").toObject();
    QCOMPARE(data.value("uuid").toString().toLatin1(), s->clientId());
    QCOMPARE(qint64(data.value("pid").toDouble()), QCoreApplication::applicationPid());
    QCOMPARE(data.value("path").toString(), QCoreApplication::applicationDirPath());

    // Take it and answer late: more than 1 s after it was sent the client no longer looks.
    takeRequest(h);
    // The answer is written 1.5 s after the send, past the 1 s the client waits. At 2 s the state
    // is still 1, which shows the client no longer read it.
    QVERIFY(waitFor([&] { return m_clock.elapsed() > firstAt + 1500; }, 3000));
    h.put(s->clientId(), s->clientId(), QByteArray(), 1);
    QVERIFY(waitFor([&] { return m_clock.elapsed() > firstAt + 2000; }, 3000));
    QCOMPARE(h.state(), 1u);
    const int received = s->heartBeatsReceived();

    // The next heartbeat comes 5 s after the last one (written over the stale
    // answer) and is taken when answered in time.
    QVERIFY(waitFor([&] { return sentCount() > before + 1; }, 10000));
    // The next heartbeat, which overwrites the stale answer, comes no sooner than about 5 s after
    // the first; 4500 ms leaves room for timer jitter.
    QVERIFY2(m_sentAt.at(before + 1) - firstAt >= 4500, qPrintable(QString::number(m_sentAt.at(before + 1) - firstAt)));
    QCOMPARE(h.state(), 5u);
    // This time the heartbeat is answered in time by setting state 1 under the mutex; the client
    // then frees the slot and counts it.
    h.mutex.lock(30000);
    h.mem.storeWord(svctest::StateOffset, 1);
    h.mutex.unlock();
    QVERIFY(waitFor([&] { return s->heartBeatsReceived() == received + 1; }, 3000));
    QCOMPARE(h.state(), 0u);
    // A count of 0 before this answer shows that no earlier late answer was counted.
    QCOMPARE(received, 0);
}

QTEST_MAIN(tst_ServicesUtilSlots)
#include "tst_servicesutil_slots.moc"
