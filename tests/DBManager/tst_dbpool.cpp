/*
 * Tests the DBOper registry and DBUtil on real SQLite files: path resolution, connection names and
 * open counts, placeholders for paths that cannot be opened, closing by handle, by name and all at
 * once, nested transactions and the query helpers. Each test gets a fresh lib.db3 with three rows
 * in a temporary folder, plus a MASTER.DB3 in the application directory's DATABASE folder, which
 * cleanup deletes again. cleanup also fails any test that left a registry entry or a Qt connection
 * whose name starts with cond_sqlite_, so every DBUtil taken from DBOper must be closed before the
 * test returns. pyQuery reads the file outside the registry to see what was committed.
 */
#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"
#include "DBManager/SQLDBPool.h"

#include "DbTestUtil.h"
#include "logging/LogManagement.h"
#include "platform/zudera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The registry, its connection names and the transactions of DBUtil, on real
// SQLite files. MASTER lives in this program's own application directory.
class tst_DBPool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resolvePath_data();
    void resolvePath();
    void accessorPaths();
    void connectionNamesAndReuse();
    void placeholder_data();
    void placeholder();
    void forceCloseKeepsOtherHolder();
    void closeByDBNameAndFree();

    void nestedTransactions();
    void rollbackThenCommit();
    void unbalancedCommitFails();
    void execFailureRollsBack();
    void tranCallback();
    void closingInsideTransactionReleasesLock();

    void scans();
    void scanNextStopsWhenAsked();
    void tableExistBindsName();
    void tableCount_data();
    void tableCount();
    void attachAndDetach();
    void debugLines();
    void destructorFreesAndLogs();

private:
    // MASTER() and the accessor paths resolve into this folder, so init creates the file there.
    QString master() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/DATABASE/MASTER.DB3"); }
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
};

void tst_DBPool::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_db = m_dir->filePath(QStringLiteral("lib.db3"));
    QCOMPARE(dbtest::makeDb(m_db, {QStringLiteral("create table t(id integer primary key, name text)"),
                                   QStringLiteral("insert into t values(1, 'a')"),
                                   QStringLiteral("insert into t values(2, 'b')"),
                                   QStringLiteral("insert into t values(3, 'c')")}),
             QString());
    // 'if not exists' keeps makeDb working when an earlier MASTER.DB3 is still present.
    QCOMPARE(dbtest::makeDb(master(), {QStringLiteral("create table if not exists m(x)")}), QString());
}

void tst_DBPool::cleanup()
{
    // Whatever a test did, nothing stays registered.
    QCOMPARE(DBOper::Instance()->connectionNames(), QStringList());
    QCOMPARE(dbtest::qtConnections(QStringLiteral("cond_sqlite_")), QStringList());
    // Removes MASTER.DB3 together with any database an accessor created, such as UNITDECIMALS.DB3.
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/DATABASE")).removeRecursively();
}

void tst_DBPool::resolvePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // "@" stands for the application directory
    // ResolvePath puts a bare file name, and a relative path that starts with DATABASE, under the
    // application directory. Absolute paths, with or without a drive letter, are kept as given.
    QTest::newRow("short name goes to the database folder") << "MASTER.DB3"
                                                            << "@/DATABASE/MASTER.DB3";
    QTest::newRow("DATABASE in the path") << "DATABASE/X.DB3"
                                          << "@/DATABASE/X.DB3";
    QTest::newRow("drive letter kept") << "D:/data/X.DB3"
                                       << "D:/data/X.DB3";
    QTest::newRow("absolute path kept") << "/srv/lib/X.DB3"
                                        << "/srv/lib/X.DB3";
    QTest::newRow("application directory kept") << "@/other/X.DB3"
                                                << "@/other/X.DB3";
}

void tst_DBPool::resolvePath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QString app = QCoreApplication::applicationDirPath();
    // replace changes the fetched copies in place, putting the real application directory where
    // '@' stands.
    QCOMPARE(DBUtil::ResolvePath(path.replace('@', app)), expected.replace('@', app));
}

void tst_DBPool::accessorPaths()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/DATABASE/");
    // Accessor names map to fixed file names that can differ from the name, such as USER to
    // DB_USER.DB3. The lookup is case-sensitive, so 'master' gives an empty path.
    QCOMPARE(DBOper::AccessorPath(QStringLiteral("MASTER")), dir + "MASTER.DB3");
    QCOMPARE(DBOper::AccessorPath(QStringLiteral("USER")), dir + "DB_USER.DB3");
    QCOMPARE(DBOper::AccessorPath(QStringLiteral("DictMiddle")), dir + "IDTDICTMIDDLE.DB3");
    QCOMPARE(DBOper::AccessorPath(QStringLiteral("GGXH")), dir + "GGXHGZ.DB3");
    QCOMPARE(DBOper::AccessorPath(QStringLiteral("DE_SC04Data")),
             dir + QLatin1String(CDESC04EnName) + QLatin1String(C_Db_Sqlite_Suffix));
    QCOMPARE(DBOper::AccessorPath(QStringLiteral("XM_QGQDData")),
             dir + QLatin1String(CXMQGQDEnName) + QLatin1String(C_Db_Sqlite_Suffix));
    QCOMPARE(DBOper::AccessorPath(QStringLiteral("ZY_N3QD_SC09")), dir + "ZY_N3QD_SC09.DB3");
    QCOMPARE(DBOper::AccessorPath(QStringLiteral("master")), QString());
    // The accessor table is expected to hold exactly 29 names.
    QCOMPARE(DBOper::AccessorNames().size(), 29);

    DBUtil* u = DBOper::Instance()->UNITDECIMALS(); // created empty by SQLite
    QVERIFY(!u->isNull());
    // resolvedPath is the absolute file the DBUtil opened.
    QCOMPARE(u->resolvedPath(), dir + "UNITDECIMALS.DB3");
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::connectionNamesAndReuse()
{
    DBOper* oper = DBOper::Instance();
    DBUtil* a = oper->MASTER();
    DBUtil* b = oper->MASTER();
    // Each MASTER() call hands out a separate DBUtil with its own connection, and both are open at
    // once.
    QVERIFY(a != b);
    QVERIFY(!a->isNull() && !b->isNull());
    QVERIFY(a->IsOpen() && b->IsOpen());
    QString key = master();
    // The connection name is built from the upper-cased path with slashes, colon, backslashes and
    // dots removed, followed by an index per path: the first holder gets _0 and the second _1.
    key.remove('/').remove(':').remove('\\').remove('.');
    QCOMPARE(a->connectionName(), QStringLiteral("cond_sqlite_%1_0").arg(key.toUpper()));
    QCOMPARE(b->connectionName(), QStringLiteral("cond_sqlite_%1_1").arg(key.toUpper()));
    QCOMPARE(a->openCount(), 1);

    oper->Close(a, false);
    QCOMPARE(oper->connectionNames(), QStringList{b->connectionName()});
    DBUtil* c = oper->MASTER();
    // Once _0 is given back, the next holder reuses index 0 instead of taking 2.
    QVERIFY(c->connectionName().endsWith("_0"));
    oper->Close(c, false);
    c->Close(false); // given back already: ignored
    b->Close(false); // DBUtil::Close goes through the registry
}

void tst_DBPool::placeholder_data()
{
    QTest::addColumn<QString>("path");
    // An empty path and a path in a missing folder both give the same shared placeholder object
    // that Uitl(QString()) returns.
    QTest::newRow("empty path") << QString();
    QTest::newRow("folder does not exist") << "/nonexistent-si-test/dir/x.db3";
}

void tst_DBPool::placeholder()
{
    QFETCH(QString, path);
    DBUtil* p = DBOper::Instance()->Uitl(path);
    // Every operation on the placeholder fails or returns an empty result, and even a forced Close
    // leaves it a placeholder.
    QVERIFY(p->isNull());
    QCOMPARE(p, DBOper::Instance()->Uitl(QString()));
    QVERIFY(!p->Exec(QStringLiteral("create table z(x)")));
    QVERIFY(p->Scans(QStringLiteral("select 1")).isEmpty());
    QVERIFY(!p->Scan(QStringLiteral("select 1")).next());
    QVERIFY(!p->ScanExec(QStringLiteral("select 1")).isActive());
    QVERIFY(!p->Transaction());
    QVERIFY(!p->Commit());
    QVERIFY(!p->Rollback());
    QVERIFY(!p->TableExist(QStringLiteral("t")));
    QCOMPARE(p->TableCount(QStringLiteral("t"), QString()), 0);
    QVERIFY(!p->OpenDB());
    DBOper::Instance()->Close(p, true); // does nothing
    QVERIFY(p->isNull());
}

void tst_DBPool::forceCloseKeepsOtherHolder()
{
    DBOper* oper = DBOper::Instance();
    DBUtil* u = oper->Uitl(m_db);
    // OpenDB on an open DBUtil adds a holder instead of a second connection, so openCount goes to
    // 2.
    QVERIFY(u->OpenDB()); // a second holder of the same object
    QCOMPARE(u->openCount(), 2);
    // A forced close shuts the connection but removes only one holder; the entry stays registered
    // with count 1 and can be opened again.
    oper->Close(u, true);
    QVERIFY(!u->IsOpen());
    QCOMPARE(u->openCount(), 1);
    QCOMPARE(oper->connectionNames(), QStringList{u->connectionName()});
    // The remaining holder can open it again.
    QVERIFY(u->OpenDB());
    QCOMPARE(u->Scans(QStringLiteral("select id from t")).size(), 3);
    // The OpenDB above raised the count to 2 again, so two normal closes are needed before cleanup
    // finds the registry empty.
    oper->Close(u, false);
    oper->Close(u, false);
}

void tst_DBPool::closeByDBNameAndFree()
{
    DBOper* oper = DBOper::Instance();
    DBUtil* a = oper->Uitl(m_db);
    DBUtil* b = oper->Uitl(m_db);
    DBUtil* m = oper->MASTER();
    QCOMPARE(oper->connectionNames().size(), 3);
    // CloseByDBName gives back every entry for that path, here a and b, and leaves MASTER
    // registered.
    oper->CloseByDBName(m_db, false);
    QCOMPARE(oper->connectionNames(), QStringList{m->connectionName()});
    Q_UNUSED(a)
    Q_UNUSED(b)

    // Free drops holders too, rolling back what they left open.
    DBUtil* w = oper->Uitl(m_db);
    // The transaction is left open with its uncommitted delete to show that Free rolls it back.
    QVERIFY(w->Transaction());
    w->Scan(QStringLiteral("delete from t"));
    // Free is expected to print two debug lines starting with Close, one each for MASTER and w,
    // which the OpenDB calls below leave held twice.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Close")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Close")));
    m->OpenDB(); // MASTER held twice: Free reports the one left over
    w->OpenDB();
    oper->Free();
    QCOMPARE(oper->connectionNames(), QStringList());
    // The count is back to 3 because Free rolled back the delete.
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select count(*) from t")), QStringLiteral("3"));
    // ...and the lock is free again.
    DBUtil* again = oper->Uitl(m_db);
    // A write through a new holder succeeds, so Free also released the transaction lock.
    QVERIFY(again->Exec(QStringLiteral("delete from t where id = 3")));
    oper->Close(again, false);
}

void tst_DBPool::nestedTransactions()
{
    DBOper* oper = DBOper::Instance();
    DBUtil* u = oper->Uitl(m_db);
    QVERIFY(u->Transaction());
    // Transactions nest: the second call only raises tranCount to 2.
    QVERIFY(u->Transaction());
    QCOMPARE(u->tranCount(), 2);
    // Exec inside an open transaction leaves the count unchanged.
    QVERIFY(u->Exec(QStringLiteral("insert into t values(10, 'x')")));
    QCOMPARE(u->tranCount(), 2);
    QVERIFY(u->Commit());
    QCOMPARE(u->tranCount(), 1); // the outer transaction is still open
    // The inner Commit only lowers the count; pyQuery, reading from outside, sees row 10 only
    // after the outer Commit.
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select count(*) from t where id = 10")), QStringLiteral("0"));
    QVERIFY(u->Commit());
    QCOMPARE(u->tranCount(), 0);
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select count(*) from t where id = 10")), QStringLiteral("1"));
    oper->Close(u, false);
}

void tst_DBPool::rollbackThenCommit()
{
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    QVERIFY(u->Transaction());
    // The rollback drops row 20, so only row 21, from the next transaction, reaches the file.
    u->Scan(QStringLiteral("insert into t values(20, 'rolled back')"));
    QVERIFY(u->Rollback());
    QVERIFY(u->Transaction());
    u->Scan(QStringLiteral("insert into t values(21, 'kept')"));
    QVERIFY(u->Commit());
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select group_concat(id) from t where id >= 20")),
             QStringLiteral("21"));
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::unbalancedCommitFails()
{
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    // With no open transaction, both Commit and Rollback return false and the count stays 0.
    QVERIFY(!u->Commit());
    QVERIFY(!u->Rollback());
    QCOMPARE(u->tranCount(), 0);
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::execFailureRollsBack()
{
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    // Outside a transaction, a failed Exec leaves tranCount at 0, so no transaction is left
    // behind.
    QVERIFY(!u->Exec(QStringLiteral("insert into t values(1, 'duplicate')")));
    QVERIFY(!u->Exec(QStringLiteral("no such statement")));
    QCOMPARE(u->tranCount(), 0);

    // Inside an outer transaction a failed statement leaves the decision to
    // the outer owner: its earlier work is still there to commit.
    QVERIFY(u->Transaction());
    QVERIFY(u->Exec(QStringLiteral("insert into t values(30, 'first')")));
    // id 30 was taken by the insert just before, so this one fails on the primary key and the
    // count stays 1.
    QVERIFY(!u->Exec(QStringLiteral("insert into t values(30, 'again')")));
    QCOMPARE(u->tranCount(), 1);
    QVERIFY(u->Commit());
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select name from t where id = 30")), QStringLiteral("first"));
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::tranCallback()
{
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    QVERIFY(
        u->Tran([](QSqlDatabase* db) { return QSqlQuery(*db).exec(QStringLiteral("delete from t where id = 1")); }));
    QCOMPARE(u->tranCount(), 0);
    // When the callback returns false, Tran returns false and leaves the transaction open. The
    // Rollback below then undoes the delete of id 2, so only id 1 is gone.
    QVERIFY(!u->Tran([](QSqlDatabase* db) {
        QSqlQuery(*db).exec(QStringLiteral("delete from t where id = 2"));
        return false;
    }));
    QCOMPARE(u->tranCount(), 1); // left open for the caller
    QVERIFY(u->Rollback());
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select group_concat(id) from t")), QStringLiteral("2,3"));
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::closingInsideTransactionReleasesLock()
{
    DBOper* oper = DBOper::Instance();
    DBUtil* u = oper->Uitl(m_db);
    QVERIFY(u->Transaction());
    u->Scan(QStringLiteral("delete from t"));
    oper->Close(u, false); // forgotten transaction: rolled back, lock released
    DBUtil* v = oper->Uitl(m_db);
    QElapsedTimer timer;
    timer.start();
    // The 2 s bound checks that this write did not wait on the lock that the forgotten transaction
    // had taken.
    QVERIFY(v->Exec(QStringLiteral("insert into t values(40, 'after')")));
    QVERIFY(timer.elapsed() < 2000);
    oper->Close(v, false);
    // The three original rows plus row 40: Close rolled back the delete.
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select count(*) from t")), QStringLiteral("4"));
}

void tst_DBPool::scans()
{
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    // The select names id twice, and each row map keeps the later value, so row 3 gives 6.
    const auto rows = u->Scans(QStringLiteral("select id, name, id * 2 as id from t order by id"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).value(QStringLiteral("name")).toString(), QStringLiteral("a"));
    QCOMPARE(rows.at(2).value(QStringLiteral("id")).toInt(), 6); // a repeated name keeps the last value
    // A select that fails gives an empty list.
    QVERIFY(u->Scans(QStringLiteral("select * from missing")).isEmpty());
    QSqlQuery q = u->Query();
    QVERIFY(q.exec(QStringLiteral("select count(*) from t")) && q.next());
    QCOMPARE(q.value(0).toInt(), 3);
    // q and s are replaced with empty queries so that they no longer refer to the connection when
    // it is closed.
    q = QSqlQuery(static_cast<QSqlResult*>(nullptr));
    QSqlQuery s = u->ScanExec(QStringLiteral("select name from t where id = 2"));
    QVERIFY(s.next());
    QCOMPARE(s.value(0).toString(), QStringLiteral("b"));
    s = QSqlQuery(static_cast<QSqlResult*>(nullptr));
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::scanNextStopsWhenAsked()
{
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    QStringList seen;
    QVERIFY(u->ScanNext(QStringLiteral("select name from t order by id"), [&seen](QSqlQuery* q) {
        seen << q->value(0).toString();
        return true;
    }));
    QCOMPARE(seen, (QStringList{"a", "b", "c"}));
    seen.clear();
    QVERIFY(u->ScanNext(QStringLiteral("select name from t order by id"), [&seen](QSqlQuery* q) {
        seen << q->value(0).toString();
        // Returning false stops the walk after b, and ScanNext still returns true.
        return seen.size() < 2;
    }));
    QCOMPARE(seen, (QStringList{"a", "b"}));
    // A failing select returns false, and the null callback is never called.
    QVERIFY(!u->ScanNext(QStringLiteral("select nope from t"), nullptr));
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::tableExistBindsName()
{
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    QVERIFY(u->TableExist(QStringLiteral("t")));
    QVERIFY(!u->TableExist(QStringLiteral("missing")));
    // A name that holds quotes and an always-true condition must not match any table.
    QVERIFY(!u->TableExist(QStringLiteral("x' or '1'='1")));
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::tableCount_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("expected");
    // An empty condition counts every row. Other text gets 'where ' in front unless it already
    // starts with lower-case 'where', so 'WHERE id = 1' ends up with two wheres, fails and gives
    // 0.
    QTest::newRow("no condition counts every row") << "t"
                                                   << "" << 3;
    QTest::newRow("condition gets where in front") << "t"
                                                   << "id > 1" << 2;
    QTest::newRow("condition with where used as is") << "t"
                                                     << "where name = 'a'" << 1;
    QTest::newRow("condition with WHERE gets another") << "t"
                                                       << "WHERE id = 1" << 0;
    // Schema prefixes, double quotes and brackets are accepted in the table name.
    QTest::newRow("schema-qualified") << "main.t"
                                      << "" << 3;
    QTest::newRow("quoted name") << "\"t\""
                                 << "" << 3;
    QTest::newRow("bracketed name") << "[t]"
                                    << "id = 3" << 1;
    // A missing table, and names that carry extra SQL, a subquery or an unclosed quote, all give
    // 0.
    QTest::newRow("missing table") << "nope"
                                   << "" << 0;
    QTest::newRow("statement in the name refused") << "t; delete from t"
                                                   << "" << 0;
    QTest::newRow("expression in the name refused") << "t where 1=1 --"
                                                    << "" << 0;
    QTest::newRow("subquery refused") << "(select 1)"
                                      << "" << 0;
    QTest::newRow("unclosed quote refused") << "\"t"
                                            << "" << 0;
}

void tst_DBPool::tableCount()
{
    QFETCH(QString, table);
    QFETCH(QString, where);
    QFETCH(int, expected);
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    QCOMPARE(u->TableCount(table, where), expected);
    // A second count on t shows that a refused name ran no statement that changed the table.
    QCOMPARE(u->TableCount(QStringLiteral("t"), QString()), 3); // nothing was changed
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::attachAndDetach()
{
    // The apostrophe in both the file name and the schema name checks how attach handles quotes.
    const QString other = m_dir->filePath(QStringLiteral("it's other.db3"));
    QCOMPARE(dbtest::makeDb(other, {QStringLiteral("create table o(v)"), QStringLiteral("insert into o values(7)")}),
             QString());
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    u->addSQLiteAttachDatabase(other, QStringLiteral("aux'1"));
    // Because of the apostrophe, the attached schema must itself be quoted in later SQL.
    QCOMPARE(u->TableCount(QStringLiteral("\"aux'1\".o"), QString()), 1);
    const auto rows = u->Scans(QStringLiteral("select v from \"aux'1\".o"));
    QCOMPARE(rows.size(), 1);
    u->detachSQLiteDatabase(QStringLiteral("aux'1"));
    // After detach the select fails and gives an empty list, and no transaction is left open.
    QVERIFY(u->Scans(QStringLiteral("select v from \"aux'1\".o")).isEmpty());
    QCOMPARE(u->tranCount(), 0);
    DBOper::Instance()->Close(u, false);
}

namespace {
// Collects debug lines from the DBManager.DBOper category; every other message goes to the handler
// installed before.
QStringList g_debugLines;
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type == QtDebugMsg && qstrcmp(ctx.category, "DBManager.DBOper") == 0)
        g_debugLines << msg;
    else if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

void tst_DBPool::debugLines()
{
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    QVERIFY(u->Transaction());
    g_debugLines.clear();
    // The handler is installed only around Debug(), so no other logging is captured.
    g_previous = qInstallMessageHandler(collect);
    DBOper::Instance()->Debug();
    qInstallMessageHandler(g_previous);
    QCOMPARE(g_debugLines,
             QStringList{QStringLiteral("db key:%1 openCount: 1 tranCount: 1 isOpen: true").arg(u->connectionName())});
    QVERIFY(u->Rollback());
    DBOper::Instance()->Close(u, false);
}

void tst_DBPool::destructorFreesAndLogs()
{
    // isE1 stays true only while the registry is deleted; the log file is read afterwards.
    LogManagement::isE1 = true;
    DBUtil* u = DBOper::Instance()->Uitl(m_db);
    QVERIFY(u->Transaction());
    u->Scan(QStringLiteral("delete from t"));
    // MASTER is taken and never closed, so deleting the registry must also give back entries the
    // test left.
    DBOper::Instance()->MASTER();
    delete DBOper::Instance(); // what the application's end does
    LogManagement::isE1 = false;
    QCOMPARE(dbtest::qtConnections(QStringLiteral("cond_sqlite_")), QStringList());
    // The uncommitted delete was rolled back, so all three rows remain.
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select count(*) from t")), QStringLiteral("3"));
    QFile log(LogManagement::logFilePath(0));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QString text = QString::fromUtf8(log.readAll());
    // The log must hold the destructor's start line and its end line, and the end line must carry
    // a number for the time spent.
    QVERIFY(text.contains(QStringLiteral("析构DBOper开始")));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("析构DBOper结束 Close spend time: \\d+"))));
    // Instance() after the delete creates a new registry that starts empty, which cleanup relies
    // on.
    QVERIFY(DBOper::Instance()->connectionNames().isEmpty()); // a new registry
    log.close();
    // Removes the log folder from the application directory so the next run starts without it.
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/log")).removeRecursively();
}

QTEST_GUILESS_MAIN(tst_DBPool)
#include "tst_dbpool.moc"
