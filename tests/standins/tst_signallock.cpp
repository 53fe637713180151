// The transaction lock service of the stand-in: one lock per key across
// threads and processes, released by the holder's death.
#include "HttpUtil/TranMiUtil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Waits in a thread of its own for a lock handle, so the test can watch. A
// waiter still blocked when a check failed is left behind (detached) rather
// than hanging the test.
class Waiter
{
public:
    explicit Waiter(quint64 handle)
        : m_held(std::make_shared<std::atomic<bool>>(false))
    {
        m_thread = std::thread([held = m_held, handle] {
            TranMiUtilAction::Instance()->SignalStart(handle);
            *held = true;
        });
    }
    ~Waiter()
    {
        if (*m_held)
            m_thread.join();
        else
            m_thread.detach();
    }
    bool held() const { return *m_held; }

private:
    std::shared_ptr<std::atomic<bool>> m_held;
    std::thread m_thread;
};

// A holder process; on destruction it is killed if still running.
struct Holder
{
    QProcess process;

    bool start(const QString& key)
    {
        process.start(QCoreApplication::applicationDirPath() + "/ztk_lock_holder", {key});
        return process.waitForStarted(5000);
    }
    // True once the holder printed line (waits at most ms).
    bool says(const QByteArray& line, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (m_out.contains(line + '\n'))
                return true;
            process.waitForReadyRead(50);
            m_out += process.readAllStandardOutput();
        }
        return m_out.contains(line + '\n');
    }
    ~Holder()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

private:
    QByteArray m_out;
};

} // namespace

class tst_SignalLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(TranMiUtilAction::Instance()->TranIsSucess());
        QVERIFY(!qEnvironmentVariableIsEmpty("KAL_RUNTIME_DIR"));
    }

    void handles()
    {
        TranMiUtilAction* lib = TranMiUtilAction::Instance();
        QCOMPARE(lib->SignalLock(QString()), quint64(0));
        const quint64 a = lib->SignalLock(QStringLiteral("MASTER"));
        const quint64 b = lib->SignalLock(QStringLiteral("MASTER"));
        QVERIFY(a != 0 && b != 0 && a != b);
        // Both words of the handle travel: the stand-in gives handles a high word.
        QVERIFY(a >> 32 != 0);
        lib->SignalStart(a);
        lib->SignalClose(a);
        lib->SignalStart(b);
        lib->SignalClose(b);
        lib->SignalClose(b); // a second close is ignored
        lib->SignalStart(0); // unknown handles are ignored
    }

    void threadsExclude()
    {
        TranMiUtilAction* lib = TranMiUtilAction::Instance();
        const QString key = QStringLiteral("D:/工程/数据库/PROJECT.DB3");
        const quint64 first = lib->SignalLock(key);
        lib->SignalStart(first);

        const quint64 second = lib->SignalLock(key);
        const quint64 otherKey = lib->SignalLock(key + "2");
        {
            Waiter waiter(second);
            Waiter unrelated(otherKey);
            QTRY_VERIFY(unrelated.held());
            QTest::qWait(200);
            QVERIFY2(!waiter.held(), "a second handle on the same key must wait");
            lib->SignalClose(first);
            QTRY_VERIFY(waiter.held());
        }
        lib->SignalClose(second);
        lib->SignalClose(otherKey);
    }

    void processesExclude()
    {
        TranMiUtilAction* lib = TranMiUtilAction::Instance();
        const QString key = QStringLiteral("processes");
        Holder holder;
        QVERIFY(holder.start(key));
        QVERIFY(holder.says("held", 5000));

        const quint64 mine = lib->SignalLock(key);
        {
            Waiter waiter(mine);
            QTest::qWait(300);
            QVERIFY2(!waiter.held(), "the lock is held by another process");
            holder.process.write("\n");
            QVERIFY(holder.says("released", 5000));
            QTRY_VERIFY(waiter.held());
        }
        QVERIFY(holder.process.state() == QProcess::NotRunning || holder.process.waitForFinished(5000));
        QCOMPARE(holder.process.exitCode(), 0);

        // Now this process holds it and a new holder has to wait.
        Holder second;
        QVERIFY(second.start(key));
        QVERIFY(!second.says("held", 300));
        lib->SignalClose(mine);
        QVERIFY(second.says("held", 5000));
        second.process.write("\n");
        QVERIFY(second.says("released", 5000));
    }

    void holderKilledReleases()
    {
        TranMiUtilAction* lib = TranMiUtilAction::Instance();
        const QString key = QStringLiteral("killed");
        Holder holder;
        QVERIFY(holder.start(key));
        QVERIFY(holder.says("held", 5000));

        const quint64 mine = lib->SignalLock(key);
        {
            Waiter waiter(mine);
            QTest::qWait(200);
            QVERIFY(!waiter.held());
            holder.process.kill(); // SIGKILL: no chance to release
            QVERIFY(holder.process.waitForFinished(5000));
            QCOMPARE(holder.process.exitStatus(), QProcess::CrashExit);
            QTRY_VERIFY(waiter.held());
        }
        lib->SignalClose(mine);
    }
};

QTEST_GUILESS_MAIN(tst_SignalLock)
#include "tst_signallock.moc"
