/*
 * Checks a build where DBUtil has no transaction lock. On a real file, every path that would start
 * a transaction or write must fail, while plain reads still work. The test opens a DBUtil through
 * the registry, tries Transaction, Exec, Tran and an attach, confirms that a count still reads,
 * then closes it and checks with an outside reader that the file holds only its one row.
 */
#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"
#include "DBManager/clsDAC.h"

#include "DbTestUtil.h"

#include <QTemporaryDir>
#include <QtTest>

// Built without the service library: there is no transaction lock, so no
// transaction may start and nothing may be written behind the lock's back.
class tst_DBNoLock : public QObject
{
    Q_OBJECT

private slots:
    void writesRefusedReadsWork()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("lib.db3"));
        QCOMPARE(dbtest::makeDb(db, {QStringLiteral("create table t(id)"), QStringLiteral("insert into t values(1)")}),
                 QString());
        const QString other = dir.filePath(QStringLiteral("other.db3"));
        QCOMPARE(dbtest::makeDb(other, {QStringLiteral("create table o(v)")}), QString());

        DBUtil* u = DBOper::Instance()->Uitl(db);
        QVERIFY(!u->isNull());
        QVERIFY(!u->Transaction());
        QVERIFY(!u->Exec(QStringLiteral("insert into t values(2)")));
        bool called = false;
        // Tran must refuse before running the callback, which is why called stays false.
        QVERIFY(!u->Tran([&called](QSqlDatabase*) { return called = true; }));
        QVERIFY(!called);
        // The attach does not take effect: the attached schema cannot be queried, and no
        // transaction count is left behind.
        u->addSQLiteAttachDatabase(other, QStringLiteral("aux"));
        QVERIFY(u->Scans(QStringLiteral("select * from aux.o")).isEmpty());
        QCOMPARE(u->tranCount(), 0);
        // Reading needs no lock.
        QCOMPARE(u->TableCount(QStringLiteral("t"), QString()), 1);
        DBOper::Instance()->Close(u, false);

        // clsDAC::Exec fails the same way, and pyQuery confirms that no row was added.
        QVERIFY(!DBM::clsDAC::Exec(db, QStringLiteral("insert into t values(3)")));
        QCOMPARE(dbtest::pyQuery(db, QStringLiteral("select count(*) from t")), QStringLiteral("1"));
        QCOMPARE(DBOper::Instance()->connectionNames(), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_DBNoLock)
#include "tst_dbnolock.moc"
