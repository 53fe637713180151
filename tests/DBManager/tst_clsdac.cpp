/*
 * Tests the DBM exception family and the clsDAC and clsDACResult pair against a temporary SQLite
 * file that init builds fresh for each test. clsDAC takes a DBUtil from the DBOper registry for
 * its path and hands out clsDACResult objects from execSql. The result tests walk rows with next,
 * read values by index or by column name, and turn the remaining rows into JSON. cleanup checks
 * that the registry holds no connection names after every test, so each test must give back every
 * DBUtil it took, through closeDB, the clsDAC destructor or DBOper::Close. The static clsDAC::Exec
 * runs one statement on its own and reports success as a bool.
 */
#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"
#include "DBManager/clsDAC.h"
#include "DBManager/clsDACResult.h"
#include "DBManager/exDBM.h"

#include "DbTestUtil.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <typeinfo>

using namespace DBM;

// Lets the exception pointers travel through QTest data columns; the rows hold them by the base
// type, so one column can carry every subclass.
Q_DECLARE_METATYPE(QSharedPointer<DBM::exDBMBase>)

class tst_ClsDAC : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exceptionMessages_data();
    void exceptionMessages();
    void exceptionCloneAndRaise();

    void colIndexAndValues();
    void toJson_data();
    void toJson();
    void toJsonSingleAndEmpty();
    void toJsonWalksFromCurrentRow();

    void closeGivesBackOnce();
    void copiesHoldTheirOwn();
    void unopenablePathHoldsPlaceholder();
    void execInOwnTransaction();
    void execFailureRollsBack();

private:
    // Path of this test's database file inside m_dir.
    QString m_db;
    // Held by pointer so init can replace it with a new empty folder for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ClsDAC::init()
{
    // Replacing the old directory removes the previous test's file, so every test starts with
    // exactly the two rows below.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_db = m_dir->filePath(QStringLiteral("lib.db3"));
    // makeDb returns an empty string on success, otherwise an error text that QCOMPARE shows. Row
    // 1 has a null extra and row 2 has 'x'; the isNull checks rely on this.
    QCOMPARE(dbtest::makeDb(m_db, {QStringLiteral("create table t(id integer primary key, name text, extra text)"),
                                   QStringLiteral("insert into t values(1, 'one', null)"),
                                   QStringLiteral("insert into t values(2, 'two', 'x')")}),
             QString());
}

void tst_ClsDAC::cleanup()
{
    // Fails the test that just ran if it left any DBUtil taken from the registry.
    QCOMPARE(DBOper::Instance()->connectionNames(), QStringList());
}

// ---- exceptions -------------------------------------------------------------

void tst_ClsDAC::exceptionMessages_data()
{
    QTest::addColumn<QSharedPointer<exDBMBase>>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    // Non-ASCII text checks that what() gives the same characters as a QString and as UTF-8 bytes.
    const QString e = QStringLiteral("表 t 不存在");
    QTest::newRow("base with code") << QSharedPointer<exDBMBase>(new exDBMBase(e, 42)) << e << 42;
    // Without an explicit code, the expected code is -1.
    QTest::newRow("base") << QSharedPointer<exDBMBase>(new exDBMBase(e)) << e << -1;
    // Each subclass level appends ' >;' and its own class name, so the message records the path
    // from exDBM down to the thrown type; exDBMBase itself adds nothing.
    QTest::newRow("exDBM") << QSharedPointer<exDBMBase>(new exDBM(e)) << e + " >;exDBM" << -1;
    QTest::newRow("opening failure") << QSharedPointer<exDBMBase>(new exDBMOpeningFailure(e))
                                     << e + " >;exDBM >;exDBMOpeningFailure" << -1;
    // exDBMConnectionLost sits under exDBMUnableToExecuteQuery, which sits under exDBM, and each
    // level adds its suffix in that order.
    QTest::newRow("connection lost, three levels")
        << QSharedPointer<exDBMBase>(new exDBMConnectionLost(e))
        << e + " >;exDBM >;exDBMUnableToExecuteQuery >;exDBMConnectionLost" << -1;
    // With no text, the message is only the suffixes, starting with the space of the first
    // separator.
    QTest::newRow("empty text") << QSharedPointer<exDBMBase>(new exDBMTransactionError)
                                << QStringLiteral(" >;exDBM >;exDBMTransactionError") << -1;
}

void tst_ClsDAC::exceptionMessages()
{
    QFETCH(QSharedPointer<exDBMBase>, error);
    QFETCH(QString, message);
    QFETCH(int, code);
    // This what() is compared as a QString; the next lines go through std::exception::what() to
    // compare the raw bytes.
    QCOMPARE(error->what(), message); // decoded
    const std::exception& plain = *error;
    QCOMPARE(QByteArray(plain.what()), message.toUtf8()); // bytes
    QCOMPARE(error->code(), code);
}

void tst_ClsDAC::exceptionCloneAndRaise()
{
    // clone() is expected to give a plain exDBMBase, not the derived type, while keeping the
    // derived message.
    const exDBMTransactionError original(QStringLiteral("commit"));
    std::unique_ptr<QException> clone(original.clone());
    // typeid on the dereferenced pointer checks the clone's dynamic type.
    QVERIFY(typeid(*clone) == typeid(exDBMBase));
    QCOMPARE(QByteArray(clone->what()), QByteArray("commit >;exDBM >;exDBMTransactionError"));

    // A copy keeps the most derived type; raise() throws the base type.
    exDBMConnectionLost lost(QStringLiteral("gone"));
    exDBMConnectionLost copy = lost;
    QCOMPARE(copy.what(), lost.what());
    // raise() is expected to throw exDBMBase, so the handler for the intermediate class must not
    // match, and the base handler checks the full message.
    bool caughtDerived = false;
    try {
        lost.raise();
    } catch (exDBMUnableToExecuteQuery&) {
        caughtDerived = true;
    } catch (exDBMBase& e) {
        QCOMPARE(e.what(), QStringLiteral("gone >;exDBM >;exDBMUnableToExecuteQuery >;exDBMConnectionLost"));
    }
    QVERIFY(!caughtDerived);

    // Thrown by a caller, the whole family is caught as exDBM and as std::exception.
    try {
        // Unlike raise(), throwing the object itself keeps the derived type, and what() through
        // std::exception gives the same UTF-8 text.
        throw exDBMUnableToPrepareQuery(QStringLiteral("p"));
    } catch (const std::exception& e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("p >;exDBM >;exDBMUnableToPrepareQuery"));
    }
}

// ---- results ----------------------------------------------------------------

void tst_ClsDAC::colIndexAndValues()
{
    clsDAC dac(m_db);
    clsDACResult r = dac.execSql(QStringLiteral("select id, name, extra from t order by id"));
    // QVERIFY2 prints the driver's error text if the select failed.
    QVERIFY2(!r.lastError().isValid(), qPrintable(r.lastError().text()));
    // colIndex is the position in the select list, so name is 1 and an unknown column gives -1.
    QCOMPARE(r.colIndex(QStringLiteral("name")), 1);
    QCOMPARE(r.colIndex(QStringLiteral("nope")), -1);
    QVERIFY(!r.value(QStringLiteral("name")).isValid()); // no current row yet
    QVERIFY(r.next());
    QCOMPARE(r.value(QStringLiteral("name")).toString(), QStringLiteral("one"));
    QCOMPARE(r.value(0).toInt(), 1);
    // An unknown name and an index past the three columns both give an invalid QVariant rather
    // than failing.
    QVERIFY(!r.value(QStringLiteral("nope")).isValid());
    QVERIFY(!r.value(7).isValid());
    // Row 1 was inserted with a null extra, so both the index form and the name form report null;
    // row 2 holds 'x'.
    QVERIFY(r.isNull(2));
    QVERIFY(r.isNull(QStringLiteral("extra")));
    QVERIFY(!r.isNull(QStringLiteral("name")));
    QVERIFY(r.next());
    QVERIFY(!r.isNull(2));
    // Only two rows exist, so the third next() fails.
    QVERIFY(!r.next());

    // A copy shares the cursor and copies the cache.
    clsDACResult s = dac.execSql(QStringLiteral("select name from t order by id"));
    // s is advanced only after the copy is made, yet the copy reads the row s moved to, so the
    // cursor is not duplicated.
    clsDACResult copy = s;
    QVERIFY(s.next());
    QCOMPARE(copy.value(QStringLiteral("name")).toString(), QStringLiteral("one"));
}

void tst_ClsDAC::toJson_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("expected"); // the "v" entry of the one row, as compact JSON

    // These rows show how toJson maps a cell. char(1) becomes JSON true and char(0) followed by x
    // becomes false. Text that parses as an object or array is nested, and anything else stays a
    // JSON string.
    QTest::newRow("U+0001 is true") << "select char(1) as v"
                                    << "true";
    QTest::newRow("U+0000 is false") << "select char(0) || 'x' as v"
                                     << "false";
    QTest::newRow("object text is nested") << R"(select '{"a":1,"b":[2]}' as v)"
                                           << R"({"a":1,"b":[2]})";
    // Text that begins and ends with braces but does not parse stays a string.
    QTest::newRow("broken braces stay text") << "select '{not json}' as v"
                                             << R"("{not json}")";
    // '{  }' with inner spaces is expected to stay a string rather than become an empty object.
    QTest::newRow("short braces stay text") << "select '{  }' as v"
                                            << R"("{  }")";
    QTest::newRow("array text is nested") << "select '[1,\"x\"]' as v"
                                          << R"([1,"x"])";
    // The concatenation builds '[1,]x]', which starts with '[' and ends with ']' but fails to
    // parse, so it stays text.
    QTest::newRow("broken array stays text") << "select '[1,' || ']x]' as v"
                                             << R"("[1,]x]")";
    // Null, integer and real values keep their JSON types.
    QTest::newRow("null is null") << "select null as v"
                                  << "null";
    QTest::newRow("integer") << "select 42 as v"
                             << "42";
    QTest::newRow("real") << "select 2.5 as v"
                          << "2.5";
    QTest::newRow("text") << "select '中文' as v"
                          << R"("中文")";
}

void tst_ClsDAC::toJson()
{
    QFETCH(QString, select);
    QFETCH(QString, expected);
    clsDAC dac(m_db);
    clsDACResult r = dac.execSql(select);
    // false asks for an array of row objects; true, used in the next test, asks for a single
    // object.
    const QJsonDocument doc = r.toJson(false);
    QVERIFY(doc.isArray());
    QCOMPARE(doc.array().size(), 1);
    const QJsonValue v = doc.array().at(0).toObject().value(QStringLiteral("v"));
    // The value is wrapped in a one-element array because QJsonDocument serialises only arrays and
    // objects; the expected text is wrapped the same way before the comparison.
    const QString got = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    QCOMPARE(got, QStringLiteral("[%1]").arg(expected));
}

void tst_ClsDAC::toJsonSingleAndEmpty()
{
    clsDAC dac(m_db);
    // Converters: by column name, for plain values and for parsed arrays.
    QMap<QString, clsDACResult::Converter> converters;
    // Converters are looked up by column name and receive the cell after JSON parsing, so 'list'
    // receives the array parsed from '[1,2,3]' and returns its size, 3.
    converters.insert(QStringLiteral("name"), [](const QVariant& v) { return QVariant(v.toString().toUpper()); });
    converters.insert(QStringLiteral("list"), [](const QVariant& v) { return QVariant(v.toJsonArray().size()); });
    clsDACResult r = dac.execSql(QStringLiteral("select id, name, '[1,2,3]' as list from t order by id"));
    // With true, only the first row comes back, as an object: id 1 and the converted name ONE,
    // although two rows match.
    const QJsonDocument one = r.toJson(true, converters);
    QVERIFY(one.isObject());
    QCOMPARE(one.object(), (QJsonObject{{"id", 1}, {"name", "ONE"}, {"list", 3}}));

    clsDACResult none = dac.execSql(QStringLiteral("select id from t where id > 99"));
    // With no rows, single mode gives an empty object and array mode gives an empty array. A fresh
    // result is used for each call because toJson moves the cursor, as the next test shows.
    QCOMPARE(none.toJson(true), QJsonDocument(QJsonObject()));
    clsDACResult none2 = dac.execSql(QStringLiteral("select id from t where id > 99"));
    QCOMPARE(none2.toJson(false), QJsonDocument(QJsonArray()));
}

void tst_ClsDAC::toJsonWalksFromCurrentRow()
{
    clsDAC dac(m_db);
    clsDACResult r = dac.execSql(QStringLiteral("select id from t order by id"));
    QVERIFY(r.next()); // row 1 already passed
    // After one next() the cursor is on row 1, yet the output holds only id 2, so toJson goes on
    // calling next() from where the cursor stands and does not repeat the current row.
    QCOMPARE(r.toJson(false).array(), (QJsonArray{QJsonObject{{"id", 2}}}));
    QCOMPARE(r.toJson(false).array(), QJsonArray()); // nothing left
}

// ---- clsDAC -----------------------------------------------------------------

void tst_ClsDAC::closeGivesBackOnce()
{
    DBUtil* other = DBOper::Instance()->Uitl(m_db); // a second holder keeps the registry busy
    {
        clsDAC dac(m_db);
        QVERIFY(!dac.dbUtil()->isNull());
        // Two names are registered, one for other and one for dac, so each holder gets its own
        // connection name.
        QCOMPARE(DBOper::Instance()->connectionNames().size(), 2);
        // closeDB gives back dac's connection at once, leaving only other's entry.
        dac.closeDB();
        QCOMPARE(DBOper::Instance()->connectionNames().size(), 1);
        dac.closeDB(); // does nothing
        // After closeDB, execSql still returns a result object, but it yields no row.
        QVERIFY(!dac.execSql(QStringLiteral("select 1")).next());
    } // the destructor gives back nothing more
    // Only other's name remains and its open count is still 1, so neither the second closeDB nor
    // the destructor touched it.
    QCOMPARE(DBOper::Instance()->connectionNames(), QStringList{other->connectionName()});
    QCOMPARE(other->openCount(), 1);
    DBOper::Instance()->Close(other, false);
}

void tst_ClsDAC::copiesHoldTheirOwn()
{
    // Held by unique_ptr so the original can be destroyed while the copy lives on.
    auto first = std::make_unique<clsDAC>(m_db);
    clsDAC copy(*first);
    // Copying a clsDAC shares the same DBUtil and raises its open count to 2 instead of opening a
    // second connection.
    QCOMPARE(copy.dbUtil(), first->dbUtil());
    QCOMPARE(copy.dbUtil()->openCount(), 2);
    first.reset();
    // Destroying the original takes the count back to 1, and the copy still runs queries.
    QCOMPARE(copy.dbUtil()->openCount(), 1);
    clsDACResult r = copy.execSql(QStringLiteral("select count(*) from t"));
    QVERIFY(r.next());
    QCOMPARE(r.value(0).toInt(), 2);
    r = clsDACResult();

    clsDAC assigned(m_db);
    // After assignment, assigned shares copy's DBUtil and its own entry is given back, so only one
    // connection name remains.
    assigned = copy;
    QCOMPARE(assigned.dbUtil(), copy.dbUtil());
    QCOMPARE(DBOper::Instance()->connectionNames().size(), 1);
}

void tst_ClsDAC::unopenablePathHoldsPlaceholder()
{
    // A program's default connection must not be picked up by results that
    // have no connection of their own.
    {
        // Opens Qt's default connection on the real test file, so a query that ran on it would
        // return a row.
        QSqlDatabase def = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        def.setDatabaseName(m_db);
        QVERIFY(def.open());
    }
    // The folder does not exist, so the DBUtil cannot open the file and holds a placeholder.
    clsDAC dac(m_dir->filePath(QStringLiteral("no/such/folder/x.db3")));
    QVERIFY(dac.dbUtil()->isNull());
    clsDACResult r = dac.execSql(QStringLiteral("select 1"));
    // Every read on a result from the placeholder gives nothing: no row, an invalid value and an
    // empty JSON array.
    QVERIFY(!r.next());
    QVERIFY(!r.value(0).isValid());
    QCOMPARE(r.toJson(false), QJsonDocument(QJsonArray()));
    // Comparing driver pointers checks that none of these queries, including a default-constructed
    // result, is bound to the default connection opened above.
    QVERIFY(r.query().driver() != QSqlDatabase::database().driver());
    QVERIFY(clsDACResult().query().driver() != QSqlDatabase::database().driver());
    QVERIFY(dac.dbUtil()->Query().driver() != QSqlDatabase::database().driver());
    // The result is dropped before the default connection is closed and removed.
    r = clsDACResult();
    QSqlDatabase::database().close();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    // Exec on an unopenable path returns false and leaves no entry in the registry or in Qt's
    // connection list.
    QVERIFY(!clsDAC::Exec(m_dir->filePath(QStringLiteral("no/such/folder/x.db3")), QStringLiteral("select 1")));
    QCOMPARE(DBOper::Instance()->connectionNames(), QStringList());
    // qtConnections lists the Qt connection names that start with the given prefix, the prefix the
    // registry's own names use.
    QCOMPARE(dbtest::qtConnections(QStringLiteral("cond_sqlite_")), QStringList());
}

void tst_ClsDAC::execInOwnTransaction()
{
    // Exec commits on success, so pyQuery, which reads the file outside the registry, sees the new
    // row at once.
    QVERIFY(clsDAC::Exec(m_db, QStringLiteral("insert into t values(3, 'three', null)")));
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select name from t where id = 3")), QStringLiteral("three"));

    // The transaction methods of a held connection.
    clsDAC dac(m_db);
    // Rolling back the first delete keeps every row; the second transaction deletes only id 1 and
    // commits, which leaves 2 and 3.
    dac.transaction();
    dac.execSql(QStringLiteral("delete from t"));
    dac.rollback();
    dac.transaction();
    dac.execSql(QStringLiteral("delete from t where id = 1"));
    dac.commit();
    // closeDB gives back the connection before pyQuery reads the file and before cleanup checks
    // the registry.
    dac.closeDB();
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select group_concat(id) from t")), QStringLiteral("2,3"));
}

void tst_ClsDAC::execFailureRollsBack()
{
    // id 1 already exists, so the insert fails on the primary key, and the second statement is not
    // valid SQL. Both return false and the row count stays 2.
    QVERIFY(!clsDAC::Exec(m_db, QStringLiteral("insert into t values(1, 'duplicate key', null)")));
    QVERIFY(!clsDAC::Exec(m_db, QStringLiteral("this is not sql")));
    QCOMPARE(dbtest::pyQuery(m_db, QStringLiteral("select count(*) from t")), QStringLiteral("2"));
    // Nothing is left locked: the next statement goes through.
    QVERIFY(clsDAC::Exec(m_db, QStringLiteral("update t set name = 'uno' where id = 1")));
}

// Runs the tests without a GUI application; they use only SQL and files.
QTEST_GUILESS_MAIN(tst_ClsDAC)
#include "tst_clsdac.moc"
