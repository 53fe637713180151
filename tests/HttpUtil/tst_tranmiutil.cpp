// The bridge to the service library, with the stand-in beside the program:
// loading and start-up, switches, the in-process service with its
// notifications and call-backs, and the hand-back of every text the library
// allocates.
#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/VevMain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QMutex>
#include <QThread>
#include <QtTest>

namespace {

// One call of record: both texts copied into byte arrays plus the thread that made the call, so
// notifications() can check that the library delivered from a thread other than the test's own.
struct Delivery
{
    QByteArray text;
    QByteArray data;
    // Compared with the test thread's QThread::currentThreadId(); an equal value would mean the
    // call-back ran inside the caller's call.
    Qt::HANDLE thread;
};

// Guards deliveries, because record runs on library threads while the test thread counts and reads
// the list.
QMutex deliveriesMutex;
QList<Delivery> deliveries;

// Passed as the call-back to ZIRovoradInit and ZIRovoradDataCall; it copies both texts at once, so
// nothing here uses the library's pointers after the call returns.
void record(const char* text, const char* data)
{
    QMutexLocker lock(&deliveriesMutex);
    deliveries << Delivery{QByteArray(text), QByteArray(data), QThread::currentThreadId()};
}

// Takes the lock so QTRY_COMPARE can poll the count while deliveries are still arriving.
int deliveryCount()
{
    QMutexLocker lock(&deliveriesMutex);
    return deliveries.size();
}

// Invalid JSON or a non-object document gives an empty object, so a bad reply fails the comparison
// instead of throwing.
QJsonObject json(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Creates missing parent directories first; a failed QVERIFY here only leaves this helper, and the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

// QtTest runs the private slots in declaration order, and everyTextHandedBack depends on running
// after all the others.
class tst_TranMiUtil : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void loadsAndStarts();
    void switches();
    void serviceCommands_data();
    void serviceCommands();
    void emptyReply();
    void heartbeat();
    void notifications();
    void callbacks();
    void smallEntries();
    void storedCallbacks();
    void everyTextHandedBack();

private:
    QJsonObject stats();
    // The bridge singleton, taken once in initTestCase and not owned by the test.
    TranMiUtilAction* lib = nullptr;
};

void tst_TranMiUtil::initTestCase()
{
    // The edition is read before the bridge starts the library with it.
    writeFile(SharedInterface::GetAppPath() + "/cfg/area.ini", "[area]\ncode=JL\nAreaVer=JL-2024.1\n");
    // No switches file at start, for the first check in switches().
    QFile::remove(SharedInterface::GetAppPath() + "/cfg/switches.ini");
    // Reloaded before Instance() so the area.ini just written is the one in effect when the bridge
    // first starts the library.
    VevMain::GetInstance()->Reload();
    lib = TranMiUtilAction::Instance();
    // If this fails, QtTest skips every remaining slot rather than testing a bridge that did not
    // start.
    QVERIFY(lib->TranIsSucess());
}

void tst_TranMiUtil::cleanupTestCase()
{
    // Removes both area.ini and switches.ini written during the run.
    QDir(SharedInterface::GetAppPath() + "/cfg").removeRecursively();
}

// Each call is itself one text handed out by the library, which emptyReply counts; a failed call
// yields an empty object, so value(...).toInt() reads 0.
QJsonObject tst_TranMiUtil::stats()
{
    QByteArray reply;
    if (!lib->ZIRovoradData(QStringLiteral(R"({"cmd":"stats"})"), reply))
        return QJsonObject();
    return json(reply).value("data").toObject();
}

void tst_TranMiUtil::loadsAndStarts()
{
    QVERIFY(lib->GetLibrary());
    // The library is loaded from the application directory under exactly this file name.
    QCOMPARE(lib->GetLibrary()->fileName(), SharedInterface::GetAppPath() + "/zTranKal.dll");
    QCOMPARE(lib->GetVersion(), QStringLiteral("zTranKal stand-in 1.0"));
    QVERIFY(lib == TranMiUtilAction::Instance());
    // "TranWorkBegin" received the edition's "AreaVer" and the application directory.
    const QJsonObject s = stats();
    QCOMPARE(s.value("areaVer").toString(), QStringLiteral("JL-2024.1"));
    QCOMPARE(s.value("appDir").toString(), SharedInterface::GetAppPath());
}

void tst_TranMiUtil::switches()
{
    QCOMPARE(lib->JudageValue(QStringLiteral("e1"), QString()), QString()); // no file
    // Only keys under [switches] are read; e4 sits under [other] and comes back empty.
    writeFile(SharedInterface::GetAppPath() + "/cfg/switches.ini",
              "[switches]\ne1=1\nshowBat=0\nname=abc\n[other]\ne4=1\n");
    QCOMPARE(lib->JudageValue(QStringLiteral("e1"), QString()), QStringLiteral("1"));
    // A value in the file wins over the second argument: "0" comes back although "1" is passed.
    QCOMPARE(lib->JudageValue(QStringLiteral("showBat"), QStringLiteral("1")), QStringLiteral("0"));
    QCOMPARE(lib->JudageValue(QStringLiteral("name"), QString()), QStringLiteral("abc"));
    QCOMPARE(lib->JudageValue(QStringLiteral("e4"), QString()), QString()); // another section
    QCOMPARE(lib->JudageValue(QStringLiteral("missing"), QString()), QString());
    // CallMethod dispatches by method name; the argument "e1\n" with its newline gives the same
    // result as JudageValue("e1"), and an unknown name gives an empty text.
    QCOMPARE(lib->CallMethod(QStringLiteral("JudageValue"), QStringLiteral("e1\n")), QStringLiteral("1"));
    QCOMPARE(lib->CallMethod(QStringLiteral("Unknown"), QStringLiteral("e1\n")), QString());
}

void tst_TranMiUtil::serviceCommands_data()
{
    // Replies are compared as parsed JSON, so key order and spacing do not matter.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::newRow("echo object") << R"({"cmd":"echo","data":{"a":[1,"工程"]}})"
                                 << R"({"code":0,"data":{"a":[1,"工程"]}})";
    QTest::newRow("echo without data") << R"({"cmd":"echo"})"
                                       << R"({"code":0,"data":null})";
    QTest::newRow("version") << R"({"cmd":"version"})"
                             << R"({"code":0,"data":"zTranKal stand-in 1.0"})";
    QTest::newRow("unknown command") << R"({"cmd":"fly","data":{}})"
                                     << R"({"code":404,"data":"unknown command: fly"})";
    QTest::newRow("not JSON") << "cmd=echo"
                              << R"({"code":400,"data":"not a command object"})";
    QTest::newRow("no command name") << R"({"data":1})"
                                     << R"({"code":400,"data":"not a command object"})";
    QTest::newRow("call-back without a function") << R"({"cmd":"callback","data":{}})"
                                                  << R"({"code":1,"data":"no call-back function given"})";
    QTest::newRow("delay") << R"({"cmd":"delay","data":{"ms":20,"data":[1]}})"
                           << R"({"code":0,"data":[1]})";
    // "bytes" is the whole reply's size: {"code":0,"data":""} is 20 bytes, so 30 leaves ten "a"
    // characters, and 20 is the smallest allowed value.
    QTest::newRow("payload of 30 bytes") << R"({"cmd":"payload","data":{"bytes":30}})"
                                         << R"({"code":0,"data":"aaaaaaaaaa"})";
    QTest::newRow("payload too small") << R"({"cmd":"payload","data":{"bytes":3}})"
                                       << R"({"code":1,"data":"bytes must be a number from 20 to 10485760"})";
    // The reply gives the size of the command text received: {"cmd":"measure","data":1} is 26
    // bytes.
    QTest::newRow("measure") << R"({"cmd":"measure","data":1})"
                             << R"({"code":0,"data":{"bytes":26}})";
    QTest::newRow("reply code") << R"({"cmd":"code","data":{"code":-3}})"
                                << R"({"code":-3,"data":null})";
}

void tst_TranMiUtil::serviceCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    // Preset so the test proves the reply replaces the old contents; bytes that were appended
    // would not parse.
    QByteArray bytes("stale");
    QVERIFY(lib->ZIRovoradData(command, bytes));
    QCOMPARE(json(bytes), json(reply.toUtf8()));
}

// A reply of zero bytes (the library leaves the out pointer null) is no
// reply: false and empty bytes, and nothing handed back.
void tst_TranMiUtil::emptyReply()
{
    const QJsonObject before = stats();
    QByteArray bytes("stale");
    // No reply makes the call return false and clears the preset bytes.
    QVERIFY(!lib->ZIRovoradData(QStringLiteral(R"({"cmd":"silent"})"), bytes));
    QVERIFY(bytes.isEmpty());
    bytes = "stale";
    QVERIFY(!lib->ZIRovoradDataCall(QStringLiteral(R"({"cmd":"silent"})"), QStringLiteral("{}"), &record, bytes));
    QVERIFY(bytes.isEmpty());
    const QJsonObject after = stats();
    // A null reply must not be handed back as a null pointer.
    QCOMPARE(after.value("nullFrees").toInt(), 0);
    // Only the "stats" reply itself was handed out in between.
    QCOMPARE(after.value("textsGiven").toInt(), before.value("textsGiven").toInt() + 1);
}

void tst_TranMiUtil::heartbeat()
{
    const int before = stats().value("beats").toInt();
    // Both the full command and an empty text count as a beat.
    QVERIFY(lib->ZIRovoradHeart(QStringLiteral(R"({"cmd":"heartbeat","data":{"pid":1}})")));
    QVERIFY(lib->ZIRovoradHeart(QString()));
    QCOMPARE(stats().value("beats").toInt(), before + 2);
}

void tst_TranMiUtil::notifications()
{
    // Starts from an empty list so the counts below cover this test only.
    deliveries.clear();
    QByteArray bytes;
    QVERIFY(lib->ZIRovoradData(QStringLiteral(R"({"cmd":"notify","data":{"text":"t"}})"), bytes));
    QCOMPARE(json(bytes).value("code").toInt(), 1); // nothing registered yet

    QVERIFY(lib->ZIRovoradInit(&record));
    // The reply reports three queued at once; the deliveries follow on another thread, hence
    // QTRY_COMPARE.
    QVERIFY(lib->ZIRovoradData(QStringLiteral(R"({"cmd":"notify","data":{"text":"price","data":{"id":7},"count":3}})"),
                               bytes));
    QCOMPARE(json(bytes), json(R"({"code":0,"data":{"queued":3}})"));
    QTRY_COMPARE(deliveryCount(), 3);
    QMutexLocker lock(&deliveriesMutex);
    for (const Delivery& d : qAsConst(deliveries)) {
        QCOMPARE(d.text, QByteArray("price"));
        QCOMPARE(d.data, QByteArray(R"({"id":7})"));
        QVERIFY(d.thread != QThread::currentThreadId());
    }
    // Released before calling the library again, so a late call-back is not held on the lock.
    lock.unlock();

    // A null pointer unregisters, and notify then answers code 1 again.
    QVERIFY(lib->ZIRovoradInit(nullptr));
    QVERIFY(lib->ZIRovoradData(QStringLiteral(R"({"cmd":"notify","data":{"text":"t"}})"), bytes));
    QCOMPARE(json(bytes).value("code").toInt(), 1);
}

void tst_TranMiUtil::callbacks()
{
    deliveries.clear();
    // The cookie comes back unchanged as each call-back's text; each call-back's data carries
    // code, index 0 to count−1, and the command's data.
    const QString cookie = QStringLiteral(R"({"guid":"0123456789abcdef0123456789abcdef","back":1})");
    QByteArray bytes;
    QVERIFY(lib->ZIRovoradDataCall(QStringLiteral(R"({"cmd":"callback","data":{"count":2,"data":"x"}})"), cookie,
                                   &record, bytes));
    QCOMPARE(json(bytes), json(R"({"code":0,"data":{"queued":2}})"));
    QTRY_COMPARE(deliveryCount(), 2);
    QMutexLocker lock(&deliveriesMutex);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(deliveries.at(i).text, cookie.toUtf8());
        QCOMPARE(json(deliveries.at(i).data), QJsonObject({{"code", 0}, {"index", i}, {"data", QStringLiteral("x")}}));
    }
    lock.unlock();

    // Any other command answers as through ZIRovoradData.
    QVERIFY(lib->ZIRovoradDataCall(QStringLiteral(R"({"cmd":"echo","data":5})"), cookie, &record, bytes));
    QCOMPARE(json(bytes), json(R"({"code":0,"data":5})"));
}

void tst_TranMiUtil::smallEntries()
{
    const QJsonObject before = stats();
    lib->SetAppType(4);
    QCOMPARE(lib->AppType(), 4);
    lib->UseFuncStart(QStringLiteral("export"));
    lib->UseFuncStart(QString());
    lib->UseFunc(1, QStringLiteral("nothing"));
    const QJsonObject after = stats();
    QCOMPARE(after.value("appType").toInt(), 4);
    // Both UseFuncStart calls count, the empty name too; UseFunc does not add to this counter.
    QCOMPARE(after.value("useFuncStart").toInt(), before.value("useFuncStart").toInt() + 2);
}

void tst_TranMiUtil::storedCallbacks()
{
    QString seen;
    lib->SetCallBackByPostion([&seen](const QString& s) { seen = s; });
    lib->SetCallSend([](const QString&) {});
    lib->SetCallToBo([](const QString&) {});
    lib->SetEndStep([](int) {});
    // The setters only store; none of the functions is called here.
    QCOMPARE(seen, QString()); // stored only
    // Cleared because the stored lambda refers to the local seen, which goes away when this slot
    // returns.
    lib->SetCallBackByPostion(nullptr);
}

// Runs last: every text the library handed out has been given back exactly
// once, and never a null pointer.
void tst_TranMiUtil::everyTextHandedBack()
{
    // Three more calls that each receive a text from the library, whatever their result.
    lib->GetIpsetUrl(QStringLiteral("127.0.0.1"), QStringLiteral("80"), QStringLiteral("x"));
    lib->RoundAsStr(1.5, true, 2);
    lib->UnzipSingleFile(QStringLiteral("/nonexistent.zip"), QStringLiteral("a"), QDir::tempPath());
    const QJsonObject s = stats();
    // More than 20 texts shows earlier slots really passed texts through, so the equality below
    // means something.
    QVERIFY(s.value("textsGiven").toInt() > 20);
    QCOMPARE(s.value("textsFreed").toInt(), s.value("textsGiven").toInt());
    QCOMPARE(s.value("nullFrees").toInt(), 0);
}

QTEST_GUILESS_MAIN(tst_TranMiUtil)
#include "tst_tranmiutil.moc"
