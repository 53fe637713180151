/*
 * Checks the batching of PutFuncLog together with the FunStackInfo, Defer, ProgramTimer and
 * usage-record helpers. PutFuncLog sends each batch as a debug message in the
 * SharedInterface.PutFuncLog category. initTestCase enables that category and installs capture,
 * which parses every batch into g_batches and passes other messages on. init empties g_batches,
 * and cleanup closes the log and clears both usage-record maps, so each test counts only its own
 * batches; later tests still add records after these closes. One test runs the funclog_exit helper
 * as its own process to check exit behaviour.
 */
#include "SharedInterface/Defer.h"
#include "SharedInterface/FunStackInfo.h"
#include "SharedInterface/ProgramTimer.h"
#include "SharedInterface/PutFuncLog.h"
#include "SharedInterface/SharedInterface.h"

#include <QtTest>

#include <thread>

namespace {

// The batches PutFuncLog sends to the debug log, parsed back.
QList<QJsonObject> g_batches;
// The handler that was in place before capture; every message capture does not keep goes to it.
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg && context.category && qstrcmp(context.category, "SharedInterface.PutFuncLog") == 0 &&
        message.startsWith(QLatin1String("putFuncCode send "))) {
        // Skips the 17-character prefix "putFuncCode send " and keeps the JSON object that
        // follows.
        g_batches << QJsonDocument::fromJson(message.mid(17).toUtf8()).object();
        return;
    }
    g_previous(type, context, message);
}

QString record(const QString& code, int length)
{
    // {"funcCode":"<code>","funcData":"xxx..."} of exactly length characters.
    const QString head = QStringLiteral("{\"funcCode\":\"%1\",\"funcData\":\"").arg(code);
    // Two characters are left for the closing quote and brace. For code "left" and length 100 the
    // head is 31 characters, so 67 'x' fill the rest.
    return head + QString(length - head.size() - 2, QLatin1Char('x')) + QStringLiteral("\"}");
}

// Lists the funcCode of each record in a batch's data array, in order.
QStringList codes(const QJsonObject& batch)
{
    QStringList out;
    const QJsonArray data = batch.value(QStringLiteral("data")).toArray();
    for (const QJsonValue& v : data)
        out << v.toObject().value(QStringLiteral("funcCode")).toString();
    return out;
}

} // namespace

class tst_FuncLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void funStackInfoNesting();
    void deferRunsUnlessCancelled();
    void programTimer();
    void processMemoryFollowsAllocation();
    void recordLengthLimit();
    void limitedFlushTakesWholeRecordsUpTo7000();
    void batchFormatAndBadRecords();
    void closeSendsExitRecordAndJoins();
    void exitStateIsSetOnce();
    void runOnCallersWorkerStopsOnClose();
    void nothingLeftRunningAtExit_data();
    void nothingLeftRunningAtExit();
    void usageRecords();
    void secondBeginOfSameName();
    void usageRecordSurvivesQuotes();
    void testTimings();
};

void tst_FuncLog::initTestCase()
{
    // Debug output of this category must be on, or capture never sees a batch.
    QLoggingCategory::setFilterRules(QStringLiteral("SharedInterface.PutFuncLog.debug=true"));
    g_previous = qInstallMessageHandler(capture);
}

void tst_FuncLog::init()
{
    g_batches.clear();
}

void tst_FuncLog::cleanup()
{
    PutFuncLog::closeFuncLog();
    // Open records left behind by a failed test would otherwise carry into the next one.
    SharedInterface::funclogmap.clear();
    SharedInterface::funcTestmap.clear();
}

void tst_FuncLog::funStackInfoNesting()
{
    QStringList seen;
    // A registered function receives the start and end lines; registering a null function fails.
    QVERIFY(FunStackInfo::RegisterFun(QStringLiteral("test"), [&seen](const QString& t) { seen << t; }));
    QVERIFY(!FunStackInfo::RegisterFun(QStringLiteral("empty"), nullptr));
    // Each FunStackInfo adds 4 to the depth while it lives, whether it reports or not, and removes
    // the 4 when destroyed.
    const int before = FunStackInfo::_STACK_DEPTH;
    {
        FunStackInfo outer(true, "a.cpp", 10, "outer");
        QCOMPARE(FunStackInfo::_STACK_DEPTH, before + 4);
        {
            FunStackInfo silent(false, "b.cpp", 20, "silent");
            FunStackInfo inner(true, "c.cpp", 30, "inner");
            QCOMPARE(FunStackInfo::_STACK_DEPTH, before + 12);
        }
        QCOMPARE(FunStackInfo::_STACK_DEPTH, before + 4);
    }
    QCOMPARE(FunStackInfo::_STACK_DEPTH, before);
    QVERIFY(FunStackInfo::UnregisterFun(QStringLiteral("test")));
    QVERIFY(!FunStackInfo::UnregisterFun(QStringLiteral("test")));

    // Only the two instances created with true report. Each line is indented by the depth before
    // that instance was made, 8 spaces for inner, and end lines add the elapsed milliseconds.
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen[0], QStringLiteral("a.cpp 10 outer 开始"));
    QCOMPARE(seen[1], QStringLiteral("        c.cpp 30 inner 开始"));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^        c\\.cpp 30 inner 结束, 耗时: \\d+ ms$")).match(seen[2]).hasMatch(),
        qPrintable(seen[2]));
    QVERIFY2(QRegularExpression(QStringLiteral("^a\\.cpp 10 outer 结束, 耗时: \\d+ ms$")).match(seen[3]).hasMatch(),
             qPrintable(seen[3]));

    // Another thread nests on its own.
    int depthThere = -1;
    // The depth is kept per thread: one instance on a new thread reads 4, not this thread's value.
    std::thread([&depthThere] {
        FunStackInfo info(false, "t.cpp", 1, "t");
        depthThere = FunStackInfo::_STACK_DEPTH;
    }).join();
    QCOMPARE(depthThere, 4);
}

void tst_FuncLog::deferRunsUnlessCancelled()
{
    int runs = 0;
    {
        Defer d([&runs] { ++runs; });
    }
    QCOMPARE(runs, 1);
    {
        Defer d([&runs] { ++runs; });
        d.SetCancelExec(true);
    }
    QCOMPARE(runs, 1);
    {
        // A Defer without a function must be destroyed without effect.
        Defer empty;
    }
}

void tst_FuncLog::programTimer()
{
    ProgramTimer::StartTimer();
    QThread::msleep(30);
    const qint64 first = ProgramTimer::ElapsedTimeSinceLast();
    QVERIFY2(first >= 30 && first < 5000, qPrintable(QString::number(first)));
    // Each call measures from the start or from the previous call, so a call right after the first
    // returns less.
    QVERIFY(ProgramTimer::ElapsedTimeSinceLast() < first);
}

void tst_FuncLog::processMemoryFollowsAllocation()
{
    // The report gives current and peak memory in megabytes; figures parses both numbers and fails
    // when the text has any other form.
    const QRegularExpression form(QStringLiteral("^内存使用: 当前使用内存([0-9.]+)M，使用内存高峰([0-9.]+)M$"));
    const auto figures = [&form](double* current, double* peak) {
        const QString text = ProgramTimer::GetProcessMemmoryInfo();
        const auto m = form.match(text);
        if (!m.hasMatch())
            return false;
        *current = m.captured(1).toDouble();
        *peak = m.captured(2).toDouble();
        return true;
    };
    double current = 0, peak = 0;
    QVERIFY2(figures(&current, &peak), qPrintable(ProgramTimer::GetProcessMemmoryInfo()));
    QVERIFY(current > 0);
    QVERIFY(peak >= current);

    // 64 MiB touched page by page shows in the current figure and the peak.
    std::vector<char> block(64 << 20);
    for (size_t i = 0; i < block.size(); i += 4096)
        block[i] = char(i);
    double current2 = 0, peak2 = 0;
    QVERIFY(figures(&current2, &peak2));
    QVERIFY2(current2 >= current + 60, qPrintable(QStringLiteral("%1 -> %2").arg(current).arg(current2)));
    QVERIFY(peak2 >= current2);
    // Reading the block after the second report keeps it in use until the measurement is done.
    QVERIFY(block[4096] == char(4096));
}

// A record over 7000 characters is refused and sends nothing; one of exactly 7000 is accepted, and
// addFuncLog sends it at once, leaving nothing queued.
void tst_FuncLog::recordLengthLimit()
{
    QVERIFY(!PutFuncLog::addFuncLog(record(QStringLiteral("7001"), 7001)));
    QVERIFY(g_batches.isEmpty());
    QVERIFY(PutFuncLog::addFuncLog(record(QStringLiteral("7000"), 7000)));
    QCOMPARE(g_batches.size(), 1);
    QCOMPARE(codes(g_batches.first()), QStringList{"7000"});
    QCOMPARE(PutFuncLog::getInstance()->pendingCount(), 0);
}

void tst_FuncLog::limitedFlushTakesWholeRecordsUpTo7000()
{
    PutFuncLog* log = PutFuncLog::getInstance();
    for (const char* code : {"1", "2", "3"})
        QVERIFY(PutFuncLog::queueFuncLog(record(QString::fromLatin1(code), 3000)));
    QCOMPARE(log->pendingCount(), 3);
    // send(true) takes whole records from the front while their total stays within 7000. 3000 +
    // 3000 = 6000 fits, but the third would make 9000, so 2 go and 1 stays.
    QCOMPARE(log->send(true), 2);
    QCOMPARE(codes(g_batches.last()), (QStringList{"1", "2"}));
    QCOMPARE(log->pendingCount(), 1);
    QCOMPARE(log->send(true), 1);
    QCOMPARE(codes(g_batches.last()), QStringList{"3"});
    QCOMPARE(log->send(true), 0); // nothing pending: nothing sent
    QCOMPARE(g_batches.size(), 2);

    for (int i = 0; i < 5; ++i)
        PutFuncLog::queueFuncLog(record(QString::number(i), 3000));
    // Without the limit, all five records (15000 characters) go out in one batch.
    QCOMPARE(log->send(false), 5);
    QCOMPARE(codes(g_batches.last()).size(), 5);
}

// Neither queued non-object text appears in the single batch addFuncLog sends, which has the form
// {"cmd":"putFuncCode","data":[...]}.
void tst_FuncLog::batchFormatAndBadRecords()
{
    PutFuncLog::queueFuncLog(QStringLiteral("not json"));
    PutFuncLog::queueFuncLog(QStringLiteral("[1,2]"));
    PutFuncLog::addFuncLog(QStringLiteral("{\"funcCode\":\"42\",\"funcData\":\"a\"}"));
    QCOMPARE(g_batches.size(), 1);
    const QJsonObject batch = g_batches.first();
    QCOMPARE(batch.value("cmd").toString(), QStringLiteral("putFuncCode"));
    const QJsonArray expected{QJsonObject{{"funcCode", "42"}, {"funcData", "a"}}};
    QCOMPARE(batch.value("data").toArray(), expected);
}

void tst_FuncLog::closeSendsExitRecordAndJoins()
{
    // Closing sends the pending records followed by an exit record with code 999999, whose
    // funcData is the exit state, all in one batch.
    PutFuncLog::queueFuncLog(record(QStringLiteral("left"), 100));
    QElapsedTimer t;
    t.start();
    PutFuncLog::closeFuncLog();
    // The flush thread sleeps in 100 ms passes and wakes at once to stop.
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(g_batches.size(), 1);
    QCOMPARE(codes(g_batches.first()), (QStringList{"left", "999999"}));
    QCOMPARE(g_batches.first().value("data").toArray().last().toObject().value("funcData").toString(),
             QString::number(PutFuncLog::exitState()));
    // Closing again, with no batch, sends nothing.
    PutFuncLog::closeFuncLog();
    QCOMPARE(g_batches.size(), 1);
}

void tst_FuncLog::exitStateIsSetOnce()
{
    // Earlier tests closed the log, which set the state to 1; a later state
    // does not replace it.
    QCOMPARE(PutFuncLog::exitState(), 1);
    PutFuncLog::setExitState(5);
    QCOMPARE(PutFuncLog::exitState(), 1);
}

void tst_FuncLog::runOnCallersWorkerStopsOnClose()
{
    PutFuncLog* log = PutFuncLog::getInstance();
    // run blocks the thread that calls it until the log is closed, so the worker must still be
    // running after 150 ms and must finish soon after closeFuncLog.
    QThread* worker = QThread::create([log] { log->run(); });
    worker->start();
    QTest::qWait(150);
    QVERIFY(worker->isRunning());
    PutFuncLog::closeFuncLog();
    QVERIFY(worker->wait(2000));
    delete worker;
}

void tst_FuncLog::nothingLeftRunningAtExit_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("application object, log never closed") << "app";
    QTest::newRow("no application object") << "noapp";
    QTest::newRow("closed by the program") << "closed";
}

void tst_FuncLog::nothingLeftRunningAtExit()
{
    QFETCH(QString, mode);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("SharedInterface.PutFuncLog.debug=true"));
    p.setProcessEnvironment(env);
    // Runs the helper beside the test binary with the category enabled through QT_LOGGING_RULES,
    // so its batches reach stderr; a crash or hang at exit fails the status, the code or the
    // 10-second wait.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/funclog_exit"), {mode});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // In every mode, addFuncLog sends the early record before the program ends.
    QVERIFY2(err.contains(QLatin1String("\"funcCode\":\"early\"")), qPrintable(err));
    // With an application object the log is closed (and the exit record sent)
    // when it ends; without one the flush thread is only stopped.
    if (mode != QLatin1String("noapp"))
        QVERIFY2(err.contains(QLatin1String("\"funcCode\":\"999999\"")), qPrintable(err));
}

void tst_FuncLog::usageRecords()
{
    SharedInterface::BeginFunLog(QStringLiteral("1001"));
    QStringList fields = SharedInterface::funclogmap.value(QStringLiteral("1001"));
    // BeginFunLog opens a record of 30 fields: field 0 holds a start time and field 29 starts at
    // "0".
    QCOMPARE(fields.size(), 30);
    QVERIFY(QTime::fromString(fields[0]).isValid());
    QCOMPARE(fields[29], QStringLiteral("0"));

    SharedInterface::InsertFunLog(QStringLiteral("1001"), 3, QStringLiteral("three"));
    SharedInterface::ReplaceFunLog(QStringLiteral("1001"), 3, QStringLiteral("THREE"));
    // Indexes outside 0..29 and names with no open record are ignored.
    SharedInterface::InsertFunLog(QStringLiteral("1001"), 30, QStringLiteral("ignored"));
    SharedInterface::InsertFunLog(QStringLiteral("1001"), -1, QStringLiteral("ignored"));
    SharedInterface::InsertFunLog(QStringLiteral("none"), 1, QStringLiteral("ignored"));
    QVERIFY(!SharedInterface::funclogmap.contains(QStringLiteral("none")));

    // EndFunLog removes the record and sends its fields joined by '|'; field 28 gets the number
    // argument and field 29 becomes "1" when the flag is true.
    SharedInterface::EndFunLog(QStringLiteral("1001"), true, 7);
    QVERIFY(SharedInterface::funclogmap.isEmpty());
    QCOMPARE(g_batches.size(), 1);
    const QJsonObject sent = g_batches.first().value("data").toArray().first().toObject();
    QCOMPARE(sent.value("funcCode").toString(), QStringLiteral("1001"));
    fields = sent.value("funcData").toString().split('|');
    QCOMPARE(fields.size(), 30);
    QCOMPARE(fields[3], QStringLiteral("THREE"));
    QCOMPARE(fields[28], QStringLiteral("7"));
    QCOMPARE(fields[29], QStringLiteral("1"));

    // Ending a record that is not open sends nothing.
    SharedInterface::EndFunLog(QStringLiteral("1001"), false, 0);
    QCOMPARE(g_batches.size(), 1);
}

void tst_FuncLog::secondBeginOfSameName()
{
    SharedInterface::BeginFunLog(QStringLiteral("2002"));
    SharedInterface::InsertFunLog(QStringLiteral("2002"), 1, QStringLiteral("first"));
    // A second BeginFunLog of an open name opens a fresh record under the name plus '*'. EndFunLog
    // ends the plain one first, then the starred one. Field 29 ends as "2" for false and "1" for
    // true.
    SharedInterface::BeginFunLog(QStringLiteral("2002"));
    QCOMPARE(SharedInterface::funclogmap.keys(), (QStringList{"2002", "2002*"}));
    QCOMPARE(SharedInterface::funclogmap.value(QStringLiteral("2002*")).at(1), QString());

    SharedInterface::EndFunLog(QStringLiteral("2002"), false, 0);
    QCOMPARE(SharedInterface::funclogmap.keys(), QStringList{"2002*"});
    SharedInterface::EndFunLog(QStringLiteral("2002"), true, 0);
    QVERIFY(SharedInterface::funclogmap.isEmpty());
    QCOMPARE(g_batches.size(), 2);
    const auto data = [](const QJsonObject& b) {
        return b.value("data").toArray().first().toObject().value("funcData").toString().split('|');
    };
    QCOMPARE(data(g_batches[0]).at(1), QStringLiteral("first"));
    QCOMPARE(data(g_batches[0]).at(29), QStringLiteral("2"));
    QCOMPARE(data(g_batches[1]).at(29), QStringLiteral("1"));
}

void tst_FuncLog::usageRecordSurvivesQuotes()
{
    // Quotes and backslashes in the code and in a field come back unchanged, so the record is
    // escaped correctly when sent as JSON.
    SharedInterface::BeginFunLog(QStringLiteral("q\"1"));
    SharedInterface::InsertFunLog(QStringLiteral("q\"1"), 2, QStringLiteral("C:\\path \"x\""));
    SharedInterface::EndFunLog(QStringLiteral("q\"1"), true, 0);
    QCOMPARE(g_batches.size(), 1);
    const QJsonObject sent = g_batches.first().value("data").toArray().first().toObject();
    QCOMPARE(sent.value("funcCode").toString(), QStringLiteral("q\"1"));
    QCOMPARE(sent.value("funcData").toString().split('|').at(2), QStringLiteral("C:\\path \"x\""));
}

void tst_FuncLog::testTimings()
{
    // BeginTestFunLog stores an ISO start time with milliseconds under the id; InsertTestFunLog
    // adds a key, and EndTestFunLog with true adds endTime.
    SharedInterface::BeginTestFunLog(1);
    QVERIFY(QTime::fromString(SharedInterface::funcTestmap.value(1).value("startTime").toString(), Qt::ISODateWithMs)
                .isValid());
    QString key = QStringLiteral("rows");
    QString value = QStringLiteral("12");
    SharedInterface::InsertTestFunLog(1, key, value);
    SharedInterface::EndTestFunLog(1, true);
    const QJsonObject ok = SharedInterface::funcTestmap.value(1);
    QCOMPARE(ok.keys(), (QStringList{"endTime", "rows", "startTime"}));

    SharedInterface::BeginTestFunLog(2);
    // Ending with false leaves nothing for the id, and ending an id that was never begun adds no
    // entry.
    SharedInterface::EndTestFunLog(2, false);
    QCOMPARE(SharedInterface::funcTestmap.value(2), QJsonObject());
    SharedInterface::EndTestFunLog(3, true);
    QVERIFY(!SharedInterface::funcTestmap.contains(3));
}

QTEST_GUILESS_MAIN(tst_FuncLog)
#include "tst_funclog.moc"
