// A writer killed with SIGKILL while it rewrites a large document leaves a
// file that parses, holding the old or the new generation, never a torn one.
#include "DocRewrite.h"
#include "DocTestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class tst_CrashSafety : public QObject
{
    Q_OBJECT
private slots:
    void killedWriter_data();
    void killedWriter();
};

// Each row pairs a writer mode with a Python script that parses the file independently. If the
// file is torn, the script fails and doctest::python returns an ERROR text instead of a generation
// and a count.
void tst_CrashSafety::killedWriter_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("check"); // Python: prints "<generation> <item count>"
    const QString json = "import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                         "print(d['generation'], len(d['items']))";
    const QString xml = "import sys, xml.etree.ElementTree as ET\nr=ET.parse(sys.argv[1]).getroot()\n"
                        "print(r.find('meta').get('gen'), len(r.findall('item')))";
    QTest::newRow("QtJson::JsonParse::saveFile") << "qtjson" << json;
    QTest::newRow("JsonAccessEx::AddOrUpdateKeyValue") << "jsonaccess" << json;
    QTest::newRow("JsonAccessEx::WriteCommonConfigFIle")
        << "common"
        << "import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))['payload']\n"
           "print(d['generation'], len(d['items']))";
    QTest::newRow("IniParser::WriteINI")
        << "ini"
        << "import configparser,sys\nc=configparser.ConfigParser(interpolation=None)\n"
           "c.read(sys.argv[1],encoding='utf-8')\nprint(c['meta']['gen'], len(c['items']))";
    QTest::newRow("XMLAccess save") << "xmlaccess" << xml;
    QTest::newRow("Parsexml::saveFile") << "parsexml" << xml;
}

void tst_CrashSafety::killedWriter()
{
    QFETCH(QString, mode);
    QFETCH(QString, check);
    QTemporaryDir dir;
    // The common mode ignores the path and writes a fixed file under the application directory's
    // cfg. That directory is created and any old file is removed first, and cfg is deleted at the
    // end.
    const QString path = mode == "common" ? JsonAccessEx::commonConfigFilePath() : dir.filePath("doc");
    if (mode == "common") {
        QDir(QCoreApplication::applicationDirPath()).mkpath("cfg");
        QFile::remove(path);
    }
    // Generation A exists before any writer starts, so every later check compares against a
    // complete file.
    QVERIFY(docrewrite::write(mode, path, "A"));
    const QByteArray expectedCount = QByteArray::number(docrewrite::kItems);
    QCOMPARE(doctest::python(check, {path}), "A " + expectedCount);

    const QString helper = QCoreApplication::applicationDirPath() + "/doc_rewriter";
    // A fixed seed makes the kill delays, 1 to 59 ms, the same on every run.
    QRandomGenerator rng(7);
    int writesSeen = 0;
    for (int round = 0; round < 6; ++round) {
        QProcess writer;
        writer.start(helper, {mode, path});
        QVERIFY(writer.waitForStarted());
        // Let it finish one write, then kill it at some moment of a later one.
        QVERIFY2(writer.waitForReadyRead(60000), "the writer wrote nothing");
        QThread::msleep(rng.bounded(1, 60));
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        // Each completed write prints "ok" and a newline, so this counts the writes that the
        // killed process finished.
        writesSeen += writer.readAllStandardOutput().count("ok\n");
        const QByteArray state = doctest::python(check, {path});
        // Whatever moment the kill hit, the file must hold one whole generation with all kItems
        // entries.
        QVERIFY2(state == "A " + expectedCount || state == "B " + expectedCount, state.constData());
    }
    // Each round waited for the writer's first line, so six rounds see at least six writes when
    // all of those writes succeeded.
    QVERIFY(writesSeen >= 6);
    if (mode == "common")
        QDir(QCoreApplication::applicationDirPath() + "/cfg").removeRecursively();
}

QTEST_GUILESS_MAIN(tst_CrashSafety)
#include "tst_crashsafety.moc"
