/*
 * Tests the Communication singleton bus: how it forwards messages through its signals, the debug
 * line it prints for each one, the per-page record of active widgets, the main window and the two
 * permit flags. Every test shares the one bus that initTestCase creates. Active-widget saves go to
 * the page last chosen with SaveActiveProWidgetIndex, and each page keeps its own record. cleanup
 * wipes the records of pages -1 to 9 after every test, so each test starts with the current page
 * index at -1.
 */
#include "Communication/Communication.h"
#include "PipesManager/PipeDataHelper.h"
#include "platform/VevMain.h"

#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <QtTest>

class tst_Communication : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs initTestCase once before the other slots, then runs each test slot in the order
    // declared here, and calls cleanup after each test slot and after each data row.
    void initTestCase();
    void cleanup();
    void sendToMainStampsClientPid_data();
    void sendToMainStampsClientPid();
    void sendToPluginUnchanged();
    void sendToManager();
    void unknownFlagAndCodePrintedAsNumbers();
    void receiverOnAnotherThread();
    void activeWidgetsPerPage();
    void clearCurrentKeepsIndexWhileOtherPagesRemain();
    void clearProActiveWidgetRecord();
    void destroyedWidgetReadsNull();
    void mainWindowFirstWins();
    void permits();

private:
    // Set once in initTestCase to the bus singleton and shared by every test; the test never
    // deletes it.
    Communication* bus = nullptr;
};

// Runs first in the process: the bus does not exist until GetInstance(), and
// starts with its documented state.
void tst_Communication::initTestCase()
{
    // Both the static pointer and existingInstance must still be null, so no code may touch the
    // bus before this slot runs.
    QCOMPARE(Communication::existingInstance(), nullptr);
    QCOMPARE(Communication::s_pCommunicationInstance, nullptr);
    bus = Communication::GetInstance();
    QVERIFY(bus);
    QCOMPARE(Communication::GetInstance(), bus);
    QCOMPARE(Communication::existingInstance(), bus);
    QCOMPARE(Communication::s_pCommunicationInstance, bus);

    QCOMPARE(bus->GetCurActiveProWidgetIndex(), -1);
    QCOMPARE(bus->GetActiveTopLevelWidget(), nullptr);
    QCOMPARE(bus->GetActiveFirstLevelWidget(), nullptr);
    QCOMPARE(bus->GetActiveSecondLevelWidget(), nullptr);
    QCOMPARE(bus->GetMainWindow(), nullptr);
    QVERIFY(bus->GetPermitSwitchProTab());
    QVERIFY(bus->GetPermitSwitchProWidget());
    // On a fresh bus GetNewProWidgetIndex counts up from 1, one number per call; any earlier call
    // would shift these three values.
    QCOMPARE(bus->GetNewProWidgetIndex(), 1);
    QCOMPARE(bus->GetNewProWidgetIndex(), 2);
    QCOMPARE(bus->GetNewProWidgetIndex(), 3);
}

void tst_Communication::cleanup()
{
    // Covers every page index the tests use (2 to 5) and the -1 "no page" value; clearing them all
    // must bring the current index back to -1.
    for (int i = -1; i < 10; ++i)
        bus->ClearProActiveWidgetRecord(i);
    QCOMPARE(bus->GetCurActiveProWidgetIndex(), -1);
}

void tst_Communication::sendToMainStampsClientPid_data()
{
    QTest::addColumn<QJsonValue>("clientPid"); // Undefined: no member
    QTest::addColumn<int>("forwarded");
    // Any client_pid that is not a positive whole number is replaced by the sender flag. For
    // example, 0, -3, "7", 7.5 and null all come out as APP_PAGE, while 1 and 7 pass through
    // unchanged.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << int(VevMain::APP_PAGE);
    QTest::newRow("zero") << QJsonValue(0) << int(VevMain::APP_PAGE);
    QTest::newRow("negative") << QJsonValue(-3) << int(VevMain::APP_PAGE);
    QTest::newRow("text") << QJsonValue("7") << int(VevMain::APP_PAGE);
    QTest::newRow("not whole") << QJsonValue(7.5) << int(VevMain::APP_PAGE);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << int(VevMain::APP_PAGE);
    QTest::newRow("one is kept") << QJsonValue(1) << 1;
    QTest::newRow("seven is kept") << QJsonValue(7) << 7;
}

void tst_Communication::sendToMainStampsClientPid()
{
    QFETCH(QJsonValue, clientPid);
    QFETCH(int, forwarded);
    // The extra "tab" member, with non-ASCII text, must arrive unchanged, and the size check of 2
    // proves that only client_pid was added or replaced.
    QJsonObject msg{{"tab", QStringLiteral("工程")}};
    if (!clientPid.isUndefined())
        msg.insert("client_pid", clientPid);

    QSignalSpy toMain(bus, &Communication::MainAcceptMsg);
    QSignalSpy toPlugin(bus, &Communication::PluginAcceptMsg);
    // The expected debug line gives the direction, then the flag name, then the code name; QtTest
    // fails the test if this line is never printed.
    QTest::ignoreMessage(QtDebugMsg, "Client -------> Main APP_PAGE Client_Add_Tab");
    bus->SendMsgToMain(VevMain::APP_PAGE, PipeDataHelper::Client_Add_Tab, msg);

    QCOMPARE(toMain.count(), 1);
    QCOMPARE(toPlugin.count(), 0);
    const QList<QVariant> args = toMain.takeFirst();
    QCOMPARE(args.at(0).toInt(), int(VevMain::APP_PAGE));
    QCOMPARE(args.at(1).toInt(), int(PipeDataHelper::Client_Add_Tab));
    const QJsonObject got = args.at(2).toJsonObject();
    QCOMPARE(got.value("client_pid"), QJsonValue(forwarded));
    QCOMPARE(got.value("tab").toString(), QStringLiteral("工程"));
    QCOMPARE(got.size(), 2);
}

void tst_Communication::sendToPluginUnchanged()
{
    // A client_pid of 0 would be replaced on the way to Main; on the way to the plugin the whole
    // object must compare equal to what was sent.
    const QJsonObject msg{{"client_pid", 0}, {"a", 1}};
    QSignalSpy toPlugin(bus, &Communication::PluginAcceptMsg);
    QSignalSpy toMain(bus, &Communication::MainAcceptMsg);
    QTest::ignoreMessage(QtDebugMsg, "Main -------> Client APP_MAIN Server_Close_Exe");
    bus->SendMsgToPlugin(VevMain::APP_MAIN, PipeDataHelper::Server_Close_Exe, msg);
    QCOMPARE(toMain.count(), 0);
    QCOMPARE(toPlugin.count(), 1);
    const QList<QVariant> args = toPlugin.takeFirst();
    QCOMPARE(args.at(0).toInt(), int(VevMain::APP_MAIN));
    QCOMPARE(args.at(1).toInt(), int(PipeDataHelper::Server_Close_Exe));
    QCOMPARE(args.at(2).toJsonObject(), msg);
}

void tst_Communication::sendToManager()
{
    QSignalSpy spy(bus, &Communication::SendMsgToManager);
    const QStringList list{"a", "b"};
    // SendMsg reaches only the SendMsgToManager signal, and the string list travels wrapped in a
    // QVariant.
    bus->SendMsg(VevMain::APP_HELPER, PipeDataHelper::Update_Child_Process, list);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(VevMain::APP_HELPER));
    QCOMPARE(spy.at(0).at(1).toInt(), int(PipeDataHelper::Update_Child_Process));
    QCOMPARE(spy.at(0).at(2).value<QVariant>().toStringList(), list);
}

void tst_Communication::unknownFlagAndCodePrintedAsNumbers()
{
    QSignalSpy spy(bus, &Communication::PluginAcceptMsg);
    // 42 and 500 have no names, so the line prints them as plain numbers where the other tests see
    // names.
    QTest::ignoreMessage(QtDebugMsg, "Main -------> Client 42 500");
    bus->SendMsgToPlugin(42, 500, QJsonObject());
    QCOMPARE(spy.count(), 1);
}

// Receivers decide where they run: a queued connection carries the message to
// a receiver on another thread.
void tst_Communication::receiverOnAnotherThread()
{
    QThread thread;
    QObject receiver;
    // The receiver now lives on the worker thread, so the queued call runs only after
    // thread.start() starts that thread's event loop.
    receiver.moveToThread(&thread);
    QJsonObject got;
    QThread* ranOn = nullptr;
    connect(
        bus, &Communication::MainAcceptMsg, &receiver,
        [&](int, int, const QJsonObject& msg) {
            got = msg;
            ranOn = QThread::currentThread();
        },
        Qt::QueuedConnection);
    thread.start();
    QTest::ignoreMessage(QtDebugMsg, "Client -------> Main APP_LOGIN Client_Login_Msg");
    bus->SendMsgToMain(VevMain::APP_LOGIN, PipeDataHelper::Client_Login_Msg, QJsonObject{{"u", "x"}});
    // QTRY_COMPARE keeps running this thread's event loop until the lambda has run on the worker;
    // got is read only after that.
    QTRY_COMPARE(ranOn, &thread);
    // No client_pid was sent, so the bus fills it in with the sender flag APP_LOGIN.
    QCOMPARE(got, (QJsonObject{{"u", "x"}, {"client_pid", int(VevMain::APP_LOGIN)}}));
    thread.quit();
    thread.wait();
    // Without this, later SendMsgToMain calls would post to a receiver that is destroyed when this
    // function returns.
    disconnect(bus, &Communication::MainAcceptMsg, &receiver, nullptr);
}

void tst_Communication::activeWidgetsPerPage()
{
    QWidget top3, first3, second3, top4, replaced;
    QCOMPARE(bus->GetActiveTopLevelWidget(), nullptr);

    // Saving a widget of the same level again replaces the earlier one, so top3 replaces
    // "replaced" in page 3's record.
    bus->SaveActiveProWidgetIndex(3);
    bus->SaveActiveTopLevelWidget(&replaced);
    bus->SaveActiveTopLevelWidget(&top3);
    bus->SaveActiveFirstLevelWidget(&first3);
    bus->SaveActiveSecondLevelWidget(&second3);
    bus->SaveActiveProWidgetIndex(4);
    // Switching to page 4 shows that page's own empty record, not page 3's widgets.
    QCOMPARE(bus->GetActiveTopLevelWidget(), nullptr);
    bus->SaveActiveTopLevelWidget(&top4);

    bus->SaveActiveProWidgetIndex(3);
    QCOMPARE(bus->GetCurActiveProWidgetIndex(), 3);
    QCOMPARE(bus->GetActiveTopLevelWidget(), &top3);
    QCOMPARE(bus->GetActiveFirstLevelWidget(), &first3);
    QCOMPARE(bus->GetActiveSecondLevelWidget(), &second3);
    bus->SaveActiveProWidgetIndex(4);
    QCOMPARE(bus->GetActiveTopLevelWidget(), &top4);
    // Page 4 never saved a first-level widget, so it reads null even though page 3 has one.
    QCOMPARE(bus->GetActiveFirstLevelWidget(), nullptr);
}

void tst_Communication::clearCurrentKeepsIndexWhileOtherPagesRemain()
{
    QWidget top3, first3, top5;
    bus->SaveActiveProWidgetIndex(3);
    bus->SaveActiveTopLevelWidget(&top3);
    bus->SaveActiveFirstLevelWidget(&first3);
    bus->ClearCurrentActiveWidget();
    // When the cleared page was the only page with a top-level widget, the current index falls
    // back to -1.
    QCOMPARE(bus->GetCurActiveProWidgetIndex(), -1); // no page has a top-level widget left

    bus->SaveActiveProWidgetIndex(5);
    bus->SaveActiveTopLevelWidget(&top5);
    bus->SaveActiveProWidgetIndex(3);
    bus->SaveActiveTopLevelWidget(&top3);
    bus->SaveActiveFirstLevelWidget(&first3);
    bus->ClearCurrentActiveWidget();
    // Page 5 still holds top5, so the index stays on the cleared page 3 and only page 3's widgets
    // read null.
    QCOMPARE(bus->GetCurActiveProWidgetIndex(), 3); // page 5 still has one
    QCOMPARE(bus->GetActiveTopLevelWidget(), nullptr);
    QCOMPARE(bus->GetActiveFirstLevelWidget(), nullptr);
    bus->SaveActiveProWidgetIndex(5);
    QCOMPARE(bus->GetActiveTopLevelWidget(), &top5);
}

void tst_Communication::clearProActiveWidgetRecord()
{
    QWidget top3, second3, top5;
    bus->SaveActiveProWidgetIndex(5);
    bus->SaveActiveTopLevelWidget(&top5);
    bus->SaveActiveProWidgetIndex(3);
    bus->SaveActiveTopLevelWidget(&top3);
    bus->SaveActiveSecondLevelWidget(&second3);

    // Clearing a page that is not current leaves the current index and its widgets alone. Clearing
    // the current page with no other page left resets the index, and page 3 later reads as empty.
    bus->ClearProActiveWidgetRecord(5);
    QCOMPARE(bus->GetCurActiveProWidgetIndex(), 3);
    QCOMPARE(bus->GetActiveSecondLevelWidget(), &second3);
    bus->ClearProActiveWidgetRecord(3);
    QCOMPARE(bus->GetCurActiveProWidgetIndex(), -1);
    bus->SaveActiveProWidgetIndex(3);
    QCOMPARE(bus->GetActiveTopLevelWidget(), nullptr);
    QCOMPARE(bus->GetActiveSecondLevelWidget(), nullptr);
}

// The bus does not own the widgets; one destroyed by its page reads back as
// null instead of leaving a dangling pointer.
void tst_Communication::destroyedWidgetReadsNull()
{
    bus->SaveActiveProWidgetIndex(2);
    auto* top = new QWidget;
    top->show();
    bus->SaveActiveTopLevelWidget(top);
    QCOMPARE(bus->GetActiveTopLevelWidget(), top);
    // The bus does not own the widget; once it is deleted, the getter must return null and not the
    // stale address.
    delete top;
    QCOMPARE(bus->GetActiveTopLevelWidget(), nullptr);
}

void tst_Communication::mainWindowFirstWins()
{
    auto* first = new QWidget;
    QWidget second;
    // Passing null records nothing, so the getter stays null and a later real window can still be
    // set.
    bus->SetMainWindow(nullptr);
    QCOMPARE(bus->GetMainWindow(), nullptr);
    bus->SetMainWindow(first);
    // While the first window exists, a second SetMainWindow is ignored.
    bus->SetMainWindow(&second);
    QCOMPARE(bus->GetMainWindow(), first);

    delete first; // gone: reads null, and a new main window may be recorded
    QCOMPARE(bus->GetMainWindow(), nullptr);
    bus->SetMainWindow(&second);
    QCOMPARE(bus->GetMainWindow(), &second);
}

void tst_Communication::permits()
{
    // The two flags are independent: turning one off leaves the other true, and both are set back
    // to true at the end.
    bus->SetPermitSwitchProTab(false);
    QVERIFY(!bus->GetPermitSwitchProTab());
    QVERIFY(bus->GetPermitSwitchProWidget());
    bus->SetPermitSwitchProWidget(false);
    QVERIFY(!bus->GetPermitSwitchProWidget());
    bus->SetPermitSwitchProTab(true);
    bus->SetPermitSwitchProWidget(true);
    QVERIFY(bus->GetPermitSwitchProTab());
    QVERIFY(bus->GetPermitSwitchProWidget());
}

QTEST_MAIN(tst_Communication)
#include "tst_communication.moc"
