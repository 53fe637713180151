// sitool md5 / taskkey, run as the real program.
#include "SitoolRunner.h"

#include <QtTest>

using sitooltest::Run;
using sitooltest::sitool;

// Runs sitool as a separate process and checks its exit code, standard output and standard error.
class tst_SitoolCore : public QObject
{
    Q_OBJECT
private slots:
    void md5();
    void taskKeyRoundTrip();
    void taskKeyCheck_data();
    void taskKeyCheck();
};

void tst_SitoolCore::md5()
{
    QTemporaryDir dir;
    // A non-ASCII file name checks that paths are passed through and printed correctly.
    QFile f(dir.filePath(QStringLiteral("工程.bin")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    Run r = sitool({QStringLiteral("md5"), f.fileName()});
    QCOMPARE(r.exitCode, 0);
    // The lowercase hex digest of the three bytes, then a newline.
    QCOMPARE(r.out, QStringLiteral("900150983cd24fb0d6963f7d28e17f72\n"));

    r = sitool({QStringLiteral("md5"), dir.filePath(QStringLiteral("missing"))});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err, QStringLiteral("sitool: no such file: %1\n").arg(dir.filePath(QStringLiteral("missing"))));
    // A missing argument is a usage error, exit code 2, distinct from the failure code 1.
    QCOMPARE(sitool({QStringLiteral("md5")}).exitCode, 2);
}

void tst_SitoolCore::taskKeyRoundTrip()
{
    const Run made = sitool({QStringLiteral("taskkey"), QStringLiteral("new")});
    QCOMPARE(made.exitCode, 0);
    // Exactly one JSON object with key V1 whose value has 11 or 12 digits, followed by a newline.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{\"V1\":\"\\d{11,12}\"\\}\\n$")).match(made.out).hasMatch(),
             qPrintable(made.out));
    // trimmed removes the trailing newline before the key is passed back as an argument.
    const Run checked = sitool({QStringLiteral("taskkey"), QStringLiteral("check"), made.out.trimmed()});
    QCOMPARE(checked.exitCode, 0);
    QCOMPARE(checked.out, QStringLiteral("2\n"));
}

void tst_SitoolCore::taskKeyCheck_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::newRow("valid") << QStringList{"taskkey", "check", R"({"V1":"123456789052"})"} << 0 << "2\n";
    // Changing a single digit makes the check fail: exit 1 and "3" printed instead of "2".
    QTest::newRow("changed digit") << QStringList{"taskkey", "check", R"({"V1":"123456789152"})"} << 1 << "3\n";
    QTest::newRow("not a key") << QStringList{"taskkey", "check", "hello"} << 1 << "";
    // Usage errors exit with 2 and print nothing on standard output.
    QTest::newRow("no subcommand") << QStringList{"taskkey"} << 2 << "";
    QTest::newRow("unknown subcommand") << QStringList{"taskkey", "make"} << 2 << "";
    QTest::newRow("check without key") << QStringList{"taskkey", "check"} << 2 << "";
}

void tst_SitoolCore::taskKeyCheck()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    const Run r = sitool(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    // Standard error is empty exactly when the exit code is 0, so every failing row must report
    // something there.
    QCOMPARE(r.err.isEmpty(), exitCode == 0);
}

QTEST_GUILESS_MAIN(tst_SitoolCore)
#include "tst_sitool_core.moc"
