/*
 * Tests KalSharedMemory's keyed table of QSharedMemory segments through KalSharedMemoryTest, both
 * within one process and against the shm_peer helper process. Keys include this process's id, so
 * simultaneous runs never share a segment. Each case removes the keys it inserted, so the single
 * shared table is left as it was found.
 */
#include "KalSharedMemoryTest.h"

#include <QtTest>

class tst_KalSharedMemory : public QObject
{
    Q_OBJECT
private slots:
    void lockAndUnlockChangeNothing();
    void writeAndReadBack_data();
    void writeAndReadBack();
    void rewriteResizesSegment();
    void unknownKeysAndEmptyKey();
    void deleteRemovesKey();
    void valueSeenByAnotherProcess();
    void valueFromAnotherProcess();

private:
    QString key(const char* name) const
    {
        // Builds keys of the form "tst_kalshm_<pid>_<name>".
        return QStringLiteral("tst_kalshm_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
    }
    // shm_peer is expected to sit next to this test's executable.
    QString peer() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/shm_peer"); }
};

void tst_KalSharedMemory::lockAndUnlockChangeNothing()
{
    KalSharedMemory* table = KalSharedMemory::Instance();
    QCOMPARE(KalSharedMemory::Instance(), table);
    const QString known = key("known");
    QVERIFY(KalSharedMemoryTest::insert(known));
    QVERIFY(KalSharedMemoryTest::write(known, QStringLiteral("before")));
    const size_t entries = KalSharedMemoryTest::size();

    // Lock and UnLock return true even for a key that is not in the table, and they add no entry
    // and no segment, as the checks below show.
    QVERIFY(table->Lock(known, QStringLiteral("other")));
    QVERIFY(table->Lock(key("unknown"), 42));
    QVERIFY(table->UnLock(known));
    QVERIFY(table->UnLock(key("unknown")));
    QCOMPARE(KalSharedMemoryTest::size(), entries);
    QVERIFY(!KalSharedMemoryTest::get(key("unknown")));
    QCOMPARE(KalSharedMemoryTest::read(known), QStringLiteral("before"));
    KalSharedMemoryTest::remove(known);
}

void tst_KalSharedMemory::writeAndReadBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("text") << "project 1";
    QTest::newRow("chinese") << "工程项目";
    QTest::newRow("empty") << "";
    QTest::newRow("long") << QString(20000, QLatin1Char('z'));
}

void tst_KalSharedMemory::writeAndReadBack()
{
    QFETCH(QString, value);
    const QString k = key("rw");
    QVERIFY(KalSharedMemoryTest::insert(k));
    QVERIFY(KalSharedMemoryTest::write(k, value));
    QCOMPARE(KalSharedMemoryTest::read(k), value);
    QCOMPARE(KalSharedMemoryTest::read(k), value); // the segment stays this process's
    QVERIFY(KalSharedMemoryTest::remove(k));
}

void tst_KalSharedMemory::rewriteResizesSegment()
{
    const QString k = key("resize");
    QVERIFY(KalSharedMemoryTest::insert(k));
    QVERIFY(KalSharedMemoryTest::write(k, QStringLiteral("ab")));
    // A QString is written as a 4-byte length and two bytes a character.
    QCOMPARE(KalSharedMemoryTest::get(k)->size(), 4 + 2 * 2);
    QVERIFY(KalSharedMemoryTest::write(k, QStringLiteral("abcdefghij")));
    // Rewriting with a longer value resizes the segment: 4 + 10 * 2 = 24 bytes for ten characters.
    QCOMPARE(KalSharedMemoryTest::get(k)->size(), 4 + 10 * 2);
    QCOMPARE(KalSharedMemoryTest::read(k), QStringLiteral("abcdefghij"));
    QVERIFY(KalSharedMemoryTest::remove(k));
}

void tst_KalSharedMemory::unknownKeysAndEmptyKey()
{
    QCOMPARE(KalSharedMemoryTest::read(key("never")), QString());
    // A key that was never inserted reads as a null string and refuses writes.
    QVERIFY(!KalSharedMemoryTest::write(key("never"), QStringLiteral("x")));
    // The empty key is never accepted into the table.
    QVERIFY(!KalSharedMemoryTest::insert(QString()));
    // In the table, but no process made a segment under it.
    QVERIFY(KalSharedMemoryTest::insert(key("nosegment")));
    QCOMPARE(KalSharedMemoryTest::read(key("nosegment")), QString());
    QVERIFY(KalSharedMemoryTest::remove(key("nosegment")));
}

void tst_KalSharedMemory::deleteRemovesKey()
{
    const QString k = key("delete");
    QVERIFY(KalSharedMemoryTest::insert(k));
    QVERIFY(KalSharedMemoryTest::insert(k)); // a second insert keeps the one entry
    QVERIFY(KalSharedMemoryTest::write(k, QStringLiteral("gone")));
    QVERIFY(KalSharedMemoryTest::remove(k));
    QVERIFY(!KalSharedMemoryTest::get(k));
    // Removing the same key a second time returns false, since its entry is already gone.
    QVERIFY(!KalSharedMemoryTest::remove(k));
    // The segment went with its only holder.
    QSharedMemory probe(k);
    // Attaching fails once the table's entry is removed, so the segment no longer exists.
    QVERIFY(!probe.attach());
}

void tst_KalSharedMemory::valueSeenByAnotherProcess()
{
    const QString k = key("out");
    QVERIFY(KalSharedMemoryTest::insert(k));
    QVERIFY(KalSharedMemoryTest::write(k, QStringLiteral("来自测试")));
    QProcess p;
    // The peer inserts the key and prints the value it reads from this process's segment as UTF-8.
    p.start(peer(), {QStringLiteral("read"), k});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("来自测试\n"));
    QVERIFY(KalSharedMemoryTest::remove(k));
}

void tst_KalSharedMemory::valueFromAnotherProcess()
{
    const QString k = key("in");
    QProcess p;
    p.start(peer(), {QStringLiteral("write"), k, QStringLiteral("from peer")});
    // Waiting for "ready" makes sure the peer's segment holds the value before this process looks
    // it up.
    QVERIFY(p.waitForReadyRead(10000));
    QCOMPARE(p.readLine(), QByteArray("ready\n"));
    QVERIFY(KalSharedMemoryTest::insert(k));
    QCOMPARE(KalSharedMemoryTest::read(k), QStringLiteral("from peer"));
    // Reading attached and detached again: the value is still the peer's.
    QVERIFY(!KalSharedMemoryTest::get(k)->isAttached());
    QCOMPARE(KalSharedMemoryTest::read(k), QStringLiteral("from peer"));
    // Closing the peer's standard input ends its readAll(), so it exits and releases its segment.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    // The peer let go of its segment when it exited: nothing is left behind.
    QCOMPARE(KalSharedMemoryTest::read(k), QString());
    QSharedMemory probe(k);
    QVERIFY(!probe.attach());
    KalSharedMemoryTest::remove(k);
}

QTEST_GUILESS_MAIN(tst_KalSharedMemory)
#include "tst_kalsharedmemory.moc"
