/*
 * Tests os::SharedMemory, a named memory segment whose backing file lives in the shm folder of the
 * per-test runtime directory, and its use with os::NamedMutex across processes. QtTest calls
 * init() before every test function, so each case works inside the directory m_runtime provides.
 * The cases cover opening a segment that nobody holds, creating a segment and joining it, argument
 * checks, a request and reply exchange with a PeerProcess, and the modes of the directories and
 * the file.
 */
#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"

#include "PeerProcess.h"
#include "TestRuntimeDir.h"

#include <QFileInfo>
#include <QtTest>

#include <algorithm>
#include <cstring>

class tst_SharedMemory : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_runtime.use()); }

    void openFailsWhenNobodyCreatedIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("never created") << "never";
        QTest::newRow("owner closed it") << "closed";
        QTest::newRow("owner was killed") << "killed";
    }

    void openFailsWhenNobodyCreatedIt()
    {
        QFETCH(QString, how);
        // The backing file is named after the segment, with the backslash turned into an
        // underscore, so the test can check for the file at that path.
        const QString name = QStringLiteral("Global\\golang_qt_sharew_") + how;
        const QString file = m_runtime.path() + "/shm/Global_golang_qt_sharew_" + how;
        // In the "closed" case the owner leaves scope at the end of this block and closes the
        // segment before the client tries to open it.
        if (how == QLatin1String("closed")) {
            os::SharedMemory owner;
            QVERIFY2(owner.create(name, 4096), qPrintable(owner.errorString()));
            QVERIFY(QFileInfo::exists(file));
        } else if (how == QLatin1String("killed")) {
            PeerProcess owner;
            QVERIFY(owner.start({"create-shm", name, "4096"}));
            QCOMPARE(owner.nextLine(), QByteArray("created"));
            // A killed owner never closes its handle, so its backing file stays on disk, as the
            // next line checks.
            owner.kill();
            QVERIFY(QFileInfo::exists(file)); // left behind
        }
        os::SharedMemory client;
        // Opening fails both when no file exists and when only a stale file is left, and in the
        // stale case the file is removed, as the last check shows.
        QVERIFY(!client.open(name));
        QVERIFY(!client.isOpen());
        QVERIFY(client.errorString().contains("no shared memory"));
        QVERIFY(!QFileInfo::exists(file)); // nothing left to mislead the next one
    }

    void createGivesZeroedMemoryOfFullSizeSharedByOpeners()
    {
        const qint64 size = 0xA00094; // a service slot
        os::SharedMemory owner;
        QVERIFY(owner.create(QStringLiteral("Global\\golang_qt_sharer"), size));
        QVERIFY(!owner.alreadyExisted());
        QCOMPARE(owner.size(), size);
        // The backing file holds exactly the requested number of bytes.
        QCOMPARE(QFileInfo(owner.fileName()).size(), size);
        QVERIFY(std::all_of(owner.data(), owner.data() + size, [](uchar c) { return c == 0; }));

        os::SharedMemory client;
        QVERIFY(client.open(QStringLiteral("Global\\golang_qt_sharer")));
        QCOMPARE(client.size(), size);
        // Both handles map the same file, so a word stored through one is read back through the
        // other.
        owner.storeWord(0xA00084, 5);
        QCOMPARE(client.loadWord(0xA00084), 5u);
        std::memcpy(client.data() + 132, "{}", 2);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(owner.data() + 132), 2), QByteArray("{}"));

        // A second create while the mapping lives joins it, as on Windows.
        os::SharedMemory again;
        // The requested size of 16 is ignored when the segment already exists, and the new handle
        // reports the existing size.
        QVERIFY(again.create(QStringLiteral("Global\\golang_qt_sharer"), 16));
        QVERIFY(again.alreadyExisted());
        QCOMPARE(again.size(), size);
        QCOMPARE(again.loadWord(0xA00084), 5u);

        // The memory lasts while any handle is open, whoever created it.
        owner.close();
        again.close();
        // The file lasts while the client's handle is open, even though the creator closed first.
        QVERIFY(QFileInfo::exists(client.fileName()));
        QCOMPARE(client.loadWord(0xA00084), 5u);
        client.close();
        // Closing the last handle removes the backing file.
        QVERIFY(!QFileInfo::exists(client.fileName()));
    }

    void badArgumentsFail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        // A null QString stands for the empty name.
        QTest::newRow("empty name") << QString() << qint64(16);
        QTest::newRow("zero size") << QStringLiteral("x") << qint64(0);
        QTest::newRow("negative size") << QStringLiteral("x") << qint64(-1);
    }

    void badArgumentsFail()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        os::SharedMemory shm;
        QVERIFY(!shm.create(name, size));
        QVERIFY(!shm.errorString().isEmpty());
        QVERIFY(!shm.isOpen());
    }

    // The owner writes a request, the peer process answers in the same slot;
    // both take the named mutex around each access and spin on the state word.
    void twoProcessesExchangeUnderTheNamedMutex()
    {
        // Slot layout: word 0 is the state (0 idle, 1 request ready, 2 reply ready), word 4 is the
        // payload length, and the payload starts at byte 8.
        const int rounds = 200;
        os::SharedMemory slot;
        QVERIFY(slot.create(QStringLiteral("Global\\exchange"), 65536));
        os::NamedMutex mutex(QStringLiteral("exchange_mutex"));
        PeerProcess peer;
        QVERIFY(peer.start({"shm-serve", "Global\\exchange", "exchange_mutex", QString::number(rounds)}));
        QCOMPARE(peer.nextLine(), QByteArray("serving"));
        for (int i = 0; i < rounds; ++i) {
            // The trailing run of 0 to 49 'x' characters varies the payload length from round to
            // round.
            const QByteArray request = "request " + QByteArray::number(i) + QByteArray(i % 50, 'x');
            QVERIFY(mutex.lock(5000));
            std::memcpy(slot.data() + 8, request.constData(), size_t(request.size()));
            // The length and the payload are written before the state word is set to 1, all inside
            // the lock.
            slot.storeWord(4, quint32(request.size()));
            slot.storeWord(0, 1);
            mutex.unlock();
            QElapsedTimer timer;
            timer.start();
            // The wait runs outside the mutex so that the peer can take it and write its reply,
            // and each round gives up after 5 seconds.
            while (slot.loadWord(0) != 2) {
                QVERIFY2(timer.elapsed() < 5000, "no reply");
                QThread::yieldCurrentThread();
            }
            QVERIFY(mutex.lock(5000));
            const QByteArray reply(reinterpret_cast<char*>(slot.data() + 8), int(slot.loadWord(4)));
            // Setting the state back to 0 under the lock returns the slot to idle before the next
            // request.
            slot.storeWord(0, 0);
            mutex.unlock();
            QByteArray expected = request;
            std::reverse(expected.begin(), expected.end());
            // The peer answers with the request reversed, followed by "#" and the round number;
            // for example, round 3 sends "request 3xxx" and expects "xxx3 tseuqer#3".
            QCOMPARE(reply, expected + "#" + QByteArray::number(i));
        }
        // The peer reports "served" only after it has answered all the rounds.
        QCOMPARE(peer.nextLine(), QByteArray("served"));
    }

    void permissions()
    {
        os::SharedMemory shm;
        QVERIFY(shm.create(QStringLiteral("perm"), 64));
        // Creating a segment leaves the runtime directory, its shm folder and the backing file
        // with private modes.
        QCOMPARE(TestRuntimeDir::mode(m_runtime.path()), TestRuntimeDir::PrivateDir);
        QCOMPARE(TestRuntimeDir::mode(m_runtime.path() + "/shm"), TestRuntimeDir::PrivateDir);
        QCOMPARE(TestRuntimeDir::mode(shm.fileName()), TestRuntimeDir::PrivateFile);
    }

private:
    TestRuntimeDir m_runtime;
};

QTEST_GUILESS_MAIN(tst_SharedMemory)
#include "tst_sharedmemory.moc"
