/*
 * Tests how SetVer switches kinds on from cfg/switches.ini beside the program. Each test writes or
 * removes that file, calls SetVer, and checks the isE flags and the log files written. The flags
 * carry over between tests: switchesTurnKindsOn leaves kinds on, and setVerNeverTurnsKindsOff
 * depends on that and on the file it wrote, so the tests must run in order. initTestCase removes
 * cfg so the first test sees no switches file, and cleanupTestCase removes both folders.
 */
#include "logging/LogManagement.h"

#include <QtTest>

// SetVer asks the service library (here its stand-in, which answers from
// cfg/switches.ini beside this program) which kinds to switch on.
class tst_LogSwitches : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void withoutSwitchesFileOnlyErrors();
    void emptyAnswerLeavesKindOff();
    void switchesTurnKindsOn();
    void setVerNeverTurnsKindsOff();

private:
    void writeSwitches(const QByteArray& body);
    QString cfgDir() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/cfg"); }
    QString logDir() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/log"); }
};

void tst_LogSwitches::writeSwitches(const QByteArray& body)
{
    QDir().mkpath(cfgDir());
    QFile f(cfgDir() + QStringLiteral("/switches.ini"));
    // Truncate replaces the file left by an earlier test instead of adding to it.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(body);
}

void tst_LogSwitches::initTestCase()
{
    QDir(cfgDir()).removeRecursively();
}

void tst_LogSwitches::init()
{
    QDir(logDir()).removeRecursively();
}

void tst_LogSwitches::cleanupTestCase()
{
    QDir(cfgDir()).removeRecursively();
    QDir(logDir()).removeRecursively();
}

void tst_LogSwitches::withoutSwitchesFileOnlyErrors()
{
    LogManagement::SetVer(QStringLiteral("1.0"));
    QVERIFY(LogManagement::isE2);
    QVERIFY(!LogManagement::isE1 && !LogManagement::isE3 && !LogManagement::isE4 && !LogManagement::isE5 &&
            !LogManagement::isE6 && !LogManagement::isE7);
    // All seven kinds are tried, but only the error file may appear.
    for (int kind = 0; kind < 7; ++kind)
        LogManagement::logRecord(kind, "x");
    QCOMPARE(QDir(logDir()).entryList(QDir::Files),
             QStringList{QStringLiteral("err_1.0_%1.log").arg(LogManagement::loadStamp())});
}

void tst_LogSwitches::emptyAnswerLeavesKindOff()
{
    // An empty value counts as no answer, so these kinds stay off.
    writeSwitches("[switches]\ne1=\ne4=\n");
    LogManagement::SetVer(QStringLiteral("1.1"));
    QVERIFY(!LogManagement::isE1);
    QVERIFY(!LogManagement::isE4);
}

void tst_LogSwitches::switchesTurnKindsOn()
{
    // Keys e1, e4 and e7 turn on isE1, isE4 and isE7. showBat sets none of the kind flags checked
    // below.
    writeSwitches("[switches]\ne1=1\ne4=yes\ne7=on\nshowBat=1\n");
    LogManagement::SetVer(QStringLiteral("2.0"));
    QVERIFY(LogManagement::isE1);
    QVERIFY(LogManagement::isE4);
    QVERIFY(LogManagement::isE7);
    QVERIFY(!LogManagement::isE5);
    QVERIFY(!LogManagement::isE6);
    QVERIFY(!LogManagement::isE3); // panic has no switch key

    LogManagement::logRecord(0, "info", 1);
    LogManagement::logRecord(3, "e4");
    LogManagement::logRecord(4, "e5");
    LogManagement::logRecord(6, "debug");
    const QString stamp = LogManagement::loadStamp();
    // Sorted by name. e5 is missing because isE5 stayed off, and there is no err file because no
    // error was written.
    QStringList expected{QStringLiteral("debug_2.0_%1.log").arg(stamp), QStringLiteral("e4_2.0_%1.log").arg(stamp),
                         QStringLiteral("info_2.0_%1.log").arg(stamp)};
    QCOMPARE(QDir(logDir()).entryList(QDir::Files, QDir::Name), expected);
    QFile info(logDir() + QStringLiteral("/info_2.0_%1.log").arg(stamp));
    QVERIFY(info.open(QIODevice::ReadOnly));
    // The info file holds just this one record.
    QVERIFY(info.readAll().endsWith("] info 1\n"));
}

void tst_LogSwitches::setVerNeverTurnsKindsOff()
{
    // The remove succeeds only if the previous test's file still exists, which ties this test to
    // running after switchesTurnKindsOn.
    QVERIFY(QFile::remove(cfgDir() + QStringLiteral("/switches.ini")));
    LogManagement::SetVer(QStringLiteral("3.0"));
    QVERIFY(LogManagement::isE1);
    QVERIFY(LogManagement::isE4);
    QVERIFY(LogManagement::isE7);
    writeSwitches("[switches]\ne1=0\n"); // "0" is a non-empty answer: still on
    LogManagement::SetVer(QStringLiteral("3.1"));
    QVERIFY(LogManagement::isE1);
    LogManagement::logRecord(0, "still");
    // The info file now carries the new version in its name.
    QVERIFY(QFile::exists(logDir() + QStringLiteral("/info_3.1_%1.log").arg(LogManagement::loadStamp())));
}

QTEST_GUILESS_MAIN(tst_LogSwitches)
#include "tst_logswitches.moc"
