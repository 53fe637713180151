// Prepar: finding, starting and ending the batch service of this application
// directory, with the reference service (vuradorar.exe beside the test) as a
// real process; the start-up mutex against a second process; the file routines.
#include "BatchFixture.h"
#include "HttpUtil/Prepar.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "SitoolRunner.h"
#include "platform/VevMain.h"
#include "platform/os/RuntimeDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// QTest runs these slots in the order they are declared, and the service tests depend on it:
// startOncePerDirectory leaves this directory's service running, otherInstallationNotCounted stops
// it, and shutDownProcess then expects BeginzBat to start a fresh one. Reordering them changes
// what each test finds.
class tst_Prepar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void filterTask_data();
    void filterTask();
    void startOncePerDirectory();
    void otherInstallationNotCounted();
    void shutDownProcess();
    void missingServiceExecutable();
    void startMutexInSecondProcess();
    void fileListCopy();
    void markerAndFolders();
    void sitoolBatch();

private:
    // The application directory that Prepar compares process paths against; the area.ini written
    // below and the TempData folder used by markerAndFolders live under it.
    static QString appDir() { return SharedInterface::GetAppPath(); }
    // Creates the parent folders first, because QFile::open does not create directories; a failed
    // QVERIFY here records the failure and returns from this helper only.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

void tst_Prepar::initTestCase()
{
    // The service executable must exist at the path Prepar computes, or every start below fails;
    // the two names are checked against fixed text.
    QVERIFY2(QFile::exists(Prepar::ZAzePath()), qPrintable(Prepar::ZAzePath()));
    QCOMPARE(Prepar::ZAzeName(), QStringLiteral("vuradorar"));
    QCOMPARE(Prepar::KalName(), QStringLiteral("Kal"));
    // The edition's version and the further value reach the service.
    writeFile(appDir() + "/cfg/area.ini", "[area]\nAreaVer=T-2024.1\nzAzeArg=extra value\n");
    // Reload makes the area.ini just written take effect before any start builds the service's
    // argument list; without it startOncePerDirectory would not find T-2024.1 and "extra value" in
    // the command line.
    VevMain::GetInstance()->Reload();
    // Each run begins with no service of this directory, whatever an earlier run left behind.
    batchtest::stopService();
}

void tst_Prepar::cleanupTestCase()
{
    // Stops the service so no process outlives the tests, then removes the configuration that
    // initTestCase wrote.
    batchtest::stopService();
    QFile::remove(appDir() + "/cfg/area.ini");
}

// Each row gives a process command line, the directory filterTask keeps against, and whether the
// entry survives. Only the executable's own folder counts: slashes of either kind, a trailing
// slash and letter case make no difference and a quoted path may hold spaces, while a sub-folder,
// the parent folder or the directory appearing only in an argument is dropped, as is an entry when
// either string is empty.
void tst_Prepar::filterTask_data()
{
    QTest::addColumn<QString>("cmdLine");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("kept");
    QTest::newRow("same folder") << "/opt/app/vuradorar.exe zAze v"
                                 << "/opt/app" << true;
    QTest::newRow("trailing slash") << "/opt/app/vuradorar.exe zAze v"
                                    << "/opt/app/" << true;
    QTest::newRow("back-slashes in line") << "C:\\Kal\\App\\vuradorar.exe zAze"
                                          << "C:/Kal/App" << true;
    QTest::newRow("back-slashes in path") << "C:/Kal/App/vuradorar.exe zAze"
                                          << "C:\\Kal\\App" << true;
    QTest::newRow("letter case") << "/Opt/APP/vuradorar.exe zAze"
                                 << "/opt/app" << true;
    QTest::newRow("quoted with spaces") << "\"/opt/my app/vuradorar.exe\" zAze"
                                        << "/opt/my app" << true;
    QTest::newRow("other folder") << "/opt/app2/vuradorar.exe zAze"
                                  << "/opt/app" << false;
    QTest::newRow("sub-folder") << "/opt/app/sub/vuradorar.exe zAze"
                                << "/opt/app" << false;
    QTest::newRow("parent folder") << "/opt/vuradorar.exe zAze"
                                   << "/opt/app" << false;
    QTest::newRow("folder only as argument") << "/usr/bin/vuradorar.exe /opt/app/x"
                                             << "/opt/app" << false;
    QTest::newRow("empty line") << ""
                                << "/opt/app" << false;
    QTest::newRow("empty path") << "/opt/app/vuradorar.exe"
                                << "" << false;
}

void tst_Prepar::filterTask()
{
    QFETCH(QString, cmdLine);
    QFETCH(QString, path);
    QFETCH(bool, kept);
    // One entry with image name, pid text and the row's command line; filterTask removes from this
    // list, in place, the entries that do not run from path.
    QList<tasklist> list{tasklist{"vuradorar.exe", "42", cmdLine}};
    Prepar::filterTask(&list, path);
    QCOMPARE(list.size(), kept ? 1 : 0);
    // A null list pointer is accepted and ignored; the test only needs the call to return.
    Prepar::filterTask(nullptr, path); // nothing happens
}

void tst_Prepar::startOncePerDirectory()
{
    // With the service stopped in initTestCase, the refreshed cache, the live check and the pid
    // all report no service.
    Prepar::zAzeStartInit();
    QVERIFY(!Prepar::isStartZaze());
    QVERIFY(!Prepar::IsStartCurrent());
    QCOMPARE(Prepar::GetZAzePid(), 0);

    QVERIFY(Prepar::startzBat());
    QVERIFY(Prepar::getStartService());
    // The start call returns before the service can take requests; its window appearing is the
    // sign that it serves.
    QVERIFY(batchtest::waitForServiceWindow());
    const int pid = Prepar::GetZAzePid();
    QVERIFY(pid > 0);
    QVERIFY(Prepar::IsStartCurrent());
    // The cache changes only with zAzeStartInit.
    QVERIFY(!Prepar::isStartZaze());
    Prepar::zAzeStartInit();
    QVERIFY(Prepar::isStartZaze());

    // The argument list arrived as startzBat built it, without a shell.
    const QString line = Prepar::wmiclist(pid);
    // wmiclist and wmiclist2 read a process's command line in two different ways, and both must
    // give the same text.
    QCOMPARE(line, Prepar::wmiclist2(pid));
    // The expected line is the executable path, zAze, the AreaVer value and the zAzeArg value;
    // that last value contains a space, so it appears quoted as a single argument.
    QCOMPARE(line, QStringLiteral("%1 zAze T-2024.1 \"extra value\"").arg(Prepar::ZAzePath()));
    // The process list is machine-wide (other tests and installations run
    // services of the same name): count the services of this directory.
    QList<tasklist> tasks = Prepar::TaskList(QStringLiteral("VURADORAR.EXE"));
    // The upper-case query still returns the service whose imageName is lower-case, as checked
    // below, so the name match ignores letter case.
    Prepar::filterTask(&tasks, appDir());
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(tasks.first().pid, QString::number(pid));
    QCOMPARE(tasks.first().imageName, QStringLiteral("vuradorar.exe"));
    // TaskList2 is a second way to list processes by name and must find the same single service
    // after filtering.
    QList<tasklist> tasks2 = Prepar::TaskList2(QStringLiteral("vuradorar.exe"));
    Prepar::filterTask(&tasks2, appDir());
    QCOMPARE(tasks2.size(), 1);

    // A second start, by startzBat or BeginzBat, leaves one service.
    // startzBat starts a second copy (it runs once its start returns), which
    // ends by itself because the first one serves; BeginzBat starts none.
    QVERIFY(Prepar::startzBat());
    QVERIFY(Prepar::BeginzBat());
    // Re-reads the machine-wide list on every call, so the timed comparison below sees the
    // duplicate copy end.
    auto services = [] {
        QList<tasklist> list = Prepar::TaskList(QStringLiteral("vuradorar.exe"));
        Prepar::filterTask(&list, appDir());
        return list;
    };
    // Polls for up to 20 s while the copy started by startzBat finds the first service serving and
    // exits.
    QTRY_COMPARE_WITH_TIMEOUT(services().size(), 1, 20000);
    // The survivor is the first service, and the cached pid has not moved to the duplicate.
    QCOMPARE(services().first().pid, QString::number(pid));
    QCOMPARE(Prepar::GetZAzePid(), pid);
}

// Another installation of the same executable, in a temporary folder, runs a service of the same
// image name; it must show in the machine-wide list but never count as this directory's service.
void tst_Prepar::otherInstallationNotCounted()
{
    batchtest::stopService();
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString copy = other.filePath("vuradorar.exe");
    QVERIFY(QFile::copy(Prepar::ZAzePath(), copy));
    qint64 otherPid = 0;
    // The copy runs with its own folder as working directory, so it serves under a window name
    // derived from that folder, not from appDir.
    QVERIFY(QProcess::startDetached(copy, {"zAze", "x"}, other.path(), &otherPid));
    // Never leave the other service behind, even when a check below fails.
    auto stopOther = qScopeGuard([otherPid] { Prepar::shutDownProcess(QString::number(otherPid)); });
    // The window name is zAze plus the ChannelKey of the installation folder, so the two
    // installations get different windows; this one appearing means the copy serves.
    const QString otherWindow = "zAze" + zAzeUtil::ChannelKey(other.path());
    QTRY_VERIFY_WITH_TIMEOUT(WindowProbe::find(otherWindow) != 0, 15000);

    // The other installation's service is listed (the list is machine-wide)
    // but not counted for this directory.
    QList<tasklist> all = Prepar::TaskList(QStringLiteral("vuradorar.exe"));
    // tasklist keeps the pid as text, so the number is compared in its string form.
    const auto isOther = [otherPid](const tasklist& t) { return t.pid == QString::number(otherPid); };
    QVERIFY(std::any_of(all.cbegin(), all.cend(), isOther));
    // This directory's service was stopped at the start of this test, so filtering by appDir must
    // drop the other installation's entry and leave nothing.
    Prepar::filterTask(&all, appDir());
    QVERIFY(all.isEmpty());
    // zAzeStartInit must not take the other installation for this one: no cached service, no live
    // one and pid 0.
    Prepar::zAzeStartInit();
    QVERIFY(!Prepar::isStartZaze());
    QVERIFY(!Prepar::IsStartCurrent());
    QCOMPARE(Prepar::GetZAzePid(), 0);
    // The guard is dismissed so the shutdown is not repeated when the scope ends, and the call
    // below is checked directly for success.
    stopOther.dismiss();
    QVERIFY(Prepar::shutDownProcess(QString::number(otherPid)));
    // After a successful shutdown the other service no longer appears in the machine-wide list.
    all = Prepar::TaskList(QStringLiteral("vuradorar.exe"));
    QVERIFY(std::none_of(all.cbegin(), all.cend(), isOther));
}

void tst_Prepar::shutDownProcess()
{
    // No service of this directory runs at this point, so BeginzBat starts one here.
    QVERIFY(Prepar::BeginzBat());
    QVERIFY(batchtest::waitForServiceWindow());
    const int pid = Prepar::GetZAzePid();
    QVERIFY(pid > 0);
    QVERIFY(Prepar::shutDownProcess(QString::number(pid)));
    // A successful shutdown also clears the pid that GetZAzePid reports.
    QCOMPARE(Prepar::GetZAzePid(), 0);
    // Gone now, and never a process: both refused, with a reason.
    Prepar::setError(QString());
    // The error was cleared just before, so a non-empty text here can only come from this refusal
    // of a pid that has already ended.
    QVERIFY(!Prepar::shutDownProcess(QString::number(pid)));
    QVERIFY(!Prepar::GetError().isEmpty());
    // A non-numeric pid, zero and a negative value are each refused without touching any process.
    QVERIFY(!Prepar::shutDownProcess2(QStringLiteral("abc")));
    QVERIFY(!Prepar::shutDownProcess(QStringLiteral("0")));
    QVERIFY(!Prepar::shutDownProcess(QStringLiteral("-1")));
}

// The service executable is renamed aside for this test so Prepar sees it missing, and renamed
// back at the end for the tests that follow.
void tst_Prepar::missingServiceExecutable()
{
    batchtest::stopService();
    const QString path = Prepar::ZAzePath();
    const QString aside = path + ".aside";
    QVERIFY(QFile::rename(path, aside));
    Prepar::zAzeStartInit();
    // zAzeStartInit checks for the executable and, when it is absent, sets this fixed error text.
    QCOMPARE(Prepar::GetError(), QStringLiteral("对不起，因为配套服务程序丢失，软件无法运行！"));
    QVERIFY(!Prepar::isStartZaze());
    QVERIFY(!Prepar::BeginzBat());
    // Cleared so that the non-empty error checked next must come from startzBat itself.
    Prepar::setError(QString());
    QVERIFY(!Prepar::startzBat());
    QVERIFY(!Prepar::GetError().isEmpty());
    QVERIFY(!Prepar::getStartService());
    QVERIFY(QFile::rename(aside, path));
}

// The start-up mutex is named after the application, so a second process of the same name is
// refused; batch_peer plays that process in both directions.
void tst_Prepar::startMutexInSecondProcess()
{
    const QString name = QCoreApplication::applicationName();
    // This process takes the start-up mutex first, so the peer started next must be refused.
    QVERIFY(Prepar::StartMutex());
    // The same name in another process: refused with the start-up text.
    QProcess peer;
    // batch_peer with "mutex" and the application name tries the same mutex and prints one line,
    // "0 " plus the refusal text or "1" when it got the mutex; the test closes its input before
    // waiting for it to end.
    peer.start(QCoreApplication::applicationDirPath() + "/batch_peer", {"mutex", name});
    QVERIFY(peer.waitForStarted());
    QVERIFY(peer.waitForReadyRead(10000));
    QCOMPARE(QString::fromUtf8(peer.readLine()).trimmed(), QStringLiteral("0 当前程序正在启动中，请稍后重试！"));
    peer.closeWriteChannel();
    QVERIFY(peer.waitForFinished(10000));

    // Released, the other process gets it, and then this one is refused.
    Prepar::ColseMutex();
    // After ColseMutex released it, a second peer takes the mutex and holds it while it runs.
    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + "/batch_peer", {"mutex", name});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("1"));
    Prepar::setError(QString());
    QVERIFY(!Prepar::StartMutex());
    // Refused here with the same text the peer printed when it was refused.
    QCOMPARE(Prepar::GetError(), QStringLiteral("当前程序正在启动中，请稍后重试！"));
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    // Once the holder has ended, the mutex is free again, and it is released at the end so the
    // test leaves nothing held.
    QVERIFY(Prepar::StartMutex());
    Prepar::ColseMutex();
}

// fileListCopy reads fileList.txt in the source folder and copies each listed name, relative to
// that folder, into the target, creating sub-folders as needed.
void tst_Prepar::fileListCopy()
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from"), to = dir.filePath("out/to");
    writeFile(from + "/a.dll", "A");
    writeFile(from + "/sub/b.exe", "B");
    writeFile(dir.filePath("secret"), "S");
    // An older copy in the target must be replaced by the listed file's content.
    writeFile(to + "/a.dll", "old");
    // The list mixes good names with an empty line, a CRLF ending, a name climbing out of the
    // source, an absolute path and a file that does not exist.
    writeFile(from + "/fileList.txt", "a.dll\n\nsub/b.exe\r\n../secret\n/etc/passwd\nmissing.dll\n");
    // The bad and missing names fail the call; the good ones are copied.
    QVERIFY(!Prepar::fileListCopy(from, to));
    // GetisCopy reports the outcome of the last fileListCopy call.
    QVERIFY(!Prepar::GetisCopy());
    QFile a(to + "/a.dll"), b(to + "/sub/b.exe");
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray("A"));
    QCOMPARE(b.readAll(), QByteArray("B"));
    // Neither the climbing name nor the absolute path produced a file, outside the target or under
    // it.
    QVERIFY(!QFile::exists(dir.filePath("out/secret")));
    QVERIFY(!QFile::exists(to + "/etc/passwd"));

    writeFile(from + "/fileList.txt", "a.dll\nsub/b.exe\n");
    // With only existing relative names, the same call succeeds and overwrites the copies made
    // above.
    QVERIFY(Prepar::fileListCopy(from, to));
    QVERIFY(Prepar::GetisCopy());
    // No list: false, nothing copied.
    QVERIFY(!Prepar::fileListCopy(dir.filePath("nowhere"), to));
}

// TempData under the application directory holds files waiting to be copied in; checkFile tells
// whether it is ready, fileCopy copies the listed files, and deleteCheckFile clears it again.
void tst_Prepar::markerAndFolders()
{
    const QString temp = appDir() + "/TempData";
    QDir(temp).removeRecursively();
    // With no TempData folder at all, checkFile reports nothing to do.
    QVERIFY(!Prepar::checkFile());
    writeFile(temp + "/end.txt", "");
    writeFile(temp + "/vuradorar.exe", "new");
    writeFile(temp + "/vuradorar.dll", "new");
    writeFile(temp + "/keep.txt", "k");
    writeFile(temp + "/fileList.txt", "keep.txt\n");
    // Once end.txt and the other files are present, checkFile reports the folder ready.
    QVERIFY(Prepar::checkFile());
    QVERIFY(Prepar::fileCopy());
    // fileCopy copied the name listed in TempData's fileList.txt into the application directory.
    QVERIFY(QFile::exists(appDir() + "/keep.txt"));
    QVERIFY(Prepar::deleteCheckFile());
    QVERIFY(!Prepar::checkFile());
    // deleteCheckFile removed the marker and the service executable and library, but the other
    // files in TempData stay.
    QVERIFY(!QFile::exists(temp + "/vuradorar.exe"));
    QVERIFY(!QFile::exists(temp + "/vuradorar.dll"));
    QVERIFY(QFile::exists(temp + "/keep.txt"));
    QVERIFY(QFile::remove(appDir() + "/keep.txt"));

    QTemporaryDir dir;
    writeFile(dir.filePath("tree/x/y.txt"), "y");
    writeFile(dir.filePath("tree/z.txt"), "z");
    // dirCopy copies a whole tree, nested folders included.
    QVERIFY(Prepar::dirCopy(dir.filePath("tree"), dir.filePath("copy")));
    QVERIFY(QFile::exists(dir.filePath("copy/x/y.txt")));
    QVERIFY(QFile::exists(dir.filePath("copy/z.txt")));
    // A missing source makes dirCopy fail.
    QVERIFY(!Prepar::dirCopy(dir.filePath("none"), dir.filePath("copy2")));
    QVERIFY(Prepar::deleDir(dir.filePath("copy")));
    QVERIFY(!QFile::exists(dir.filePath("copy")));
    // deleDir refuses an empty path and a folder that does not exist.
    QVERIFY(!Prepar::deleDir(QString()));
    QVERIFY(!Prepar::deleDir(dir.filePath("none")));
    QVERIFY(Prepar::deleDir(temp));
}

// sitool runs from its own folder, so this test starts and stops that folder's service, not the
// one of appDir; exit code 2 marks a bad command line, 1 a failed or unanswered request, 0
// success.
void tst_Prepar::sitoolBatch()
{
    using sitooltest::sitool;
    // sitool's application directory is its own folder, with its own service.
    QCOMPARE(sitool({"batch", "bogus"}).exitCode, 2);
    QCOMPARE(sitool({"batch", "call", "{"}).exitCode, 2);
    QCOMPARE(sitool({"batch", "call", "{}", "--timeout", "x"}).exitCode, 2);
    // "[1]" parses as JSON but is no object, so it is refused as usage, with exactly one line on
    // standard error.
    const sitooltest::Run bad = sitool({"batch", "call", "[1]"});
    QCOMPARE(bad.exitCode, 2);
    QCOMPARE(bad.err.count('\n'), 1);
    // Any service left from earlier is stopped, so the next start must report "started".
    sitool({"batch", "stop"});

    const sitooltest::Run start = sitool({"batch", "start"});
    QCOMPARE(start.exitCode, 0);
    QVERIFY2(start.out.startsWith("started "), qPrintable(start.out));
    // The pid is the second word of the "started PID" line and is compared in every later output.
    const QString pid = start.out.section(' ', 1).trimmed();
    // A second start finds the running service and reports its pid instead of starting another.
    QCOMPARE(sitool({"batch", "start"}).out.trimmed(), "running " + pid);
    const sitooltest::Run status = sitool({"batch", "status"});
    QCOMPARE(status.exitCode, 0);
    // The status line begins with the pid and carries the service's command line.
    QVERIFY2(status.out.startsWith(pid + " ") && status.out.contains("/vuradorar.exe zAze "), qPrintable(status.out));
    const sitooltest::Run call = sitool({"batch", "call", R"({"cmd":"echo","data":{"n":"七"}})"});
    QCOMPARE(call.exitCode, 0);
    QCOMPARE(call.out.trimmed(), QStringLiteral(R"({"code":0,"data":{"n":"七"}})"));
    // The service never answers silent, so a 300 ms timeout ends the call with exit code 1.
    QCOMPARE(sitool({"batch", "call", R"({"cmd":"silent"})", "--timeout", "300"}).exitCode, 1);
    // The window channel.
    const sitooltest::Run send = sitool({"batch", "send", R"({"cmd":"echo","data":5})"});
    // send goes through the service's window channel; the reply echoes the data and reports the
    // exchange as synchronous.
    QCOMPARE(send.exitCode, 0);
    const QJsonObject sent = QJsonDocument::fromJson(send.out.toUtf8()).object();
    QCOMPARE(sent.value("data").toInt(), 5);
    QCOMPARE(sent.value("sync").toBool(), true);
    // With --async, send does not wait for a reply and only prints "sent".
    QCOMPARE(sitool({"batch", "send", R"({"cmd":"echo"})", "--async"}).out.trimmed(), QStringLiteral("sent"));
    QCOMPARE(sitool({"batch", "send", R"({"cmd":"silent"})", "--timeout", "300"}).exitCode, 1);
    QCOMPARE(sitool({"batch", "send", "{", "--async"}).exitCode, 2);
    const sitooltest::Run verify = sitool({"batch", "verify"});
    QCOMPARE(verify.exitCode, 0);
    // verify prints its report and ends with the "completed" line.
    QVERIFY2(verify.out.contains("服务检测完毕！") && verify.out.endsWith("completed\n"), qPrintable(verify.out));
    // Asked to close, the service removes its window itself (a killed one
    // leaves the class file behind).
    const QString classFile = os::runtimeDir() + QStringLiteral("/wndclass/zAze") +
                              zAzeUtil::ChannelKey(QFileInfo(QStringLiteral(SITOOL_BIN)).absolutePath());
    // The window class file, named from sitool's folder in the runtime directory, exists while the
    // service runs.
    QVERIFY2(QFileInfo::exists(classFile), qPrintable(classFile));
    QCOMPARE(sitool({"batch", "stop"}).out.trimmed(), "stopped " + pid);
    // An orderly stop removes the class file.
    QVERIFY2(!QFileInfo::exists(classFile), qPrintable(classFile));
    const sitooltest::Run after = sitool({"batch", "status"});
    // With no service, status prints "not running" and exits with 1.
    QCOMPARE(after.exitCode, 1);
    QCOMPARE(after.out.trimmed(), QStringLiteral("not running"));
}

// Runs the tests with a QCoreApplication, since no widget is needed.
QTEST_GUILESS_MAIN(tst_Prepar)
#include "tst_prepar.moc"
