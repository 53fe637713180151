// sitool service call | start | watch, run as a user runs them: the service is
// started by sitool itself from its application directory.
#include "SitoolRunner.h"

#include "platform/os/Process.h"
#include "platform/os/ProgramProcesses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using sitooltest::sitool;

namespace {

// Ends, when it goes, the services this test started. Their ids are those
// sitool service start printed for this test's runtime folder (KAL_RUNTIME_DIR
// of the test, or the other folder it sets); a process is ended only while it
// still runs the service program of the sitool tried here (its application
// directory), so a service of another installation is never touched, nor a
// process id that another program got meanwhile.
class OwnServices
{
public:
    OwnServices()
        : m_program(QFileInfo(QFileInfo(QStringLiteral(SITOOL_BIN)).absolutePath() + QStringLiteral("/ZIRovorad.exe"))
                        .canonicalFilePath())
    {
    }
    OwnServices(const OwnServices&) = delete;
    OwnServices& operator=(const OwnServices&) = delete;
    ~OwnServices()
    {
        for (qint64 pid : m_pids) {
            if (isOurs(pid) && os::terminateProcess(pid))
                os::waitForProcessEnd(pid, 10000);
        }
    }
    // Takes the pid that sitool service start printed; true when it is a
    // service of this test's application directory.
    bool add(qint64 pid)
    {
        if (!isOurs(pid))
            return false;
        m_pids << pid;
        return true;
    }

private:
    bool isOurs(qint64 pid) const
    {
        return pid > 0 && os::processExists(pid) && !m_program.isEmpty() &&
               QFileInfo(os::processExecutablePath(pid)).canonicalFilePath() == m_program;
    }

    QString m_program;
    QList<qint64> m_pids;
};

// The pid at the end of "ZIRovorad.exe started, pid N".
qint64 printedPid(const QString& out)
{
    return out.section(QLatin1Char(' '), -1).trimmed().toLongLong();
}

} // namespace

class tst_SitoolService : public QObject
{
    Q_OBJECT

private slots:
    void badArguments_data();
    void badArguments();
    void noService();
    void startCallWatch();
};

void tst_SitoolService::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no subcommand") << QStringList{"service"};
    QTest::newRow("unknown subcommand") << QStringList{"service", "ping"};
    QTest::newRow("call without JSON") << QStringList{"service", "call"};
    QTest::newRow("call with text that is not an object") << QStringList{"service", "call", "[1,2]"};
    QTest::newRow("call with a bad time-out") << QStringList{"service", "call", "{\"cmd\":\"echo\"}", "--timeout", "x"};
    QTest::newRow("call with an unknown option") << QStringList{"service", "call", "{\"cmd\":\"echo\"}", "--fast"};
    QTest::newRow("start with an argument") << QStringList{"service", "start", "now"};
    QTest::newRow("watch with zero seconds") << QStringList{"service", "watch", "--seconds", "0"};
}

void tst_SitoolService::badArguments()
{
    QFETCH(QStringList, args);
    const sitooltest::Run r = sitool(args);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY(r.out.isEmpty());
}

void tst_SitoolService::noService()
{
    const sitooltest::Run r = sitool({"service", "call", R"({"cmd":"echo","data":1})", "--timeout", "300"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.contains(QStringLiteral("no reply")));
}

void tst_SitoolService::startCallWatch()
{
    OwnServices started;
    sitooltest::Run r = sitool({"service", "start"});
    const qint64 servicePid = printedPid(r.out);
    QVERIFY(started.add(servicePid));
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("ZIRovorad.exe started, pid ")), qPrintable(r.out + r.err));
    r = sitool({"service", "start"});
    QCOMPARE(r.out.trimmed(), QStringLiteral("ZIRovorad.exe was running, pid %1").arg(servicePid));

    // The service of another runtime folder serves other slots: a new one is
    // started for this folder, and said so.
    {
        QTemporaryDir other;
        QVERIFY(other.isValid());
        const QByteArray saved = qgetenv("KAL_RUNTIME_DIR");
        const bool wasSet = qEnvironmentVariableIsSet("KAL_RUNTIME_DIR");
        qputenv("KAL_RUNTIME_DIR", QFile::encodeName(other.path() + "/kal"));
        r = sitool({"service", "start"});
        if (wasSet)
            qputenv("KAL_RUNTIME_DIR", saved);
        else
            qunsetenv("KAL_RUNTIME_DIR");
        const qint64 otherPid = printedPid(r.out);
        QVERIFY2(r.out.startsWith(QStringLiteral("ZIRovorad.exe started, pid ")), qPrintable(r.out + r.err));
        QVERIFY(otherPid != servicePid);
        QVERIFY(started.add(otherPid));
        QVERIFY(os::terminateProcess(otherPid));
        QVERIFY(os::waitForProcessEnd(otherPid, 10000));
    }

    r = sitool({"service", "call", R"({"cmd":"echo","data":{"工程":1}})"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("{\"code\":0,\"data\":{\"工程\":1}}\n"));
    r = sitool({"service", "call", R"({"cmd":"echo","data":2})", "--async"});
    QCOMPARE(r.out, QStringLiteral("{\"code\":0,\"data\":2}\n"));
    r = sitool({"service", "call", R"({"cmd":"version"})", "--library"});
    QCOMPARE(r.out, QStringLiteral("{\"code\":0,\"data\":\"zTranKal stand-in 1.0\"}\n"));
    r = sitool({"service", "call", R"({"cmd":"silent"})", "--timeout", "500"});
    QCOMPARE(r.exitCode, 1);

    // A watcher prints what the service sends to every client it knows.
    QProcess watcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    watcher.setProcessEnvironment(env);
    watcher.start(QStringLiteral(SITOOL_BIN), {"service", "watch", "--seconds", "20"});
    QVERIFY(watcher.waitForStarted(10000));
    const QString watcherPid = QString::number(watcher.processId());
    QElapsedTimer t;
    t.start();
    bool known = false;
    while (!known && t.elapsed() < 15000) {
        r = sitool({"service", "call", R"({"cmd":"stats"})"});
        const QJsonArray clients =
            QJsonDocument::fromJson(r.out.toUtf8()).object().value("data").toObject().value("clients").toArray();
        for (const QJsonValue& c : clients)
            known = known || QString::number(qint64(c.toObject().value("pid").toDouble())) == watcherPid;
        if (!known)
            QThread::msleep(200);
    }
    QVERIFY(known);
    r = sitool({"service", "call", R"({"cmd":"notify","data":{"text":"价格已更新","count":2,"all":true}})"});
    QCOMPARE(r.exitCode, 0);
    QString seen;
    t.restart();
    while (seen.count(QLatin1Char('\n')) < 2 && t.elapsed() < 15000) {
        watcher.waitForReadyRead(500);
        seen += QString::fromUtf8(watcher.readAllStandardOutput());
    }
    const QStringList lines = seen.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(lines.at(1).toUtf8()).object().value("text").toString(),
             QStringLiteral("价格已更新"));
    watcher.kill();
    watcher.waitForFinished(10000);

    r = sitool({"service", "call", R"({"cmd":"quit"})"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(os::waitForProcessEnd(servicePid, 10000));
}

QTEST_MAIN(tst_SitoolService)
#include "tst_sitool_service.moc"
