/*
 * Runs DB_Operation's MySQL engine against a live MariaDB server. initTestCase reads the server's
 * connection settings into m_env, and both tests take their connection arguments from it through
 * value(), so it must run first, which QtTest guarantees. openWorkAndReadBack opens a connection,
 * checks its client character set, edits a table inside and outside transactions and walks a
 * recordset. wrongPasswordFails checks that a refused login leaves the object closed and unable to
 * query.
 */
#include "database/DB_Operation.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// DB_Operation with the engine "MYSQL" against a real MariaDB server on
// loopback, started for this test by scripts/with-mariadb (see
// tests/database/CMakeLists.txt). The test user's password holds ";", "}"
// and a quote.
class tst_DBOperationMySql : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString dir = qEnvironmentVariable("SI_MARIADB_DIR");
        QVERIFY2(!dir.isEmpty(), "SI_MARIADB_DIR is not set: run through ctest or scripts/with-mariadb run");
        QFile env(dir + QStringLiteral("/env"));
        QVERIFY2(env.open(QIODevice::ReadOnly), "the MariaDB server of the test is not running");
        // Each line is KEY=VALUE and everything after the first '=' is the value. For example,
        // SI_MARIADB_PORT=3307 stores "3307" under SI_MARIADB_PORT. Lines with no '=' or an empty
        // key (eq <= 0) are skipped.
        while (!env.atEnd()) {
            const QString line = QString::fromUtf8(env.readLine()).trimmed();
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq > 0)
                m_env.insert(line.left(eq), line.mid(eq + 1));
        }
        QVERIFY(m_env.contains(QStringLiteral("SI_MARIADB_PORT")));
    }

    void openWorkAndReadBack()
    {
        DB_Operation db(QStringLiteral("MySql"));
        // The failure message is read from the named connection without opening it, because the
        // second argument is false.
        QVERIFY2(open(db), qPrintable(QSqlDatabase::database(db.connectionName(), false).lastError().text()));
        // A second openDB on an open object succeeds and ignores its arguments, so the database
        // name below is still the one from the env file.
        QVERIFY(db.openDB(QString(), 0, QStringLiteral("other"), QString(), QString())); // already open
        QCOMPARE(db.getDbName(), value("DATABASE"));
        const auto cs = db.getMappedObjs(QStringLiteral("select @@character_set_client as cs"));
        QCOMPARE(cs.size(), 1);
        QVERIFY(cs.at(0).value(QStringLiteral("cs")).toString().startsWith(QStringLiteral("utf8")));

        // These assertions require excuteSQL to return true only when rows were affected: the DDL
        // and the update that matches no row give false, and the insert and the deletes give true.
        QVERIFY(!db.excuteSQL(QStringLiteral("create table item(id int primary key, name varchar(40)) engine=InnoDB")));
        QVERIFY(db.excuteSQL(QStringLiteral("insert into item values(1, '砂浆'), (2, 'steel'), (3, 'glass')")));
        QVERIFY(!db.excuteSQL(QStringLiteral("update item set name = 'x' where id = 99")));
        QVERIFY(!db.isTableExist(QStringLiteral("item"))); // SQLite engine only

        QVERIFY(db.transaction());
        QVERIFY(db.excuteSQL(QStringLiteral("delete from item")));
        QVERIFY(db.rollback());
        QVERIFY(db.transaction());
        QVERIFY(db.excuteSQL(QStringLiteral("delete from item where id = 3")));
        QVERIFY(db.commit());

        void* rs = db.openRecordsetBySql(QStringLiteral("select id, name from item order by id"));
        QVERIFY(rs);
        QCOMPARE(db.getRecordCount(rs), 2L); // the server reports the size
        QVERIFY(DB_Operation::Locate(rs, QStringLiteral("name"), QVariant(QStringLiteral("砂浆")), nullptr));
        QCOMPARE(static_cast<QSqlQuery*>(rs)->value(0).toInt(), 1);
        // Id 3 was deleted in the committed transaction and the rows are ordered by id, so the
        // last row is id 2, "steel".
        QVERIFY(db.moveLast(rs));
        QCOMPARE(static_cast<QSqlQuery*>(rs)->value(1).toString(), QStringLiteral("steel"));
        QCOMPARE(db.getFieldList(rs), (QStringList{"id", "name"}));
        db.closeRecordset(rs);
        QVERIFY(db.excuteSQL(QStringLiteral("drop table item")) == false);
    }

    void wrongPasswordFails()
    {
        DB_Operation db(QStringLiteral("MYSQL"));
        QVERIFY(!db.openDB(value("HOST"), value("PORT").toInt(), value("DATABASE"), value("USER"),
                           QStringLiteral("wrong")));
        QVERIFY(!db.isOpen());
        // An object that is not open yields a null recordset instead of running the query.
        QVERIFY(!db.openRecordsetBySql(QStringLiteral("select 1")));
    }

private:
    // A key missing from the env file gives an empty string, and its toInt() is 0.
    QString value(const char* key) const { return m_env.value(QStringLiteral("SI_MARIADB_") + QLatin1String(key)); }
    bool open(DB_Operation& db) const
    {
        return db.openDB(value("HOST"), value("PORT").toInt(), value("DATABASE"), value("USER"), value("PASSWORD"));
    }

    QMap<QString, QString> m_env;
};

QTEST_GUILESS_MAIN(tst_DBOperationMySql)
#include "tst_dboperation_mysql.moc"
