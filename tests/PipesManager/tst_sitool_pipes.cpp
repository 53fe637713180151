// sitool frame / cmdtype, run as the real program.
#include "SitoolRunner.h"

#include <QtTest>

using sitooltest::Run;
using sitooltest::sitool;

// The frame and cmdtype subcommands are checked from the outside. Success exits 0 with exactly one
// line per answer on stdout, and bad arguments exit 2 with nothing on stdout and a message on
// stderr.
class tst_SitoolPipes : public QObject
{
    Q_OBJECT
private slots:
    void frame_data();
    void frame();
    void badArguments_data();
    void badArguments();
    void cmdtype_data();
    void cmdtype();
    void cmdtypeFromStandardInput();
};

void tst_SitoolPipes::frame_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line");
    QTest::newRow("no payload") << QStringList{"frame", "Client_Init"} << R"({"cmd":"Client_Init","msg":{}})";
    // The payload text is parsed again, so spacing and line breaks disappear and the keys come out
    // sorted, a before b.
    QTest::newRow("payload made compact")
        << QStringList{"frame", "Server_Close_Exe", QStringLiteral("{ \"b\": [1, 2],\n \"a\": \"工程\" }")}
        << QString::fromUtf8(R"({"cmd":"Server_Close_Exe","msg":{"a":"工程","b":[1,2]}})");
    // A decimal number is accepted in place of a name and printed as that member's name.
    QTest::newRow("command by number") << QStringList{"frame", "115"} << R"({"cmd":"Server_Close_Exe","msg":{}})";
    QTest::newRow("page frame with winid") << QStringList{"frame", "Client_Add_Tab", "{}", "--winid", "4294967295"}
                                           << R"({"cmd":"Client_Add_Tab","msg":{},"winid":"4294967295"})";
    // 4294967301 is 2^32 + 5, so keeping the low 32 bits leaves 5.
    QTest::newRow("64-bit winid keeps its low word") << QStringList{"frame", "Client_Add_Tab", "--winid", "4294967301"}
                                                     << R"({"cmd":"Client_Add_Tab","msg":{},"winid":"5"})";
}

void tst_SitoolPipes::frame()
{
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    const Run r = sitool(args);
    QCOMPARE(r.exitCode, 0);
    // Output must be the frame followed by exactly one newline.
    QCOMPARE(r.out, line + '\n');
}

void tst_SitoolPipes::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown command") << QStringList{"frame", "Server_Close_Ex"} << "unknown command 'Server_Close_Ex'";
    QTest::newRow("wrong case") << QStringList{"frame", "client_init"} << "unknown command 'client_init'";
    // 50 falls between the two runs of the enum, so it names no command.
    QTest::newRow("number of no command") << QStringList{"frame", "50"} << "unknown command '50'";
    QTest::newRow("payload not JSON") << QStringList{"frame", "Client_Init", "{x"} << "payload is not JSON";
    QTest::newRow("payload an array") << QStringList{"frame", "Client_Init", "[1]"} << "payload must be a JSON object";
    // Only the option name has to appear in the message.
    QTest::newRow("winid without value") << QStringList{"frame", "Client_Init", "--winid"} << "--winid";
    QTest::newRow("no command") << QStringList{"frame"} << "usage";
    QTest::newRow("cmdtype without text") << QStringList{"cmdtype"} << "usage";
}

void tst_SitoolPipes::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = sitool(args);
    QCOMPARE(r.exitCode, 2);
    // A failed run must print nothing on stdout, so a pipeline never receives a partial frame.
    QVERIFY(r.out.isEmpty());
    // On failure the actual stderr is printed to help diagnosis.
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void tst_SitoolPipes::cmdtype_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("server command") << R"({"cmd":"Server_Close_Exe","msg":{}})"
                                    << "Server_Close_Exe 115";
    QTest::newRow("page frame") << R"({"cmd":"Client_Refersh_Active_Widget","msg":{},"winid":"1"})"
                                << "Client_Refersh_Active_Widget 189";
    // Input that is not recognised prints Unknow 0 and still exits 0, unlike frame, which rejects
    // unknown commands.
    QTest::newRow("not JSON") << "hello"
                              << "Unknow 0";
    QTest::newRow("wrong case") << R"({"cmd":"server_close_exe"})"
                                << "Unknow 0";
}

void tst_SitoolPipes::cmdtype()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    const Run r = sitool({"cmdtype", text});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, line + '\n');
}

// What "frame" prints, "cmdtype -" reads back, one frame a line.
void tst_SitoolPipes::cmdtypeFromStandardInput()
{
    const Run f1 = sitool({"frame", "Client_Init"});
    const Run f2 = sitool({"frame", "UnKnow_Cmd", "{}", "--winid", "9"});
    QCOMPARE(f1.exitCode, 0);
    QCOMPARE(f2.exitCode, 0);
    // The argument - makes cmdtype read standard input. Each frame from the two runs already ends
    // in a newline, so joined they form two lines, and each line gets its own answer.
    const Run r = sitool({"cmdtype", "-"}, (f1.out + f2.out).toUtf8());
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split('\n');
    // The output ends with a newline, so split also yields a trailing empty string; only the first
    // two entries are checked.
    QVERIFY2(lines.size() >= 2, qPrintable(r.out));
    QCOMPARE(lines.at(0), QStringLiteral("Client_Init 148"));
    QCOMPARE(lines.at(1), QStringLiteral("UnKnow_Cmd 190"));
}

QTEST_GUILESS_MAIN(tst_SitoolPipes)
#include "tst_sitool_pipes.moc"
