/*
 * Tests os::NamedMutex, a mutex found by name that separate handles and processes share. The tests
 * cover two handles in one process, a killed holder in a peer process passing the mutex to a
 * waiting peer, a timed lock ending near its limit, and private modes on the backing file and its
 * folder. init() calls m_runtime.use() before every test, so each test works inside the runtime
 * folder that object provides.
 */
#include "platform/os/NamedMutex.h"

#include "PeerProcess.h"
#include "TestRuntimeDir.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

class tst_NamedMutex : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_runtime.use()); }

    void twoHandlesExcludeEachOther()
    {
        os::NamedMutex a(QStringLiteral("Global\\golang_qt_mutexr"));
        os::NamedMutex b(QStringLiteral("Global\\golang_qt_mutexr"));
        QVERIFY(a.isOpen() && b.isOpen());
        // The backslash in the name becomes an underscore in the backing file, which sits in the
        // mutex sub-folder.
        QVERIFY(a.fileName().endsWith("/mutex/Global_golang_qt_mutexr"));
        QVERIFY(a.lock(100));
        // A second handle of the same name counts as another owner even in this thread, so it
        // times out while a holds the lock.
        QVERIFY(!b.lock(50));
        a.unlock();
        QVERIFY(b.lock(100));
        // Closing b while it holds the lock releases it, so a gets it at once.
        b.close();
        QVERIFY(a.tryLock());
    }

    // The next waiter in another process gets the mutex as soon as the holder
    // dies, without anybody unlocking it.
    void killedHolderFreesMutexForNextWaiter()
    {
        PeerProcess holder;
        QVERIFY(holder.start({"hold-mutex", "golang_qt_mutexr"}));
        QCOMPARE(holder.nextLine(), QByteArray("locked"));

        os::NamedMutex here(QStringLiteral("golang_qt_mutexr"));
        QVERIFY(!here.tryLock());

        PeerProcess waiter;
        QVERIFY(waiter.start({"wait-mutex", "golang_qt_mutexr", "10000"}));
        QCOMPARE(waiter.nextLine(), QByteArray("waiting"));
        // Gives the waiter time to enter its wait before the holder dies.
        QTest::qWait(100);
        holder.kill();
        QCOMPARE(waiter.nextLine(3000), QByteArray("acquired"));
        QVERIFY(!here.tryLock()); // the waiter holds it now
        QVERIFY(waiter.finish());
        // The waiter's exit frees the mutex the same way, so here can now take it.
        QVERIFY(here.lock(2000));
    }

    // A waiter with a limit gives up after the limit, not before, and not
    // much later.
    void waitEndsAtTheLimit()
    {
        os::NamedMutex a(QStringLiteral("limit"));
        os::NamedMutex b(QStringLiteral("limit"));
        QVERIFY(a.lock());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!b.lock(200));
        // The elapsed time goes into the failure message so a miss shows by how much.
        QVERIFY2(timer.elapsed() >= 200 && timer.elapsed() < 2000, QByteArray::number(timer.elapsed()));
        // A timeout is not an error, so errorString stays empty and a caller can tell a timed-out
        // lock from a failure.
        QVERIFY(b.errorString().isEmpty());
    }

    void permissions()
    {
        os::NamedMutex a(QStringLiteral("perm"));
        QVERIFY(a.isOpen());
        QCOMPARE(TestRuntimeDir::mode(m_runtime.path()), TestRuntimeDir::PrivateDir);
        QCOMPARE(TestRuntimeDir::mode(a.fileName()), TestRuntimeDir::PrivateFile);
    }

private:
    TestRuntimeDir m_runtime;
};

QTEST_GUILESS_MAIN(tst_NamedMutex)
#include "tst_namedmutex.moc"
