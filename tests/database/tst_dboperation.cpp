/*
 * Tests DB_Operation against real files and a registered ODBC driver. initTestCase writes an
 * odbcinst.ini into a temporary directory and points unixODBC's environment variables at it, so
 * this runs before any test opens an ODBC connection. Before each test, init makes a fresh SQLite
 * file holding table t with three rows. The tests then drive DB_Operation objects on that file.
 * They check results through the object, through QSqlDatabase looked up by the object's connection
 * name, or by reading the file with dbtest helpers. odbcAttributes splits the ODBC connection
 * strings that DB_Operation builds, so each attribute can be compared on its own.
 */
#include "database/DB_Operation.h"

#include "../DBManager/DbTestUtil.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

// DB_Operation on real SQLite files, and its ODBC engines through unixODBC.
// Debian's SQLite ODBC driver is registered (in a driver file of this test)
// under the name "SQL Server", so the SQLSERVER engine runs for real: its
// connection string names the driver and the database file. There is no
// Access driver here: for ACCESS the connection string and the data-link
// file are checked, and the open fails in the driver manager.
class tst_DBOperation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void connectionNaming();
    void copiesShareTheConnection();
    void unknownEngine();
    void sqliteFileNames();
    void excuteSQLCountsChangedRows_data();
    void excuteSQLCountsChangedRows();
    void transactions();
    void isTableExist();
    void recordSetWalking();
    void recordSetHandles();
    void mappedObjs();
    void locate();

    void odbcSqlServerThroughRealDriver();
    void odbcValuesCannotAddAttributes_data();
    void odbcValuesCannotAddAttributes();
    void accessConnectionString();
    void accessDataLinkFile_data();
    void accessDataLinkFile();
    void accessDataLinkFailures();
    void mysqlEmptyDatabaseFailsAtOnce();

private:
    static QString connectString(const DB_Operation& db)
    {
        // Passing false looks the connection up without opening it. For the ODBC engines the
        // database name is the whole connection string DB_Operation built, so it can be read even
        // after a failed open.
        return QSqlDatabase::database(db.connectionName(), false).databaseName();
    }
    // Attributes of an ODBC connection string, read by the ODBC rules
    // ({...} values with "}}" for "}").
    static QList<QPair<QString, QString>> odbcAttributes(const QString& s);

    // Holds odbcinst.ini for the whole run; the ODBC environment variables point into it, so it
    // must outlive every ODBC connection.
    QTemporaryDir m_odbc;
    // Replaced in init, which deletes the previous directory and its database, so no test sees
    // another's changes.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
};

void tst_DBOperation::initTestCase()
{
    // SI_SQLITE_ODBC_DRIVER is a path fixed at build time; without that file the SQLSERVER tests
    // cannot run.
    QVERIFY2(QFileInfo::exists(QStringLiteral(SI_SQLITE_ODBC_DRIVER)),
             "the SQLite ODBC driver (libsqliteodbc) is missing; run scripts/setup");
    QFile ini(m_odbc.filePath(QStringLiteral("odbcinst.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The section name is the driver name the SQLSERVER engine writes after DRIVER=, so the driver
    // manager loads the SQLite driver for it.
    ini.write("[SQL Server]\nDescription=SQLite ODBC driver under the SQL Server name\nDriver=" SI_SQLITE_ODBC_DRIVER
              "\n");
    ini.close();
    // ODBCSYSINI names the directory and ODBCINSTINI the driver file inside it. ODBCINI points at
    // a file in the same directory.
    qputenv("ODBCSYSINI", QFile::encodeName(m_odbc.path()));
    qputenv("ODBCINSTINI", "odbcinst.ini");
    qputenv("ODBCINI", QFile::encodeName(m_odbc.filePath(QStringLiteral("odbc.ini"))));
}

void tst_DBOperation::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_db = m_dir->filePath(QStringLiteral("data.db"));
    // makeDb answers with an empty string on success, and any other text shows up as the failure.
    // Row 2's capital B serves the case tests in locate, and row 3's null price serves mappedObjs.
    QCOMPARE(dbtest::makeDb(m_db, {QStringLiteral("create table t(id integer primary key, name text, price real)"),
                                   QStringLiteral("insert into t values(1, 'alpha', 1.5)"),
                                   QStringLiteral("insert into t values(2, 'Beta', 2.5)"),
                                   QStringLiteral("insert into t values(3, 'gamma', null)")}),
             QString());
}

void tst_DBOperation::connectionNaming()
{
    auto first = std::make_unique<DB_Operation>();
    auto second = std::make_unique<DB_Operation>(QStringLiteral("SQLite"));
    // Names are "MyDBProcessConnect" plus a number, and the engine defaults to SQLITE.
    QCOMPARE(first->connectionName(), QStringLiteral("MyDBProcessConnect1"));
    QCOMPARE(second->connectionName(), QStringLiteral("MyDBProcessConnect2"));
    QCOMPARE(first->engine(), QStringLiteral("SQLITE"));
    // Once the first object is gone its connection is removed, and the next object takes number 1
    // again. So the number is the lowest free one, not a running count.
    first.reset();
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("MyDBProcessConnect1")));
    DB_Operation third;
    QCOMPARE(third.connectionName(), QStringLiteral("MyDBProcessConnect1"));
    second.reset();
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("MyDBProcessConnect2")));
}

void tst_DBOperation::copiesShareTheConnection()
{
    auto original = std::make_unique<DB_Operation>();
    QVERIFY(original->openDB(m_db));
    void* rs = original->openRecordsetBySql(QStringLiteral("select id from t order by id"));
    QVERIFY(rs);
    {
        // A copy uses the same connection name and the same record-set handles rather than opening
        // its own.
        DB_Operation copy(*original);
        QCOMPARE(copy.connectionName(), original->connectionName());
        QVERIFY(copy.moveNext(rs)); // the record sets are shared too
        DB_Operation assigned(QStringLiteral("sqlite"));
        assigned = copy;
        QCOMPARE(assigned.connectionName(), original->connectionName());
    } // two copies gone: the connection and the record set stay
    QVERIFY(original->isOpen());
    QVERIFY(original->moveNext(rs));
    // The copy already moved the shared cursor to row 1, so this second moveNext lands on id 2.
    QCOMPARE(static_cast<QSqlQuery*>(rs)->value(0).toInt(), 2);
    const QString name = original->connectionName();
    // The connection stays while any copy is alive, even after the object that opened it is
    // destroyed.
    DB_Operation last(*original);
    original.reset();
    QVERIFY(last.isOpen());
    QVERIFY(QSqlDatabase::contains(name));
}

void tst_DBOperation::unknownEngine()
{
    // The engine name leads to a Qt SQL driver that is not loaded, so Qt prints these warnings.
    // ignoreMessage makes the test fail if they are missing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QSqlDatabase: .*driver not loaded")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QSqlDatabase: available drivers")));
    DB_Operation db(QStringLiteral("oracle"));
    // A connection name is still given out for an engine that cannot work.
    QVERIFY(db.connectionName().startsWith(QStringLiteral("MyDBProcessConnect")));
    // Every later call fails or returns empty instead of touching a connection that never opened.
    QVERIFY(!db.openDB(m_db));
    QVERIFY(!db.isOpen());
    QVERIFY(!db.transaction());
    QVERIFY(!db.excuteSQL(QStringLiteral("delete from t")));
    QVERIFY(!db.openRecordsetBySql(QStringLiteral("select 1")));
    QVERIFY(db.getMappedObjs(QStringLiteral("select 1")).isEmpty());
}

void tst_DBOperation::sqliteFileNames()
{
    const QString app = QCoreApplication::applicationDirPath();
    {
        DB_Operation bare;
        // A name without a directory goes into the application directory. The file name is
        // trimmed, while getDbName keeps the name as passed.
        QVERIFY(bare.openDB(QStringLiteral(" bare-name.db3 ")));
        QCOMPARE(bare.getDbName(), QStringLiteral(" bare-name.db3 "));
        QVERIFY(QFileInfo::exists(app + QStringLiteral("/bare-name.db3")));
        QVERIFY(bare.openDB(QStringLiteral("other.db3"))); // already open: nothing changes
        QCOMPARE(bare.getDbName(), QStringLiteral(" bare-name.db3 "));
        bare.closeDB();
        QVERIFY(!bare.isOpen());
        // After closeDB the object opens a new file; a full path is used unchanged.
        QVERIFY(bare.openDB(m_db)); // reopened with a path: the path as given
        QVERIFY(bare.isTableExist(QStringLiteral("t")));
    }
    QVERIFY(QFile::remove(app + QStringLiteral("/bare-name.db3")));
    {
        DB_Operation ex;
        // A leading slash still means the application directory: "/ex-name.db3" becomes
        // applicationDirPath() + "/ex-name.db3", not a file at the root.
        QVERIFY(ex.OpenDBEx(QStringLiteral("/ex-name.db3")));
        QVERIFY(QFileInfo::exists(app + QStringLiteral("/ex-name.db3")));
    }
    QVERIFY(QFile::remove(app + QStringLiteral("/ex-name.db3")));
    DB_Operation missing;
    // Missing directories are not created, so the open fails.
    QVERIFY(!missing.openDB(m_dir->filePath(QStringLiteral("no/such/dir/x.db"))));
}

void tst_DBOperation::excuteSQLCountsChangedRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("expected");
    QTest::newRow("insert") << "insert into t values(4, 'delta', 4)" << true;
    // excuteSQL is true only when the statement changed at least one row. Here two rows changed,
    // which is true; the next rows change none.
    QTest::newRow("update of two rows") << "update t set price = 0 where id < 3" << true;
    QTest::newRow("update of no row") << "update t set price = 0 where id > 99" << false;
    // The statement succeeds but changes no rows, so the answer is false, the same as for a
    // statement that fails.
    QTest::newRow("schema statement") << "create table u(x)" << false;
    QTest::newRow("bad statement") << "delete frm t" << false;
}

void tst_DBOperation::excuteSQLCountsChangedRows()
{
    QFETCH(QString, sql);
    QFETCH(bool, expected);
    DB_Operation db;
    QVERIFY(db.openDB(m_db));
    // A change just before must not be counted for the statement under test.
    QVERIFY(db.excuteSQL(QStringLiteral("update t set name = name where id = 1")));
    QCOMPARE(db.excuteSQL(sql), expected);
    db.closeDB();
    // A closed object refuses statements.
    QVERIFY(!db.excuteSQL(QStringLiteral("insert into t values(5, 'closed', 0)")));
}

void tst_DBOperation::transactions()
{
    DB_Operation db;
    QVERIFY(db.openDB(m_db));
    QVERIFY(db.transaction());
    QVERIFY(db.excuteSQL(QStringLiteral("delete from t")));
    QVERIFY(db.rollback());
    QVERIFY(db.transaction());
    QVERIFY(db.excuteSQL(QStringLiteral("delete from t where id = 3")));
    QVERIFY(db.commit());
    QVERIFY(!db.commit()); // nothing open: a failure, not a success
    // The rolled-back delete left all three rows, and the committed one removed id 3, so 3 − 1 =
    // 2. pyQuery reads the file outside DB_Operation.
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select count(*) from t")), QStringLiteral("2"));
}

void tst_DBOperation::isTableExist()
{
    DB_Operation db;
    QVERIFY(!db.isTableExist(QStringLiteral("t"))); // closed
    QVERIFY(db.openDB(m_db));
    QVERIFY(db.isTableExist(QStringLiteral("t")));
    QVERIFY(!db.isTableExist(QStringLiteral("nope")));
    // Names with quotes are looked up as literal table names, so neither matches.
    QVERIFY(!db.isTableExist(QStringLiteral("x' or '1'='1")));
    QVERIFY(!db.isTableExist(QStringLiteral("t'; drop table t; --")));
    // Table t is still there after the name that held a drop statement.
    QVERIFY(db.isTableExist(QStringLiteral("t")));
}

void tst_DBOperation::recordSetWalking()
{
    DB_Operation db;
    QVERIFY(db.openDB(m_db));
    void* rs = db.openRecordsetBySql(QStringLiteral("select id, name, price from t order by id"));
    QVERIFY(rs);
    auto id = [rs] { return static_cast<QSqlQuery*>(rs)->value(0).toInt(); };
    // A new record set sits before its first row, so BOF is true and EOF false.
    QVERIFY(db.recBOF(rs));
    QVERIFY(!db.recEOF(rs));
    QCOMPARE(db.getRecordCount(rs), 3L);
    QVERIFY(db.recBOF(rs)); // counting put the cursor back
    QVERIFY(db.moveNext(rs));
    QCOMPARE(id(), 1);
    QVERIFY(db.moveNext(rs));
    // Counting in the middle of a walk puts the cursor back on row 2, as the next check shows.
    QCOMPARE(db.getRecordCount(rs), 3L);
    QCOMPARE(id(), 2);
    QVERIFY(db.moveLast(rs));
    QCOMPARE(id(), 3);
    QVERIFY(db.movePrevious(rs));
    QCOMPARE(id(), 2);
    // moveTo counts from 0, so 0 is the row with id 1. Position 7 is past the three rows and
    // fails.
    QVERIFY(db.moveTo(0, rs));
    QCOMPARE(id(), 1);
    QVERIFY(!db.moveTo(7, rs));
    QVERIFY(db.moveFirst(rs));
    // From row 1, two moves reach row 3; one more fails and leaves the cursor at EOF, which
    // counting keeps.
    QVERIFY(db.moveNext(rs) && db.moveNext(rs));
    QVERIFY(!db.moveNext(rs));
    QVERIFY(db.recEOF(rs));
    QCOMPARE(db.getRecordCount(rs), 3L);
    QVERIFY(db.recEOF(rs));

    QCOMPARE(db.getFieldCount(rs), 3L);
    QCOMPARE(db.getFieldList(rs), (QStringList{"id", "name", "price"}));
    const auto types = db.getFieldTypeNameList(rs);
    QCOMPARE(types.size(), 3);
    QCOMPARE(types.at(1).second, QStringLiteral("name"));
    // The column types come from the values: name (text) gives String and price (real) gives
    // Double.
    QCOMPARE(types.at(1).first, QVariant::String);
    QCOMPARE(types.at(2).first, QVariant::Double);

    void* empty = db.openRecordsetBySql(QStringLiteral("select id from t where id > 99"));
    QVERIFY(empty);
    // An empty result is a valid handle with a count of 0 on which moveFirst fails.
    QCOMPARE(db.getRecordCount(empty), 0L);
    QVERIFY(!db.moveFirst(empty));

    db.closeDB();
    // After closeDB the old handles no longer move and count 0 rows.
    QVERIFY(!db.moveFirst(rs));
    QCOMPARE(db.getRecordCount(rs), 0L);
}

void tst_DBOperation::recordSetHandles()
{
    DB_Operation db;
    QVERIFY(db.openDB(m_db));
    // A statement that cannot run gives a null handle.
    QVERIFY(!db.openRecordsetBySql(QStringLiteral("select * from missing")));
    // A null handle.
    QVERIFY(db.recBOF(nullptr));
    // A null handle reads as both BOF and EOF, every move fails, and every count is 0.
    QVERIFY(db.recEOF(nullptr));
    QVERIFY(!db.moveNext(nullptr));
    QVERIFY(!db.moveTo(0, nullptr));
    QCOMPARE(db.getRecordCount(nullptr), 0L);
    QCOMPARE(db.getFieldCount(nullptr), 0L);
    QVERIFY(db.getFieldList(nullptr).isEmpty());
    db.closeRecordset(nullptr);

    // A handle of another object is not freed by this one.
    DB_Operation other;
    QVERIFY(other.openDB(m_db));
    void* foreign = other.openRecordsetBySql(QStringLiteral("select id from t"));
    // The handle belongs to other, so closing it through db leaves it usable.
    db.closeRecordset(foreign);
    QVERIFY(other.moveNext(foreign));

    void* rs = db.openRecordsetBySql(QStringLiteral("select id from t"));
    db.closeRecordset(rs);
    QVERIFY(!db.moveNext(rs)); // freed: no longer known
    db.closeRecordset(rs);     // twice: nothing happens
}

void tst_DBOperation::mappedObjs()
{
    DB_Operation db;
    QVERIFY(db.getMappedObjs(QStringLiteral("select 1")).isEmpty()); // closed
    QVERIFY(db.openDB(m_db));
    // Each row becomes a map keyed by column name. The second "id" column overwrites the first, so
    // row 3 holds 3 * 10 = 30.
    const auto rows = db.getMappedObjs(QStringLiteral("select id, name, id * 10 as id from t order by id"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).value(QStringLiteral("name")).toString(), QStringLiteral("Beta"));
    QCOMPARE(rows.at(2).value(QStringLiteral("id")).toInt(), 30); // the later column wins
    // A SQL null stays a null QVariant in the map.
    QVERIFY(rows.at(2).value(QStringLiteral("price")).isNull());
    // A failing query gives an empty list, not a partial one.
    QVERIFY(db.getMappedObjs(QStringLiteral("select nope from t")).isEmpty());
}

static bool sameIgnoringCase(const QVariant& a, const QVariant& b)
{
    // A comparator for Locate that matches values by their text, ignoring case.
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

void tst_DBOperation::locate()
{
    DB_Operation db;
    QVERIFY(db.openDB(m_db));
    void* rs = db.openRecordsetBySql(QStringLiteral("select id, name from t order by id"));
    // With no comparator the string "2" still finds the integer id 2. But "beta" misses "Beta"
    // below, so the default match is case-sensitive.
    QVERIFY(DB_Operation::Locate(rs, QStringLiteral("id"), QVariant(QStringLiteral("2")), nullptr));
    QCOMPARE(static_cast<QSqlQuery*>(rs)->value(1).toString(), QStringLiteral("Beta"));
    QVERIFY(!DB_Operation::Locate(rs, QStringLiteral("name"), QVariant(QStringLiteral("beta")), nullptr));
    // With the comparator the search succeeds and leaves the cursor on the matching row, id 2.
    QVERIFY(DB_Operation::Locate(rs, QStringLiteral("name"), QVariant(QStringLiteral("beta")), sameIgnoringCase));
    QCOMPARE(static_cast<QSqlQuery*>(rs)->value(0).toInt(), 2);
    // An unknown column, a null handle or an empty set all return false.
    QVERIFY(!DB_Operation::Locate(rs, QStringLiteral("nope"), QVariant(1), nullptr));
    QVERIFY(!DB_Operation::Locate(nullptr, QStringLiteral("id"), QVariant(1), nullptr));
    void* empty = db.openRecordsetBySql(QStringLiteral("select id from t where id > 99"));
    QVERIFY(!DB_Operation::Locate(empty, QStringLiteral("id"), QVariant(QStringLiteral("1")), nullptr));
}

// ---- ODBC -------------------------------------------------------------------

QList<QPair<QString, QString>> tst_DBOperation::odbcAttributes(const QString& s)
{
    QList<QPair<QString, QString>> out;
    // i is where the next key starts. Each pass reads one key=value pair and moves i past its ';'.
    int i = 0;
    while (i < s.size()) {
        // The key runs from i to the next '='. Without one, the rest of the text is ignored.
        const int eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = s.mid(i, eq - i);
        QString value;
        int j = eq + 1;
        // A braced value ends at a single '}', and "}}" inside stands for one '}'. For example,
        // "PWD={a}}b;x}" gives the value "a}b;x".
        if (j < s.size() && s.at(j) == QLatin1Char('{')) {
            ++j;
            while (j < s.size()) {
                if (s.at(j) == QLatin1Char('}')) {
                    if (j + 1 < s.size() && s.at(j + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s.at(j++);
            }
        } else {
            // An unbraced value runs to the next ';' or to the end of the text.
            const int semi = s.indexOf(QLatin1Char(';'), j);
            value = s.mid(j, semi < 0 ? -1 : semi - j);
            j = semi < 0 ? s.size() : semi;
        }
        out.append(qMakePair(key, value));
        i = j;
        // Steps over the separator, so the next key starts on its first character.
        if (i < s.size() && s.at(i) == QLatin1Char(';'))
            ++i;
    }
    return out;
}

void tst_DBOperation::odbcSqlServerThroughRealDriver()
{
    DB_Operation db(QStringLiteral("SqlServer"));
    // Port 0 and the server name mean nothing to the SQLite driver. The database argument is the
    // test file, which the driver opens under the "SQL Server" name.
    QVERIFY2(db.openDB(QStringLiteral("some-server"), 0, m_db, QStringLiteral("user"), QStringLiteral("secret")),
             qPrintable(QSqlDatabase::database(db.connectionName(), false).lastError().text()));
    // The SQLSERVER engine goes through Qt's ODBC driver.
    QCOMPARE(QSqlDatabase::database(db.connectionName(), false).driverName(), QStringLiteral("QODBC"));
    QVERIFY(db.transaction());
    QVERIFY(db.excuteSQL(QStringLiteral("insert into t values(10, 'via odbc', 9.5)")));
    QVERIFY(db.commit());
    // The changed-row rule holds over ODBC too: an update of no row is false.
    QVERIFY(!db.excuteSQL(QStringLiteral("update t set name = 'x' where id = 99")));
    void* rs = db.openRecordsetBySql(QStringLiteral("select name from t where id = 10"));
    QVERIFY(rs);
    QVERIFY(db.moveNext(rs));
    QCOMPARE(static_cast<QSqlQuery*>(rs)->value(0).toString(), QStringLiteral("via odbc"));
    QVERIFY(!db.isTableExist(QStringLiteral("t"))); // SQLite engine only
    // The committed row is in the file itself, seen outside this connection.
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select price from t where id = 10")), QStringLiteral("9.5"));

    DB_Operation bad(QStringLiteral("SQLSERVER"));
    // The driver cannot create the missing directories, so the open fails.
    QVERIFY(!bad.openDB(QStringLiteral("s"), 0, m_dir->filePath(QStringLiteral("no/such/dir/x.db")),
                        QStringLiteral("u"), QStringLiteral("p")));
}

void tst_DBOperation::odbcValuesCannotAddAttributes_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "srv"
                           << "sa"
                           << "secret";
    // Each of these rows puts ';', '=', '{' or '}' into a value. The test requires it to come back
    // whole as one attribute.
    QTest::newRow("semicolon and attribute in password") << "srv"
                                                         << "sa"
                                                         << "x;Database=/tmp/evil.db";
    QTest::newRow("closing brace in password") << "srv"
                                               << "sa"
                                               << "a}b;Trusted_Connection=yes";
    QTest::newRow("braces around password") << "srv"
                                            << "sa"
                                            << "{x};DSN=evil";
    QTest::newRow("attribute in server") << "srv;Driver={Evil}"
                                         << "u;x=1"
                                         << "";
    // Spaces around ODBC values are kept as given.
    QTest::newRow("spaces at the ends") << " srv "
                                        << "sa"
                                        << " pw ";
}

void tst_DBOperation::odbcValuesCannotAddAttributes()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    DB_Operation db(QStringLiteral("SQLSERVER"));
    // Whether the open succeeds does not matter; only the connection string it built is checked.
    db.openDB(server, 0, m_db, user, password);
    const auto attrs = odbcAttributes(connectString(db));
    // Exactly five attributes in this order, each value equal to the input, so no character in a
    // value split it or added a key.
    QCOMPARE(attrs.size(), 5);
    QCOMPARE(attrs.at(0), qMakePair(QStringLiteral("DRIVER"), QStringLiteral("SQL Server")));
    QCOMPARE(attrs.at(1), qMakePair(QStringLiteral("Server"), server));
    QCOMPARE(attrs.at(2), qMakePair(QStringLiteral("Database"), m_db));
    QCOMPARE(attrs.at(3), qMakePair(QStringLiteral("UID"), user));
    QCOMPARE(attrs.at(4), qMakePair(QStringLiteral("PWD"), password));
}

void tst_DBOperation::accessConnectionString()
{
    DB_Operation db(QStringLiteral("access"));
    // No Access driver here: the open fails; the string is what the driver would get.
    QVERIFY(!db.openDB(QString(), 0, QStringLiteral("prices.mdb"), QString(), QStringLiteral("p;w")));
    // A bare file name gets the application directory. An empty user becomes sa, and a password
    // with ';' is braced.
    QCOMPARE(connectString(db), QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb)};FIL={MS Access};DBQ=%1/"
                                               "prices.mdb;UID=sa;PWD={p;w}")
                                    .arg(QCoreApplication::applicationDirPath()));
    // The driver manager looked for the driver of that name.
    const QString error = QSqlDatabase::database(db.connectionName(), false).lastError().text();
    // The error text shows the driver manager was asked for the driver by this name.
    QVERIFY2(error.contains(QStringLiteral("Microsoft Access Driver (*.mdb)")), qPrintable(error));
}

void tst_DBOperation::accessDataLinkFile_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("source"); // "@" = the application directory
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8") << "UTF-8" << false << "D:\\data\\quota.mdb"
                           << "D:\\data\\quota.mdb";
    QTest::newRow("UTF-16 with byte-order mark") << "UTF-16LE" << true << "/srv/中文/quota.mdb"
                                                 << "/srv/中文/quota.mdb";
    QTest::newRow("UTF-16 without byte-order mark") << "UTF-16LE" << false << "/srv/q.mdb"
                                                    << "/srv/q.mdb";
    // The name is trimmed and placed in the application directory.
    QTest::newRow("bare name goes to the program folder") << "UTF-16LE" << true << " quota.mdb "
                                                          << "@/quota.mdb";
    // Here the value ends the line with no further attribute; its line end must not reach DBQ.
    QTest::newRow("value at the end of the line") << "UTF-8" << false << "/srv/last.mdb\r\n"
                                                  << "/srv/last.mdb";
}

void tst_DBOperation::accessDataLinkFile()
{
    QFETCH(QString, codec);
    QFETCH(bool, bom);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    // A source that ends the line itself gets no Persist Security Info attribute after it.
    const bool last = source.endsWith(QLatin1String("\r\n"));
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1%2")
                             .arg(source, last ? QString() : QStringLiteral(";Persist Security Info=False\r\n"));
    QByteArray bytes = QTextCodec::codecForName(codec.toLatin1())->fromUnicode(text);
    // FF FE is the UTF-16LE byte-order mark. The rows without it check that UTF-16 is still
    // recognised.
    if (bom)
        bytes.prepend("\xFF\xFE");
    const QString udl = m_dir->filePath(QStringLiteral("link.udl"));
    QFile f(udl);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    DB_Operation db(QStringLiteral("ACCESS"));
    // The first argument names the data-link file. DBQ comes from its Data Source, and the
    // database argument is not used.
    QVERIFY(!db.openDB(udl, 0, QStringLiteral("ignored.mdb"), QString(), QString()));
    const auto attrs = odbcAttributes(connectString(db));
    QCOMPARE(attrs.size(), 5);
    QCOMPARE(attrs.at(2).first, QStringLiteral("DBQ"));
    // '@' in the expected value stands for the application directory.
    QCOMPARE(attrs.at(2).second, expected.replace('@', QCoreApplication::applicationDirPath()));
    QCOMPARE(attrs.at(3), qMakePair(QStringLiteral("UID"), QStringLiteral("sa")));
    // With no user, UID falls back to sa and PWD stays empty.
    QCOMPARE(attrs.at(4), qMakePair(QStringLiteral("PWD"), QString()));
}

void tst_DBOperation::accessDataLinkFailures()
{
    DB_Operation db(QStringLiteral("ACCESS"));
    QVERIFY(!db.openDB(m_dir->filePath(QStringLiteral("missing.udl")), 0, QString(), QString(), QString()));
    // A missing data-link file fails before any connection string is built.
    QCOMPARE(connectString(db), QString()); // nothing was tried
    const QString udl = m_dir->filePath(QStringLiteral("broken.udl"));
    QFile f(udl);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A file without a Data Source also fails before a connection string is built.
    f.write("[oledb]\r\nProvider=Jet only\r\n");
    f.close();
    QVERIFY(!db.openDB(udl, 0, QString(), QString(), QString()));
    QCOMPARE(connectString(db), QString());
}

void tst_DBOperation::mysqlEmptyDatabaseFailsAtOnce()
{
    // A listener stands where the server would be: nobody may knock.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    DB_Operation db(QStringLiteral("mysql"));
    // An empty database name makes the mysql engine fail before connecting. The listener on a free
    // local port shows no connection was attempted within 200 ms.
    QVERIFY(!db.openDB(QStringLiteral("127.0.0.1"), listener.serverPort(), QString(), QStringLiteral("u"),
                       QStringLiteral("p")));
    QVERIFY(!listener.waitForNewConnection(200));
}

// Runs with a QCoreApplication, which applicationDirPath in these tests needs.
QTEST_GUILESS_MAIN(tst_DBOperation)
#include "tst_dboperation.moc"
