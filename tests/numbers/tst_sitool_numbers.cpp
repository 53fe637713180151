// sitool round / amount / rate, run as the real program (which has the
// service-library stand-in beside it).
#include "SitoolRunner.h"

#include <QtTest>

using sitooltest::Run;
using sitooltest::sitool;

// Checks each sitool command by its exit code, standard output and standard error.
class tst_SitoolNumbers : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the arguments and the exact standard output; results() also demands an empty
    // standard error and exit code 0. Edge cases: --keep-zeros may come before the value, -2.5 at
    // 0 decimals prints -3, a result that rounds to zero prints an empty line, and rate prints 0
    // both for text with no percent or per-mille sign and for 1e400%, which no double can hold.
    void results_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::newRow("round") << QStringList{"round", "2.675", "2"} << "2.68\n";
        QTest::newRow("round keeping zeros") << QStringList{"round", "2.5", "2", "--keep-zeros"} << "2.50\n";
        QTest::newRow("flag first") << QStringList{"round", "--keep-zeros", "-2.5", "0"} << "-3\n";
        QTest::newRow("round to zero prints an empty line") << QStringList{"round", "0.001", "2"} << "\n";
        QTest::newRow("amount") << QStringList{"amount", "1005000"} << "壹佰万零伍仟元整\n";
        QTest::newRow("amount yn") << QStringList{"amount", "1005000", "--form", "yn"} << "壹佰万伍仟元整\n";
        QTest::newRow("amount rules") << QStringList{"amount", "1234", "--form=rules"}
                                      << "零拾(亿)零亿零仟(万)零佰(万)零拾(万)零万壹仟贰佰叁拾肆元\n";
        QTest::newRow("rate percent") << QStringList{"rate", "5%"} << "0.05\n";
        QTest::newRow("rate per mille") << QStringList{"rate", "5‰"} << "0.005\n";
        QTest::newRow("rate without sign") << QStringList{"rate", "5"} << "0\n";
        QTest::newRow("rate overflowing a double") << QStringList{"rate", "1e400%"} << "0\n";
    }

    void results()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        const Run r = sitool(args);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, out);
    }

    // A value of - reads one value per line of standard input and prints one line for each.
    // Traced: 1.005 gives 1.01, a blank line stays blank, -2.5\r\n loses its carriage return, 0
    // prints an empty line, a last line with no newline is still read, and the rate line x prints
    // 0.
    void columnFromStandardInput()
    {
        const Run r = sitool({"round", "-", "2"}, "1.005\n0.125\n\n-2.5\r\n0\n");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("1.01\n0.13\n\n-2.5\n\n"));
        QCOMPARE(r.err, QString());

        const Run a = sitool({"amount", "-", "--form", "yn"}, "1.5\n100");
        QCOMPARE(a.exitCode, 0);
        QCOMPARE(a.out, QStringLiteral("壹元伍角\n壹佰元整\n"));

        const Run rate = sitool({"rate", "-"}, "5%\n2‰\nx\n");
        QCOMPARE(rate.out, QStringLiteral("0.05\n0.002\n0\n"));
    }

    // A bad line prints an empty line in its place, so output stays aligned with input; the run
    // goes on, exits 1 and writes one error line naming the line.
    void badLineInColumnKeepsTheOthers()
    {
        const Run r = sitool({"round", "-", "1"}, "1.25\nabc\n2.25\n");
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QStringLiteral("1.3\n\n2.3\n"));
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY(r.err.contains(QLatin1String("line 2")));
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("value not a number") << QStringList{"round", "abc", "2"};
        QTest::newRow("decimals not a number") << QStringList{"round", "1.5", "two"};
        QTest::newRow("decimals out of range") << QStringList{"round", "1.5", "99"};
        QTest::newRow("missing decimals") << QStringList{"round", "1.5"};
        QTest::newRow("unknown option") << QStringList{"round", "1.5", "2", "--fast"};
        QTest::newRow("unknown form") << QStringList{"amount", "1", "--form", "roman"};
        QTest::newRow("form without value") << QStringList{"amount", "1", "--form"};
        QTest::newRow("two rates") << QStringList{"rate", "5%", "6%"};
        QTest::newRow("unknown command") << QStringList{"roundup", "1", "2"};
    }

    // Every bad command line must exit 2, print nothing to standard output and write exactly one
    // error line that starts with the program's name.
    void badArguments()
    {
        QFETCH(QStringList, args);
        const Run r = sitool(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY(r.err.startsWith(QLatin1String("sitool: ")));
    }

    void helpNamesTheCommands()
    {
        const Run r = sitool({"--help"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QLatin1String("round VALUE N [--keep-zeros]")));
        QVERIFY(r.out.contains(QLatin1String("amount VALUE [--form plain|yn|rules]")));
        QVERIFY(r.out.contains(QLatin1String("rate TEXT")));
        const Run v = sitool({"--version"});
        QCOMPARE(v.exitCode, 0);
        QVERIFY(v.out.startsWith(QLatin1String("sitool ")));
    }
};

QTEST_GUILESS_MAIN(tst_SitoolNumbers)
#include "tst_sitool_numbers.moc"
