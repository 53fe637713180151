/*
 * Checks transactions of two processes on one file by starting dblock_helper from the test
 * binary's directory and reading its standard output. init recreates an empty table t in a
 * temporary folder. Each test starts the helper on that path, waits for its 'locked' line, then
 * opens its own DBUtil on the same file. One test measures that Transaction() waits while the
 * helper holds its transaction for 700 ms; the other kills the helper inside its transaction and
 * checks that the next write goes through quickly and the helper's row is gone.
 */
#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"

#include "DbTestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Transactions of two processes on one database file, through the
// transaction lock of the service library.
class tst_DBLock : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("shared.db3"));
        // m_dir lives as long as the test object, so the previous test's file is deleted before
        // makeDb builds it again.
        QFile::remove(m_db);
        QCOMPARE(dbtest::makeDb(m_db, {QStringLiteral("create table t(id integer primary key, who text)")}), QString());
    }

    void twoProcessesAreSerialised()
    {
        QProcess helper;
        // Waiting for 'locked' makes sure the helper's transaction already holds the lock before
        // this process asks for it.
        startHelper(helper, {m_db, QStringLiteral("hold"), QStringLiteral("700")});
        QVERIFY(waitForLine(helper, "locked"));

        DBUtil* db = DBOper::Instance()->Uitl(m_db);
        QElapsedTimer waited;
        waited.start();
        QVERIFY(db->Transaction()); // waits for the helper's commit
        const qint64 ms = waited.elapsed();
        // 400 ms of the helper's 700 ms hold leaves room for the time between the helper's print
        // and this call, while still showing that the call waited.
        QVERIFY2(ms >= 400, qPrintable(QStringLiteral("got the lock after %1 ms").arg(ms)));
        // Inside our transaction the helper's row is already committed.
        const auto rows = db->Scans(QStringLiteral("select who from t"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value(QStringLiteral("who")).toString(), QStringLiteral("helper"));
        QVERIFY(db->ScanExec(QStringLiteral("insert into t(who) values('test')")).lastError().type() ==
                QSqlError::NoError);
        QVERIFY(db->Commit());
        DBOper::Instance()->Close(db, false);

        // The helper exits 0 only when its commit succeeded.
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitCode(), 0);
        QVERIFY(QString::fromUtf8(helper.readAllStandardOutput()).contains(QStringLiteral("committed")));
        // Ordering by id shows that the helper's row was written first.
        QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select group_concat(who) from (select who from t order by id)")),
                 QStringLiteral("helper,test"));
    }

    void killedHolderDoesNotBlock()
    {
        QProcess helper;
        startHelper(helper, {m_db, QStringLiteral("hang")});
        QVERIFY(waitForLine(helper, "locked"));
        // kill ends the helper inside its transaction, without a commit.
        helper.kill();
        QVERIFY(helper.waitForFinished(5000));

        DBUtil* db = DBOper::Instance()->Uitl(m_db);
        QElapsedTimer waited;
        waited.start();
        QVERIFY(db->Exec(QStringLiteral("insert into t(who) values('survivor')")));
        // The write must finish within 5 s; a lock still held by the dead process would fail the
        // test here.
        QVERIFY(waited.elapsed() < 5000);
        DBOper::Instance()->Close(db, false);
        // The dead process's uncommitted row is gone; ours is there.
        QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select group_concat(who) from t")), QStringLiteral("survivor"));
    }

private:
    void startHelper(QProcess& p, const QStringList& args)
    {
        // Separate channels keep standard error out of the lines that waitForLine reads.
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/dblock_helper"), args);
        QVERIFY(p.waitForStarted(5000));
    }

    // Reads whole lines for up to 10 s until one equals line after trimming. canReadLine is
    // checked first because data may already be buffered, and waitForReadyRead blocks for at most
    // 200 ms per round.
    static bool waitForLine(QProcess& p, const char* line)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (p.canReadLine() || p.waitForReadyRead(200)) {
                while (p.canReadLine()) {
                    if (p.readLine().trimmed() == line)
                        return true;
                }
            }
            // Checked after reading, so a line printed just before the process exited is still
            // seen.
            if (p.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    QTemporaryDir m_dir;
    QString m_db;
};

QTEST_GUILESS_MAIN(tst_DBLock)
#include "tst_dblock.moc"
