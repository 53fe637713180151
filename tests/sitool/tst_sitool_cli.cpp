// sitool as a command-line user meets it: every command answers --help and
// -h with its own usage, and a failure is one "sitool:" line on standard
// error with its reason.
#include "SitoolRunner.h"

#include <QDir>
#include <QSet>
#include <QtTest>

namespace {

// The commands the top-level help lists: the first word of each line of its
// "commands:" block that starts in the synopsis column.
QStringList listedCommands(const QString& help)
{
    QStringList names;
    bool inBlock = false;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("commands:")) {
            inBlock = true;
            continue;
        }
        if (!inBlock)
            continue;
        if (line.isEmpty())
            break;
        // Only lines indented by exactly two spaces start an entry, so deeper-indented
        // continuation or summary lines are skipped.
        if (line.startsWith(QLatin1String("  ")) && line.size() > 2 && line.at(2) != QLatin1Char(' ')) {
            const QString name = line.mid(2).section(QLatin1Char(' '), 0, 0);
            // A command with several synopsis lines (one per sub-command) is listed once.
            if (!names.contains(name))
                names << name;
        }
    }
    return names;
}

// Kept in sorted order, because topLevelHelp compares it with the sorted list parsed from the
// help; commandHelp_data and failuresCoverEveryCommand also walk it, so a new command goes here.
const QStringList allCommands{"amount",  "batch",    "cmdtype", "db",     "excel", "frame", "http",
                              "ini",     "json",     "md5",     "plugin", "rate",  "round", "sample-install",
                              "service", "settings", "taskkey", "win",    "xmdf",  "xml"};

} // namespace

class tst_SitoolCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void topLevelHelp();
    void commandHelp_data();
    void commandHelp();
    void oneLinePerFailure_data();
    void oneLinePerFailure();
    void failuresCoverEveryCommand();
    void verboseShowsTheLibrary();

private:
    // Holds the folder that initTestCase makes; failures() builds its paths inside it.
    QTemporaryDir m_dir;
};

void tst_SitoolCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A directory whose name looks like a workbook, so the "is a folder, not a ..." rows pass a
    // folder where a file is expected.
    QVERIFY(QDir(m_dir.path()).mkdir("folder.xlsx"));
}

void tst_SitoolCli::topLevelHelp()
{
    // All three spellings must give the same help on standard output, exit 0 and print nothing on
    // standard error.
    for (const char* flag : {"--help", "-h", "help"}) {
        const sitooltest::Run r = sitooltest::sitool({flag});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        // Every command is listed, and the table covers every command listed.
        QStringList listed = listedCommands(r.out);
        listed.sort();
        QCOMPARE(listed, allCommands);
    }
    // The top-level help must also name the batch sub-commands "send" and "verify".
    const sitooltest::Run batch = sitooltest::sitool({"--help"});
    QVERIFY(batch.out.contains("send"));
    QVERIFY(batch.out.contains("verify"));
}

void tst_SitoolCli::commandHelp_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command");
    for (const QString& c : allCommands) {
        // Two rows per command, so both spellings of the flag are checked for every entry in
        // allCommands.
        QTest::addRow("%s --help", qPrintable(c)) << QStringList{c, "--help"} << c;
        QTest::addRow("%s -h", qPrintable(c)) << QStringList{c, "-h"} << c;
    }
    // After a sub-command word too.
    QTest::newRow("json set --help") << QStringList{"json", "set", "--help"} << "json";
    QTest::newRow("batch call -h") << QStringList{"batch", "call", "-h"} << "batch";
    QTest::newRow("http get --help") << QStringList{"http", "get", "--help"} << "http";
}

void tst_SitoolCli::commandHelp()
{
    QFETCH(QStringList, args);
    QFETCH(QString, command);
    const sitooltest::Run r = sitooltest::sitool(args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    // The command word must be followed by a space or by the end of the first line, so a usage for
    // "json" would not pass for a command that only starts with "json".
    QVERIFY2(r.out.startsWith("usage: sitool " + command + ' ') || r.out.startsWith("usage: sitool " + command + '\n'),
             qPrintable(r.out));
    // usage, a blank line, the summary; the summary keeps its column in the
    // top-level help however long the synopsis is.
    const QString summary = r.out.section("\n\n", 1, 1).section('\n', 0, 0);
    QVERIFY(!summary.isEmpty());
    const sitooltest::Run top = sitooltest::sitool({"--help"});
    bool inColumn = false;
    for (const QString& line : top.out.split('\n'))
        inColumn = inColumn || line.indexOf(summary) == 47;
    QVERIFY2(inColumn, qPrintable(summary));
}

// One expected failure: the arguments, the exit code (2 for the rows that fail on their arguments,
// 1 for the rows that fail on a file, a folder or a service) and the exact standard error text.
struct Failure
{
    const char* tag;
    QStringList args;
    int exitCode;
    QString message; // the line without "sitool: "; empty: any text
};

// At least one failure of every command, each in a row of its own.
QList<Failure> failures(const QString& dir)
{
    QList<Failure> f;
    // Neither path exists: "absent" serves as a missing file, or as a missing parent folder for
    // "json set".
    const QString absent = dir + "/absent";
    const QString folder = dir + "/folder.xlsx";
    // Each row's tag becomes its data-row name in oneLinePerFailure_data.
    f.append(
        {"amount", QStringList{"amount", "1", "--form", "long"}, 2, "--form must be plain, yn or rules, not 'long'"});
    f.append({"batch", QStringList{"batch", "restart"}, 2, QString()});
    f.append({"cmdtype", QStringList{"cmdtype"}, 2, QString()});
    f.append({"db", QStringList{"db", "query", absent + ".DB3", "select 1"}, 1, "no database file " + absent + ".DB3"});
    f.append({"db, a folder", QStringList{"db", "query", folder, "select 1"}, 1,
              folder + " is a folder, not a database file"});
    f.append({"excel, a folder", QStringList{"excel", "dump", folder}, 1, folder + " is a folder, not a workbook"});
    f.append({"frame", QStringList{"frame", "NoSuchCommand"}, 2, "unknown command 'NoSuchCommand'"});
    // Port 1 of the loopback address: nothing listens, the connection is refused.
    f.append({"http, no answer", QStringList{"http", "get", "http://127.0.0.1:1/price?token=secret"}, 1,
              "no answer from http://127.0.0.1:1/price: connection refused"});
    f.append({"ini", QStringList{"ini", "get", absent + ".ini", "s", "k"}, 1,
              "cannot read " + absent + ".ini: No such file or directory"});
    f.append({"json get", QStringList{"json", "get", absent + ".json", "k"}, 1,
              "cannot read " + absent + ".json: No such file or directory"});
    f.append({"json set, no folder", QStringList{"json", "set", absent + "/x.json", "k", "v"}, 1,
              "cannot write " + absent + "/x.json: no such folder " + absent});
    f.append({"json set, a folder", QStringList{"json", "set", folder, "k", "v"}, 1, QString()});
    f.append({"md5, missing", QStringList{"md5", absent}, 1, "no such file: " + absent});
    f.append({"md5, a folder", QStringList{"md5", folder}, 1, folder + " is a folder, not a file"});
    f.append({"plugin", QStringList{"plugin", "type", folder}, 1, folder + " is a folder, not a project file"});
    f.append({"rate", QStringList{"rate"}, 2, "usage: sitool rate TEXT"});
    f.append({"round", QStringList{"round", "abc", "2"}, 2, "not a number: 'abc'"});
    f.append({"sample-install", QStringList{"sample-install", dir + "/s", "--area", "XX"}, 2, QString()});
    f.append({"service", QStringList{"service", "call", "not json"}, 2, QString()});
    // No service runs in this test's runtime folder: its slots do not exist.
    f.append({"service, none running", QStringList{"service", "call", R"({"cmd":"version"})", "--timeout", "300"}, 1,
              "no reply from the service: the service does not run here (no service slots; sitool service start "
              "starts it)"});
    f.append(
        {"settings", QStringList{"settings", "model", "m", "--mode", "Nope"}, 1, "no product mode is called Nope"});
    f.append({"taskkey", QStringList{"taskkey", "check", "{}"}, 1, QString()});
    f.append({"win", QStringList{"win", "open"}, 2, QString()});
    f.append({"xmdf", QStringList{"xmdf", "dump", absent + ".xmdf"}, 1,
              "cannot open " + absent + ".xmdf: No such file or directory"});
    f.append({"xml", QStringList{"xml", "query", absent + ".xml", "/a"}, 1,
              "cannot read " + absent + ".xml: No such file or directory"});
    f.append({"unknown command", QStringList{"nosuch"}, 2, "unknown command 'nosuch'; try sitool --help"});
    return f;
}

void tst_SitoolCli::oneLinePerFailure_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Built from m_dir, which initTestCase has already checked and filled, so the folder rows find
    // folder.xlsx.
    for (const Failure& f : failures(m_dir.path()))
        QTest::newRow(f.tag) << f.args << f.exitCode << f.message;
}

void tst_SitoolCli::failuresCoverEveryCommand()
{
    QSet<QString> covered;
    // A row counts for the command given as its first argument; "unknown command" adds "nosuch",
    // which is not in allCommands and does no harm.
    for (const Failure& f : failures(m_dir.path()))
        covered.insert(f.args.first());
    for (const QString& c : allCommands)
        QVERIFY2(covered.contains(c), qPrintable(c));
}

void tst_SitoolCli::oneLinePerFailure()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const sitooltest::Run r = sitooltest::sitool(args);
    QCOMPARE(r.exitCode, exitCode);
    // A failure writes nothing to standard output.
    QCOMPARE(r.out, QString());
    // One line, sitool's own: no library debug line, no Qt note, no repeat.
    QVERIFY2(r.err.count('\n') == 1 && r.err.endsWith('\n'), qPrintable(r.err));
    QVERIFY2(r.err.startsWith("sitool: "), qPrintable(r.err));
    // An empty expected message means any reason is accepted after the "sitool: " prefix.
    if (!message.isEmpty())
        QCOMPARE(r.err, "sitool: " + message + '\n');
    QVERIFY(!r.err.contains("secret"));
}

void tst_SitoolCli::verboseShowsTheLibrary()
{
    // The store's construction reports its steps at debug level: shown only when asked for.
    const sitooltest::Run quiet = sitooltest::sitool({"settings", "dump", "sysSettingInfo", "--mode", "Qxys"});
    const sitooltest::Run verbose =
        sitooltest::sitool({"--verbose", "settings", "dump", "sysSettingInfo", "--mode", "Qxys"});
    QCOMPARE(verbose.exitCode, quiet.exitCode);
    QCOMPARE(verbose.out, quiet.out);
    // Both runs must agree on exit code and output; only the standard error of the --verbose run
    // must be longer, since that is where the debug lines appear.
    QVERIFY2(verbose.err.size() > quiet.err.size(), qPrintable(verbose.err));
}

QTEST_MAIN(tst_SitoolCli)
#include "tst_sitool_cli.moc"
