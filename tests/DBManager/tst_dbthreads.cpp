#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"

#include "DbTestUtil.h"

#include <QAtomicInt>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

// Eight threads take, use and give back connections to one database at the
// same time; every hold has its own connection, writes go through the
// transaction lock, and nothing is left registered at the end.
class tst_DBThreads : public QObject
{
    Q_OBJECT

private slots:
    void eightThreadsHoldUseAndClose()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("threads.db3"));
        QCOMPARE(dbtest::makeDb(db, {QStringLiteral("pragma journal_mode=wal"),
                                     QStringLiteral("create table t(id integer primary key, thread int, n int)")}),
                 QString());
        DBOper::Instance(); // created on this thread before the others use it

        const int threads = 8;
        const int cycles = 500;
        QAtomicInt errors;
        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(QThread::create([&errors, db, t, cycles] {
                for (int i = 0; i < cycles; ++i) {
                    DBUtil* u = DBOper::Instance()->Uitl(db);
                    bool ok = !u->isNull() && u->IsOpen();
                    if (ok && i % 2 == 0) {
                        // Each hold is a new connection: relax syncing for this one.
                        u->Scan(QStringLiteral("pragma synchronous=off"));
                        ok = u->Exec(QStringLiteral("insert into t(thread, n) values(%1, %2)").arg(t).arg(i));
                    } else if (ok) {
                        const auto rows =
                            u->Scans(QStringLiteral("select count(*) as c from t where thread = %1").arg(t));
                        ok = rows.size() == 1 && rows.at(0).value(QStringLiteral("c")).toInt() == (i + 1) / 2;
                    }
                    if (!ok)
                        errors.ref();
                    DBOper::Instance()->Close(u, false);
                }
            }));
        }
        for (auto& w : workers)
            w->start();
        for (auto& w : workers)
            QVERIFY(w->wait(120000));

        QCOMPARE(errors.loadAcquire(), 0);
        QCOMPARE(DBOper::Instance()->connectionNames(), QStringList());
        QCOMPARE(dbtest::qtConnections(QStringLiteral("cond_sqlite_")), QStringList());
        QCOMPARE(dbtest::pyQuery(db, QStringLiteral("select count(*), count(distinct thread) from t")),
                 QStringLiteral("%1|%2").arg(threads * cycles / 2).arg(threads));
    }
};

QTEST_GUILESS_MAIN(tst_DBThreads)
#include "tst_dbthreads.moc"
