// The batch service dies under a running channel: the application hears of it
// once, through doServiceLost(), not before the seventh heartbeat, and the
// next request starts the service again through Prepar. About 40 s (seven
// heartbeats of 5,010 ms).
#include "BatchFixture.h"
#include "HttpUtil/Prepar.h"
#include "HttpUtil/zAzeUtil.h"

#include <QSignalSpy>
#include <QTest>

using batchtest::command;
using batchtest::parse;

class tst_zAzeLost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lostOnceThenStartedAgain();
};

void tst_zAzeLost::initTestCase()
{
    QVERIFY(batchtest::startService());
    zAzeUtil::InitServices();
    QVERIFY(zAzeUtil::GetInstance());
}

void tst_zAzeLost::cleanupTestCase()
{
    zAzeUtil::ReleaseServices();
    batchtest::stopService();
}

void tst_zAzeLost::lostOnceThenStartedAgain()
{
    zAzeUtil* channel = zAzeUtil::GetInstance();
    QSignalSpy lost(channel, &zAzeUtil::doServiceLost);
    QJsonObject echo = command("echo", 1);
    QCOMPARE(parse(zAzeUtil::SyncReplyLoop(echo)).value("data").toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(channel->heartbeatCount() >= 1, 10000);

    const int pid = Prepar::GetZAzePid();
    QVERIFY(pid > 0);
    QVERIFY(Prepar::shutDownProcess(QString::number(pid)));

    // Silent until the seventh heartbeat, then reported once.
    QTRY_VERIFY_WITH_TIMEOUT(channel->heartbeatCount() >= 6, 40000);
    QCOMPARE(lost.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 15000);
    QVERIFY(channel->heartbeatCount() >= 7);
    // The heartbeats go on failing, and restart nothing: no second report.
    const qint64 beats = channel->heartbeatCount();
    QTRY_VERIFY_WITH_TIMEOUT(channel->heartbeatCount() > beats, 10000);
    QTest::qWait(200);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(Prepar::GetZAzePid(), 0);

    // A caller's request fails, and has the service started again.
    QVERIFY(zAzeUtil::SyncReplyLoop(echo).isEmpty());
    QVERIFY(!channel->lastError().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(Prepar::GetZAzePid() != 0, 15000);
    QVERIFY(Prepar::GetZAzePid() != pid);
    QVERIFY(batchtest::waitForServiceWindow());
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT(!(answer = zAzeUtil::SyncReplyLoop(echo)).isEmpty(), 30000);
    QCOMPARE(parse(answer).value("data").toInt(), 1);
    QCOMPARE(lost.count(), 1);
}

QTEST_GUILESS_MAIN(tst_zAzeLost)
#include "tst_zazelost.moc"
