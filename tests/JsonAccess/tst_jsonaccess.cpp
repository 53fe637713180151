/*
 * Exercises JsonAccessEx's static helpers for JSON files: lookups that walk a list of parent
 * object names, writers that create missing parents and set aside what cannot be parsed, deletes,
 * content parsers, error logging, the default-open settings pair, and the shared configuration
 * file under the application's cfg folder. init gives every case a fresh temporary folder and
 * removes the error log and the shared file with its .bad copy, so nothing carries over between
 * cases. Written files are compared after Python re-reads them with sorted keys through
 * doctest::pythonJson, so indentation and key order do not matter. The last case runs four
 * jsonaccess_writer processes on the shared file at once and counts the entries left.
 */
#include "JsonAccess/JsonAccessEx.h"
#include "logging/LogManagement.h"

#include "DocTestSupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

class tst_JsonAccess : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void getKeyValue_data();
    void getKeyValue();
    void getKeyArrayAndMap();
    void writers_data();
    void writers();
    void writerFailureKeepsFile();
    void deleteKeyValue();
    void contentParsers();
    void fileErrorsAreLogged();
    void defaultOpenSettings();
    void commonConfigFile();
    void fourProcessesLoseNothing_data();
    void fourProcessesLoseNothing();

private:
    // Writes kFixture into the current case's folder on every call and returns the path, so a row
    // or case that changed the file can start again from the same bytes.
    QString fixture();
    // Reads log file 1 of LogManagement; init deletes it, so any text found there came from the
    // current case.
    QByteArray errorLog() const { return doctest::readAll(LogManagement::logFilePath(1)); }
    // Replaced in init so that each case gets its own folder; held through a pointer because
    // QTemporaryDir cannot be copied or assigned.
    std::unique_ptr<QTemporaryDir> m_dir;
};

using Parents = QList<QString>;

// Holds every JSON kind at the root, an object two levels deep (A, then B), and 'notobj', a text
// value that cases use as a parent that is not an object.
static const QByteArray kFixture = R"({"a":"1","n":5,"b":true,"arr":["x","y",3],)"
                                   R"("A":{"B":{"k":"deep","num":2},"s":"str"},"notobj":"text"})";

// The cfg folder beside the executable is created here because commonConfigFile deletes it, and
// later cases write the shared file there again.
void tst_JsonAccess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QFile::remove(LogManagement::logFilePath(1));
    QDir(QCoreApplication::applicationDirPath()).mkpath("cfg");
    QFile::remove(JsonAccessEx::commonConfigFilePath());
    QFile::remove(JsonAccessEx::commonConfigFilePath() + ".bad");
}

void tst_JsonAccess::cleanup()
{
    QFile::remove(JsonAccessEx::commonConfigFilePath());
    QFile::remove(JsonAccessEx::commonConfigFilePath() + ".bad");
}

QString tst_JsonAccess::fixture()
{
    const QString path = m_dir->filePath("settings.json");
    doctest::writeAll(path, kFixture);
    return path;
}

// GetKeyValue hands back only text: numbers, booleans and arrays count as found but empty the out
// text, while any miss on the parent path or the key returns false and leaves the out text as it
// was.
void tst_JsonAccess::getKeyValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Parents>("parents");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    QTest::newRow("text at the root") << "a" << Parents{} << true << "1";
    QTest::newRow("number gives empty text") << "n" << Parents{} << true << "";
    QTest::newRow("boolean gives empty text") << "b" << Parents{} << true << "";
    QTest::newRow("array gives empty text") << "arr" << Parents{} << true << "";
    QTest::newRow("two parents") << "k" << Parents{"A", "B"} << true << "deep";
    QTest::newRow("key not in the object reached") << "k" << Parents{"A"} << false << "untouched";
    QTest::newRow("missing parent") << "k" << Parents{"X", "B"} << false << "untouched";
    QTest::newRow("parent that is no object") << "x" << Parents{"notobj"} << false << "untouched";
    QTest::newRow("missing key") << "missing" << Parents{} << false << "untouched";
}

// fixture() is called inside the comparison, so each row reads a freshly written file; the out
// text starts as 'untouched' to show whether a miss wrote to it.
void tst_JsonAccess::getKeyValue()
{
    QFETCH(QString, key);
    QFETCH(Parents, parents);
    QFETCH(bool, found);
    QFETCH(QString, value);
    QString got = QStringLiteral("untouched");
    QCOMPARE(JsonAccessEx::GetKeyValue(fixture(), key, got, parents), found);
    QCOMPARE(got, value);
}

// GetKeyArrayValue appends rather than replacing: 'pre' stays first and the non-text item 3
// becomes empty text, giving four items. A key that is not an array, or an array looked for under
// a parent that lacks it, returns false and appends nothing, so the size stays 4.
void tst_JsonAccess::getKeyArrayAndMap()
{
    const QString path = fixture();
    QList<QString> values{"pre"};
    QVERIFY(JsonAccessEx::GetKeyArrayValue(path, "arr", values, {}));
    QCOMPARE(values, QList<QString>({"pre", "x", "y", ""}));
    QVERIFY(!JsonAccessEx::GetKeyArrayValue(path, "a", values, {}));
    QVERIFY(!JsonAccessEx::GetKeyArrayValue(path, "arr", values, {"A"}));
    QCOMPARE(values.size(), 4);

    // GetMapValue also adds to the map it is given, and it takes only text members of the object
    // reached: under A just s; at the root a and notobj, but not n, b, arr or the object A. A
    // missing parent returns false.
    QMap<QString, QString> map{{"pre", "p"}};
    QVERIFY(JsonAccessEx::GetMapValue(path, map, {"A"}));
    QCOMPARE(map, (QMap<QString, QString>{{"pre", "p"}, {"s", "str"}}));
    map.clear();
    QVERIFY(JsonAccessEx::GetMapValue(path, map, {}));
    QCOMPARE(map, (QMap<QString, QString>{{"a", "1"}, {"notobj", "text"}}));
    QVERIFY(!JsonAccessEx::GetMapValue(path, map, {"X"}));
}

void tst_JsonAccess::writers_data()
{
    QTest::addColumn<QByteArray>("initial"); // empty: no file
    QTest::addColumn<Parents>("parents");
    QTest::addColumn<bool>("array");
    QTest::addColumn<QByteArray>("expected"); // as Python reads it, keys sorted

    // rest holds the fixture members that no row changes, already in the sorted order Python
    // prints them in.
    const QByteArray rest = R"("arr":["x","y",3],"b":true,"n":5,"notobj":"text")";
    // With no file, the given parents are ignored and the key is written at the root of a new
    // object.
    QTest::newRow("missing file: key at the root whatever the parents")
        << QByteArray() << Parents{"A", "B"} << false << QByteArray(R"({"k":"v"})");
    QTest::newRow("into an existing nested object")
        << kFixture << Parents{"A", "B"} << false
        << QByteArray(R"({"A":{"B":{"k":"v","num":2},"s":"str"},"a":"1",)" + rest + "}");
    QTest::newRow("missing parents created, others kept")
        << kFixture << Parents{"X", "Y"} << false
        << QByteArray(R"({"A":{"B":{"k":"deep","num":2},"s":"str"},"X":{"Y":{"k":"v"}},"a":"1",)" + rest + "}");
    // A parent that holds text is replaced by an object holding the key; the sibling q is kept.
    QTest::newRow("parent that is no object replaced")
        << QByteArray(R"({"p":"text","q":1})") << Parents{"p"} << false << QByteArray(R"({"p":{"k":"v"},"q":1})");
    QTest::newRow("root") << QByteArray(R"({"k":"old","q":1})") << Parents{} << false
                          << QByteArray(R"({"k":"v","q":1})");
    QTest::newRow("array of texts") << QByteArray(R"({"q":1})") << Parents{"A"} << true
                                    << QByteArray(R"({"A":{"k":["v","w"]},"q":1})");
    // A file that does not parse is treated like a missing one: the parents are dropped and the
    // new object holds only the key, while the old bytes are kept as .bad (checked in writers).
    QTest::newRow("unparsable file replaced")
        << QByteArray("{\"q\":1,") << Parents{"A"} << false << QByteArray(R"({"k":"v"})");
    // A root that is an array is replaced by an object; the old text was valid JSON, so no .bad
    // copy is made.
    QTest::newRow("root array replaced by object")
        << QByteArray("[1,2]") << Parents{} << false << QByteArray(R"({"k":"v"})");
}

// Writes either the text v or the array [v, w] under key k through the given parents, then checks
// the content through Python, the four-space indented layout, and the .bad copy rule.
void tst_JsonAccess::writers()
{
    QFETCH(QByteArray, initial);
    QFETCH(Parents, parents);
    QFETCH(bool, array);
    QFETCH(QByteArray, expected);
    const QString path = m_dir->filePath("w.json");
    if (!initial.isEmpty())
        QVERIFY(doctest::writeAll(path, initial));
    const bool ok = array ? JsonAccessEx::AddOrUpdateKeyArrayValue(path, "k", {"v", "w"}, parents)
                          : JsonAccessEx::AddOrUpdateKeyValue(path, "k", "v", parents);
    QVERIFY(ok);
    QCOMPARE(doctest::pythonJson(path), expected);
    // Written in Qt's indented format.
    QVERIFY(doctest::readAll(path).startsWith("{\n    \""));
    // An unparsable file is kept beside the new one.
    QJsonParseError error;
    // The case parses initial itself to know whether a .bad copy should exist: only when a file
    // was given and failed to parse, and then the copy must hold the original bytes.
    QJsonDocument::fromJson(initial, &error);
    const bool unparsable = !initial.isEmpty() && error.error != QJsonParseError::NoError;
    QCOMPARE(QFile::exists(path + ".bad"), unparsable);
    if (unparsable)
        QCOMPARE(doctest::readAll(path + ".bad"), initial);
}

void tst_JsonAccess::writerFailureKeepsFile()
{
    // A folder where the file should be: cannot be replaced.
    const QString path = m_dir->filePath("dir.json");
    QVERIFY(QDir(m_dir->path()).mkdir("dir.json"));
    // Returns false, and the folder standing at the path is left as it was.
    QVERIFY(!JsonAccessEx::AddOrUpdateKeyValue(path, "k", "v", {}));
    QVERIFY(QFileInfo(path).isDir());
    // A path whose folders do not exist also returns false.
    QVERIFY(!JsonAccessEx::AddOrUpdateKeyValue(m_dir->filePath("no/such/dir.json"), "k", "v", {}));
}

void tst_JsonAccess::deleteKeyValue()
{
    const QString path = fixture();
    // Missing parent: false, byte for byte unchanged.
    QVERIFY(!JsonAccessEx::DeleteKeyValue(path, "k", {"X"}));
    QCOMPARE(doctest::readAll(path), kFixture);
    // Missing key: rewritten (re-indented) and true.
    QVERIFY(JsonAccessEx::DeleteKeyValue(path, "nothing", {}));
    QVERIFY(doctest::readAll(path) != kFixture);
    QCOMPARE(doctest::pythonJson(path), QByteArray(R"({"A":{"B":{"k":"deep","num":2},"s":"str"},"a":"1",)"
                                                   R"("arr":["x","y",3],"b":true,"n":5,"notobj":"text"})"));
    // Removes k from A.B; num and every other member stay.
    QVERIFY(JsonAccessEx::DeleteKeyValue(path, "k", {"A", "B"}));
    QCOMPARE(doctest::pythonJson(path),
             QByteArray(R"({"A":{"B":{"num":2},"s":"str"},"a":"1","arr":["x","y",3],"b":true,"n":5,"notobj":"text"})"));
    // Deleting a member that holds an object removes the whole subtree under it.
    QVERIFY(JsonAccessEx::DeleteKeyValue(path, "A", {}));
    QCOMPARE(doctest::pythonJson(path), QByteArray(R"({"a":"1","arr":["x","y",3],"b":true,"n":5,"notobj":"text"})"));
    // A missing file returns false, and so does an unparsable one, which is left byte for byte.
    QVERIFY(!JsonAccessEx::DeleteKeyValue(m_dir->filePath("missing.json"), "a", {}));
    const QString bad = m_dir->filePath("bad.json");
    QVERIFY(doctest::writeAll(bad, "{oops"));
    QVERIFY(!JsonAccessEx::DeleteKeyValue(bad, "a", {}));
    QCOMPARE(doctest::readAll(bad), QByteArray("{oops"));
}

// ReadContent leaves content as it was when the file is missing, and otherwise gives the whole
// file text.
void tst_JsonAccess::contentParsers()
{
    QString content = QStringLiteral("untouched");
    QVERIFY(!JsonAccessEx::ReadContent(m_dir->filePath("missing.json"), content));
    QCOMPARE(content, QStringLiteral("untouched"));
    QVERIFY(JsonAccessEx::ReadContent(fixture(), content));
    QCOMPARE(content, QString::fromUtf8(kFixture));

    QJsonObject obj;
    QVERIFY(JsonAccessEx::GetContentObject(content, obj));
    QCOMPARE(obj.value("a").toString(), QStringLiteral("1"));
    QVERIFY(!JsonAccessEx::GetContentObject("{bad", obj));
    QJsonArray arr;
    QVERIFY(JsonAccessEx::GetContentArray(QString::fromUtf8("[\"值\",2]"), arr));
    QCOMPARE(arr.size(), 2);
    QCOMPARE(arr.at(0).toString(), QString::fromUtf8("值"));
    // GetContentArray accepts a document holding an object and returns true, but leaves the array
    // empty, though it held two items a line before.
    QVERIFY(JsonAccessEx::GetContentArray("{}", arr));
    QVERIFY(arr.isEmpty());
}

// GetFileObject logs nothing when the shared configuration file is missing, but for any other file
// it logs the open failure or the parse failure together with the path.
void tst_JsonAccess::fileErrorsAreLogged()
{
    QJsonObject obj;
    // A missing common configuration file: false and no record.
    QVERIFY(!JsonAccessEx::GetFileObject(JsonAccessEx::commonConfigFilePath(), obj));
    QVERIFY(errorLog().isEmpty());
    // Any other missing file is an error record.
    const QString missing = m_dir->filePath("missing.json");
    QVERIFY(!JsonAccessEx::GetFileObject(missing, obj));
    QVERIFY(errorLog().contains(QString::fromUtf8("打开文件失败: %1").arg(missing).toUtf8()));
    const QString bad = m_dir->filePath("bad.json");
    QVERIFY(doctest::writeAll(bad, "{\"a\":"));
    QVERIFY(!JsonAccessEx::GetFileObject(bad, obj));
    QVERIFY(errorLog().contains(QString::fromUtf8("Json文件解析错误: %1").arg(bad).toUtf8()));
    QVERIFY(obj.isEmpty());
    // A good file fills obj, and numbers keep their type, so n reads as 5.
    QVERIFY(JsonAccessEx::GetFileObject(fixture(), obj));
    QCOMPARE(obj.value("n").toInt(), 5);
}

void tst_JsonAccess::defaultOpenSettings()
{
    const QString system = m_dir->filePath("OptionConfig.json");
    const QString user = m_dir->filePath("OptionConfigUser.json");
    QVERIFY(doctest::writeAll(system, R"({"BasicSettings":{"MoRenDaKaiSZ":{"GCFX":"system"}}})"));

    // No user file: the eight keys, empty.
    QJsonObject got = JsonAccessEx::getSYSMoRenDaKaiData(system);
    QCOMPARE(got.keys(),
             QStringList({"GCFG", "GCFX", "SGCFG", "SGCFX", "USERGCFG", "USERGCFX", "USERSGCFG", "USERSGCFX"}));
    for (const QString& k : got.keys())
        QCOMPARE(got.value(k).toString(), QString());

    QVERIFY(doctest::writeAll(
        user, R"({"BasicSettings":{"MoRenDaKaiSZ":{"GCFX":"user","SGCFG":"1","USERGCFX":7,"extra":"x"}}})"));
    // Only text members with the eight names are taken from the user file: USERGCFX holds a number
    // and stays empty, and 'extra' is dropped.
    got = JsonAccessEx::getSYSMoRenDaKaiData(system);
    QCOMPARE(got.size(), 8);
    QCOMPARE(got.value("GCFX").toString(), QStringLiteral("user"));
    QCOMPARE(got.value("SGCFG").toString(), QStringLiteral("1"));
    QCOMPARE(got.value("USERGCFX").toString(), QString()); // a number is no text
    QVERIFY(!got.contains("extra"));

    // setMorenDaKai reads the file named, as stored.
    QMap<QString, QString> unused;
    // setMorenDaKai returns the object stored in the named file as it is, with no fixed set of
    // keys; for a missing file the result has eight entries.
    const QJsonObject stored = JsonAccessEx::setMorenDaKai(system, unused);
    QCOMPARE(stored, QJsonObject({{"GCFX", "system"}}));
    QCOMPARE(JsonAccessEx::setMorenDaKai(user, unused).value("extra").toString(), QStringLiteral("x"));
    QCOMPARE(JsonAccessEx::setMorenDaKai(m_dir->filePath("none.json"), unused).size(), 8);
    // Once the user file stops parsing, GCFX is empty again instead of falling back to the system
    // file's value.
    QVERIFY(doctest::writeAll(user, "{bad"));
    QCOMPARE(JsonAccessEx::getSYSMoRenDaKaiData(system).value("GCFX").toString(), QString());
}

void tst_JsonAccess::commonConfigFile()
{
    // The path is fixed relative to the executable, not to the current folder.
    const QString path = JsonAccessEx::commonConfigFilePath();
    QCOMPARE(path, QCoreApplication::applicationDirPath() + "/cfg/CommonConfig.json");
    // Not valid JSON: replaced by the one entry, the old bytes kept aside.
    QVERIFY(doctest::writeAll(path, "not json"));
    // The returned text is compared with the success message, the same text that jsonaccess_writer
    // counts as success.
    QCOMPARE(JsonAccessEx::WriteCommonConfigFIle("Excel", QJsonObject{{"w", 1}}, TY_BBExcelSetting),
             QString::fromUtf8("保存成功！"));
    QCOMPARE(doctest::pythonJson(path), QByteArray(R"({"Excel":{"w":1}})"));
    QCOMPARE(doctest::readAll(path + ".bad"), QByteArray("not json"));
    // Other entries are kept; any id writes, unguarded outside 1 to 5.
    QCOMPARE(JsonAccessEx::WriteCommonConfigFIle("Pdf", QJsonObject{{"p", "x"}}, TYSETTING_XHL_ID(0)),
             QString::fromUtf8("保存成功！"));
    QCOMPARE(JsonAccessEx::WriteCommonConfigFIle("Excel", QJsonObject{{"w", 2}}, TY_ScjCjwSetting),
             QString::fromUtf8("保存成功！"));
    // Excel now holds w 2 and Pdf is still there: each call replaces only its own entry in the
    // whole file.
    QCOMPARE(doctest::pythonJson(path), QByteArray(R"({"Excel":{"w":2},"Pdf":{"p":"x"}})"));

    // The folder cannot hold the file: failure text and an error record.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir(QCoreApplication::applicationDirPath() + "/cfg").removeRecursively());
    // With cfg gone, the write fails, returning the failure text and logging a record that holds
    // the path; no file appears.
    QCOMPARE(JsonAccessEx::WriteCommonConfigFIle("Excel", QJsonObject{{"w", 3}}, TY_BBPdfSetting),
             QString::fromUtf8("写入配置文件失败"));
    QVERIFY(errorLog().contains(QString::fromUtf8("写入配置文件失败:%1_2").arg(path).toUtf8()));
    QVERIFY(!QFile::exists(path));
}

void tst_JsonAccess::fourProcessesLoseNothing_data()
{
    QTest::addColumn<QList<int>>("ids");
    // All four writers pass id 1, so they share one id as well as the file.
    QTest::newRow("one id") << QList<int>{1, 1, 1, 1};
    // Writers of different settings share the file, not the id's lock.
    QTest::newRow("different ids") << QList<int>{1, 2, 5, 0};
}

// Four helper processes each store 100 entries under their own prefix at the same time; any
// interleaving in which one process's read and write overwrote another's would lose entries.
// Python then checks that all 400 keys are present and hold exactly the objects written.
void tst_JsonAccess::fourProcessesLoseNothing()
{
    QFETCH(QList<int>, ids);
    const QString helper = QCoreApplication::applicationDirPath() + "/jsonaccess_writer";
    // The helper must be built beside this test binary.
    QVERIFY(QFile::exists(helper));
    const int perProcess = 100;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < 4; ++w) {
        writers.push_back(std::make_unique<QProcess>());
        // The helper's error output goes straight to this test's own error output.
        writers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers.back()->start(helper,
                              {QStringLiteral("w%1_").arg(w), QString::number(perProcess), QString::number(ids.at(w))});
    }
    for (auto& p : writers) {
        // Each helper gets up to 120000 ms; a crash or a failed save shows up as a different exit
        // status or code.
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    // Python prints the entry count and whether every entry matches, so success reads '400 True';
    // any lost entry lowers the count.
    const QByteArray counted = doctest::python(
        "import json,sys\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "ok=all(d.get('w%d_%d'%(w,i))=={'writer':'w%d_'%w,'i':i} for w in range(4) for i in range(100))\n"
        "print(len(d), ok)",
        {JsonAccessEx::commonConfigFilePath()});
    QCOMPARE(counted, QByteArray("400 True"));
}

QTEST_GUILESS_MAIN(tst_JsonAccess)
#include "tst_jsonaccess.moc"
