// The batch channel end to end: the reference service (vuradorar.exe beside
// the test) started through Prepar, requests and answers through the real
// segments and windows, and a second process writing at the same time.
#include "BatchFixture.h"
#include "HttpUtil/Prepar.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/os/Process.h"
#include "platform/os/SharedMemory.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QRegExp>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using batchtest::command;
using batchtest::parse;

namespace {

// Global because plainCallback is a plain function pointer and cannot capture; cleared before each
// waitForms row.
QByteArray g_plainCallback;

// Reads the pointer as a NUL-terminated text and copies it.
void plainCallback(void* bytes)
{
    g_plainCallback = QByteArray(static_cast<const char*>(bytes));
}

} // namespace

// Slots run in declaration order; releaseTwice, last, leaves a new instance for cleanupTestCase to
// release.
class tst_zAzeUtil : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void channelKey_data();
    void channelKey();
    void waitForms_data();
    void waitForms();
    void requestCutAtLimit();
    void largeAnswer();
    void fireAndForgetLeavesNothing();
    void listedAnswerGoesToGotMsg();
    void statusWordAndDelay();
    void notifications();
    void answerWithAnotherId();
    void manyWritersInTwoProcesses();
    void writerKilledHalfway_data();
    void writerKilledHalfway();
    void releaseTwice();

private:
    // Reads the instance afresh each time, so after releaseTwice it gives the new one.
    zAzeUtil* channel() { return zAzeUtil::GetInstance(); }
};

void tst_zAzeUtil::initTestCase()
{
    QVERIFY(batchtest::startService());
    // No instance exists before InitServices.
    QVERIFY(!zAzeUtil::GetInstance());
    zAzeUtil::InitServices();
    QVERIFY(channel());
    // InitServices publishes the instance's address as the application property "BatUtil";
    // releaseTwice checks that it returns to 0.
    QCOMPARE(QCoreApplication::instance()->property("BatUtil").toLongLong(), qint64(quintptr(channel())));
    // True after InitServices; releaseTwice checks that it is false after ReleaseServices.
    QVERIFY(Prepar::IsServiceExit);
    QVERIFY(channel()->clientWindow() != 0);
    QCOMPARE(channel()->clientId().size(), 32);
}

void tst_zAzeUtil::cleanupTestCase()
{
    // The channel is released before the service is stopped.
    zAzeUtil::ReleaseServices();
    batchtest::stopService();
}

void tst_zAzeUtil::channelKey_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // Paths that differ only in the last directory name must give different keys.
    QTest::newRow("two directories") << "/opt/kal/app1"
                                     << "/opt/kal/app2" << false;
    QTest::newRow("back-slashes") << "C:\\Kal\\App"
                                  << "C:/Kal/App" << true;
    QTest::newRow("letter case") << "/opt/Kal/APP"
                                 << "/opt/kal/app" << true;
    // Both sides normalise to "d:/kal/app", so the keys match.
    QTest::newRow("both") << "D:\\KAL\\app"
                          << "d:/kal/App" << true;
}

void tst_zAzeUtil::channelKey()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    const QString ka = zAzeUtil::ChannelKey(a);
    // Sixteen lower-case hex digits, the first half of the MD5 hex text.
    QCOMPARE(ka.size(), 16);
    QVERIFY(QRegExp("[0-9a-f]{16}").exactMatch(ka));
    QCOMPARE(ka == zAzeUtil::ChannelKey(b), same);
    // The rule itself: MD5 of the lower-cased UTF-8 path with "/".
    QCOMPARE(zAzeUtil::ChannelKey("/opt/Kal"),
             QString(QCryptographicHash::hash("/opt/kal", QCryptographicHash::Md5).toHex().left(16)));
}

void tst_zAzeUtil::waitForms_data()
{
    // Even forms are sync and odd forms async; 2–3 add a plain call-back and 4–5 a function-object
    // call-back.
    QTest::addColumn<int>("form");
    QTest::newRow("SyncReplyLoop") << 0;
    QTest::newRow("AsynReplyLoop") << 1;
    QTest::newRow("SyncReplyCallLoop") << 2;
    QTest::newRow("AsynReplyCallLoop") << 3;
    QTest::newRow("SyncReplyObjCallLoop") << 4;
    QTest::newRow("AsynReplyObjCallLoop") << 5;
}

void tst_zAzeUtil::waitForms()
{
    QFETCH(int, form);
    const QJsonObject data{
        {"form", form}, {"text", QStringLiteral("工程量清单 \"quoted\"")}, {"list", QJsonArray{1, 2.5}}};
    QJsonObject cmd = command("echo", data);
    // Cleared so a value left from an earlier row cannot satisfy the check.
    g_plainCallback.clear();
    QByteArray objCallback;
    auto obj = [&](QByteArray b) { objCallback = b; };
    QByteArray answer;
    switch (form) {
    case 0:
        answer = zAzeUtil::SyncReplyLoop(cmd);
        break;
    case 1:
        answer = zAzeUtil::AsynReplyLoop(cmd);
        break;
    case 2:
        answer = zAzeUtil::SyncReplyCallLoop(cmd, plainCallback);
        break;
    case 3:
        answer = zAzeUtil::AsynReplyCallLoop(cmd, plainCallback);
        break;
    case 4:
        answer = zAzeUtil::SyncReplyObjCallLoop(cmd, obj);
        break;
    case 5:
        answer = zAzeUtil::AsynReplyObjCallLoop(cmd, obj);
        break;
    }
    QVERIFY2(!answer.isEmpty(), qPrintable(channel()->lastError()));
    const QJsonObject got = parse(answer);
    // The default of −1 makes a missing code fail instead of reading as 0.
    QCOMPARE(got.value("code").toInt(-1), 0);
    QCOMPARE(got.value("data").toObject(), data);
    // Call-backs run on the instance's thread, after the answer was read: by
    // the time a caller on that thread has its answer, they have run.
    if (form == 2 || form == 3)
        QCOMPARE(g_plainCallback, answer);
    if (form == 4 || form == 5)
        QCOMPARE(objCallback, answer);
}

void tst_zAzeUtil::requestCutAtLimit()
{
    // 11 MiB of 'y' makes the compact command larger than MaxDataBytes, which the next check
    // requires.
    const QString big(11 * 1024 * 1024, QLatin1Char('y'));
    QJsonObject cmd = command("echo", big);
    const QByteArray sent = QJsonDocument(cmd).toJson(QJsonDocument::Compact);
    QVERIFY(sent.size() > zAzeUtil::MaxDataBytes);
    const QJsonObject got = parse(zAzeUtil::SyncReplyLoop(cmd));
    // The service received the first 10,485,760 bytes (no longer JSON).
    QCOMPARE(got.value("code").toInt(), 400);
    const QJsonObject what = got.value("data").toObject();
    // 10485760 is 10 × 1024 × 1024; the MD5 of exactly that prefix of the compact text proves the
    // request was cut at the end, not re-encoded.
    QCOMPARE(what.value("bytes").toInt(), 10485760);
    QCOMPARE(what.value("md5").toString(),
             QString(QCryptographicHash::hash(sent.left(10485760), QCryptographicHash::Md5).toHex()));
}

void tst_zAzeUtil::largeAnswer()
{
    // An 8 MiB payload still fits, so it comes back whole.
    QJsonObject cmd = command("payload", QJsonObject{{"size", 8 * 1024 * 1024}});
    const QJsonObject got = parse(zAzeUtil::SyncReplyLoop(cmd));
    QCOMPARE(got.value("data").toString().size(), 8 * 1024 * 1024);
    // Too large for the segment: cut, and the caller gets the cut bytes.
    QJsonObject over = command("payload", QJsonObject{{"size", zAzeUtil::MaxDataBytes}});
    const QByteArray cut = zAzeUtil::SyncReplyLoop(over);
    // A payload of MaxDataBytes plus the JSON wrapper exceeds the limit; the answer is cut to
    // exactly MaxDataBytes and keeps its head.
    QCOMPARE(cut.size(), zAzeUtil::MaxDataBytes);
    QVERIFY(cut.startsWith("{\"code\":0,\"data\":\"xxx"));
}

void tst_zAzeUtil::fireAndForgetLeavesNothing()
{
    // A waited request leaves an abandoned record that the next dispatch purges.
    QJsonObject first = command("echo", 1);
    QVERIFY(!zAzeUtil::SyncReplyLoop(first).isEmpty());
    QJsonObject fire = command("echo", 2);
    // False here makes both requests fire-and-forget: nothing waits for an answer.
    zAzeUtil::AsynReply(fire, false);
    zAzeUtil::SyncReply(fire, false);
    QJsonObject status = command("status");
    const QJsonObject got = parse(zAzeUtil::SyncReplyLoop(status));
    // Both fire-and-forget requests reached the service, nothing waits for them.
    QVERIFY(got.value("data").toObject().value("requests").toInt() >= 4);
    // Every earlier record has been purged by the dispatches since; only the
    // abandoned record of the last wait may be left for the next one.
    QVERIFY(channel()->pendingCount() <= 1);
}

void tst_zAzeUtil::listedAnswerGoesToGotMsg()
{
    QSignalSpy got(channel(), &zAzeUtil::doGotMsg);
    const int before = channel()->pendingCount();
    QJsonObject cmd = command("echo", QJsonObject{{"listed", true}});
    // True lists the request, so its answer arrives through doGotMsg instead of a return value.
    zAzeUtil::AsynReply(cmd, true);
    QTRY_COMPARE_WITH_TIMEOUT(got.count(), 1, 10000);
    const QJsonObject answer = got.first().first().toJsonObject();
    QCOMPARE(answer.value("data").toObject().value("listed").toBool(), true);
    // The delivered record left the list.
    QTRY_VERIFY_WITH_TIMEOUT(channel()->pendingCount() <= before, 15000);
}

void tst_zAzeUtil::statusWordAndDelay()
{
    // A record made by createQueue and written by a slot: the reply record
    // carries the service's status word.
    QueueShare* q = zAzeUtil::createQueue();
    std::shared_ptr<ServiceReply> reply;
    // The shared pointer keeps the signal object alive for the spy, whatever becomes of the
    // record.
    std::shared_ptr<zAzeSignals> signal = q->signals_;
    QSignalSpy woke(signal.get(), &zAzeSignals::doReplyMsg);
    QVERIFY(channel()->writeSyncReply(command("no-such-command"), q));
    // Read after writeSyncReply has filled in the record's reply.
    reply = q->reply;
    QTRY_COMPARE_WITH_TIMEOUT(woke.count(), 1, 10000);
    QCOMPARE(reply->status, 404);
    // ok stays true although status is 404: the answer arrived, and the service's word is kept
    // apart in status.
    QVERIFY(reply->ok);
    QCOMPARE(parse(reply->data).value("data").toString(), QStringLiteral("unknown command: no-such-command"));
    {
        // kind is changed under zAzeUtil::mutexMsgs_, the lock that guards the records.
        QMutexLocker lock(&zAzeUtil::mutexMsgs_);
        q->kind = 3; // done with it: the next dispatch frees it
    }

    QJsonObject delayed = command("delay", QJsonObject{{"ms", 1500}, {"data", "late"}});
    QElapsedTimer t;
    t.start();
    const QJsonObject got = parse(zAzeUtil::SyncReplyLoop(delayed));
    // 1400 against a delay of 1500 ms allows 100 ms for timer granularity.
    QVERIFY(t.elapsed() >= 1400);
    QCOMPARE(got.value("data").toString(), QStringLiteral("late"));
    QJsonObject status = command("status", QJsonObject{{"status", 7}});
    const QJsonObject s = parse(zAzeUtil::SyncReplyLoop(status)).value("data").toObject();
    // The service reports the key it was started with, which must match the channel's key.
    QCOMPARE(s.value("key").toString(), channel()->key());
    QCOMPARE(s.value("args").toArray().at(1).toString(), QStringLiteral("zAze"));
    QVERIFY(s.value("beats").toInt() >= 1);
}

void tst_zAzeUtil::notifications()
{
    QSignalSpy notified(channel(), &zAzeUtil::doNotify);
    QJsonObject cmd = command("notify", QJsonObject{{"data", QJsonObject{{"a", 1}}}, {"count", 3}});
    const QJsonObject got = parse(zAzeUtil::SyncReplyLoop(cmd));
    QCOMPARE(got.value("data").toObject().value("queued").toInt(), 3);
    // Three notifications follow the answer, each carrying {"a":1} in compact form.
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 3, 10000);
    for (const QList<QVariant>& n : qAsConst(notified))
        QCOMPARE(n.first().toByteArray(), QByteArray("{\"a\":1}"));
}

void tst_zAzeUtil::answerWithAnotherId()
{
    QJsonObject cmd = command("wrongid", 5);
    QElapsedTimer t;
    t.start();
    const QByteArray answer = zAzeUtil::SyncReplyLoop(cmd);
    // An answer with another id is ignored, so the caller waits until it gives up with nothing.
    QVERIFY(answer.isEmpty());
    QVERIFY2(t.elapsed() >= 9500, qPrintable(QString::number(t.elapsed())));
    // The channel still works afterwards.
    QJsonObject echo = command("echo", 3);
    QCOMPARE(parse(zAzeUtil::SyncReplyLoop(echo)).value("data").toInt(), 3);
}

void tst_zAzeUtil::manyWritersInTwoProcesses()
{
    // Each side sends 4 × 60 = 240 echoes at the same time.
    constexpr int Threads = 4, N = 60;
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationDirPath() + "/batch_peer",
               {"echo", QString::number(Threads), QString::number(N)});
    QVERIFY(peer.waitForStarted());
    QVERIFY(peer.waitForReadyRead(15000));
    // The peer prints "ready" and waits for "go", so both processes start writing together.
    QCOMPARE(peer.readLine().trimmed(), QByteArray("ready"));
    peer.write("go\n");

    std::atomic<int> answered{0};
    QStringList wrong;
    QMutex wrongMutex;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < N; ++i) {
                // pid, t and i make every payload unique across both processes, so a crossed
                // answer shows up as a mismatch.
                const QJsonObject data{{"pid", QCoreApplication::applicationPid()}, {"t", t}, {"i", i}};
                QJsonObject cmd = command("echo", data);
                const QByteArray answer = zAzeUtil::SyncReplyLoop(cmd);
                if (parse(answer).value("data").toObject() == data) {
                    ++answered;
                } else {
                    QMutexLocker lock(&wrongMutex);
                    wrong << QStringLiteral("t=%1 i=%2: %3").arg(t).arg(i).arg(QString::fromUtf8(answer.left(100)));
                }
            }
        }));
        workers.back()->start();
    }
    for (auto& w : workers)
        QVERIFY(w->wait(100000));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    QCOMPARE(answered.load(), Threads * N);
    QVERIFY(peer.waitForFinished(100000));
    const QByteArray peerOut = peer.readAll();
    QVERIFY2(peer.exitCode() == 0, peerOut.constData());
    // The peer counts its own correct answers and prints the total.
    QVERIFY(peerOut.contains(QByteArray("answered ") + QByteArray::number(Threads * N)));
}

namespace {

// Offset of the word the test reads as the request segment's write state; 2 while a writer is in
// the middle of a write.
constexpr qint64 StateOffset = 0xA0008C;

// The state of a process as /proc shows it ('T' stopped, '\0' when gone).
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '\0';
    const QByteArray line = stat.readAll();
    // Searched from the end because the command name in parentheses may itself contain ')'; the
    // state letter follows ") ".
    const int close = line.lastIndexOf(')');
    // An unreadable or short line reads as '\0'.
    return close > 0 && close + 2 < line.size() ? line.at(close + 2) : '\0';
}

// Stops pid and waits until it has stopped.
bool suspend(qint64 pid)
{
    if (!os::suspendProcess(pid))
        return false;
    QElapsedTimer t;
    t.start();
    // Stopping takes effect later, so the state is polled until 'T', for up to 5 s.
    while (processState(pid) != 'T') {
        if (t.elapsed() > 5000)
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace

void tst_zAzeUtil::writerKilledHalfway_data()
{
    QTest::addColumn<bool>("restartService");
    QTest::newRow("service keeps running") << false;
    QTest::newRow("service restarted") << true;
}

// A client killed while it writes the request segment (state 2) must not
// leave the channel broken: the next call gets its answer in time.
void tst_zAzeUtil::writerKilledHalfway()
{
    QFETCH(bool, restartService);
    os::SharedMemory segment;
    // Opens the existing segment by name to watch its state word.
    QVERIFY2(segment.open(zAzeUtil::SHAREBATNAMER), qPrintable(segment.errorString()));
    QProcess peer; // its destructor kills it whatever happens
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // 8 << 20 is 8,388,608 bytes per write, large enough that the state stays 2 long enough to be
    // caught.
    peer.start(QCoreApplication::applicationDirPath() + "/batch_peer", {"flood", QString::number(8 << 20)});
    QVERIFY(peer.waitForStarted());
    QVERIFY(peer.waitForReadyRead(15000));
    QCOMPARE(peer.readLine().trimmed(), QByteArray("ready"));
    peer.write("go\n");
    QVERIFY(peer.waitForBytesWritten());

    // Catch the peer in the middle of a write: stopped while the state is 2.
    const qint64 pid = peer.processId();
    bool caught = false;
    QElapsedTimer t;
    t.start();
    // Stops when caught, after 60 s, or when the peer exits.
    while (!caught && t.elapsed() < 60000 && peer.state() == QProcess::Running) {
        if (segment.loadWord(StateOffset) != 2) {
            QThread::yieldCurrentThread();
            continue;
        }
        QVERIFY(suspend(pid));
        // Checked again after stopping, since the peer may have left state 2 in between; if so it
        // is resumed and the loop tries again.
        caught = segment.loadWord(StateOffset) == 2;
        if (!caught)
            QVERIFY(os::resumeProcess(pid));
    }
    QVERIFY2(caught, "the writer was never seen in state 2");
    // The service is stopped before the writer dies and started after it, so the new service
    // begins with the segment as the killed writer left it.
    if (restartService)
        batchtest::stopService();
    // Killed while stopped, so the write never completes and the state stays 2.
    peer.kill();
    QVERIFY(peer.waitForFinished(10000));
    if (restartService)
        QVERIFY(batchtest::startService());

    QElapsedTimer call;
    call.start();
    QJsonObject echo = command("echo", 7);
    const QByteArray answer = zAzeUtil::SyncReplyLoop(echo);
    QVERIFY2(parse(answer).value("data").toInt() == 7, qPrintable(channel()->lastError()));
    // The answer must come within 5 s of the call despite the half-written segment.
    QVERIFY2(call.elapsed() < 5000, qPrintable(QString::number(call.elapsed())));
    // And the one after it.
    QCOMPARE(parse(zAzeUtil::SyncReplyLoop(echo)).value("data").toInt(), 7);
}

void tst_zAzeUtil::releaseTwice()
{
    // QPointer turns null when the instance is deleted, which proves ReleaseServices deleted it.
    QPointer<zAzeUtil> old = channel();
    zAzeUtil::ReleaseServices();
    QVERIFY(old.isNull());
    QCOMPARE(QCoreApplication::instance()->property("BatUtil").toLongLong(), 0);
    QVERIFY(!Prepar::IsServiceExit);
    // With no instance, this call and the three below return without effect.
    zAzeUtil::ReleaseServices(); // nothing
    QJsonObject cmd = command("echo", 1);
    QVERIFY(zAzeUtil::SyncReplyLoop(cmd).isEmpty()); // no instance: nothing sent
    zAzeUtil::AsynReply(cmd, true);
    zAzeUtil::CloseHeart();

    // A new instance works again.
    zAzeUtil::InitServices();
    QVERIFY(channel());
    QCOMPARE(parse(zAzeUtil::SyncReplyLoop(cmd)).value("data").toInt(), 1);
}

QTEST_GUILESS_MAIN(tst_zAzeUtil)
#include "tst_zazeutil.moc"
