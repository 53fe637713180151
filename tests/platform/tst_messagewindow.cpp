/*
 * Tests os::MessageWindow and the free functions around it: a window is created under a class
 * name, os::findWindow returns its handle, and os::sendMessage waits for the procedure's result
 * while os::postMessage only queues. A loop calling getMessage and dispatchMessage, run by
 * LoopThread on its own thread, feeds the queue to the procedure answerOf, whose result depends on
 * every field, so each check compares one number. Other ends come from ospeer through PeerProcess,
 * the Python script PEER_SCRIPT, raw LocalStream connections and sitool. init() points each test
 * at the runtime folder, whose wnd, wndclass and hwnd subfolders the tests inspect, and restores
 * the default message timeout.
 */
#include "platform/os/LocalStream.h"
#include "platform/os/MessageWindow.h"
#include "platform/os/RuntimeDir.h"

#include "PeerProcess.h"
#include "SitoolRunner.h"
#include "TestRuntimeDir.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The procedure of the test windows: a result that depends on every field.
qint64 answerOf(const os::WindowMessage& m)
{
    // Worked values: copy data "hello" with dwData 7 gives 5 * 1000 + 7 = 5007; MsgUser with
    // wParam 3 gives -3; any other message gives ten times its own number.
    switch (m.message) {
    case os::MsgCopyData:
        return qint64(m.data.size()) * 1000 + qint64(m.dwData);
    case os::MsgUser:
        return -qint64(m.wParam);
    default:
        return qint64(m.message) * 10;
    }
}

// A window whose message loop runs on this thread.
class LoopThread : public QThread
{
public:
    // first and last go to getMessage as the range of messages the loop takes; the tests leave
    // them at 0 and 0 whenever the loop must take every kind of message they send.
    explicit LoopThread(const QString& className, quint32 first = 0, quint32 last = 0)
        : m_className(className)
        , m_first(first)
        , m_last(last)
    {
    }
    ~LoopThread() override
    {
        // Quit comes before wait, because wait alone would block for ever on a loop that only ends
        // when getMessage returns false.
        window.quit();
        wait();
    }

    bool startWindow()
    {
        // The window is created inside run(), so it belongs to the loop's thread; the semaphore
        // holds the caller until that attempt has finished, which lets isValid report its outcome.
        start();
        m_created.acquire();
        return window.isValid();
    }

    QList<quint32> handled()
    {
        // The procedure appends on the loop's thread, so the list is copied under the same mutex.
        QMutexLocker lock(&m_mutex);
        return m_handled;
    }

    os::MessageWindow window;
    // Set by the procedure when it runs on any thread other than the loop's; atomic because the
    // test thread reads it.
    std::atomic<bool> offThread{false};

protected:
    void run() override
    {
        const bool ok = window.create(m_className, [this](const os::WindowMessage& m) {
            if (QThread::currentThread() != this)
                offThread = true;
            QMutexLocker lock(&m_mutex);
            m_handled << m.message;
            return answerOf(m);
        });
        // Released whether or not creation worked, so startWindow never blocks on a failed window.
        m_created.release();
        if (!ok)
            return;
        os::WindowMessage m;
        // getMessage returns false once the loop must end (quit, destroy or a quit message), which
        // ends run() and lets wait() return.
        while (window.getMessage(&m, m_first, m_last))
            window.dispatchMessage(m);
    }

private:
    QString m_className;
    quint32 m_first;
    quint32 m_last;
    QSemaphore m_created;
    QMutex m_mutex;
    QList<quint32> m_handled;
};

// The CPU time a process has used, in clock ticks (user + system).
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The command name in parentheses may contain spaces or parentheses, so fields start after the
    // last ")" and its space; counted from the state field, indexes 11 and 12 are the utime and
    // stime fields of proc(5).
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// The soft limit of open descriptors of this process (from /proc/self/limits).
qint64 openFileLimit()
{
    QFile f(QStringLiteral("/proc/self/limits"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Max open files")) {
            // The line reads "Max open files" followed by the soft limit, the hard limit and the
            // unit; after simplified() the first token is the soft limit. A return of 0 (file
            // unreadable or line missing) makes the caller skip its test.
            const QByteArray soft = line.mid(int(qstrlen("Max open files"))).simplified().split(' ').value(0);
            return soft == "unlimited" ? std::numeric_limits<qint64>::max() : soft.toLongLong();
        }
    }
    return 0;
}

// Runs window_peer.py and returns what it printed, "" when it failed.
QByteArray runPeerScript(const QStringList& args)
{
    QProcess py;
    py.start(QStringLiteral("python3"), QStringList{PEER_SCRIPT} + args);
    // Waits up to 20 s; on a timeout or a nonzero exit it logs the first two arguments and the
    // script's standard error and returns an empty array, which no expected answer equals.
    if (!py.waitForFinished(20000) || py.exitCode() != 0) {
        qWarning() << "window_peer.py" << args.mid(0, 2) << py.readAllStandardError();
        return QByteArray();
    }
    return py.readAllStandardOutput().trimmed();
}

} // namespace

class tst_MessageWindow : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // use() is called again before every test function, so KAL_RUNTIME_DIR goes back to "rt"
        // in the same temporary folder even after longRuntimePath set a longer name.
        QVERIFY(m_runtime.use());
        os::setMessageTimeout(os::DefaultMessageTimeoutMs);
    }

    void sendReturnsTheProcedureResult_data()
    {
        QTest::addColumn<quint32>("message");
        QTest::addColumn<quint64>("wParam");
        QTest::addColumn<quint64>("dwData");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("expected");
        // The 3 MiB row needs 3145728 * 1000 + 3 = 3145728003, and 0x123456789A is wider than 32
        // bits, so both rows check that the result and wParam travel as 64-bit values.
        QTest::newRow("copy data") << quint32(os::MsgCopyData) << quint64(0) << quint64(7) << QByteArray("hello")
                                   << qint64(5007);
        QTest::newRow("copy data, no bytes")
            << quint32(os::MsgCopyData) << quint64(9) << quint64(0) << QByteArray() << qint64(0);
        QTest::newRow("copy data, 3 MiB") << quint32(os::MsgCopyData) << quint64(0) << quint64(3)
                                          << QByteArray(3 << 20, 'j') << qint64(3 << 20) * 1000 + 3;
        QTest::newRow("negative 64-bit result")
            << quint32(os::MsgUser) << quint64(0x123456789A) << quint64(0) << QByteArray() << -qint64(0x123456789A);
        // Close falls to answerOf's default branch, so 160 is ten times the close message's
        // number.
        QTest::newRow("close") << quint32(os::MsgClose) << quint64(0) << quint64(0) << QByteArray() << qint64(160);
    }

    void sendReturnsTheProcedureResult()
    {
        QFETCH(quint32, message);
        QFETCH(quint64, wParam);
        QFETCH(quint64, dwData);
        QFETCH(QByteArray, data);
        QFETCH(qint64, expected);
        LoopThread loop(QStringLiteral("zAze0123456789abcdef"));
        QVERIFY2(loop.startWindow(), qPrintable(loop.window.errorString()));
        const quint64 handle = os::findWindow(QStringLiteral("zAze0123456789abcdef"));
        QCOMPARE(handle, loop.window.handle());
        QCOMPARE(os::windowProcessId(handle), QCoreApplication::applicationPid());
        qint64 result = 0;
        QString error;
        QVERIFY2(os::sendMessage(handle, message, wParam, dwData, data, &result, -1, &error), qPrintable(error));
        QCOMPARE(result, expected);
        // Although the sender is the test thread, the procedure must have run on the loop's
        // thread.
        QVERIFY(!loop.offThread);
    }

    // A socket path longer than the 107 bytes a Unix socket address holds.
    void longRuntimePath()
    {
        // 120 characters of folder name on top of the temporary path give a socket path beyond the
        // limit, yet creating, finding and sending must all work; 2001 is 2 bytes * 1000 + dwData
        // 1.
        QVERIFY(m_runtime.use(QString(120, 'r')));
        LoopThread loop(QStringLiteral("long"));
        QVERIFY2(loop.startWindow(), qPrintable(loop.window.errorString()));
        QCOMPARE(os::findWindow(QStringLiteral("long")), loop.window.handle());
        qint64 result = 0;
        QVERIFY(os::sendMessage(loop.window.handle(), os::MsgCopyData, 0, 1, "ab", &result));
        QCOMPARE(result, qint64(2001));
    }

    // Messages outside the loop's range wait until a loop takes them.
    void filteredLoopLeavesOtherMessagesQueued()
    {
        // The range from MsgClose to MsgCopyData leaves out MsgUser, so the posted message stays
        // queued while the sent copy data (1 byte, dwData 0, hence 1000) is handled.
        LoopThread loop(QStringLiteral("filtered"), os::MsgClose, os::MsgCopyData);
        QVERIFY(loop.startWindow());
        const quint64 handle = loop.window.handle();
        QVERIFY(os::postMessage(handle, os::MsgUser, 5));
        qint64 result = 0;
        QVERIFY(os::sendMessage(handle, os::MsgCopyData, 0, 0, "x", &result));
        QCOMPARE(result, qint64(1000));
        QCOMPARE(loop.handled(), QList<quint32>{os::MsgCopyData});
        loop.window.quit();
        QVERIFY(loop.wait(2000));

        // Another loop on this thread takes the message that waited.
        os::WindowMessage m;
        // Called without a range on the test thread after the loop thread has ended, getMessage
        // still finds the queued message, with the test's own pid as sender.
        QVERIFY(loop.window.getMessage(&m));
        QCOMPARE(m.message, quint32(os::MsgUser));
        QCOMPARE(m.wParam, quint64(5));
        QCOMPARE(m.senderPid, QCoreApplication::applicationPid());
    }

    // Posting returns without waiting for a loop; sending to a window whose
    // loop does not run fails at the limit.
    void postDoesNotWaitAndSendStopsAtTheLimit()
    {
        os::MessageWindow window;
        // No loop ever runs for this window, so nothing takes messages off its queue.
        QVERIFY(window.create(QStringLiteral("idle"), answerOf));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(os::postMessage(window.handle(), os::MsgCopyData, 0, 4, "post"));
        QVERIFY(timer.elapsed() < 1000);

        bool sent = true;
        QString error;
        // The send goes from a second thread because a send from the owning thread calls the
        // procedure directly (see the next test) and would not wait for the limit.
        QThread* sender = QThread::create([&] {
            qint64 result = 0;
            timer.restart();
            sent = os::sendMessage(window.handle(), os::MsgCopyData, 0, 0, "late", &result, 300, &error);
        });
        sender->start();
        QVERIFY(sender->wait(5000));
        delete sender;
        QVERIFY(!sent);
        // A lower bound of 290 ms, not 300, allows for timer granularity.
        QVERIFY2(timer.elapsed() >= 290 && timer.elapsed() < 2000, QByteArray::number(timer.elapsed()));
        QVERIFY(error.contains("did not answer"));

        os::WindowMessage m;
        QVERIFY(window.getMessage(&m));
        QCOMPARE(m.data, QByteArray("post"));
        // The post from before is still queued; dispatching it gives 4 bytes * 1000 + dwData 4.
        QCOMPARE(window.dispatchMessage(m), qint64(4004));
    }

    // The window's own thread reaches its procedure directly, as it would
    // deadlock waiting for itself otherwise.
    void sendFromTheOwningThreadCallsTheProcedure()
    {
        os::MessageWindow window;
        QVERIFY(window.create(QStringLiteral("self"), answerOf));
        qint64 result = 0;
        // No loop runs and the limit is 100 ms, so success with -3 shows the procedure was called
        // in place.
        QVERIFY(os::sendMessage(window.handle(), os::MsgUser, 3, 0, QByteArray(), &result, 100));
        QCOMPARE(result, qint64(-3));
    }

    void destroyEndsTheLoopAndFreesTheClass()
    {
        auto loop = std::make_unique<LoopThread>(QStringLiteral("closing"));
        QVERIFY(loop->startWindow());
        const quint64 handle = loop->window.handle();

        os::MessageWindow twin;
        // While the loop's window lives, a second create under the same class fails.
        QVERIFY(!twin.create(QStringLiteral("closing"), answerOf));
        QVERIFY(twin.errorString().contains("exists already"));

        loop->window.destroy(); // from another thread than the loop's
        QVERIFY(loop->wait(2000));
        QCOMPARE(os::findWindow(QStringLiteral("closing")), quint64(0));
        QVERIFY(!os::isWindow(handle));
        qint64 result = 0;
        QVERIFY(!os::sendMessage(handle, os::MsgCopyData, 0, 0, "x", &result, 1000));
        // Destroy removes the handle's link under hwnd and the class socket under wnd, which frees
        // the class for the create below and yields a new handle.
        QVERIFY(!QFileInfo::exists(m_runtime.path() + "/hwnd/" + QString::number(handle)));
        QVERIFY(!QFileInfo::exists(m_runtime.path() + "/wnd/closing"));

        QVERIFY2(twin.create(QStringLiteral("closing"), answerOf), qPrintable(twin.errorString()));
        QVERIFY(twin.handle() != handle);
        QCOMPARE(os::findWindow(QStringLiteral("closing")), twin.handle());
    }

    void quitMessageEndsTheLoop()
    {
        LoopThread loop(QStringLiteral("quitting"), os::MsgClose, os::MsgCopyData);
        QVERIFY(loop.startWindow());
        // MsgQuit ends the loop without reaching the procedure, so the handled list stays empty.
        QVERIFY(os::postMessage(loop.window.handle(), os::MsgQuit));
        QVERIFY(loop.wait(2000));
        QVERIFY(loop.handled().isEmpty());
    }

    void windowInAnotherProcess()
    {
        PeerProcess peer;
        QVERIFY(peer.start({"window", "Global\\peer window"}));
        const QByteArray line = peer.nextLine();
        QVERIFY2(line.startsWith("handle "), line.constData());
        // "handle " is seven characters, so the number starts at index 7.
        const quint64 handle = line.mid(7).toULongLong();
        QCOMPARE(os::findWindow(QStringLiteral("Global\\peer window")), handle);
        QCOMPARE(os::windowProcessId(handle), peer.pid());

        qint64 result = 0;
        QVERIFY(os::sendMessage(handle, os::MsgCopyData, 0, 42, "twelve bytes", &result));
        QCOMPARE(result, qint64(12042)); // also -1 if the procedure ran off the loop's thread
        QVERIFY(os::sendMessage(handle, os::MsgUser, 77, 0, QByteArray(), &result));
        QCOMPARE(result, qint64(-77));
        // ospeer answers MsgUser + 1 with the sender's pid.
        QVERIFY(os::sendMessage(handle, os::MsgUser + 1, 0, 0, QByteArray(), &result));
        QCOMPARE(result, QCoreApplication::applicationPid()); // the window knows its sender

        // Its procedure destroys the window on close; the process then ends.
        QVERIFY(os::sendMessage(handle, os::MsgClose, 0, 0, QByteArray(), &result));
        // ospeer's procedure destroys the window on close, its loop ends and it prints closed
        // before leaving.
        QCOMPARE(peer.nextLine(), QByteArray("closed"));
        QVERIFY(peer.process().waitForFinished(5000));
        QCOMPARE(os::findWindow(QStringLiteral("Global\\peer window")), quint64(0));
    }

    void ownerGone()
    {
        PeerProcess peer;
        QVERIFY(peer.start({"window", "gone"}));
        const quint64 handle = peer.nextLine().mid(7).toULongLong();
        QVERIFY(handle != 0);
        QCOMPARE(os::findWindow(QStringLiteral("gone")), handle);
        // SIGKILL gives the peer no chance to remove its files.
        peer.kill();
        QVERIFY(QFileInfo::exists(m_runtime.path() + "/wnd/gone")); // a stale socket stays behind

        // Although the socket file remains, findWindow reports no window and isWindow is false for
        // the old handle.
        QCOMPARE(os::findWindow(QStringLiteral("gone")), quint64(0));
        QVERIFY(!os::isWindow(handle));
        QElapsedTimer timer;
        timer.start();
        qint64 result = 0;
        QString error;
        QVERIFY(!os::sendMessage(handle, os::MsgCopyData, 0, 0, "x", &result, -1, &error));
        // The send must fail at once, well inside the default timeout, with an error that the
        // window cannot be reached, and posting fails as well.
        QVERIFY2(timer.elapsed() < os::DefaultMessageTimeoutMs, QByteArray::number(timer.elapsed()));
        QVERIFY(error.contains("cannot be reached"));
        QVERIFY(!os::postMessage(handle, os::MsgClose));

        // The class is free again: the stale socket is replaced.
        os::MessageWindow next;
        QVERIFY2(next.create(QStringLiteral("gone"), answerOf), qPrintable(next.errorString()));
        QCOMPARE(os::findWindow(QStringLiteral("gone")), next.handle());
    }

    // A killed owner's class file, socket and handle link are swept; a live
    // window's are not.
    void deadOwnersSwept()
    {
        os::MessageWindow live;
        QVERIFY2(live.create(QStringLiteral("live"), answerOf), qPrintable(live.errorString()));
        const QString r = m_runtime.path();
        const QString liveLink = r + "/hwnd/" + QString::number(live.handle());
        PeerProcess peer;
        QVERIFY(peer.start({"window", "swept"}));
        const quint64 handle = peer.nextLine().mid(7).toULongLong();
        QVERIFY(handle != 0);
        const QString deadLink = r + "/hwnd/" + QString::number(handle);
        peer.kill();
        for (const QString& path : {r + "/wndclass/swept", r + "/wnd/swept", deadLink})
            QVERIFY2(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), qPrintable(path));

        // Only at least one swept window is required, not an exact count.
        QVERIFY(os::sweepDeadWindows() >= 1);
        for (const QString& path : {r + "/wndclass/swept", r + "/wnd/swept", deadLink})
            QVERIFY2(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), qPrintable(path));
        QVERIFY(QFileInfo(liveLink).isSymLink());
        QCOMPARE(os::findWindow(QStringLiteral("live")), live.handle());
    }

    void windowThatDoesNotAnswerFailsAtTheLimit()
    {
        PeerProcess peer;
        QVERIFY(peer.start({"window-hung", "hung"}));
        const quint64 handle = peer.nextLine().mid(7).toULongLong();
        QCOMPARE(os::findWindow(QStringLiteral("hung")), handle); // it exists, it only does not answer
        // With the limit set to 400 ms, a send without an explicit limit fails at about that time
        // and leaves result at 123; setting 0 restores the default.
        os::setMessageTimeout(400);
        QCOMPARE(os::messageTimeout(), 400);
        QElapsedTimer timer;
        timer.start();
        qint64 result = 123;
        QVERIFY(!os::sendMessage(handle, os::MsgCopyData, 0, 0, "hello?", &result));
        QVERIFY2(timer.elapsed() >= 390 && timer.elapsed() < 3000, QByteArray::number(timer.elapsed()));
        QCOMPARE(result, qint64(123));
        os::setMessageTimeout(0);
        QCOMPARE(os::messageTimeout(), os::DefaultMessageTimeoutMs);
    }

    void permissions()
    {
        os::MessageWindow window;
        QVERIFY(window.create(QStringLiteral("perm"), answerOf));
        const QString rt = m_runtime.path();
        // The runtime folder and its wnd, wndclass and hwnd subfolders must be owner-only, the
        // class files owner read-write, and the handle link must point at the class socket.
        QCOMPARE(TestRuntimeDir::mode(rt), TestRuntimeDir::PrivateDir);
        for (const char* dir : {"/wnd", "/wndclass", "/hwnd"})
            QCOMPARE(TestRuntimeDir::mode(rt + dir), TestRuntimeDir::PrivateDir);
        QCOMPARE(TestRuntimeDir::mode(rt + "/wnd/perm"), TestRuntimeDir::PrivateFile);
        QCOMPARE(TestRuntimeDir::mode(rt + "/wndclass/perm"), TestRuntimeDir::PrivateFile);
        QCOMPARE(QFileInfo(rt + "/hwnd/" + QString::number(window.handle())).symLinkTarget(),
                 QFileInfo(rt + "/wnd/perm").absoluteFilePath());
    }

    // A peer written in Python from docs/platform.md alone, in both roles.
    void peerInAnotherLanguage()
    {
        LoopThread loop(QStringLiteral("py-target"));
        QVERIFY(loop.startWindow());
        QProcess py;
        // The script sends "from python" (11 bytes) with 9 as dwData, so the copy-data branch
        // answers 11 * 1000 + 9 = 11009.
        py.start(QStringLiteral("python3"), {PEER_SCRIPT, "send", "py-target", "74", "5", "9", "from python"});
        QVERIFY(py.waitForFinished(10000));
        QCOMPARE(py.readAllStandardError(), QByteArray());
        QCOMPARE(py.readAllStandardOutput().trimmed(), QByteArray::number(11 * 1000 + 9));

        QProcess server;
        server.start(QStringLiteral("python3"), {PEER_SCRIPT, "serve", "py-window"});
        // Loops until a whole line has arrived or 10 s pass with no new output.
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        const QByteArray line = server.readLine().trimmed();
        QVERIFY2(line.startsWith("handle "), line + server.readAllStandardError());
        const quint64 handle = line.mid(7).toULongLong();
        QCOMPARE(os::findWindow(QStringLiteral("py-window")), handle);
        QCOMPARE(os::windowProcessId(handle), server.processId());
        qint64 result = 0;
        QVERIFY(os::sendMessage(handle, os::MsgCopyData, 77, 1 << 20, QByteArray("\x00\x01\xff", 3), &result));
        // The Python window answers with a value built from every field it decoded.
        QCOMPARE(result, -(qint64(74) + 77 * 10 + (qint64(1) << 20) * 100 + 3 * 1000000000LL));
        // The Python window ends after its one answer, and its class is then gone.
        QVERIFY(server.waitForFinished(5000));
        QCOMPARE(server.readAllStandardError(), QByteArray());
        QCOMPARE(os::findWindow(QStringLiteral("py-window")), quint64(0));
    }

    // Class names up to 255 bytes (as a file name): a file name longer than
    // 80 bytes gives the socket a hashed name that fits a socket address.
    void longClassNames_data()
    {
        QTest::addColumn<QString>("className");
        QTest::newRow("80 bytes") << QString(80, QLatin1Char('c'));
        QTest::newRow("81 bytes") << QString(81, QLatin1Char('c'));
        QTest::newRow("200 bytes") << QString(200, QLatin1Char('d'));
        QTest::newRow("255 bytes") << QStringLiteral("zAze") + QString(251, QLatin1Char('7'));
        QTest::newRow("255 characters, some Chinese")
            << QStringLiteral("\u8ba1\u4ef7 ") + QString(252, QLatin1Char('e'));
    }

    void longClassNames()
    {
        QFETCH(QString, className);
        const QString fileName = os::objectFileName(className);
        QVERIFY(fileName.size() <= 255);
        // File names up to 80 bytes serve as the socket name as they are; longer ones become "+"
        // and the 64 hex digits of their SHA-256, 65 bytes in all, so 81 'c' characters already
        // switch to the hashed name.
        const QString socketName =
            fileName.size() <= 80
                ? fileName
                : "+" + QCryptographicHash::hash(fileName.toLatin1(), QCryptographicHash::Sha256).toHex();
        LoopThread loop(className);
        QVERIFY2(loop.startWindow(), qPrintable(loop.window.errorString()));
        const quint64 handle = loop.window.handle();
        QCOMPARE(os::findWindow(className), handle);
        QVERIFY(QFileInfo(m_runtime.path() + "/wnd/" + socketName).exists());
        QVERIFY(QFileInfo::exists(m_runtime.path() + "/wndclass/" + fileName));
        qint64 result = 0;
        QVERIFY(os::sendMessage(handle, os::MsgCopyData, 0, 3, "abcd", &result));
        QCOMPARE(result, qint64(4003));
        // A peer that follows docs/platform.md reaches it, and makes one.
        QCOMPARE(runPeerScript({"send", className, "74", "0", "2", "xyz"}), QByteArray("3002"));
        loop.window.destroy();
        QVERIFY(loop.wait(5000));

        QProcess server;
        server.start(QStringLiteral("python3"), {PEER_SCRIPT, "serve", className});
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        const QByteArray line = server.readLine().trimmed();
        QVERIFY2(line.startsWith("handle "), line + server.readAllStandardError());
        QCOMPARE(os::findWindow(className), line.mid(7).toULongLong());
        // The Python server answers an empty copy-data message with -74.
        QVERIFY(os::sendMessage(line.mid(7).toULongLong(), os::MsgCopyData, 0, 0, QByteArray(), &result));
        QCOMPARE(result, -qint64(74));
        QVERIFY(server.waitForFinished(5000));
        QCOMPARE(server.readAllStandardError(), QByteArray());
    }

    void classNameTooLong()
    {
        os::MessageWindow window;
        // A 256-character name is one past the 255 accepted above; the create fails with "too
        // long" and leaves no window.
        QVERIFY(!window.create(QString(256, QLatin1Char('c')), answerOf));
        QVERIFY2(window.errorString().contains("too long"), qPrintable(window.errorString()));
        QCOMPARE(os::findWindow(QString(256, QLatin1Char('c'))), quint64(0));
    }

    // The peer makes the same file names from kernel-object names.
    void peerMakesTheSameFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("kernel-object name") << QStringLiteral("Global\\golang_qt_sharer");
        QTest::newRow("Chinese and spaces") << QStringLiteral("\u8ba1\u4ef7 \u8f6f\u4ef6 1");
        QTest::newRow("beyond U+FFFF") << QStringLiteral("a\U0001F600b\U00020000c");
    }

    void peerMakesTheSameFileNames()
    {
        QFETCH(QString, name);
        // The file name the script prints must equal os::objectFileName for kernel-object names,
        // Chinese text with spaces, and characters beyond U+FFFF.
        QCOMPARE(QString::fromUtf8(runPeerScript({"name", name})), os::objectFileName(name));
    }

    // Connections that never send a whole frame do not shut out a sender:
    // the one idle longest makes room.
    void idleConnectionsDoNotShutOutSenders()
    {
        // 1024 connections plus a margin of 64 for this process's other descriptors.
        if (openFileLimit() < 1024 + 64)
            QSKIP("this process may not open the 1,024 connections a window keeps");
        LoopThread loop(QStringLiteral("crowded"));
        QVERIFY(loop.startWindow());
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The holder opens 1100 connections to the window, more than the 1024 it keeps, and never
        // sends a whole frame on any of them.
        holder.start(QStringLiteral("python3"), {PEER_SCRIPT, "hold", "crowded", "1100"});
        QVERIFY(holder.waitForStarted(10000));
        while (!holder.canReadLine() && holder.waitForReadyRead(30000)) {
        }
        const QByteArray line = holder.readLine().trimmed();
        // A holder that exits without printing could not open its connections, which skips the
        // test rather than failing it.
        if (line.isEmpty() && holder.state() != QProcess::Running)
            QSKIP("the holder cannot open 1100 connections");
        QCOMPARE(line, QByteArray("holding 1100"));
        for (int i = 0; i < 3; ++i) {
            qint64 result = 0;
            QString error;
            QVERIFY2(
                os::sendMessage(loop.window.handle(), os::MsgCopyData, 0, quint64(i), "through", &result, -1, &error),
                qPrintable(error));
            // Each send must still get through while the holder's connections stay open: 7 bytes
            // ("through") * 1000 + i.
            QCOMPARE(result, qint64(7000 + i));
        }
        // Closing the holder's standard input ends it.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
    }

    // A connection that stops sending before its frame is whole is closed
    // once nothing arrived for FrameIdleLimitMs; one that keeps sending,
    // however slowly, is answered.
    void unfinishedConnectionsHaveADeadline()
    {
        LoopThread loop(QStringLiteral("deadline"));
        QVERIFY(loop.startWindow());
        // Raw streams connect straight to the handle's link under hwnd, with no sendMessage
        // framing.
        const QString path = m_runtime.path() + "/hwnd/" + QString::number(loop.window.handle());

        os::LocalStream idle;
        QVERIFY(idle.connectTo(path, 5000));
        QVERIFY(idle.writeAll("\x4a\0\0\0", 4, 1000)); // the start of a header, then nothing

        os::LocalStream slow;
        QVERIFY(slow.connectTo(path, 5000));
        // The frame is 4 + 8 + 8 + 4 + 2 = 26 bytes, carrying dwData 5 and the 2-byte "ok".
        const QByteArray frame = QByteArray("\x4a\0\0\0", 4) + QByteArray(8, '\0') +
                                 QByteArray("\x05\0\0\0\0\0\0\0", 8) + QByteArray("\x02\0\0\0", 4) + "ok";
        QElapsedTimer timer;
        timer.start();
        for (int piece = 0; piece < 4; ++piece) {
            // Pieces start at 0, 7, 14 and 21 with sizes 7, 7, 7 and 5; each pause is half the
            // idle limit, so no gap reaches the limit while the four together exceed it.
            QVERIFY(slow.writeAll(frame.constData() + piece * 7, qMin(7, frame.size() - piece * 7), 1000));
            QTest::qWait(os::FrameIdleLimitMs / 2);
        }
        QVERIFY(timer.elapsed() > os::FrameIdleLimitMs); // longer than the limit in all
        char answer[8];
        QVERIFY2(slow.readExact(answer, 8, 10000), qPrintable(slow.errorString()));
        // The answer is 8 little-endian bytes: 2 bytes * 1000 + dwData 5.
        QCOMPARE(qFromLittleEndian<qint64>(answer), qint64(2005));

        char byte;
        // The idle stream, which sent only part of a header, must find itself closed within 30 s.
        QVERIFY(!idle.readExact(&byte, 1, 30000));
        QVERIFY2(idle.errorString().contains("closed"), qPrintable(idle.errorString()));
        QVERIFY(timer.elapsed() >= os::FrameIdleLimitMs - 100);
    }

    // A window out of descriptors waits instead of spinning on the
    // connection that it cannot take, and takes connections again once
    // descriptors are free.
    void outOfDescriptorsBacksOff()
    {
        PeerProcess peer;
        // The peer runs under a limit of 40 descriptors, and the 60 connections below are more
        // than it can take.
        QVERIFY(peer.start({"window", "fdlimit"}, 40));
        const QByteArray line = peer.nextLine();
        QVERIFY2(line.startsWith("handle "), line.constData());
        const quint64 handle = line.mid(7).toULongLong();
        const QString path = m_runtime.path() + "/hwnd/" + QString::number(handle);
        std::vector<std::unique_ptr<os::LocalStream>> idle;
        for (int i = 0; i < 60; ++i) {
            idle.push_back(std::make_unique<os::LocalStream>());
            QVERIFY2(idle.back()->connectTo(path, 5000), qPrintable(idle.back()->errorString()));
        }
        // Half a second lets the peer reach the state where it cannot take another connection
        // before its CPU time is measured.
        QTest::qWait(500);
        const qint64 before = cpuTicks(peer.pid());
        QTest::qWait(2000);
        const qint64 used = cpuTicks(peer.pid()) - before;
        QVERIFY(before >= 0);
        QVERIFY2(used < 10, qPrintable(QStringLiteral("%1 ticks of CPU time in 2 s").arg(used))); // spinning: up to 200

        // Clearing closes all 60 streams, which frees the peer's descriptors, and a send with a 10
        // s limit must then be answered: 4 bytes * 1000 + dwData 1.
        idle.clear();
        qint64 result = 0;
        QString error;
        QVERIFY2(os::sendMessage(handle, os::MsgCopyData, 0, 1, "free", &result, 10000, &error), qPrintable(error));
        QCOMPARE(result, qint64(4001));
    }

    void sitoolFindsAndSends()
    {
        LoopThread loop(QStringLiteral("probe"));
        QVERIFY(loop.startWindow());
        using sitooltest::sitool;
        // What a run that succeeds printed; the exit code and the error otherwise.
        auto output = [](const sitooltest::Run& r) {
            return r.exitCode == 0 ? r.out.trimmed() : QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.err);
        };
        // win find prints the handle, and 0 for a class with no window.
        QCOMPARE(output(sitool({"win", "find", "probe"})), QString::number(loop.window.handle()));
        QCOMPARE(output(sitool({"win", "send", "probe", QStringLiteral("h\u00e9llo")})),
                 QStringLiteral("6000")); // six UTF-8 bytes
        // With --utf16 the five characters travel as 10 bytes, giving 10000.
        QCOMPARE(output(sitool({"win", "send", "probe", QStringLiteral("h\u00e9llo"), "--utf16"})),
                 QStringLiteral("10000"));
        QCOMPARE(output(sitool({"win", "find", "nobody"})), QStringLiteral("0"));
        // Sending to a missing class exits 1; a send without a class or text is a usage error and
        // exits 2.
        QCOMPARE(sitool({"win", "send", "nobody", "x"}).exitCode, 1);
        QCOMPARE(sitool({"win", "send"}).exitCode, 2);
    }

private:
    // One instance serves every test function, so all of them share one temporary folder.
    TestRuntimeDir m_runtime;
};

QTEST_GUILESS_MAIN(tst_MessageWindow)
#include "tst_messagewindow.moc"
