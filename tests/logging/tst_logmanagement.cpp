/*
 * Tests LogManagement's file naming (kind prefix, version and load stamp), its record format,
 * which kinds are on by default, whole lines under many threads and processes, and the record and
 * message box from ProcExceptionNew. init deletes the log folder before each test, so file lists
 * and counts see only that test's output. BoxCatcher polls the top-level widgets, keeps a snapshot
 * of each visible QMessageBox and dismisses it, so box text and parent can be checked with no one
 * at the screen. The test that sets the Communication main window runs last because it needs no
 * instance beforehand and the instance stays alive afterwards.
 */
#include "logging/LogManagement.h"

#include "Communication/Communication.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Matches the bracket, the date and time with milliseconds and the closing bracket: 25 characters.
// A record starts with a space, so its first item begins at offset 27 (1 space + 25 + 1 space).
const char* const kTimestamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])";

QString logDir()
{
    // The library writes below the program's folder, so every test derives the same path and can
    // delete it to start clean.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/log");
}

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, so a missing log fails the content checks
    // instead of stopping the test.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QStringList logFiles()
{
    // Only plain files, sorted by name, so results compare directly with sorted expected lists. A
    // missing folder gives an empty list.
    return QDir(logDir()).entryList(QDir::Files, QDir::Name);
}

// Watches for message boxes and presses their "确定" button, keeping what each
// box showed. No test waits on a modal box: one that is not recognised within
// a few seconds is rejected.
class BoxCatcher : public QObject
{
public:
    // Snapshot taken before any button is pressed, because the box is closed and may be gone
    // afterwards.
    struct Seen
    {
        QString title;
        QString text;
        QStringList buttons;
        QWidget* parent = nullptr;
        bool modal = false;
    };
    QList<Seen> seen;

    // Polling starts at construction, so the catcher must exist before the call that shows a box.
    // The 10 ms timer also fires inside a modal box's nested event loop, which is how a box is
    // recorded before the call that showed it returns.
    BoxCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxCatcher::poll);
        m_timer.start(10);
        m_age.start();
    }

private:
    // Each tick looks at every visible top-level message box. Pressing the button or rejecting
    // hides the box, so one box is recorded only once.
    void poll()
    {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget* w : widgets) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            Seen s;
            s.title = box->windowTitle();
            s.text = box->text();
            const auto buttons = box->buttons();
            for (QAbstractButton* b : buttons)
                s.buttons << b->text();
            s.parent = box->parentWidget();
            s.modal = box->isModal();
            seen << s;
            for (QAbstractButton* b : buttons) {
                if (b->text() == QStringLiteral("确定")) {
                    b->click();
                    break;
                }
            }
            // If there is no button with that text, or clicking it did not hide the box, rejecting
            // closes the box so the next tick does not record it again.
            if (box->isVisible())
                box->reject();
        }
        // Once the catcher is more than 5 s old, each tick closes any active modal widget that is
        // not a message box, so no test can hang on one.
        if (m_age.elapsed() > 5000) {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    }
    QTimer m_timer;
    QElapsedTimer m_age;
};

} // namespace

class tst_LogManagement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void errorRecordBeforeSetVer();
    void onlyErrorsByDefault_data();
    void onlyErrorsByDefault();
    void itemFormatting_data();
    void itemFormatting();
    void appendsToExistingFile();
    void callerWritesItemsThroughObject();
    void invalidKindWritesNothing();
    void setVerWithoutSwitchesKeepsKindsOff();
    void manyThreadsWholeLines();
    void kindsDoNotShareFiles();
    void processesAppendLongRecordsWhole();
    void procExceptionNewRecordAndBox();
    void procExceptionNewBoxWithoutRecord();
    void procExceptionNewFromWorkerThread();
    void procExceptionNewBoxOverBusMainWindow(); // last: the bus lives until the end
};

void tst_LogManagement::initTestCase()
{
    // Default switches: only the error kind (isE2) is on and the info kind (isE1) is off.
    QVERIFY(LogManagement::isE2);
    QVERIFY(!LogManagement::isE1);
    QVERIFY(LogManagement::version().isEmpty());
    // Twelve digits form a two-digit year followed by month, day, hour, minute and second. The
    // "20" added below turns them into the yyyyMMddHHmmss form QDateTime can parse.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{12}$)")).match(LogManagement::loadStamp()).hasMatch(),
             qPrintable(LogManagement::loadStamp()));
    // Taken when the library was loaded: not later than now, and in this run.
    const QDateTime stamp =
        QDateTime::fromString(QStringLiteral("20") + LogManagement::loadStamp(), QStringLiteral("yyyyMMddHHmmss"));
    QVERIFY(stamp.isValid());
    QVERIFY(stamp <= QDateTime::currentDateTime());
    // The stamp must fall within the last minute, so it belongs to this run.
    QVERIFY(stamp.secsTo(QDateTime::currentDateTime()) < 60);
}

void tst_LogManagement::init()
{
    // Each test starts with no log folder, which also checks that the library recreates the folder
    // when it needs it.
    QDir(logDir()).removeRecursively();
}

void tst_LogManagement::errorRecordBeforeSetVer()
{
    // Kind 1 is the error kind and is on by default, so this record is written.
    LogManagement::logRecord(1, "a", "b");

    // The log folder is made on demand; the version part is empty, so two
    // underscores follow "err".
    const QString expectedName = QStringLiteral("err__%1.log").arg(LogManagement::loadStamp());
    QCOMPARE(logFiles(), QStringList{expectedName});
    QCOMPARE(LogManagement::logFilePath(1), logDir() + QLatin1Char('/') + expectedName);

    const QByteArray content = readAll(logDir() + QLatin1Char('/') + expectedName);
    // The whole file is one line: a space, the timestamp, the items each preceded by a space, and
    // a newline.
    const QRegularExpression line(QStringLiteral("^ %1 a b\\n$").arg(QLatin1String(kTimestamp)));
    QVERIFY2(line.match(QString::fromUtf8(content)).hasMatch(), content.constData());

    // The timestamp is the local time of writing.
    const QDateTime written =
        QDateTime::fromString(QString::fromUtf8(content.mid(2, 23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY(written.isValid());
    QVERIFY(qAbs(written.msecsTo(QDateTime::currentDateTime())) < 5000);
}

void tst_LogManagement::onlyErrorsByDefault_data()
{
    // Rows map each kind index 0 to 6 to its file prefix. Only kind 1 is on by default.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("written");
    QTest::newRow("information") << 0 << "info_" << false;
    QTest::newRow("error") << 1 << "err_" << true;
    QTest::newRow("panic") << 2 << "panic_" << false;
    QTest::newRow("e4") << 3 << "e4_" << false;
    QTest::newRow("e5") << 4 << "e5_" << false;
    QTest::newRow("e6") << 5 << "e6_" << false;
    QTest::newRow("debug") << 6 << "debug_" << false;
}

void tst_LogManagement::onlyErrorsByDefault()
{
    QFETCH(int, kind);
    QFETCH(QString, prefix);
    QFETCH(bool, written);

    QCOMPARE(LogManagement::isEnabled(kind), written);
    LogManagement::logRecord(kind, "x");
    QCOMPARE(logFiles().size(), written ? 1 : 0);
    // A switched-off kind does not even create the folder.
    QCOMPARE(QDir(logDir()).exists(), written);

    // Switched on by hand, the kind writes its own file.
    std::atomic<bool>* flags[] = {&LogManagement::isE1, &LogManagement::isE2, &LogManagement::isE3,
                                  &LogManagement::isE4, &LogManagement::isE5, &LogManagement::isE6,
                                  &LogManagement::isE7};
    // flags[kind] is isE(kind+1); for example, kind 3 is isE4. The old value is put back after the
    // write, so later rows and tests start from the defaults.
    const bool was = *flags[kind];
    *flags[kind] = true;
    // Removes the folder left by the first half, so only the newly written file is listed.
    QDir(logDir()).removeRecursively();
    LogManagement::logRecord(kind, "y");
    *flags[kind] = was;
    // For example, kind 0 with an empty version gives "info_" + "_" + stamp + ".log", that is
    // "info__<stamp>.log".
    QCOMPARE(logFiles(), QStringList{prefix + QLatin1Char('_') + LogManagement::loadStamp() + ".log"});
}

void tst_LogManagement::itemFormatting_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("expected");
    QTest::newRow("QString") << 0 << "text";
    QTest::newRow("UTF-8 C string") << 1 << "删除文件夹";
    QTest::newRow("int and negative int") << 2 << "42 -7";
    QTest::newRow("double") << 3 << "2.5";
    QTest::newRow("QByteArray") << 4 << "bytes";
    QTest::newRow("QChar and char") << 5 << "Q c";
    QTest::newRow("std::string") << 6 << "标准";
    // An empty QString is still written with its leading space: "a", "" and "b" give " a" + " " +
    // " b", that is "a  b".
    QTest::newRow("empty item keeps its space") << 7 << "a  b";
    // The expected text for this row is built in the test itself from a QTextStream, so it is
    // empty here.
    QTest::newRow("numbers as QTextStream writes them") << 8 << "";
}

void tst_LogManagement::itemFormatting()
{
    QFETCH(int, which);
    QFETCH(QString, expected);
    switch (which) {
    case 0:
        LogManagement::logRecord(1, QStringLiteral("text"));
        break;
    case 1:
        LogManagement::logRecord(1, "删除文件夹");
        break;
    case 2:
        LogManagement::logRecord(1, 42, -7);
        break;
    case 3:
        LogManagement::logRecord(1, 2.5);
        break;
    case 4:
        LogManagement::logRecord(1, QByteArray("bytes"));
        break;
    case 5:
        LogManagement::logRecord(1, QChar('Q'), 'c');
        break;
    case 6:
        LogManagement::logRecord(1, std::string("标准"));
        break;
    case 7:
        LogManagement::logRecord(1, "a", QString(), "b");
        break;
    case 8: {
        // The largest unsigned 64-bit value and a negative short check integer types beyond int.
        const qulonglong big = 18446744073709551615ull;
        const short small = -3;
        LogManagement::logRecord(1, 0.1, 1e21, -0.0, 123456789.0, big, small, true, 3.0f, QLatin1String("l"));
        // The reference uses the same QTextStream operators, so the test follows QTextStream's
        // default number formatting whatever it produces. The leading space is dropped to match
        // what mid(27) leaves.
        QString ref;
        QTextStream s(&ref);
        s << ' ' << 0.1 << ' ' << 1e21 << ' ' << -0.0 << ' ' << 123456789.0 << ' ' << big << ' ' << small << ' ' << true
          << ' ' << 3.0f << ' ' << QLatin1String("l");
        s.flush();
        expected = ref.mid(1);
        break;
    }
    }
    const QString content = QString::fromUtf8(readAll(LogManagement::logFilePath(1)));
    QVERIFY(content.endsWith(QLatin1Char('\n')));
    // Skips the 27-character prefix " [timestamp] " and chops the trailing newline. The folder was
    // emptied before this row, so the file holds exactly one record.
    QCOMPARE(content.mid(27).chopped(1), expected);
}

void tst_LogManagement::appendsToExistingFile()
{
    LogManagement::logRecord(1, "first");
    LogManagement::logRecord(1, "second");
    // Two appended records split into three parts, and the last part is empty because each record
    // ends in a newline.
    const QStringList lines = QString::fromUtf8(readAll(LogManagement::logFilePath(1))).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith(QLatin1String("] first")));
    QVERIFY(lines[1].endsWith(QLatin1String("] second")));
    QCOMPARE(lines[2], QString());
}

void tst_LogManagement::callerWritesItemsThroughObject()
{
    {
        // getObject creates the folder and opens the file at once, with recordStart set before the
        // first item.
        LogManagement log = LogManagement::getObject(1);
        QVERIFY(QDir(logDir()).exists());
        QCOMPARE(log.fileName, LogManagement::logFilePath(1));
        QVERIFY(log.recordStart);
        QVERIFY(log.file && log.file->isOpen());
        // The first item clears recordStart, so each later item is written after a space.
        log << "one" << 2;
        QVERIFY(!log.recordStart);
        LogManagement moved = std::move(log);
        // writeStream ends the record with a newline, closes the file and sets recordStart again.
        // It works on the moved-to object.
        moved.writeStream();
        QVERIFY(moved.recordStart);
        QVERIFY(!moved.file->isOpen());
    }
    // Through the object a record gets no timestamp, only the items and the newline.
    QCOMPARE(readAll(LogManagement::logFilePath(1)), QByteArray(" one 2\n"));

    // The constructor alone does not create the folder.
    QDir(logDir()).removeRecursively();
    // A directly constructed object does not open its file, so its items are dropped and no folder
    // appears.
    LogManagement direct(1);
    QVERIFY(!direct.file->isOpen());
    direct << "lost";
    direct.writeStream();
    QVERIFY(!QDir(logDir()).exists());
}

void tst_LogManagement::invalidKindWritesNothing()
{
    // Kinds outside 0 to 6 are ignored: no folder, an empty path, and an object with an empty name
    // and a closed file.
    LogManagement::logRecord(-1, "x");
    LogManagement::logRecord(7, "x");
    QVERIFY(!QDir(logDir()).exists());
    QVERIFY(LogManagement::logFilePath(7).isEmpty());
    LogManagement log = LogManagement::getObject(-1);
    QVERIFY(log.fileName.isEmpty());
    QVERIFY(!log.file->isOpen());
    log << "lost";
    log.writeStream();
    QCOMPARE(logFiles(), QStringList());
}

void tst_LogManagement::setVerWithoutSwitchesKeepsKindsOff()
{
    // No switches file beside this program: every answer is empty, so no kind
    // is switched on, and the version goes into the file name.
    LogManagement::SetVer(QStringLiteral("9.1"));
    // Only isE2 is still on after SetVer.
    QCOMPARE(LogManagement::version(), QStringLiteral("9.1"));
    QVERIFY(!LogManagement::isE1 && !LogManagement::isE4 && !LogManagement::isE5 && !LogManagement::isE6 &&
            !LogManagement::isE7);
    QVERIFY(LogManagement::isE2);
    LogManagement::logRecord(1, "v");
    LogManagement::logRecord(0, "v");
    QCOMPARE(logFiles(), QStringList{QStringLiteral("err_9.1_%1.log").arg(LogManagement::loadStamp())});
    // Puts back the empty version, so later tests still expect "err__" names.
    LogManagement::SetVer(QString());
}

void tst_LogManagement::manyThreadsWholeLines()
{
    // 8 threads × 400 records of 200 characters are written to one file at once. Lines that split
    // or interleave would break the regex match or the count of 3201 parts.
    const int threads = 8;
    const int records = 400;
    const QString payload(200, QLatin1Char('x'));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t, &payload] {
            for (int i = 0; i < records; ++i)
                LogManagement::logRecord(1, QStringLiteral("t%1").arg(t), i, payload, "end");
        });
    }
    for (std::thread& th : pool)
        th.join();

    const QStringList lines = QString::fromUtf8(readAll(LogManagement::logFilePath(1))).split('\n');
    QCOMPARE(lines.size(), threads * records + 1);
    QVERIFY(lines.last().isEmpty());
    // t(\d) captures one digit, which is enough because there are fewer than 10 threads.
    const QRegularExpression whole(QStringLiteral("^ %1 t(\\d) (\\d+) x{200} end$").arg(QLatin1String(kTimestamp)));
    QVector<int> next(threads, 0);
    for (int n = 0; n < lines.size() - 1; ++n) {
        const auto m = whole.match(lines[n]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[n].left(80)));
        const int t = m.captured(1).toInt();
        // Each thread's records arrive whole and in its own order.
        QCOMPARE(m.captured(2).toInt(), next[t]++);
    }
}

void tst_LogManagement::kindsDoNotShareFiles()
{
    // Turns on the info kind by hand, so kinds 0 and 1 write to their own files at the same time.
    LogManagement::isE1 = true;
    std::thread a([] {
        for (int i = 0; i < 200; ++i)
            LogManagement::logRecord(0, "info", i);
    });
    for (int i = 0; i < 200; ++i)
        LogManagement::logRecord(1, "error", i);
    a.join();
    // Restored before the checks, because a failing QCOMPARE returns early and would leave the
    // kind on.
    LogManagement::isE1 = false;
    QCOMPARE(QString::fromUtf8(readAll(LogManagement::logFilePath(0))).count(QLatin1String(" info ")), 200);
    QCOMPARE(QString::fromUtf8(readAll(LogManagement::logFilePath(1))).count(QLatin1String(" error ")), 200);
}

// Four processes append records of about 20 KB to one file at once (runs
// started in the same second share their log files): every line arrives
// whole. Each process names its own file, which the test links to one file
// whatever second each process started in.
void tst_LogManagement::processesAppendLongRecordsWhole()
{
    const int processes = 4;
    const int records = 600;
    const int length = 20000; // not a multiple of 4 KiB, as a buffered stream would split it
    // The folder must exist before the links are made inside it.
    QVERIFY(QDir().mkpath(logDir()));
    const QString shared = logDir() + QStringLiteral("/shared.log");
    std::vector<std::unique_ptr<QProcess>> peers;
    for (int p = 0; p < processes; ++p) {
        auto peer = std::make_unique<QProcess>();
        // Each peer's standard error goes to the test's output, while its standard output is read
        // below to get its log path.
        peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer->start(QCoreApplication::applicationDirPath() + QStringLiteral("/logpeer"),
                    {QString::number(p), QString::number(records), QString::number(length)});
        QVERIFY(peer->waitForStarted(10000));
        // Waits until the peer has printed its full path line; the peer then blocks until it reads
        // a line from standard input.
        while (!peer->canReadLine())
            QVERIFY(peer->waitForReadyRead(10000));
        const QString own = QString::fromLocal8Bit(peer->readLine()).trimmed();
        QVERIFY(own.startsWith(logDir()));
        // Peers that started in the same second print the same path, so the first link already
        // covers later peers. Each own path is made a link to shared.
        if (!QFileInfo(own).isSymLink())
            QVERIFY(QFile::link(shared, own));
        peers.push_back(std::move(peer));
    }
    // Every peer is released only after all of them are linked, so their writes overlap.
    for (auto& peer : peers)
        peer->write("go\n");
    for (auto& peer : peers) // all start at once, not as each one is waited for
        QVERIFY(peer->waitForBytesWritten(10000));
    for (auto& peer : peers) {
        QVERIFY(peer->waitForFinished(60000));
        QCOMPARE(peer->exitCode(), 0);
    }

    const QStringList lines = QString::fromUtf8(readAll(shared)).split('\n');
    // 4 × 600 = 2400 records give 2401 parts, the last one empty.
    QCOMPARE(lines.size(), processes * records + 1);
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression whole(
        QStringLiteral("^ %1 (\\d) (\\d+) x{%2}$").arg(QLatin1String(kTimestamp)).arg(length));
    QVector<int> next(processes, 0);
    for (int n = 0; n < lines.size() - 1; ++n) {
        const auto m = whole.match(lines[n]);
        // On a mismatch it shows the line's ends and length, which reveal a cut or merged record
        // without printing 20000 characters.
        QVERIFY2(m.hasMatch(), qPrintable(QStringLiteral("line %1: %2 ... %3 (%4 characters)")
                                              .arg(n)
                                              .arg(lines[n].left(40), lines[n].right(40))
                                              .arg(lines[n].size())));
        const int p = m.captured(1).toInt();
        QCOMPARE(m.captured(2).toInt(), next[p]++);
    }
}

void tst_LogManagement::procExceptionNewRecordAndBox()
{
    // An active window lets the test check that the box is parented to it.
    QWidget focus;
    focus.show();
    focus.activateWindow();
    focus.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&focus));

    BoxCatcher catcher;
    // The "%2" in the message must appear literally in the record, so the text is not treated as
    // an argument placeholder.
    ProcExceptionNew(std::runtime_error("磁盘已满 %2"), "src/工程.cpp", 42, "Save");
    // The modal box was recorded and dismissed inside the call, so by now exactly one has been
    // seen.
    QCOMPARE(catcher.seen.size(), 1);
    const BoxCatcher::Seen box = catcher.seen.first();
    QCOMPARE(box.title, QStringLiteral("警告"));
    QCOMPARE(box.text,
             QStringLiteral(
                 "程序执行失败，请将详细操作步骤告知开发商协助解决问题\n文件名: src/工程.cpp\n行: 42\n函数名: Save\n"));
    QCOMPARE(box.buttons, QStringList{QStringLiteral("确定")});
    QVERIFY(box.modal);
    QCOMPARE(box.parent, &focus);

    const QString content = QString::fromUtf8(readAll(LogManagement::logFilePath(1)));
    // The record holds the timestamp, then a second date and time with a two-digit year, then
    // file, line and function joined by " >> " and ending in CRLF, then the message line ending in
    // CRLF, and finally the record's own newline.
    const QRegularExpression record(
        QStringLiteral(
            "^ %1 (\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) >> file:src/工程.cpp >> line:42 >> func:Save\r\n"
            "信息:磁盘已满 %2\r\n\n$")
            .arg(QLatin1String(kTimestamp)));
    QVERIFY2(record.match(content).hasMatch(), qPrintable(content));
}

void tst_LogManagement::procExceptionNewBoxWithoutRecord()
{
    // With the error kind off, the box is still shown but nothing is written and no folder is
    // made. The flag is restored before the checks so a failure cannot leave it off.
    LogManagement::isE2 = false;
    BoxCatcher catcher;
    ProcExceptionNew(std::logic_error("x"), "f.cpp", 1, "g");
    LogManagement::isE2 = true;
    QCOMPARE(catcher.seen.size(), 1);
    QVERIFY(!QDir(logDir()).exists());
}

void tst_LogManagement::procExceptionNewFromWorkerThread()
{
    BoxCatcher catcher;
    // Raised on a thread that is not the application's thread.
    std::thread worker([] { ProcExceptionNew(std::runtime_error("worker"), "w.cpp", 7, "run"); });
    worker.join();
    // The record is written at once; the box waits for the application's thread.
    QVERIFY(QString::fromUtf8(readAll(LogManagement::logFilePath(1))).contains(QStringLiteral("信息:worker")));
    // No event loop has run yet, so no box can exist. QTRY_COMPARE then spins the event loop until
    // the box appears.
    QCOMPARE(catcher.seen.size(), 0);
    QTRY_COMPARE(catcher.seen.size(), 1);
    // Section 1 is the second line of the box text, the file line.
    QCOMPARE(catcher.seen.first().text.section('\n', 1, 1), QStringLiteral("文件名: w.cpp"));
}

void tst_LogManagement::procExceptionNewBoxOverBusMainWindow()
{
    QWidget focus;
    focus.show();
    focus.activateWindow();
    focus.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&focus));
    // When the Communication instance has a main window, the box is parented to that window even
    // though another window is active.
    QWidget mainWindow;
    // This holds only while no earlier test has created the instance, which is why this test runs
    // last.
    QVERIFY(!Communication::existingInstance());
    Communication::GetInstance()->SetMainWindow(&mainWindow);

    BoxCatcher catcher;
    ProcExceptionNew(std::runtime_error("bus"), "m.cpp", 3, "main");
    QCOMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen.first().parent, &mainWindow);
}

QTEST_MAIN(tst_LogManagement)
#include "tst_logmanagement.moc"
