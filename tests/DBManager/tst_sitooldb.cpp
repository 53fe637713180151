/*
 * Runs the sitool program beside this test as a separate process and checks its "db query"
 * subcommand. Rows come back as one JSON array on standard output. A failure leaves standard
 * output empty, writes one error line and exits with 1 or 2. initTestCase must run first: it
 * builds a temporary library database and MASTER.DB3 in the application's DATABASE folder, which
 * cleanupTestCase deletes. Every case goes through sitool(), which can set the working folder so
 * relative database names resolve there.
 */
#include "DbTestUtil.h"
#include "SitoolRunner.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// The real sitool program, copied into this test's folder so that its
// application directory (and so its DATABASE folder) is this test's own.
class tst_SitoolDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("lib.db3"));
        // The two rows differ on purpose: a non-ASCII name against null, text that parses as JSON
        // against text that does not, and char(1) against char(0).
        QCOMPARE(dbtest::makeDb(m_db, {QStringLiteral("create table t(id integer, name text, flag text, doc text)"),
                                       QStringLiteral("insert into t values(1, '砂浆', char(1), '{\"a\":[1,2]}')"),
                                       QStringLiteral("insert into t values(2, null, char(0), '[]x')")}),
                 QString());
        // The DATABASE folder beside the program is where the name MASTER resolves in
        // accessorName; dropping the table first means a rerun still leaves exactly one row.
        m_master = QCoreApplication::applicationDirPath() + QStringLiteral("/DATABASE/MASTER.DB3");
        QCOMPARE(dbtest::makeDb(m_master, {QStringLiteral("drop table if exists Programersys"),
                                           QStringLiteral("create table Programersys(Id, Name)"),
                                           QStringLiteral("insert into Programersys values(7, '所在地区')")}),
                 QString());
    }

    void cleanupTestCase()
    {
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/DATABASE")).removeRecursively();
    }

    void rowsAsJson()
    {
        const Run r = sitool({"db", "query", m_db, "select id, name, flag, doc from t order by id"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &pe);
        QCOMPARE(pe.error, QJsonParseError::NoError);
        // Text holding valid JSON comes back nested, '[]x' stays a plain string, and the char(1)
        // and char(0) flags come back as true and false.
        const QJsonArray expected{
            QJsonObject{{"id", 1}, {"name", "砂浆"}, {"flag", true}, {"doc", QJsonObject{{"a", QJsonArray{1, 2}}}}},
            QJsonObject{{"id", 2}, {"name", QJsonValue::Null}, {"flag", false}, {"doc", "[]x"}}};
        QCOMPARE(doc.array(), expected);
    }

    void accessorName()
    {
        const Run r = sitool({"db", "query", "MASTER", "select Id from main.Programersys where Name = '所在地区'"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("[{\"Id\":7}]"));
    }

    void relativePathFromCurrentFolder()
    {
        // The bare name lib.db3 finds the file only because the working folder is the temporary
        // directory.
        const Run r = sitool({"db", "query", "lib.db3", "select count(*) as n from t"}, m_dir.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("[{\"n\":2}]"));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QStringList{"db", "query", "nope.db3", "select 1"} << 1 << "no database file";
        // No UNITDECIMALS.DB3 is made in initTestCase, so the error names the file that was looked
        // for.
        QTest::newRow("accessor whose file is missing")
            << QStringList{"db", "query", "UNITDECIMALS", "select 1"} << 1 << "UNITDECIMALS.DB3";
        QTest::newRow("bad statement") << QStringList{"db", "query", "@", "select nope from t"} << 1
                                       << "no such column";
        QTest::newRow("no statement") << QStringList{"db", "query", "@"} << 2 << "usage";
        QTest::newRow("unknown subcommand") << QStringList{"db", "drop", "@", "t"} << 2 << "usage";
    }

    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Any argument that is exactly "@" becomes m_db, whose path is known only once
        // initTestCase has run.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^@$")), m_db);
        const Run r = sitool(args, m_dir.path());
        QCOMPARE(r.exitCode, code);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1); // one line
        // A query never creates a database.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("nope.db3"))));
        // Checked after every row, so no failing query, whether by missing path or by accessor
        // name, may leave a new file behind.
        QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/DATABASE/UNITDECIMALS.DB3"));
    }

private:
    using Run = sitooltest::Run;

    // The copy of sitool beside this test, run in cwd.
    static Run sitool(const QStringList& args, const QString& cwd = QString())
    {
        return sitooltest::run(QCoreApplication::applicationDirPath() + QStringLiteral("/sitool"), args, QByteArray(),
                               cwd);
    }

    QTemporaryDir m_dir;
    QString m_db;
    QString m_master;
};

QTEST_GUILESS_MAIN(tst_SitoolDb)
#include "tst_sitooldb.moc"
