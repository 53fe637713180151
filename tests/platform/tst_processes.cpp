/*
 * Tests the process helpers in os against peer processes whose image name is ospeer. The tests
 * cover listing processes by image name with their arguments and command lines, and ending a
 * process by id. They also check that ids which would reach a group or every process are refused.
 * Other tests start a detached program whose arguments must arrive unchanged, and check that a
 * failed start reports the exact reason every time. The last ones cover the single-instance mutex
 * and the quoting rules of joinCommandLine.
 */
#include "platform/os/Process.h"
#include "platform/os/SingleInstanceMutex.h"

#include "PeerProcess.h"
#include "TestRuntimeDir.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

// Polls every 10 ms until path exists or timeoutMs passes, then parses it. A missing file, an open
// failure or text that is not a JSON object all give an empty object, so the caller's comparisons
// fail instead of hanging.
QJsonObject waitForJson(const QString& path, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path) && timer.elapsed() < timeoutMs)
        QThread::msleep(10);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

class tst_Processes : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_runtime.use()); }

    void listsProcessesOfAnImageWithTheirCommandLines()
    {
        PeerProcess a;
        PeerProcess b;
        QVERIFY(a.start({"wait", "zAze", "C:/Program Files/app"}));
        QVERIFY(b.start({"wait", "other"}));
        QCOMPARE(a.nextLine(), QByteArray("ready"));
        QCOMPARE(b.nextLine(), QByteArray("ready"));

        const QList<os::ProcessInfo> list = os::listProcesses(QStringLiteral("OSPEER")); // letter case ignored
        QList<qint64> pids;
        for (const os::ProcessInfo& p : list) {
            QCOMPARE(p.imageName, QStringLiteral("ospeer"));
            pids << p.pid;
            if (p.pid == a.pid()) {
                QCOMPARE(p.arguments, QStringList({PeerProcess::program(), "wait", "zAze", "C:/Program Files/app"}));
                // Only the argument with a space is quoted; the others appear as given, joined by
                // single spaces.
                QCOMPARE(p.commandLine, PeerProcess::program() + " wait zAze \"C:/Program Files/app\"");
            }
        }
        QVERIFY(pids.contains(a.pid()));
        QVERIFY(pids.contains(b.pid()));
        // The test process is not an ospeer image, so it must not be listed.
        QVERIFY(!pids.contains(QCoreApplication::applicationPid()));
        QCOMPARE(os::processCommandLine(b.pid()), PeerProcess::program() + " wait other");
        QCOMPARE(os::processImageName(b.pid()), QStringLiteral("ospeer"));
        // Apart from letter case the name must match exactly, so an added .exe suffix matches
        // nothing.
        QVERIFY(os::listProcesses(QStringLiteral("ospeer.exe")).isEmpty());
    }

    void terminateEndsTheProcess()
    {
        PeerProcess peer;
        QVERIFY(peer.start({"wait"}));
        QCOMPARE(peer.nextLine(), QByteArray("ready"));
        const qint64 pid = peer.pid();
        QVERIFY(os::processExists(pid));
        QString error;
        QVERIFY2(os::terminateProcess(pid, &error), qPrintable(error));
        QVERIFY(os::waitForProcessEnd(pid, 5000)); // ended, even while not yet reaped
        for (const os::ProcessInfo& p : os::listProcesses(QStringLiteral("ospeer")))
            QVERIFY(p.pid != pid);
        QVERIFY(peer.process().waitForFinished(5000));
        // QProcess reports a peer ended by terminateProcess as CrashExit, not as a normal exit.
        QCOMPARE(peer.process().exitStatus(), QProcess::CrashExit);
    }

    void terminateRefusesBadIds_data()
    {
        QTest::addColumn<qint64>("pid");
        // Each row is an id that terminateProcess must reject with a reason and without touching
        // any process.
        QTest::newRow("zero (would be the process group)") << qint64(0);
        QTest::newRow("minus one (would be every process)") << qint64(-1);
        QTest::newRow("negative (would be a group)") << -QCoreApplication::applicationPid();
        QTest::newRow("no such process") << qint64(0x7ffffff0);
        QTest::newRow("beyond 32 bits") << (qint64(1) << 40);
    }

    void terminateRefusesBadIds()
    {
        QFETCH(qint64, pid);
        QString error;
        QVERIFY(!os::terminateProcess(pid, &error));
        QVERIFY(!error.isEmpty());
        // processExists answers false for the same ids, so the two functions agree on what counts
        // as a usable id.
        QVERIFY(!os::processExists(pid));
    }

    // The arguments reach the program as given: nothing is expanded,
    // split or run by a shell.
    void startDetachedPassesArgumentsUnchanged()
    {
        const QString out = m_runtime.tempPath() + "/args.json";
        const QString marker = m_runtime.tempPath() + "/marker";
        // Each argument is one that a shell would change: spaces, command substitution in two
        // forms, a glob, an empty string, a quote, trailing backslashes and non-Latin text.
        const QStringList args = {
            out, "zAze", "two words", "$(touch " + marker + ")", "`touch " + marker + "`; touch " + marker,
            "*", "",     "quo\"te",   "back\\slash\\",           QStringLiteral("\u4e2d\u6587")};
        os::DetachedStart start;
        start.program = PeerProcess::program();
        // The peer's args mode takes the output path first, then writes its pid, its working
        // folder and the remaining arguments to that path as JSON.
        start.arguments = QStringList{"args"} + args;
        start.workingDirectory = m_runtime.tempPath();
        qint64 pid = 0;
        QString error;
        QVERIFY2(os::startDetached(start, &pid, &error), qPrintable(error));
        QVERIFY(pid > 0);
        const QJsonObject o = waitForJson(out);
        QCOMPARE(qint64(o.value("pid").toDouble()), pid);
        // The peer reports its working folder resolved, so the expected path is made canonical
        // too.
        QCOMPARE(o.value("cwd").toString(), QFileInfo(m_runtime.tempPath()).canonicalFilePath());
        QStringList got;
        for (const QJsonValue& v : o.value("args").toArray())
            got << v.toString();
        QCOMPARE(got, args.mid(1));
        // The marker would exist only if a shell had run one of the substitutions.
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(os::waitForProcessEnd(pid, 5000)); // nobody's zombie: it is not our child
    }

    void startDetachedFailsClearly_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        // expected is a fragment that must appear in the error text.
        QTest::newRow("missing program") << "/nonexistent/vuradorar.exe" << QString() << "not found";
        QTest::newRow("not executable") << "NOTEXEC" << QString() << "not executable";
        QTest::newRow("missing working folder") << "PEER"
                                                << "/nonexistent/folder"
                                                << "working folder";
        QTest::newRow("empty program") << QString() << QString() << "no program";
    }

    void startDetachedFailsClearly()
    {
        QFETCH(QString, program);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        // NOTEXEC and PEER are resolved here because the real paths depend on the runtime folder.
        if (program == QLatin1String("NOTEXEC")) {
            // A file created by QFile has no execute bits, so it exists but cannot be run.
            program = m_runtime.tempPath() + "/plain.txt";
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (program == QLatin1String("PEER")) {
            program = PeerProcess::program();
        }
        os::DetachedStart start;
        start.program = program;
        start.arguments = QStringList{"args", m_runtime.tempPath() + "/never.json"};
        start.workingDirectory = folder;
        // Starting from -5 shows that a failed start leaves pid untouched.
        qint64 pid = -5;
        QString error;
        QVERIFY(!os::startDetached(start, &pid, &error));
        QCOMPARE(pid, qint64(-5));
        QVERIFY2(error.contains(expected), qPrintable(error));
    }

    // The id of the new program and the reason it failed come from one
    // writer, so a failed start gives the true reason every time (the race
    // used to show about once in 30 runs).
    void startDetachedFailureReasonEveryTime()
    {
        // The owner may execute this file but exec rejects its contents, so the expected reason is
        // ENOEXEC, not a permission error.
        const QString notAProgram = m_runtime.tempPath() + "/not-a-program.exe";
        {
            QFile f(notAProgram);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\x7f\x01\x02 no program", 15));
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser));
        }
        // The expected texts are exact and built from the same strerror strings, so a reason that
        // is mixed up, partial or belongs to the other case fails.
        const QString missingFolder =
            QStringLiteral("working folder /nonexistent/folder: ") + QString::fromLocal8Bit(std::strerror(ENOENT));
        const QString badFormat =
            QStringLiteral("exec %1: %2").arg(notAProgram, QString::fromLocal8Bit(std::strerror(ENOEXEC)));
        // 300 runs of each failure so that a wrong reason that shows up only now and then is
        // caught.
        for (int run = 0; run < 300; ++run) {
            os::DetachedStart start;
            start.program = PeerProcess::program();
            start.arguments = QStringList{"args", m_runtime.tempPath() + "/never.json"};
            start.workingDirectory = QStringLiteral("/nonexistent/folder");
            QString error;
            // A null pid pointer is accepted when the caller does not need the id.
            QVERIFY(!os::startDetached(start, nullptr, &error));
            QVERIFY2(error == missingFolder, qPrintable(QStringLiteral("run %1: %2").arg(run).arg(error)));

            start.program = notAProgram;
            // With no working folder given, only the program itself can fail.
            start.workingDirectory.clear();
            QVERIFY(!os::startDetached(start, nullptr, &error));
            QVERIFY2(error == badFormat, qPrintable(QStringLiteral("run %1: %2").arg(run).arg(error)));
        }
    }

    void singleInstanceAnswersAlreadyExists()
    {
        const QString name = QStringLiteral("Kal Main Program");
        PeerProcess first;
        QVERIFY(first.start({"instance", name}));
        // The first peer prints 0 for a successful acquire; the second prints its failure code
        // while the first holds the name.
        QCOMPARE(first.nextLine(), QByteArray("0"));
        PeerProcess second;
        QVERIFY(second.start({"instance", name}));
        QCOMPARE(second.nextLine(), QByteArray("183"));

        os::SingleInstanceMutex here;
        QCOMPARE(here.acquire(name), os::ErrorAlreadyExists);
        // A failed acquire leaves the object not holding the name and gives a reason.
        QVERIFY(!here.isHeld());
        QVERIFY(!here.errorString().isEmpty());

        first.kill(); // death releases it
        QCOMPARE(here.acquire(name), 0);
        QVERIFY(here.isHeld());
        os::SingleInstanceMutex other;
        QCOMPARE(other.acquire(name), os::ErrorAlreadyExists); // a second one in this process too
        here.release();
        // After release the name is free again, even for another object in the same process.
        QCOMPARE(other.acquire(name), 0);
    }

    void joinCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringList{"a", "b"} << "a b";
        QTest::newRow("space") << QStringList{"C:/Program Files/x.exe", "zAze"} << "\"C:/Program Files/x.exe\" zAze";
        QTest::newRow("empty") << QStringList{"a", ""} << "a \"\"";
        QTest::newRow("quote") << QStringList{"say \"hi\""} << "\"say \\\"hi\\\"\"";
        QTest::newRow("trailing backslash") << QStringList{"C:\\a b\\"} << "\"C:\\a b\\\\\"";
        QTest::newRow("backslash alone") << QStringList{"C:\\dir\\"} << "C:\\dir\\";
    }

    void joinCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        QCOMPARE(os::joinCommandLine(args), line);
    }

private:
    TestRuntimeDir m_runtime;
};

QTEST_GUILESS_MAIN(tst_Processes)
#include "tst_processes.moc"
