// Busy and veto counters, the backup rule of the idle checker, control
// recording and the control record file.
#include "SystemHelper/IdleChecker.h"
#include "SystemHelper/SystemHelper.h"
#include "SystemHelper/SystemHelperPrivate.h"
#include "SystemHelper/UiCtrlRecordFile.h"
#include "logging/LogManagement.h"

#include "SitoolRunner.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QVBoxLayout>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <limits>
#include <vector>

// A control of the application's own kind that takes its clicks its own way.
class zButtonEx : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace {

// Counts the warnings of the record file's category.
std::atomic<int> g_recordWarnings{0};
// Holds the handler that was installed before countingHandler. Every message is passed on to it,
// so the earlier handler, which the ignoreMessage checks rely on, still sees each one.
QtMessageHandler g_previous = nullptr;
// A message is counted only when it is a warning whose category name is exactly
// "SystemHelper.UiCtrlRecordFile"; messages with no category are skipped before the compare. The
// counter is atomic because the handler runs on whichever thread logs.
void countingHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type == QtWarningMsg && ctx.category && qstrcmp(ctx.category, "SystemHelper.UiCtrlRecordFile") == 0)
        ++g_recordWarnings;
    if (g_previous)
        g_previous(type, ctx, msg);
}

// What an independent reader finds in a record file: its header words and lines.
struct ReadBack
{
    // Little-endian header words as readFile finds them: format version at byte 8, line count at
    // 24, bytes of text in use at 28, and the full flag at 32, which reads 1 once the text area
    // has filled. All stay 0 when the header is not recognized.
    quint32 version = 0, count = 0, used = 0, full = 0;
    // One entry per recorded line, each with its trailing line feed, which is why the tests
    // compare against lineOf(...) + '\n'.
    QStringList lines;
    // Size of the whole file in bytes; it is set even when the header is rejected, so a truncated
    // file still reports its length.
    qint64 size = 0;
};

// Decodes a record file without UiCtrlRecordFile, so the tests check the layout on disk and not
// only what the class reads back. After the 64-byte header comes a list of 4-byte start offsets,
// one per line; the text area begins at 64 plus the byte length held in the word at 16. Lines lie
// end to end there: line i runs from its offset to the next one, and the last runs to the used
// count.
ReadBack readFile(const QString& path)
{
    ReadBack r;
    QFile f(path);
    // A file that cannot be opened gives a ReadBack with every field at zero and no lines.
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QByteArray b = f.readAll();
    r.size = b.size();
    // A file shorter than the header, or without the 8-byte magic, keeps count at 0, so no lines
    // are read and only size is filled.
    if (b.size() < 64 || !b.startsWith(QByteArray("SIUCREC\0", 8)))
        return r;
    // Reads the 32-bit little-endian word that starts at byte offset at.
    auto word = [&b](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    r.version = word(8);
    r.count = word(24);
    r.used = word(28);
    r.full = word(32);
    const int textAt = 64 + int(word(16));
    for (quint32 i = 0; i < r.count; ++i) {
        const quint32 start = word(64 + 4 * int(i));
        const quint32 end = i + 1 < r.count ? word(64 + 4 * int(i + 1)) : r.used;
        r.lines.append(QString::fromUtf8(b.mid(textAt + int(start), int(end - start))));
    }
    return r;
}

// Builds a line as the record file should hold it: the 32 lowercase hex digits of the MD5 of the
// identity's UTF-8 bytes, a tab, and then the identity, with no line feed. For "after" that is 38
// characters.
QString lineOf(const QString& identity)
{
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Md5).toHex()) +
           QLatin1Char('\t') + identity;
}

// Counts the timer events an object receives, by timer id (a filter sees
// them before the object handles them).
class TimerWatch : public QObject
{
public:
    // Counts the timer events seen for each timer id; its size is how many distinct timers have
    // fired since the filter was installed.
    QHash<int, int> fired;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            ++fired[static_cast<QTimerEvent*>(event)->timerId()];
        // Returning false lets each timer event go on to the object, so watching does not stop the
        // timers' work.
        return false;
    }
};

} // namespace

// The tests share the one SystemHelper from instance(), and several check at their start that it
// is neither busy nor vetoed, so each test has to release every mark it takes.
class tst_SystemHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void nestedBusyKeepers();
    void busyFromManyThreads();
    void vetoAndInvoked();
    void unbalancedEndsStayAtZero();
    void busyHoldsBackBackup();
    void backupInterval_data();
    void backupInterval();
    void backupOnAFakeClock_data();
    void backupOnAFakeClock();
    void backupSettingFromTheStore();
    void manyControlsReadBack();
    void fullTextAreaStopsRecording();
    void corruptFileReplaced_data();
    void corruptFileReplaced();
    void fileHeldElsewhere();
    void controlsConnectedOnceAndLogged();
    void helperDeletedWithTheApplication();

private:
    // One temporary folder serves the whole run; each test that writes record files uses its own
    // file name in it.
    QTemporaryDir m_dir;
};

void tst_SystemHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The counting handler is installed once here and stays in place for every later test;
    // fullTextAreaStopsRecording resets g_recordWarnings before it counts.
    g_previous = qInstallMessageHandler(countingHandler);
    QVERIFY(SystemHelper::instance());
    // instance() creates the helper on first use, and existing() must then give back that same
    // object.
    QCOMPARE(SystemHelper::instance(), SystemHelper::existing());
    // The helper records the thread that created it, which here is the test's main thread.
    QCOMPARE(SystemHelper::creatorThreadId(), static_cast<void*>(QThread::currentThreadId()));
}

void tst_SystemHelper::nestedBusyKeepers()
{
    SystemHelper* h = SystemHelper::instance();
    // Precondition for the nesting checks: no mark is left over from an earlier test.
    QVERIFY(!h->isBusy());
    {
        // Busy is a count, not a flag: when the inner keeper ends, the outer one's mark must stay
        // in place.
        BusyKeeper outer(QStringLiteral("outer"));
        QVERIFY(h->isBusy());
        {
            BusyKeeper inner(QStringLiteral("inner"));
            QVERIFY(h->isBusy());
        }
        QVERIFY(h->isBusy());
    }
    QVERIFY(!h->isBusy());
    // Marks made by hand count the same way; clearing "a" leaves "b" holding the helper busy until
    // its own markAsIdle.
    h->markAsBusy(QStringLiteral("a"));
    h->markAsBusy(QStringLiteral("b"));
    h->markAsIdle(QStringLiteral("a"));
    QVERIFY(h->isBusy());
    h->markAsIdle(QStringLiteral("b"));
    QVERIFY(!h->isBusy());
}

void tst_SystemHelper::busyFromManyThreads()
{
    SystemHelper* h = SystemHelper::instance();
    // Counts every moment a thread found the helper not busy or not vetoed while it still held its
    // own marks. A lost update to a shared counter would show up here, or would leave a counter
    // off zero at the end.
    std::atomic<int> notBusyInside{0};
    // The threads spin on this flag until all eight are started, so their 8 × 20,000 iterations
    // overlap.
    std::atomic<bool> go{false};
    std::vector<QThread*> threads;
    for (int t = 0; t < 8; ++t) {
        threads.push_back(QThread::create([&] {
            while (!go.load())
                QThread::yieldCurrentThread();
            for (int i = 0; i < 20000; ++i) {
                BusyKeeper outer(QStringLiteral("outer"));
                {
                    BusyKeeper inner(QStringLiteral("inner"));
                    AutoSysMark veto;
                    // Inside both keepers and the veto, this thread's own marks must keep the
                    // helper busy and vetoed, whatever the other threads do.
                    if (!h->isBusy() || !h->isVetoed())
                        ++notBusyInside;
                }
                // With the inner keeper and the veto released, the outer keeper must still hold
                // the busy mark.
                if (!h->isBusy())
                    ++notBusyInside;
            }
        }));
        threads.back()->start();
    }
    go = true;
    for (QThread* t : threads) {
        // Each thread gets up to 120 seconds to finish its loops.
        QVERIFY(t->wait(120000));
        delete t;
    }
    QCOMPARE(notBusyInside.load(), 0);
    QVERIFY(!h->isBusy());
    QVERIFY(!h->isVetoed());
    // The raw counters must be exactly 0, which is stricter than the not-busy and not-vetoed
    // checks just above.
    QCOMPARE(h->d()->busy.load(), 0);
    QCOMPARE(h->d()->veto.load(), 0);
}

void tst_SystemHelper::vetoAndInvoked()
{
    SystemHelper* h = SystemHelper::instance();
    {
        // Two vetoes nest like busy marks, and a veto alone does not make the helper busy.
        AutoSysMark a;
        AutoSysMark b;
        QVERIFY(h->isVetoed());
        QVERIFY(!h->isBusy());
    }
    QVERIFY(!h->isVetoed());

    h->markAsBusy(QStringLiteral("work"));
    // QTRY_VERIFY keeps the event loop running while it waits, which the helper's timer needs in
    // order to tick.
    QTRY_VERIFY(h->d()->paused.load()); // the 100-ms timer saw the busy mark
    // pending is expected to be set together with paused once the busy mark has been seen.
    QVERIFY(h->d()->pending.load());
    h->markInvoked(); // still busy: nothing changes
    QVERIFY(h->d()->pending.load());
    h->markAsIdle(QStringLiteral("work"));
    h->markInvoked(); // not busy, still paused (no tick since): pending cleared
    QVERIFY(!h->d()->pending.load());
    // With nothing busy, the next tick clears paused.
    QTRY_VERIFY(!h->d()->paused.load());
}

void tst_SystemHelper::unbalancedEndsStayAtZero()
{
    SystemHelper* h = SystemHelper::instance();
    QCOMPARE(h->d()->busy.load(), 0);
    // ignoreMessage keeps the warning out of the log and fails the test if the warning never
    // comes, so the unmatched end must warn and name "stray".
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("markAsIdle without a matching markAsBusy.*\"stray\""));
    h->markAsIdle(QStringLiteral("stray"));
    // The count stays at 0 rather than going to -1.
    QCOMPARE(h->d()->busy.load(), 0);
    {
        // Below 0 this keeper would leave the program "not busy".
        BusyKeeper keeper(QStringLiteral("save"));
        QVERIFY(h->isBusy());
    }
    QVERIFY(!h->isBusy());

    // The same rule holds for the veto count: markUse with no open veto warns and leaves the count
    // at 0.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("markUse without a matching markVeto"));
    h->markUse(QStringLiteral("stray"));
    QCOMPARE(h->d()->veto.load(), 0);
    {
        AutoSysMark veto;
        // One veto after the stray markUse is enough to veto.
        QVERIFY(h->isVetoed());
    }
    QVERIFY(!h->isVetoed());

    // Balanced marks from a deeper nesting still count down to 0 exactly.
    h->markAsBusy(QStringLiteral("a"));
    h->markAsBusy(QStringLiteral("b"));
    h->markAsIdle(QStringLiteral("b"));
    h->markAsIdle(QStringLiteral("a"));
    QCOMPARE(h->d()->busy.load(), 0);
}

void tst_SystemHelper::busyHoldsBackBackup()
{
    // The idle checker belongs to the shared helper. Its suspended state follows busy and veto
    // marks with a delay, so each change is awaited with QTRY_VERIFY.
    IdleChecker* checker = SystemHelper::instance()->idleChecker();
    QVERIFY(!checker->isSuspended());
    {
        BusyKeeper busy(QStringLiteral("save"));
        // A busy mark alone suspends the checker.
        QTRY_VERIFY(checker->isSuspended());
    }
    QTRY_VERIFY(!checker->isSuspended());
    {
        AutoSysMark veto;
        // A veto suspends it as well, with no busy mark at all.
        QTRY_VERIFY(checker->isSuspended());
    }
    QTRY_VERIFY(!checker->isSuspended());
}

// Expected seconds: minutes × 60 when backup is on, so 5 minutes give 300. An autoBack.txt in the
// working folder turns an enabled interval into 20 seconds. Backup off gives 0 even with that file
// present, and zero or negative minutes give 0.
void tst_SystemHelper::backupInterval_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("autoBackFile");
    QTest::addColumn<int>("seconds");
    QTest::newRow("on, 5 minutes") << true << 5 << false << 300;
    QTest::newRow("on, 5 minutes, autoBack.txt") << true << 5 << true << 20;
    QTest::newRow("off, autoBack.txt") << false << 5 << true << 0;
    QTest::newRow("off") << false << 5 << false << 0;
    QTest::newRow("on, 0 minutes") << true << 0 << false << 0;
    QTest::newRow("on, negative") << true << -3 << false << 0;
}

void tst_SystemHelper::backupInterval()
{
    QFETCH(bool, on);
    QFETCH(int, minutes);
    QFETCH(bool, autoBackFile);
    QFETCH(int, seconds);
    // Each row gets a fresh empty folder, so autoBack.txt exists only where the row asks for it.
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    if (autoBackFile) {
        QFile f(cwd.filePath("autoBack.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    // The checker looks for autoBack.txt in the process's current folder, so the test switches
    // there before asking for the interval.
    QVERIFY(QDir::setCurrent(cwd.path()));
    IdleChecker checker;
    // The checker takes its backup setting from this reader, which returns the row's switch and
    // minutes.
    checker.setBackupSettingReader([=] { return IdleChecker::BackupSetting{on, minutes}; });
    const qint64 got = checker.backupIntervalSeconds();
    // The old folder is restored before QCOMPARE, because a failing QCOMPARE returns from the test
    // and would leave the process inside a folder about to be deleted.
    QDir::setCurrent(before);
    QCOMPARE(got, qint64(seconds));
}

namespace {

// Tick times of the 1-second timer: count ticks of period ms, each one
// jitter ms early and late in turn (a coarse timer may move a tick by 5 %).
QList<qint64> ticks(int count, qint64 period, qint64 jitter = 0)
{
    // Example: ticks(3, 1000, 50) gives 1050, 1950 and 3050, with odd ticks late and even ticks
    // early.
    QList<qint64> t;
    for (int k = 1; k <= count; ++k)
        t.append(k * period + (k % 2 ? jitter : -jitter));
    return t;
}

} // namespace

// Each row drives the checker by hand: tickTimes are the fake clock's readings at each check, and
// signalTimes are the readings at which doAppIdle must fire.
void tst_SystemHelper::backupOnAFakeClock_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("autoBackFile");
    QTest::addColumn<bool>("suspended");
    QTest::addColumn<QList<qint64>>("tickTimes");
    QTest::addColumn<QList<qint64>>("signalTimes");

    // 65 one-second ticks span three 20-second intervals, so the signal fires at 20, 40 and 60
    // seconds and not again by 65.
    QTest::newRow("autoBack.txt, exact ticks: every 20 s")
        << true << 30 << true << false << ticks(65, 1000) << QList<qint64>{20000, 40000, 60000};
    // A tick a millisecond early made a whole-second comparison wait two
    // more ticks: a signal every 22 s.
    QTest::newRow("autoBack.txt, ticks 1 ms early: every 20 ticks")
        << true << 30 << true << false << ticks(65, 999) << QList<qint64>{19980, 39960, 59940};
    // With 50 ms of jitter the 20th tick is even, so early, at 19,950 ms. The signal fires there
    // rather than at the 19th tick (19,050 ms), and again on the 40th and 60th ticks.
    QTest::newRow("autoBack.txt, coarse ticks 50 ms off either way")
        << true << 30 << true << false << ticks(65, 1000, 50) << QList<qint64>{19950, 39950, 59950};
    // 650 ticks cover two 300-second intervals, giving signals at 300 and 600 seconds.
    QTest::newRow("5 minutes") << true << 5 << false << false << ticks(650, 1000) << QList<qint64>{300000, 600000};
    // Backup switched off gives no signal, even though autoBack.txt is present.
    QTest::newRow("backup off") << false << 30 << true << false << ticks(65, 1000) << QList<qint64>{};
    // A suspended checker sends nothing, however many intervals pass.
    QTest::newRow("suspended") << true << 30 << true << true << ticks(65, 1000) << QList<qint64>{};
    // Minutes × 60 beyond the range of an int: 35,791,395 minutes is the
    // first that overflowed, the largest int the last there is.
    for (const qint64 minutes : {qint64(35791395), qint64(std::numeric_limits<int>::max())}) {
        // The due time is computed in 64-bit milliseconds: for 35,791,395 minutes it is
        // 2,147,483,700,000 ms.
        const qint64 due = minutes * 60 * 1000;
        // The ticks at 1 second and 1 minute come long before the due time. A tick 600 ms early
        // gives no signal yet, one 400 ms early gives the only signal, and the tick 1,400 ms after
        // that gives no second one.
        QTest::addRow("%lld minutes", minutes)
            << true << int(minutes) << false << false << QList<qint64>{1000, 60000, due - 600, due - 400, due + 1000}
            << QList<qint64>{due - 400};
    }
}

void tst_SystemHelper::backupOnAFakeClock()
{
    QFETCH(bool, on);
    QFETCH(int, minutes);
    QFETCH(bool, autoBackFile);
    QFETCH(bool, suspended);
    QFETCH(QList<qint64>, tickTimes);
    QFETCH(QList<qint64>, signalTimes);
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    if (autoBackFile) {
        QFile f(cwd.filePath("autoBack.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.path()));

    qint64 now = 0;
    IdleChecker checker;
    // The clock returns whatever the loop last stored in now, so each checkBackup call sees its
    // own tick's time.
    checker.setClock([&now] { return now; });
    checker.setBackupSettingReader([=] { return IdleChecker::BackupSetting{on, minutes}; });
    checker.start(); // the interval counts from here
    checker.stop();  // the test drives the checks itself
    // The flag is set after start and stop, so the suspended row checks that checkBackup itself
    // honours it.
    checker.setSuspended(suspended);
    QList<qint64> got;
    // The checker and this test object live on one thread, so the lambda runs during the emit and
    // records the clock reading of the tick that caused it.
    connect(&checker, &IdleChecker::doAppIdle, this, [&](bool idle) {
        // Every signal from a backup check is expected to report idle.
        QVERIFY(idle);
        got.append(now);
    });
    for (const qint64 t : qAsConst(tickTimes)) {
        now = t;
        checker.checkBackup();
    }
    // The folder is restored before the comparison, for the same reason as in backupInterval.
    QDir::setCurrent(before);
    QCOMPARE(got, signalTimes);
}

void tst_SystemHelper::backupSettingFromTheStore()
{
    // A program in a sample installation reads its user option document's
    // "BasicSettings" through the settings store.
    const QString dir = m_dir.filePath("install");
    // sitool builds a sample installation in dir, with up to 120 seconds to finish.
    sitooltest::Run r = sitooltest::run(SITOOL_BIN, {"sample-install", dir}, {}, {}, 120000);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QString probe = dir + "/backup_probe";
    // The probe is copied into the installation, so it runs from there and reads that
    // installation's settings.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/backup_probe", probe));
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());

    // The probe runs with cwd as its working folder, which holds no autoBack.txt yet.
    r = sitooltest::run(probe, {}, {}, cwd.path());
    QCOMPARE(r.exitCode, 0);
    // The probe prints the switch, the minutes and the interval in seconds: 10 minutes × 60 = 600.
    QCOMPARE(r.out, QStringLiteral("1 10 600\n")); // the sample's "AutoBackups" true, "TimeInterval" 10

    {
        QFile f(cwd.filePath("autoBack.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    r = sitooltest::run(probe, {}, {}, cwd.path());
    // The same setting, with autoBack.txt in the working folder, gives 20 seconds.
    QCOMPARE(r.out, QStringLiteral("1 10 20\n"));

    // Backup switched off in the user's document: no interval, file or not.
    const QString userDoc = dir + "/cfg/option/OptionConfigUser.json";
    QFile f(userDoc);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The user document is edited as JSON: in its "BasicSettings" object, backup is switched off
    // and the interval set to 3 minutes.
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    QJsonObject basic = doc.value("BasicSettings").toObject();
    QVERIFY(basic.contains("AutoBackups"));
    basic.insert("AutoBackups", false);
    basic.insert("TimeInterval", 3);
    doc.insert("BasicSettings", basic);
    // QSaveFile writes to a temporary file and replaces the document only on commit, so the probe
    // never reads a half-written file.
    QSaveFile out(userDoc);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(doc).toJson());
    QVERIFY(out.commit());
    r = sitooltest::run(probe, {}, {}, cwd.path());
    // autoBack.txt is still in the working folder, yet the interval is 0; the minutes read back as
    // 3.
    QCOMPARE(r.out, QStringLiteral("0 3 0\n"));
}

void tst_SystemHelper::manyControlsReadBack()
{
    const QString path = m_dir.filePath("many.dat");
    QStringList identities;
    {
        // The file is closed when this scope ends, before its size and contents are read from
        // disk.
        UiCtrlRecordFile file;
        // errorString puts the reason for a failed open into the test output.
        QVERIFY2(file.open(path), qPrintable(file.errorString()));
        // A new file is reported as created, not as replaced.
        QVERIFY(!file.wasReplaced());
        for (int i = 0; i < 3000; ++i) {
            // Seven page names and UTF-8 button text make 3,000 distinct identities.
            identities.append(QStringLiteral("QMainWindow:main/QWidget:page%1/QPushButton:按钮%2").arg(i % 7).arg(i));
            QVERIFY(file.append(identities.last()));
        }
        // Appending an identity already recorded still returns true but adds no line.
        QVERIFY(file.append(identities.at(5))); // already there: not again
        QCOMPARE(file.count(), 3000);
        // Line feeds and tabs are turned into spaces, so this identity is stored and found as "a b
        // c".
        QVERIFY(file.append(QStringLiteral("a\nb\tc"))); // no line feed or tab reaches the file
        identities.append(QStringLiteral("a b c"));
        QVERIFY(file.contains(QStringLiteral("a b c")));
    }
    QFileInfo info(path);
    // The file has its full fixed size on disk, whatever it holds.
    QCOMPARE(info.size(), qint64(UiCtrlRecordFile::FileSize));

    const ReadBack r = readFile(path);
    // Read independently, the file shows version 1, 3,001 lines and not full, with each line in
    // the order appended and in lineOf's form plus its line feed.
    QCOMPARE(r.version, 1u);
    QCOMPARE(r.count, 3001u);
    QCOMPARE(r.full, 0u);
    for (int i = 0; i < identities.size(); ++i)
        QCOMPARE(r.lines.at(i), lineOf(identities.at(i)) + QLatin1Char('\n'));

    // Reopening finds the same lines; lines() returns them without the line feed.
    UiCtrlRecordFile again;
    QVERIFY(again.open(path));
    QVERIFY(!again.wasReplaced());
    QCOMPARE(again.lines().size(), 3001);
    QCOMPARE(again.lines().first(), lineOf(identities.first()));
    QVERIFY(again.contains(identities.at(1234)));
}

void tst_SystemHelper::fullTextAreaStopsRecording()
{
    const QString path = m_dir.filePath("full.dat");
    // The counter is reset because every test shares it through the message handler.
    g_recordWarnings = 0;
    UiCtrlRecordFile file;
    QVERIFY(file.open(path));
    const QString pad(1000, QLatin1Char('x'));
    int written = 0;
    // Appends distinct identities of over 1,000 bytes each until the first one is refused.
    while (file.append(QStringLiteral("ctrl%1/").arg(written) + pad))
        ++written;
    // 1,000 + 4 + digits + 1 + 32 + 1 bytes a line: about 2,040 lines fit in 2 MiB.
    QVERIFY2(written > 2000 && written < 2100, qPrintable(QString::number(written)));
    QVERIFY(file.isFull());
    // Filling up produces exactly one warning from the record file's category.
    QCOMPARE(g_recordWarnings.load(), 1);
    // Once the file is full, new identities are refused, and the check below shows they add no
    // warnings.
    for (int i = 0; i < 50; ++i)
        QVERIFY(!file.append(QStringLiteral("later %1").arg(i)));
    // An identity recorded before the file filled still returns true.
    QVERIFY(file.append(QStringLiteral("ctrl0/") + pad)); // recorded before: still answered
    QCOMPARE(g_recordWarnings.load(), 1);
    QCOMPARE(file.count(), written);
    file.close();

    const ReadBack r = readFile(path);
    QCOMPARE(r.size, qint64(UiCtrlRecordFile::FileSize));
    QCOMPARE(r.full, 1u);
    QCOMPARE(int(r.count), written);
    // The text in use never runs past the text area.
    QVERIFY(r.used <= UiCtrlRecordFile::TextAreaSize);
    // The last line is the last identity accepted, so the refused ones left nothing behind.
    QCOMPARE(r.lines.last(), lineOf(QStringLiteral("ctrl%1/").arg(written - 1) + pad) + QLatin1Char('\n'));

    // A full file is a sound file: kept on reopening, still full.
    UiCtrlRecordFile again;
    QVERIFY(again.open(path));
    QVERIFY(!again.wasReplaced());
    QVERIFY(again.isFull());
    QVERIFY(!again.append(QStringLiteral("new")));
    QCOMPARE(g_recordWarnings.load(), 1);
}

// Each row damages one part of a two-line file: its length, the magic, the version, a header word,
// the offset list or the text. Every row expects the file to be dropped and made anew on opening.
void tst_SystemHelper::corruptFileReplaced_data()
{
    QTest::addColumn<int>("at"); // where to damage (-1: truncate instead)
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("truncated") << -1 << QByteArray();
    QTest::newRow("magic") << 0 << QByteArray("XXXX");
    QTest::newRow("version") << 8 << QByteArray("\x02\0\0\0", 4);
    // The bytes ff ff 03 00 read as 262,143, more than the 204,800 four-byte offsets that fit
    // between byte 64 and the text area at 64 + 819,200.
    QTest::newRow("count beyond list") << 24 << QByteArray("\xff\xff\x03\0", 4);
    // The bytes 00 00 30 00 read as 3,145,728 bytes of text in use, more than the text area holds.
    QTest::newRow("used beyond text") << 28 << QByteArray("\0\0\x30\0", 4);
    // The second line's offset, at byte 68, becomes 5, although the first line is 39 bytes long.
    QTest::newRow("offset out of order") << 64 + 4 << QByteArray("\x05\0\0\0", 4);
    // The text area starts at 64 + 819,200, so the first line's hex digest now begins with "zz".
    QTest::newRow("line not hex") << 64 + 819200 << QByteArray("zz");
    // -2 selects the case handled separately below.
    QTest::newRow("line feed missing") << -2 << QByteArray();
}

void tst_SystemHelper::corruptFileReplaced()
{
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    // Each row gets its own file, named after its data tag.
    const QString path = m_dir.filePath(QStringLiteral("corrupt_%1.dat").arg(QTest::currentDataTag()));
    {
        UiCtrlRecordFile file;
        QVERIFY(file.open(path));
        // The two lines give "first" at text offset 0 and "second" at 39, with 79 bytes used.
        QVERIFY(file.append(QStringLiteral("first")));
        QVERIFY(file.append(QStringLiteral("second")));
    }
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (at == -1) {
            // Cutting the file to 1,000 bytes keeps the header but cuts off the offset list and
            // the text area.
            QVERIFY(f.resize(1000));
        } else if (at == -2) {
            // The last line's line feed becomes a space.
            const ReadBack r = readFile(path);
            // The last byte in use is at the text start + used - 1; with used = 79 that is byte 64
            // + 819,200 + 78.
            QVERIFY(f.seek(64 + 819200 + r.used - 1));
            f.write(" ");
        } else {
            QVERIFY(f.seek(at));
            f.write(bytes);
        }
    }
    UiCtrlRecordFile file;
    QVERIFY(file.open(path));
    // wasReplaced reports that the old content was dropped, and nothing of "first" or "second"
    // survives.
    QVERIFY(file.wasReplaced());
    QCOMPARE(file.count(), 0);
    // A replaced file takes new lines at once.
    QVERIFY(file.append(QStringLiteral("after")));
    file.close();
    const ReadBack r = readFile(path);
    // The new file is full size again and holds only the line just added.
    QCOMPARE(r.size, qint64(UiCtrlRecordFile::FileSize));
    QCOMPARE(r.lines, QStringList{lineOf(QStringLiteral("after")) + QLatin1Char('\n')});
}

void tst_SystemHelper::fileHeldElsewhere()
{
    const QString path = m_dir.filePath("held.dat");
    UiCtrlRecordFile first;
    QVERIFY(first.open(path));
    QVERIFY(first.append(QStringLiteral("kept")));
    UiCtrlRecordFile second;
    // While first holds the file open, a second object cannot open it, and it says why.
    QVERIFY(!second.open(path));
    QVERIFY(!second.errorString().isEmpty());
    // An object that failed to open refuses appends, and the held file keeps its one line.
    QVERIFY(!second.append(QStringLiteral("lost")));
    QCOMPARE(first.count(), 1);
    first.close();
    // Once first closes, second opens the file and finds "kept", so the line was on disk by then.
    QVERIFY(second.open(path));
    QCOMPARE(second.lines(), QStringList{lineOf(QStringLiteral("kept"))});
}

void tst_SystemHelper::controlsConnectedOnceAndLogged()
{
    LogManagement::isE1 = true;
    const QString path = m_dir.filePath("controls/record.dat");
    // The "controls" folder does not exist in m_dir beforehand, yet the record file is expected
    // open. The test creates the private part directly and deletes it itself.
    auto* d = new SystemHelperPrivate(path);
    QVERIFY(d->recordFile().isOpen());

    QWidget window;
    window.setObjectName("window");
    auto* layout = new QVBoxLayout(&window);
    auto* ok = new QPushButton("OK", &window);
    ok->setObjectName("ok");
    // zButtonEx has no click signal of its own; its minimum size gives mouseClick a place to land.
    auto* own = new zButtonEx(&window);
    own->setObjectName("own");
    own->setMinimumSize(40, 20);
    layout->addWidget(ok);
    layout->addWidget(own);
    window.show();
    // Waits until the window is on screen, so the mouse click below is delivered.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy clicks(d, &SystemHelperPrivate::controlClicked);
    d->addControl(&window);
    d->addControl(&window); // a second record of the same control changes nothing
    // At this point only the window itself is in the record, written as class name, colon and
    // object name.
    QCOMPARE(d->recordFile().lines(), QStringList{lineOf(QStringLiteral("QWidget:window"))});
    // The 100-ms timer connects the buttons: a click counts from then on.
    QElapsedTimer connecting;
    connecting.start();
    // Clicks every 10 ms until the first click is seen, for at most 20 seconds; clicks made before
    // the buttons are connected are not counted.
    while (clicks.isEmpty() && connecting.elapsed() < 20000) {
        ok->click();
        if (clicks.isEmpty())
            QTest::qWait(10);
    }
    // The loop stops at the first counted click, so exactly one is expected.
    QCOMPARE(clicks.count(), 1);
    // The identity is the path of class:name pairs from the window down to the button.
    QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("QWidget:window/QPushButton:ok"));
    // The 2,000-ms timer connects them again: unique, not doubled. Its tick
    // is the first of a second timer seen after the buttons were connected
    // (the 100-ms one ticks all the while); it has been handled by the time
    // the wait sees it.
    TimerWatch ticks;
    d->installEventFilter(&ticks);
    // Two distinct timer ids seen means the second timer has ticked; up to 20 seconds are allowed.
    QTRY_COMPARE_WITH_TIMEOUT(ticks.fired.size(), 2, 20000);
    // The watch is removed before the clicks, so it plays no further part.
    d->removeEventFilter(&ticks);
    ok->click();
    // One click gives one signal, so the reconnect did not add a second connection.
    QCOMPARE(clicks.count(), 2);
    // The application's own control is reached through a real mouse click and counted the same
    // way.
    QTest::mouseClick(own, Qt::LeftButton);
    QCOMPARE(clicks.count(), 3);
    QCOMPARE(clicks.at(2).at(0).toString(), QStringLiteral("QWidget:window/zButtonEx:own"));
    // clickCount agrees with the signals emitted.
    QCOMPARE(d->clickCount(), 3);
    // Each identity appears once, in the order it was first recorded.
    QCOMPARE(d->recordFile().lines(), (QStringList{lineOf("QWidget:window"), lineOf("QWidget:window/QPushButton:ok"),
                                                   lineOf("QWidget:window/zButtonEx:own")}));

    // Deleting the private part writes out the record, releases the file and logs the end record
    // checked below.
    delete d;
    // Log file 0 of LogManagement holds the private part's begin and end records.
    QFile log(LogManagement::logFilePath(0));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QString text = QString::fromUtf8(log.readAll());
    // lastIndexOf finds this run's records even when the log holds earlier runs.
    const int begin = text.lastIndexOf(QStringLiteral("SystemHelper\\SystemHelper SystemHelperPrivate开始"));
    const int end = text.lastIndexOf(QStringLiteral("SystemHelper\\SystemHelper SystemHelperPrivate结束"));
    QVERIFY(begin >= 0);
    QVERIFY(end > begin);
    // The file was written out and released.
    UiCtrlRecordFile reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.count(), 3);
}

void tst_SystemHelper::helperDeletedWithTheApplication()
{
    // Run with --helper, the probe prints 1 and the path of its log file, separated by a space.
    const sitooltest::Run r = sitooltest::run(QCoreApplication::applicationDirPath() + "/backup_probe", {"--helper"});
    QCOMPARE(r.exitCode, 0);
    const int space = r.out.indexOf(' ');
    // The text before the first space must be "1".
    QCOMPARE(r.out.left(space), QStringLiteral("1"));
    // The rest of the output, trimmed, is the log file's path.
    QFile log(r.out.mid(space + 1).trimmed());
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QString text = QString::fromUtf8(log.readAll());
    // Looks for the helper's Close record with its time taken; the whole log is printed if it is
    // missing.
    const int close = text.indexOf(QStringLiteral("SystemHelper\\SystemHelper Close spend time: "));
    QVERIFY2(close >= 0, qPrintable(text));
    // The private part ends after the helper's own record.
    QVERIFY(text.indexOf(QStringLiteral("SystemHelperPrivate开始"), close) > close);
    QVERIFY(text.indexOf(QStringLiteral("SystemHelperPrivate结束"), close) > close);
}

QTEST_MAIN(tst_SystemHelper)
#include "tst_systemhelper.moc"
