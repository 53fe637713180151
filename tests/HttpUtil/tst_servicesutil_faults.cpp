// Faults around the service client, with the reference service and the other
// clients as real processes: the service killed while a request is in flight
// and started again, a client killed while it holds a slot's mutex, and two
// client processes with four threads each whose replies must never cross.
#include "ServiceFixture.h"

#include "HttpUtil/ServicesUtil.h"

#include <QScopeGuard>
#include <QtTest>

using svctest::parse;
using svctest::waitFor;

namespace {

QByteArray echo(const QJsonValue& data)
{
    QJsonObject cmd{{QStringLiteral("cmd"), QStringLiteral("echo")}, {QStringLiteral("data"), data}};
    return ServicesUtil::MsgReplyLoop(cmd);
}

QByteArray echoed(const QJsonValue& data)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

QString helper(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

class tst_ServicesUtilFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void serviceKilledInFlight();
    void clientKilledHoldingMutex_data();
    void clientKilledHoldingMutex();
    void twoClientProcesses();
    void deadClientAfterRestart();

private:
    svctest::Service m_service;
};

void tst_ServicesUtilFaults::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.error));
    ServicesUtil::InitServices();
    QVERIFY(ServicesUtil::instance());
    QCOMPARE(echo(1), echoed(1));
}

void tst_ServicesUtilFaults::cleanupTestCase()
{
    ServicesUtil::ReleaseServices();
    m_service.stop();
}

void tst_ServicesUtilFaults::serviceKilledInFlight()
{
    // The service takes a request that it answers after 30 s, and dies.
    QTimer::singleShot(500, this, [this] { m_service.stop(); });
    QJsonObject slow{{"cmd", "delay"}, {"data", QJsonObject{{"ms", 30000}}}};
    QElapsedTimer t;
    t.start();
    QVERIFY(ServicesUtil::MsgReplyLoop(slow).isEmpty());
    const qint64 waited = t.elapsed();
    QVERIFY2(waited >= 4000 && waited < 10000, qPrintable(QString::number(waited)));

    // Without a service the next request gives up the same way; the program goes on.
    t.restart();
    QVERIFY(echo(2).isEmpty());
    QVERIFY(t.elapsed() < 10000);

    // A new service joins the slots the client still holds; the next request succeeds.
    QVERIFY2(m_service.start(), qPrintable(m_service.error));
    QCOMPARE(echo(3), echoed(3));
    QJsonObject async{{"cmd", "echo"}, {"data", 4}};
    QCOMPARE(ServicesUtil::AsyncReplyLoop(async), echoed(4));
}

void tst_ServicesUtilFaults::clientKilledHoldingMutex_data()
{
    QTest::addColumn<QString>("slot");
    QTest::newRow("request slot, half written") << "r";
    QTest::newRow("reply slot") << "w";
    QTest::newRow("notify slot") << "n";
}

void tst_ServicesUtilFaults::clientKilledHoldingMutex()
{
    QFETCH(QString, slot);
    QProcess holder;
    holder.start(helper("svc_slot_holder"), {slot});
    QVERIFY(holder.waitForStarted(10000));
    QVERIFY(holder.waitForReadyRead(15000));
    QCOMPARE(holder.readLine(), QByteArray("held\n"));
    if (slot == QLatin1String("r")) {
        svctest::SlotView view;
        QVERIFY(view.open("Global\\golang_qt_sharer", "golang_qt_mutexr"));
        QCOMPARE(view.state(), 2u); // half written
        QVERIFY(!view.mutex.tryLock());
    }
    holder.kill(); // SIGKILL: no clean-up of its own
    QVERIFY(holder.waitForFinished(10000));

    QCOMPARE(echo(slot), echoed(slot));
    QList<QByteArray> notes;
    const QMetaObject::Connection c =
        connect(ServicesUtil::instance(), &ServicesUtil::doNotify, this, [&notes](const QByteArray& b) { notes << b; });
    QJsonObject note{{"cmd", "notify"}, {"data", QJsonObject{{"text", slot}}}};
    QCOMPARE(ServicesUtil::MsgReplyLoop(note), QByteArray(R"({"code":0,"data":{"queued":1}})"));
    QVERIFY(waitFor([&] { return notes.size() == 1; }, 10000));
    disconnect(c);
    QCOMPARE(parse(notes.at(0)).value("text").toString(), slot);
}

void tst_ServicesUtilFaults::twoClientProcesses()
{
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(helper("svc_client"), {QStringLiteral("4"), QStringLiteral("40")});
        QVERIFY(p->waitForStarted(10000));
    }
    // This process is a third client meanwhile.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(echo(i), echoed(i));
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(QString::fromUtf8(p->readAllStandardOutput()).trimmed(), QStringLiteral("ok 160"));
        QCOMPARE(p->exitCode(), 0);
    }
}

void tst_ServicesUtilFaults::deadClientAfterRestart()
{
    // The service is killed (here while notifications for this client are
    // being written) and started again; it knows no client yet.
    QList<QByteArray> notes;
    const QMetaObject::Connection c =
        connect(ServicesUtil::instance(), &ServicesUtil::doNotify, this, [&notes](const QByteArray& b) { notes << b; });
    const auto disconnectNotes = qScopeGuard([c] { QObject::disconnect(c); });
    QJsonObject flood{{"cmd", "notify"}, {"data", QJsonObject{{"text", "flood"}, {"count", 1000}}}};
    QVERIFY(!ServicesUtil::MsgReplyLoop(flood).isEmpty());
    QVERIFY(waitFor([&] { return !notes.isEmpty(); }, 10000));
    m_service.stop();
    QVERIFY2(m_service.start(), qPrintable(m_service.error));

    // A client that asked for notifications and call-backs and died before
    // its first heartbeat reached the new service: its request is in the
    // request slot, and nobody will take what is addressed to it.
    svctest::SlotView request;
    QVERIFY(request.open("Global\\golang_qt_sharer", "golang_qt_mutexr"));
    const QByteArray dead = "0123456789abcdef0123456789abcdef";
    for (const char* cmd : {"notify", "callback"}) {
        QVERIFY(waitFor([&] { return request.state() == 0; }, 10000));
        const QJsonObject ask{{"cmd", cmd}, {"data", QJsonObject{{"count", 20}}}};
        request.put(dead, QByteArray(cmd) + "-key", QJsonDocument(ask).toJson(QJsonDocument::Compact), 5);
    }

    // A client started now, and this one from before, get theirs at once
    // (each entry for the dead client held the slot for seconds).
    QProcess client;
    const auto end = qScopeGuard([&client] {
        client.kill();
        client.waitForFinished(10000);
    });
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(helper("svc_client"), {QStringLiteral("deliveries"), QStringLiteral("3")});
    QVERIFY(client.waitForStarted(10000));
    notes.clear();
    QJsonObject note{{"cmd", "notify"}, {"data", QJsonObject{{"text", "after"}, {"count", 3}}}};
    QVERIFY(!ServicesUtil::MsgReplyLoop(note).isEmpty());
    const bool arrived = waitFor(
        [&] {
            int after = 0;
            for (const QByteArray& b : qAsConst(notes))
                after += parse(b).value("text").toString() == QLatin1String("after");
            return after == 3;
        },
        15000);
    QVERIFY(arrived);
    QVERIFY(client.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(client.readAllStandardOutput()).trimmed(), QStringLiteral("ok 3 3"));
}

QTEST_MAIN(tst_ServicesUtilFaults)
#include "tst_servicesutil_faults.moc"
