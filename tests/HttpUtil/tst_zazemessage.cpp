// The window channel end to end: this program is the main program (main
// mode), plugin_peer a plug-in process (relay mode) whose message bus reaches
// ours through BusBridge, and the reference batch service (vuradorar.exe)
// answers envelopes. Ends with a verification against a service that hangs.
#include "BatchFixture.h"
#include "BusBridge.h"
#include "HttpUtil/Prepar.h"
#include "HttpUtil/zAzeMessage.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using batchtest::command;
using batchtest::parse;

namespace {

// Forces a send into the gap of a verification that restarts the service:
// when the verification logs that it starts the service again (the old one
// is gone, the new one not yet started), a message is queued and the
// verification is held until that send has found no service window.
struct GapProbe
{
    static inline zAzeMessage* channel = nullptr;
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<bool> sentInGap{false};
    static inline std::atomic<bool> missedWindow{false};
    static inline QSemaphore missed{0};
    static inline QtMessageHandler previous = nullptr;

    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (text.contains(QStringLiteral("服务程序第二次重启!")) && !sentInGap.exchange(true)) {
            armed = true;
            QJsonObject msg = command("echo", 1);
            channel->SendAsyn(msg);
            // The verification thread waits here, so the new service is
            // not started before the queued send has run.
            missed.tryAcquire(1, 30000);
        } else if (armed && text.contains(QStringLiteral("窗口句柄查找失败!"))) {
            armed = false;
            missedWindow = true;
            missed.release();
        }
        if (previous)
            previous(type, context, text);
    }

    explicit GapProbe(zAzeMessage* c)
    {
        channel = c;
        previous = qInstallMessageHandler(&GapProbe::handler);
    }
    ~GapProbe() { qInstallMessageHandler(previous); }
};

} // namespace

class tst_zAzeMessage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void relaySendAsynReachesMain();
    void pluginSendAnswered();
    void heartbeatCountsWithoutNotify();
    void broadcastForPlugin();
    void notificationsAndMainSend();
    void sendReplyOnlyReturnsAtOnce();
    void manyWaitersInFourThreads();
    void timedOutWaiterLeavesNoRecord();
    void verificationRestartsHungService();

private:
    QByteArray peerLine(const QByteArray& prefix, int timeoutMs = 15000);
    void peerCommand(const QString& test, const QJsonObject& msg);

    QTemporaryDir m_dir;
    QLocalServer m_server;
    QLocalSocket* m_socket = nullptr;
    BusBridge* m_bridge = nullptr;
    QProcess m_peer;
    qint64 m_peerPid = 0;
    QList<QByteArray> m_peerLines;
};

QByteArray tst_zAzeMessage::peerLine(const QByteArray& prefix, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        while (m_peer.canReadLine())
            m_peerLines << m_peer.readLine().trimmed();
        for (int i = 0; i < m_peerLines.size(); ++i) {
            if (m_peerLines.at(i).startsWith(prefix))
                return m_peerLines.takeAt(i).mid(prefix.size());
        }
        if (t.elapsed() > timeoutMs)
            return QByteArray();
        QTest::qWait(10);
    }
}

void tst_zAzeMessage::peerCommand(const QString& test, const QJsonObject& msg)
{
    m_bridge->writeObject(QJsonObject{{"test", test}, {"msg", msg}});
}

void tst_zAzeMessage::initTestCase()
{
    QVERIFY(batchtest::startService());
    zAzeMessage* channel = zAzeMessage::Instance();
    QCOMPARE(channel->mode(), 0);
    QCOMPARE(channel->cookie().size(), 32);
    QCOMPARE(channel->serviceWindowName(), batchtest::serviceWindowClass());
    QTRY_VERIFY_WITH_TIMEOUT(channel->GetHandle() > 0, 15000);
    QCOMPARE(channel->GetServerPid(), 0);

    // Verification with the service running.
    QSignalSpy completed(channel, &zAzeMessage::doCompletion);
    QSignalSpy lost(channel, &zAzeMessage::doServiceLost);
    channel->VerificationService();
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 20000);
    QCOMPARE(lost.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(channel->GetServiceState(), 1, 15000);

    // The plug-in process and the host's bridge between the two buses.
    const QString path = m_dir.filePath("bus");
    QVERIFY(m_server.listen(path));
    m_peer.start(QCoreApplication::applicationDirPath() + "/plugin_peer", {path});
    QVERIFY(m_peer.waitForStarted());
    QVERIFY(m_server.waitForNewConnection(15000));
    m_socket = m_server.nextPendingConnection();
    m_bridge = new BusBridge(BusBridge::MainSide, m_socket, this);
    const QByteArray ready = peerLine("ready ");
    QVERIFY(!ready.isEmpty());
    m_peerPid = m_peer.processId();
    QCOMPARE(ready, QByteArray("pid=") + QByteArray::number(m_peerPid) + " handle=-1");
}

void tst_zAzeMessage::cleanupTestCase()
{
    if (m_socket)
        m_socket->disconnectFromServer();
    m_peer.waitForFinished(5000);
    zAzeMessage::Instance()->CloseService();
    QCOMPARE(zAzeMessage::Instance()->GetServiceState(), 2);
    QVERIFY(zAzeMessage::Instance()->IsExit());
    QCOMPARE(zAzeMessage::Instance()->GetHandle(), 0);
    batchtest::stopService();
}

void tst_zAzeMessage::relaySendAsynReachesMain()
{
    QSignalSpy toMain(Communication::GetInstance(), &Communication::MainAcceptMsg);
    peerCommand("asyn", command("echo", 5));
    QCOMPARE(peerLine("asyn "), QByteArray("1"));
    QTRY_VERIFY_WITH_TIMEOUT(!toMain.isEmpty(), 10000);
    QCOMPARE(toMain.first().at(1).toInt(), 163);
    const QJsonObject msg = toMain.first().at(2).toJsonObject();
    QCOMPARE(msg.value("pid").toVariant().toLongLong(), m_peerPid);
    QCOMPARE(msg.value("cmd").toString(), QStringLiteral("echo"));
    // The main program sent it on; its answer comes back to the plug-in as a
    // message (110 here, 122 there), since nobody waits for it.
    const QJsonObject heard = parse(peerLine("notify "));
    QCOMPARE(heard.value("data").toInt(), 5);
    QCOMPARE(heard.value("cpid").toVariant().toLongLong(), m_peerPid);
}

void tst_zAzeMessage::pluginSendAnswered()
{
    QSignalSpy toMain(Communication::GetInstance(), &Communication::MainAcceptMsg);
    QSignalSpy toPlugin(Communication::GetInstance(), &Communication::PluginAcceptMsg);
    peerCommand("send", command("echo", QJsonObject{{"x", "七"}}));
    const QJsonObject answer = parse(peerLine("answer "));
    QCOMPARE(answer.value("data").toObject().value("x").toString(), QStringLiteral("七"));
    QCOMPARE(answer.value("cpid").toVariant().toLongLong(), m_peerPid);
    QVERIFY(answer.value("sync").toBool());
    // 164 in the main program, 110 back to the plug-in (123 there).
    QVERIFY(!toMain.isEmpty());
    QCOMPARE(toMain.first().at(1).toInt(), 164);
    QTRY_VERIFY_WITH_TIMEOUT(!toPlugin.isEmpty(), 15000);
    QCOMPARE(toPlugin.first().at(0).toLongLong(), m_peerPid);
    QCOMPARE(toPlugin.first().at(1).toInt(), 110);
}

void tst_zAzeMessage::heartbeatCountsWithoutNotify()
{
    zAzeMessage* channel = zAzeMessage::Instance();
    QSignalSpy notified(channel, &zAzeMessage::doNotify);
    channel->ReplyClear();
    QCOMPARE(channel->CheckReplyStatus(), 0);
    QVERIFY(channel->AttemptConnect());
    QTRY_COMPARE_WITH_TIMEOUT(channel->CheckReplyStatus(), 1, 10000);
    QVERIFY(channel->CheckReplyBool());
    QTest::qWait(200);
    QCOMPARE(notified.count(), 0);
}

void tst_zAzeMessage::broadcastForPlugin()
{
    zAzeMessage* channel = zAzeMessage::Instance();
    QSignalSpy notified(channel, &zAzeMessage::doNotify);
    QSignalSpy toPlugin(Communication::GetInstance(), &Communication::PluginAcceptMsg);
    peerCommand("send", command("broadcast", QJsonObject{{"data", QJsonObject{{"b", 2}}}}));
    QVERIFY(!peerLine("answer ").isEmpty());
    // Relayed with 138 to every plug-in and emitted here too.
    QTRY_VERIFY_WITH_TIMEOUT(!notified.isEmpty(), 10000);
    const QJsonObject b = parse(notified.first().first().toByteArray());
    QCOMPARE(b.value("isbroad").toInt(), 1);
    QCOMPARE(b.value("data").toObject().value("b").toInt(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(toPlugin.begin(), toPlugin.end(),
                    [](const QList<QVariant>& s) { return s.at(0).toInt() == 60 && s.at(1).toInt() == 138; }),
        15000);
    // The plug-in heard it as a notification.
    const QByteArray heard = peerLine("notify ");
    QVERIFY2(parse(heard).value("isbroad").toInt() == 1, heard.constData());
}

void tst_zAzeMessage::notificationsAndMainSend()
{
    zAzeMessage* channel = zAzeMessage::Instance();
    QJsonObject echo = command("echo", QJsonObject{{"n", 3}});
    const QJsonObject got = parse(channel->Send(echo));
    QCOMPARE(got.value("data").toObject().value("n").toInt(), 3);
    QCOMPARE(got.value("cpid").toInt(), 0);

    QSignalSpy notified(channel, &zAzeMessage::doNotify);
    QJsonObject notify = command("notify", QJsonObject{{"data", QJsonObject{{"k", 1}}}, {"count", 2}});
    QCOMPARE(parse(channel->Send(notify)).value("data").toObject().value("queued").toInt(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, 10000);
    QCOMPARE(parse(notified.first().first().toByteArray()).value("data").toObject().value("k").toInt(), 1);

    // A plug-in's notification goes to that plug-in (110, 122 there).
    peerCommand("send", command("notify", QJsonObject{{"data", "for the plug-in"}}));
    QVERIFY(!peerLine("answer ").isEmpty());
    QCOMPARE(parse(peerLine("notify ")).value("data").toString(), QStringLiteral("for the plug-in"));
}

void tst_zAzeMessage::sendReplyOnlyReturnsAtOnce()
{
    QJsonObject forwarded = command("silent");
    forwarded.insert("guid", "0123456789abcdef0123456789abcdef");
    QElapsedTimer t;
    t.start();
    QVERIFY(zAzeMessage::Instance()->Send(forwarded, 1).isEmpty());
    QVERIFY(t.elapsed() < 2000);
}

void tst_zAzeMessage::manyWaitersInFourThreads()
{
    constexpr int Threads = 4, N = 25;
    std::atomic<int> answered{0};
    QStringList wrong;
    QMutex wrongMutex;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < N; ++i) {
                const QJsonObject data{{"t", t}, {"i", i}};
                QJsonObject cmd = command("echo", data);
                const QByteArray answer = zAzeMessage::Instance()->Send(cmd);
                if (parse(answer).value("data").toObject() == data) {
                    ++answered;
                } else {
                    QMutexLocker lock(&wrongMutex);
                    wrong << QStringLiteral("t=%1 i=%2: %3").arg(t).arg(i).arg(QString::fromUtf8(answer));
                }
            }
        }));
        workers.back()->start();
    }
    for (auto& w : workers)
        QVERIFY(w->wait(120000));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    QCOMPARE(answered.load(), Threads * N);
}

void tst_zAzeMessage::timedOutWaiterLeavesNoRecord()
{
    zAzeMessage* channel = zAzeMessage::Instance();
    QJsonObject silent = command("silent");
    QElapsedTimer t;
    t.start();
    QVERIFY(channel->Send(silent).isEmpty());
    QVERIFY2(t.elapsed() >= 29000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(channel->pendingCount() >= 1);
    // The next answer's walk frees every abandoned record; only that answer's
    // own record is left, for the walk after it.
    QJsonObject echo = command("echo", 1);
    QVERIFY(!channel->Send(echo).isEmpty());
    QCOMPARE(channel->pendingCount(), 1);
}

void tst_zAzeMessage::verificationRestartsHungService()
{
    zAzeMessage* channel = zAzeMessage::Instance();
    const int pid = Prepar::GetZAzePid();
    QJsonObject hang = command("hang");
    QVERIFY(!channel->Send(hang).isEmpty());
    QVERIFY(WindowProbe::find(batchtest::serviceWindowClass()) != 0);

    channel->ReplyClear();
    QCOMPARE(channel->GetServiceState(), 1);
    QSignalSpy completed(channel, &zAzeMessage::doCompletion);
    QSignalSpy lost(channel, &zAzeMessage::doServiceLost);
    {
        GapProbe probe(channel);
        channel->VerificationService();
        // Four unanswered heartbeats, then the service is killed and started
        // again, and the new one answers. A send that finds no service in
        // between is no loss: the restart is deliberate and succeeds.
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 45000);
    }
    QVERIFY(GapProbe::missedWindow);
    QCOMPARE(lost.count(), 0);
    const int now = Prepar::GetZAzePid();
    QVERIFY(now != 0);
    QVERIFY(now != pid);
    QJsonObject echo = command("echo", 9);
    QCOMPARE(parse(channel->Send(echo)).value("data").toInt(), 9);
}

QTEST_GUILESS_MAIN(tst_zAzeMessage)
#include "tst_zazemessage.moc"
