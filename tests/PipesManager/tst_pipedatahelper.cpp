/*
 * Unit tests fix the pipe wire format that PipeDataHelper builds and parses. combineCmd and
 * combineClientCmd turn a command and a JSON payload into a compact frame string. cmdType and
 * byte2Json read a received frame back, and removeJsonCmd cuts a frame down to its msg payload.
 * The command enum is checked through its meta-object values and names, because the name, not the
 * number, travels in each frame. The last slot runs the whole path with two SocketInfo records:
 * the sender stamps write counts and the receiver reads them back.
 */
#include "PipesManager/PipeDataHelper.h"
#include "PipesManager/SocketInfo.h"

#include <QJsonArray>
#include <QMetaEnum>
#include <QtTest>

using Cmd = PipeDataHelper::PipeCmd;
// Registers the enum as a metatype so QTest data columns can hold it and QCOMPARE can print it on
// failure.
Q_DECLARE_METATYPE(PipeDataHelper::PipeCmd)

class tst_PipeDataHelper : public QObject
{
    Q_OBJECT
private slots:
    void enumeration();
    void combineCmd_data();
    void combineCmd();
    void combineClientCmd_data();
    void combineClientCmd();
    void cmdType_data();
    void cmdType();
    void byte2Json();
    void removeJsonCmd_data();
    void removeJsonCmd();
    void tranInt64WinId();
    void senderToReceiver();
};

// The values run 0..13 and 99..190, and the names that travel on the wire
// keep their odd spellings.
void tst_PipeDataHelper::enumeration()
{
    // QMetaEnum::fromType works only for an enum registered with Q_ENUM, so this also proves the
    // registration.
    const QMetaEnum e = QMetaEnum::fromType<Cmd>();
    // 106 is 14 members for 0..13 plus 92 members for 99..190.
    QCOMPARE(e.keyCount(), 106);
    // Index i below 14 must hold the value i, and from index 14 on the values restart at 99. For
    // example, index 14 holds 99 and index 105 holds 190, so neither run may have a gap or be
    // reordered.
    for (int i = 0; i < e.keyCount(); ++i)
        QCOMPARE(e.value(i), i < 14 ? i : 99 + (i - 14));
    QCOMPARE(int(PipeDataHelper::Unknow), 0);
    QCOMPARE(int(PipeDataHelper::Update_Child_Process), 13);
    QCOMPARE(int(PipeDataHelper::Server_Create_GcCK), 99);
    QCOMPARE(int(PipeDataHelper::Server_Close_Exe), 115);
    QCOMPARE(int(PipeDataHelper::Server_RequstUserLogin_Msg), 146);
    QCOMPARE(int(PipeDataHelper::Server_LocalPriceRefreshPriceList_Msg), 147);
    QCOMPARE(int(PipeDataHelper::Client_Init), 148);
    QCOMPARE(int(PipeDataHelper::Client_Refersh_Active_Widget), 189);
    QCOMPARE(int(PipeDataHelper::UnKnow_Cmd), 190);
    QCOMPARE(PipeDataHelper::cmdName(PipeDataHelper::Client_Refersh_Active_Widget),
             QStringLiteral("Client_Refersh_Active_Widget"));
    // 50 lies in the gap between the runs, so it has no name and cmdName gives an empty string.
    QCOMPARE(PipeDataHelper::cmdName(50), QString());
}

void tst_PipeDataHelper::combineCmd_data()
{
    QTest::addColumn<Cmd>("cmd");
    QTest::addColumn<QJsonObject>("msg");
    QTest::addColumn<QString>("frame");

    QTest::newRow("empty payload") << PipeDataHelper::Client_Init << QJsonObject()
                                   << R"({"cmd":"Client_Init","msg":{}})";
    // The expected text is compact: no spaces, keys in alphabetical order (ids, path, write_count)
    // whatever the insertion order, and non-ASCII characters kept as raw UTF-8 rather than
    // escapes.
    QTest::newRow("payload compact, keys sorted, text as UTF-8")
        << PipeDataHelper::Server_Open_Project
        << QJsonObject{{"path", QStringLiteral("D:/工程/a b.gcx")}, {"ids", QJsonArray{1, 2}}, {"write_count", 0}}
        << QString::fromUtf8(
               R"({"cmd":"Server_Open_Project","msg":{"ids":[1,2],"path":"D:/工程/a b.gcx","write_count":0}})");
    QTest::newRow("first of the second run") << PipeDataHelper::Server_Create_GcCK << QJsonObject{{"a", true}}
                                             << R"({"cmd":"Server_Create_GcCK","msg":{"a":true}})";
    // Casting 50 gives a value with no member, yet a frame is still produced, with an empty
    // command name.
    QTest::newRow("value between the runs has no name") << Cmd(50) << QJsonObject() << R"({"cmd":"","msg":{}})";
}

void tst_PipeDataHelper::combineCmd()
{
    QFETCH(Cmd, cmd);
    QFETCH(QJsonObject, msg);
    QFETCH(QString, frame);
    QCOMPARE(PipeDataHelper::combineCmd(cmd, msg), frame);
}

void tst_PipeDataHelper::combineClientCmd_data()
{
    QTest::addColumn<uint>("winId");
    QTest::addColumn<QString>("frame");
    // winid is written as a decimal string, not a JSON number; 4294967295 is the largest uint.
    QTest::newRow("largest id is ten digits, a string")
        << 4294967295u << R"({"cmd":"Client_Add_Tab","msg":{"t":1},"winid":"4294967295"})";
    QTest::newRow("zero") << 0u << R"({"cmd":"Client_Add_Tab","msg":{"t":1},"winid":"0"})";
}

void tst_PipeDataHelper::combineClientCmd()
{
    QFETCH(uint, winId);
    QFETCH(QString, frame);
    // The command and payload stay fixed, so only the winid text varies between rows.
    QCOMPARE(PipeDataHelper::combineClientCmd(PipeDataHelper::Client_Add_Tab, winId, QJsonObject{{"t", 1}}), frame);
}

void tst_PipeDataHelper::cmdType_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Cmd>("cmd");

    QTest::newRow("known name") << QByteArray(R"({"cmd":"Server_Close_Exe"})") << PipeDataHelper::Server_Close_Exe;
    // A frame built by combineClientCmd must read back, so the extra winid key must not disturb
    // the command lookup.
    QTest::newRow("full frame")
        << PipeDataHelper::combineClientCmd(PipeDataHelper::Client_Refersh_Active_Widget, 7, {}).toUtf8()
        << PipeDataHelper::Client_Refersh_Active_Widget;
    QTest::newRow("last member") << QByteArray(R"({"cmd":"UnKnow_Cmd"})") << PipeDataHelper::UnKnow_Cmd;
    // White space before and after the object is accepted, as the JSON parser allows.
    QTest::newRow("white space around the document")
        << QByteArray(" \n{ \"cmd\" : \"Exit_Process\" }\n") << PipeDataHelper::Exit_Process;
    // Every row from here on falls back to Unknow (0). A frame is recognised only if the text
    // parses as one JSON object whose cmd string spells a member name exactly.
    QTest::newRow("not JSON") << QByteArray("Server_Close_Exe") << PipeDataHelper::Unknow;
    QTest::newRow("empty bytes") << QByteArray() << PipeDataHelper::Unknow;
    QTest::newRow("array") << QByteArray(R"([{"cmd":"Server_Close_Exe"}])") << PipeDataHelper::Unknow;
    QTest::newRow("no cmd") << QByteArray(R"({"msg":{}})") << PipeDataHelper::Unknow;
    QTest::newRow("empty cmd") << QByteArray(R"({"cmd":""})") << PipeDataHelper::Unknow;
    // A numeric cmd is not looked up by value, even though 115 is Server_Close_Exe.
    QTest::newRow("cmd a number") << QByteArray(R"({"cmd":115})") << PipeDataHelper::Unknow;
    QTest::newRow("name of no member") << QByteArray(R"({"cmd":"Server_Close_Ex"})") << PipeDataHelper::Unknow;
    QTest::newRow("case-sensitive") << QByteArray(R"({"cmd":"server_close_exe"})") << PipeDataHelper::Unknow;
    QTest::newRow("qualified name") << QByteArray(R"({"cmd":"PipeDataHelper::Server_Close_Exe"})")
                                    << PipeDataHelper::Unknow;
    // The escape puts a NUL inside the decoded name, and the lookup must compare the whole name
    // rather than stop at the NUL and match the prefix.
    QTest::newRow("name with NUL inside")
        << QByteArray(R"({"cmd":"Server_Close_Exe\u0000x"})") << PipeDataHelper::Unknow;
    // Two frames back to back are not one JSON document, so a caller must split them before
    // calling cmdType.
    QTest::newRow("two frames in one buffer")
        << QByteArray(R"({"cmd":"Client_Init"}{"cmd":"Client_Init"})") << PipeDataHelper::Unknow;
    QTest::newRow("truncated frame") << QByteArray(R"({"cmd":"Client_Init","msg":{)") << PipeDataHelper::Unknow;
}

void tst_PipeDataHelper::cmdType()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Cmd, cmd);
    QCOMPARE(PipeDataHelper::cmdType(bytes), cmd);
    // The overload for raw bytes and the overload for a parsed object must agree. Bad input gives
    // byte2Json an empty object, which has no cmd and so also yields Unknow.
    QCOMPARE(PipeDataHelper::cmdType(PipeDataHelper::byte2Json(bytes)), cmd);
}

void tst_PipeDataHelper::byte2Json()
{
    const QJsonObject obj = PipeDataHelper::byte2Json(R"({"cmd":"Client_Init","msg":{"a":[1,"x"]}})");
    QCOMPARE(obj.value("cmd").toString(), QStringLiteral("Client_Init"));
    QCOMPARE(obj.value("msg").toObject().value("a").toArray(), (QJsonArray{1, "x"}));
    // Only a top-level object is accepted; an array, a bare string or truncated text each give an
    // empty object.
    QVERIFY(PipeDataHelper::byte2Json("[1,2]").isEmpty());
    QVERIFY(PipeDataHelper::byte2Json("\"text\"").isEmpty());
    QVERIFY(PipeDataHelper::byte2Json("{\"a\":").isEmpty());
    // byte2RemoveCmdJson parses the bytes and keeps only the msg object.
    QCOMPARE(PipeDataHelper::byte2RemoveCmdJson(R"({"cmd":"Client_Init","msg":{"a":1}})"), (QJsonObject{{"a", 1}}));
    QVERIFY(PipeDataHelper::byte2RemoveCmdJson("not json").isEmpty());
}

void tst_PipeDataHelper::removeJsonCmd_data()
{
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<QJsonObject>("payload");
    QTest::newRow("object payload") << QJsonObject{{"cmd", "Client_Init"}, {"msg", QJsonObject{{"a", 1}}}}
                                    << QJsonObject{{"a", 1}};
    // A msg that is not an object gives the same empty result as a missing msg.
    QTest::newRow("payload a string") << QJsonObject{{"cmd", "Client_Init"}, {"msg", "text"}} << QJsonObject();
    QTest::newRow("no payload") << QJsonObject{{"cmd", "Client_Init"}} << QJsonObject();
}

void tst_PipeDataHelper::removeJsonCmd()
{
    QFETCH(QJsonObject, frame);
    QFETCH(QJsonObject, payload);
    QCOMPARE(PipeDataHelper::removeJsonCmd(frame), payload);
    // removeJsonCmd writes the payload back into the object passed by reference, so the frame's
    // cmd is gone from the caller's copy.
    QCOMPARE(frame, payload); // the argument is replaced too
}

void tst_PipeDataHelper::tranInt64WinId()
{
    // Only the low 32 bits survive: 0x0000000100000005 gives 5, and a value with only high bits
    // set gives 0.
    QCOMPARE(PipeDataHelper::tranInt64WinId(0x0000000100000005ull), 5u);
    QCOMPARE(PipeDataHelper::tranInt64WinId(0xFFFFFFFFull), 4294967295u);
    QCOMPARE(PipeDataHelper::tranInt64WinId(0xFFFFFFFF00000000ull), 0u);
}

// What a sender does (count, frame) read back by a receiver (command, count, payload).
void tst_PipeDataHelper::senderToReceiver()
{
    SocketInfo sender(nullptr, true);
    // The receiver is wrapped, so it looks for write_count inside msg, which is where the sender's
    // stamp lands once the payload is framed.
    SocketInfo receiver(nullptr, true);
    for (int expected = 0; expected < 3; ++expected) {
        QJsonObject payload{{"tab", QStringLiteral("标签")}};
        // The count is stamped into the payload before framing; a new record starts at -1, so the
        // first stamp is 0.
        QCOMPARE(sender.AddJsonVerify(payload), expected);
        const QByteArray bytes = PipeDataHelper::combineCmd(PipeDataHelper::Change_Page, payload).toUtf8();

        QJsonObject received = PipeDataHelper::byte2Json(bytes);
        QCOMPARE(PipeDataHelper::cmdType(received), PipeDataHelper::Change_Page);
        // The receiver reports the count it finds, so each round must match the sender's 0, 1 and
        // 2.
        QCOMPARE(receiver.VerfifyJson(received), expected);
        // Called last because it replaces received with its payload.
        QCOMPARE(PipeDataHelper::removeJsonCmd(received).value("tab").toString(), QStringLiteral("标签"));
    }
}

// Runs the slots under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(tst_PipeDataHelper)
#include "tst_pipedatahelper.moc"
