/*
 * Checks the SharedInterface helpers for files, trash, MD5, JSON replies, hex, SQL lists, dates,
 * task keys, colours, widgets, actions, fonts and URL opening, as one Qt Test class. init runs
 * before every test. It clears the log folder beside the executable and gives the test a fresh
 * temporary folder, with HOME and the XDG config and data variables pointing inside it. Trash,
 * default-browser and log checks therefore touch only that folder. The file helpers write and read
 * test files and read back the log files named by LogManagement::logFilePath, which several tests
 * inspect after setting LogManagement::isE1.
 */
#include "SharedInterface/SharedInterface.h"
#include "logging/LogManagement.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Creates the parent folders first, so a test can write a nested path in one call; returns true
// only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Returns the marker "<missing>" instead of empty bytes when the file cannot be opened, so a
// missing file never compares equal to an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Reads back the whole log file of the given kind; the tests read kinds 0 and 1.
QString logText(int kind)
{
    return QString::fromUtf8(readFile(LogManagement::logFilePath(kind)));
}

// A slot for the action tests.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Counts calls of hit, so a test can check how many times an action's triggered signal reached
    // the slot.
    int hits = 0;
public slots:
    void hit() { ++hits; }
};

} // namespace

class tst_Files : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void getFileName_data();
    void getFileName();
    void copyFileKeepsExistingTarget();
    void copyFolder();
    void copyFolderRefusesItsOwnInside();
    void deleteFolderRemovesReadOnlyTree();
    void delFile();
    void trash_data();
    void trash();
    void trashKeepsBothOfOneNameAndTakesFolders();
    void removeReadOnly();
    void md5_data();
    void md5();
    void md5AgainstIndependentReader();
    void commandObjects();
    void replyDecoding_data();
    void replyDecoding();
    void parseJsonSymbol_data();
    void parseJsonSymbol();
    void hex_data();
    void hex();
    void byteArrayToHex();
    void sqlInLists_data();
    void sqlInLists();
    void dates();
    void taskKeys();
    void taskKeyTampered_data();
    void taskKeyTampered();
    void tableFont();
    void rgbAdjust_data();
    void rgbAdjust();
    void comboBoxWidth();
    void actions();
    void loadFontFamily();
    void openUrlFallsBackToDefaultBrowser();
    void openUrlWithoutBrowser();

private:
    // Recreated in init for every test; reset destroys the previous QTemporaryDir, which removes
    // its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Valid only after init has run.
    QTemporaryDir& m_tmp() { return *m_dir; }
    // Root of the XDG folders set in init; the trash lands under its data/Trash and the
    // default-browser files go under its config and share folders.
    QString m_xdg;
};

void tst_Files::init()
{
    // Removes the log folder so logText sees only records from the current test, e.g. exactly one
    // folder-deletion record rather than a count built up over earlier tests.
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/log")).removeRecursively();
    // The desktop's settings, home and trash live in this test's own folders.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_tmp().isValid());
    qputenv("HOME", QFile::encodeName(m_tmp().filePath(QStringLiteral("home"))));
    QDir().mkpath(m_tmp().filePath(QStringLiteral("home")));
    // Each XDG variable points into this test's folder and none of these folders is created here,
    // so the trash and browser tests start from empty desktop settings.
    m_xdg = m_tmp().path() + QStringLiteral("/xdg");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_xdg + QStringLiteral("/config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_xdg + QStringLiteral("/etc")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_xdg + QStringLiteral("/data")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_xdg + QStringLiteral("/share")));
}

// Both '/' and '\\' count as separators, and a path ending in a separator or an empty path yields
// an empty name.
void tst_Files::getFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("unix path") << "/a/b/c.txt"
                               << "c.txt";
    QTest::newRow("windows path") << "C:\\工程\\项目.xmdf"
                                  << "项目.xmdf";
    QTest::newRow("mixed separators") << "C:/a\\b/c.db3"
                                      << "c.db3";
    QTest::newRow("bare name") << "name.ini"
                               << "name.ini";
    QTest::newRow("trailing separator") << "/a/b/"
                                        << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_Files::getFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(SharedInterface::GetFileName(path), name);
}

// copyFile copies only when the target is absent: the second copy leaves "kept" in place, and a
// missing source creates no target.
void tst_Files::copyFileKeepsExistingTarget()
{
    const QString a = m_tmp().filePath("cf/a.txt");
    const QString b = m_tmp().filePath("cf/b.txt");
    QVERIFY(writeFile(a, "new"));
    SharedInterface::copyFile(a, b);
    QCOMPARE(readFile(b), QByteArray("new"));
    QVERIFY(writeFile(b, "kept"));
    SharedInterface::copyFile(a, b);
    QCOMPARE(readFile(b), QByteArray("kept"));
    SharedInterface::copyFile(m_tmp().filePath("cf/missing"), m_tmp().filePath("cf/c.txt"));
    QVERIFY(!QFile::exists(m_tmp().filePath("cf/c.txt")));
}

void tst_Files::copyFolder()
{
    const QString from = m_tmp().filePath("tree");
    QVERIFY(writeFile(from + "/top.txt", "top"));
    QVERIFY(writeFile(from + "/sub/deep/leaf.bin", QByteArray(5000, 'x')));
    QVERIFY(writeFile(from + "/.hidden", "h"));
    QVERIFY(QDir(from).mkpath("empty"));
    // A link back to the top would make the walk endless.
    QVERIFY(QFile::link(from, from + "/sub/loop"));

    const QString to = m_tmp().filePath("copy");
    // An existing target file is not overwritten, as the "existing" content read back after the
    // copy shows.
    QVERIFY(writeFile(to + "/top.txt", "existing"));
    QVERIFY(SharedInterface::copyFolder(from, to));
    QCOMPARE(readFile(to + "/top.txt"), QByteArray("existing"));
    QCOMPARE(readFile(to + "/sub/deep/leaf.bin"), QByteArray(5000, 'x'));
    QCOMPARE(readFile(to + "/.hidden"), QByteArray("h"));
    QVERIFY(QFileInfo(to + "/empty").isDir());
    // The link is neither followed nor recreated in the copy.
    QVERIFY(!QFileInfo::exists(to + "/sub/loop"));

    // A missing source returns false without creating the target; a file given as source also
    // returns false.
    QVERIFY(!SharedInterface::copyFolder(m_tmp().filePath("no-such"), m_tmp().filePath("copy2")));
    QVERIFY(!QFileInfo::exists(m_tmp().filePath("copy2")));
    QVERIFY(!SharedInterface::copyFolder(from + "/top.txt", m_tmp().filePath("copy3")));
}

// Copying a folder into itself or into a folder inside it returns false and creates nothing.
void tst_Files::copyFolderRefusesItsOwnInside()
{
    const QString from = m_tmp().filePath("self");
    QVERIFY(writeFile(from + "/f.txt", "f"));
    QVERIFY(!SharedInterface::copyFolder(from, from + "/inner"));
    QVERIFY(!SharedInterface::copyFolder(from, from));
    QVERIFY(!QFileInfo::exists(from + "/inner"));
}

void tst_Files::deleteFolderRemovesReadOnlyTree()
{
    const QString dir = m_tmp().filePath("ro");
    QVERIFY(writeFile(dir + "/a.txt", "a"));
    QVERIFY(writeFile(dir + "/b/c.txt", "c"));
    // With no owner write permission on the folder its entries cannot be removed until the
    // permission is restored; the tree must still be gone afterwards.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // With LogManagement::isE1 set, each deleted folder is recorded in log kind 0; the call on the
    // missing folder adds no record.
    LogManagement::isE1 = true;
    SharedInterface::deleteFolder(dir);
    SharedInterface::deleteFolder(m_tmp().filePath("not-there"));
    LogManagement::isE1 = false;
    QVERIFY(!QFileInfo::exists(dir));
    // One record, for the folder that existed.
    QCOMPARE(logText(0).count(QStringLiteral("删除文件夹")), 1);
    QVERIFY(logText(0).contains(QStringLiteral(" 删除文件夹 ") + dir));
}

// DelFile returns true when it removed the file and false when the file is already gone.
void tst_Files::delFile()
{
    const QString f = m_tmp().filePath("del.txt");
    QVERIFY(writeFile(f, "x"));
    QVERIFY(SharedInterface::DelFile(f));
    QVERIFY(!QFile::exists(f));
    QVERIFY(!SharedInterface::DelFile(f));
}

// DeleteFileToTrach moves paths of up to 259 characters to the trash and refuses 260 or more,
// leaving the file where it was.
void tst_Files::trash_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("trashed");
    QTest::newRow("short path") << 0 << true;
    QTest::newRow("259 characters") << 259 << true;
    QTest::newRow("260 characters") << 260 << false;
    QTest::newRow("300 characters") << 300 << false;
}

void tst_Files::trash()
{
    QFETCH(int, length);
    QFETCH(bool, trashed);
    // A file whose absolute path has exactly the given length.
    QString path = m_tmp().filePath("t/file.txt");
    if (length > 0) {
        const QString base = m_tmp().filePath("t/");
        QString dirs;
        // Adds 50-character segments (49 'd' plus '/') while more than 60 characters would remain,
        // so rest ends above 10 and at most 60. With a 30-character base and length 259, four
        // segments give 230 characters, leaving rest 29: 25 'f' plus ".txt".
        while (base.size() + dirs.size() + 60 < length)
            dirs += QString(49, QLatin1Char('d')) + QLatin1Char('/');
        const int rest = length - base.size() - dirs.size();
        QVERIFY(rest > 4);
        path = base + dirs + QString(rest - 4, QLatin1Char('f')) + QStringLiteral(".txt");
        QCOMPARE(path.size(), length);
    }
    QVERIFY(writeFile(path, "payload"));
    QCOMPARE(SharedInterface::DeleteFileToTrach(path), trashed);
    QCOMPARE(QFile::exists(path), !trashed);
    // The trashed file lies under XDG_DATA_HOME/Trash/files with the same name, and its record
    // lies under Trash/info with ".trashinfo" appended.
    const QString trashFile = m_xdg + QStringLiteral("/data/Trash/files/") + QFileInfo(path).fileName();
    QCOMPARE(QFile::exists(trashFile), trashed);
    if (trashed) {
        QCOMPARE(readFile(trashFile), QByteArray("payload"));
        const QByteArray info =
            readFile(m_xdg + QStringLiteral("/data/Trash/info/") + QFileInfo(path).fileName() + ".trashinfo");
        QVERIFY2(info.contains("[Trash Info]"), info.constData());
        QFile::remove(trashFile);
    }
    // A missing file and an empty path both return false.
    QVERIFY(!SharedInterface::DeleteFileToTrach(m_tmp().filePath("t/missing.txt")));
    QVERIFY(!SharedInterface::DeleteFileToTrach(QString()));
}

// A second trashed file of the same name is stored with the suffix ".2" and gets its own info
// record; a folder is moved whole, contents included.
void tst_Files::trashKeepsBothOfOneNameAndTakesFolders()
{
    const QString trash = m_xdg + QStringLiteral("/data/Trash");
    QVERIFY(writeFile(m_tmp().filePath("a/工程 1.txt"), "one"));
    QVERIFY(writeFile(m_tmp().filePath("b/工程 1.txt"), "two"));
    QVERIFY(SharedInterface::DeleteFileToTrach(m_tmp().filePath("a/工程 1.txt")));
    QVERIFY(SharedInterface::DeleteFileToTrach(m_tmp().filePath("b/工程 1.txt")));
    QCOMPARE(readFile(trash + QStringLiteral("/files/工程 1.txt")), QByteArray("one"));
    QCOMPARE(readFile(trash + QStringLiteral("/files/工程 1.txt.2")), QByteArray("two"));
    const QString info = QString::fromUtf8(readFile(trash + QStringLiteral("/info/工程 1.txt.2.trashinfo")));
    // Path= holds the absolute path percent-encoded except for '/', so the space and the non-ASCII
    // characters appear escaped.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(m_tmp().filePath("b/工程 1.txt"), "/"));
    QVERIFY2(info.startsWith(QStringLiteral("[Trash Info]\nPath=") + encoded + QStringLiteral("\nDeletionDate=")),
             qPrintable(info));

    QVERIFY(writeFile(m_tmp().filePath("folder/inner/x.txt"), "x"));
    QVERIFY(SharedInterface::DeleteFileToTrach(m_tmp().filePath("folder")));
    QVERIFY(!QFileInfo::exists(m_tmp().filePath("folder")));
    QCOMPARE(readFile(trash + QStringLiteral("/files/folder/inner/x.txt")), QByteArray("x"));
}

void tst_Files::removeReadOnly()
{
    const QString f = m_tmp().filePath("readonly.txt");
    QVERIFY(writeFile(f, "x"));
    QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    SharedInterface::RemoveFileReadOnlyProperty(f);
    // ReadUser and WriteUser are masked out because they describe the current user's access rather
    // than the stored bits; what remains shows that only owner write was added and group read was
    // kept.
    QCOMPARE(QFile::permissions(f) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    SharedInterface::RemoveFileReadOnlyProperty(m_tmp().filePath("missing")); // nothing happens
    QVERIFY(!QFileInfo::exists(m_tmp().filePath("missing")));
}

// The last row has no fixed digest; md5 computes the expected value with QCryptographicHash.
void tst_Files::md5_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("md5");
    QTest::newRow("empty file") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("abc") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("exactly one block") << QByteArray(4096, 'a') << "";
}

void tst_Files::md5()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, md5);
    const QString f = m_tmp().filePath("md5.bin");
    QVERIFY(writeFile(f, content));
    const QString expected =
        md5.isEmpty() ? QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()) : md5;
    QCOMPARE(SharedInterface::getFileMd5(f), expected);
    // A missing file and a folder both give an empty string rather than a digest.
    QCOMPARE(SharedInterface::getFileMd5(m_tmp().filePath("missing")), QString());
    QCOMPARE(SharedInterface::getFileMd5(m_tmp().path()), QString()); // a folder
}

// 10007 bytes is not a multiple of 4096, so the content ends partway through a 4096-byte block;
// the digest is compared with one from a separate python3 process that hashes the whole file.
void tst_Files::md5AgainstIndependentReader()
{
    QByteArray content;
    for (int i = 0; i < 10007; ++i)
        content += char(i * 7);
    const QString f = m_tmp().filePath("big.bin");
    QVERIFY(writeFile(f, content));
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import hashlib,sys;print(hashlib.md5(open(sys.argv[1],'rb').read()).hexdigest())"), f});
    // Fails when python3 cannot be started or takes longer than 10 seconds.
    QVERIFY(py.waitForFinished(10000));
    QCOMPARE(SharedInterface::getFileMd5(f), QString::fromLatin1(py.readAllStandardOutput().trimmed()));
}

// CmdJson wraps a command name and data as {"cmd","data"}, CmdJsonNull uses an empty data object,
// and JsonArrayToString gives compact JSON with non-ASCII characters left unescaped.
void tst_Files::commandObjects()
{
    const QJsonObject cmd = SharedInterface::CmdJson(QStringLiteral("open"), QJsonObject{{"a", 1}});
    QCOMPARE(cmd, (QJsonObject{{"cmd", "open"}, {"data", QJsonObject{{"a", 1}}}}));
    QCOMPARE(SharedInterface::CmdJsonNull(QStringLiteral("close")),
             (QJsonObject{{"cmd", "close"}, {"data", QJsonObject()}}));
    QCOMPARE(SharedInterface::JsonArrayToString(QJsonArray{1, "二", QJsonObject{{"k", true}}}),
             QStringLiteral("[1,\"二\",{\"k\":true}]"));
    QCOMPARE(SharedInterface::JsonArrayToString(QJsonArray()), QStringLiteral("[]"));
}

// A reply is accepted when "code" is 0, "0" or absent. The object decoder then returns "data" only
// if it is an object, and the array decoder only if it is an array. Any other code, bad JSON, a
// top-level array or empty input gives empty results.
void tst_Files::replyDecoding_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QJsonArray>("array");
    const QJsonObject a{{"a", 1}};
    QTest::newRow("code 0") << QByteArray(R"({"code":0,"data":{"a":1}})") << a << QJsonArray();
    QTest::newRow("code missing") << QByteArray(R"({"data":{"a":1}})") << a << QJsonArray();
    QTest::newRow("code 1") << QByteArray(R"({"code":1,"data":{"a":1}})") << QJsonObject() << QJsonArray();
    QTest::newRow("code as text 0") << QByteArray(R"({"code":"0","data":{"a":1}})") << a << QJsonArray();
    QTest::newRow("code as other text") << QByteArray(R"({"code":"x","data":{"a":1}})") << QJsonObject()
                                        << QJsonArray();
    QTest::newRow("data array") << QByteArray(R"({"code":0,"data":[1,2]})") << QJsonObject() << QJsonArray{1, 2};
    QTest::newRow("array with code 2") << QByteArray(R"({"code":2,"data":[1,2]})") << QJsonObject() << QJsonArray();
    QTest::newRow("not JSON") << QByteArray("{oops") << QJsonObject() << QJsonArray();
    QTest::newRow("top-level array") << QByteArray("[1]") << QJsonObject() << QJsonArray();
    QTest::newRow("empty") << QByteArray() << QJsonObject() << QJsonArray();
}

void tst_Files::replyDecoding()
{
    QFETCH(QByteArray, reply);
    QFETCH(QJsonObject, object);
    QFETCH(QJsonArray, array);
    QCOMPARE(SharedInterface::CmdByteArrayToJson(reply), object);
    QCOMPARE(SharedInterface::CmdByteArrayToJsonArray(reply), array);
}

// ParseJsonSymbol collects the non-empty "Wjh" strings of the objects in the "data" array, in
// order, skipping entries without one and non-objects such as 7.
void tst_Files::parseJsonSymbol_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("symbols");
    QTest::newRow("in order, empty and missing skipped")
        << QByteArray(R"({"data":[{"Wjh":"A1"},{"Wjh":""},{"x":1},{"Wjh":"B2"},7]})") << QStringList{"A1", "B2"};
    QTest::newRow("data not an array") << QByteArray(R"({"data":{"Wjh":"A"}})") << QStringList();
    QTest::newRow("not an object") << QByteArray("[1]") << QStringList();
    QTest::newRow("garbage") << QByteArray("\x01\x02") << QStringList();
}

void tst_Files::parseJsonSymbol()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, symbols);
    QCOMPARE(SharedInterface::ParseJsonSymbol(bytes), symbols);
    // CmdByteArrayToJsonArrayByNode returns the named member when it is an array, whatever "code"
    // holds, and an empty array when that member is not one.
    QCOMPARE(SharedInterface::CmdByteArrayToJsonArrayByNode(R"({"code":3,"list":[1,"a"],"n":5})", "list"),
             (QJsonArray{1, "a"}));
    QCOMPARE(SharedInterface::CmdByteArrayToJsonArrayByNode(R"({"n":5})", "n"), QJsonArray());
}

// Tokens are split on any run of whitespace and read as hexadecimal with an optional 0x prefix;
// tokens that fail to parse or lie outside 0..FF are dropped, so "100 7f 1FF" leaves only 0x7F.
void tst_Files::hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("runs of spaces and a bad token") << "  0a   FF  zz \t 1 " << QByteArray("\x0a\xff\x01", 3);
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("only bad tokens") << "g h -1" << QByteArray();
    QTest::newRow("too large for a byte is skipped") << "100 7f 1FF" << QByteArray("\x7f");
    QTest::newRow("zero") << "00 0" << QByteArray("\x00\x00", 2);
    QTest::newRow("0x prefix") << "0x41" << QByteArray("A");
    QTest::newRow("newlines") << "41\n42\r\n43" << QByteArray("ABC");
}

void tst_Files::hex()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(SharedInterface::HexStringToByteArray(text), bytes);
}

// Each byte becomes two uppercase hex digits followed by a space, so three bytes give 9
// characters; the 256-byte round trip checks that every byte value survives HexStringToByteArray.
void tst_Files::byteArrayToHex()
{
    QByteArray three("\x0a\xff\x01", 3);
    QCOMPARE(SharedInterface::ByteArrayToHexString(three), QStringLiteral("0A FF 01 "));
    QByteArray none;
    QCOMPARE(SharedInterface::ByteArrayToHexString(none), QString());
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    QCOMPARE(SharedInterface::HexStringToByteArray(SharedInterface::ByteArrayToHexString(all)), all);
}

// Each item is wrapped in single quotes with any inner quote doubled, items are joined by commas,
// and an empty list gives an empty string; O'Brien becomes 'O''Brien'.
void tst_Files::sqlInLists_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::newRow("two") << QStringList{"a", "b"} << "'a','b'";
    QTest::newRow("empty list") << QStringList() << "";
    QTest::newRow("empty item") << QStringList{""} << "''";
    QTest::newRow("quote doubled") << QStringList{"O'Brien", "x') OR ('1'='1"} << "'O''Brien','x'') OR (''1''=''1'";
}

void tst_Files::sqlInLists()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QCOMPARE(SharedInterface::ToSqlInStr(items), text);
    // The int overload quotes each number the same way, sign included.
    QCOMPARE(SharedInterface::ToSqlInStr(QList<int>{1, -2, 30}), QStringLiteral("'1','-2','30'"));
    QCOMPARE(SharedInterface::ToSqlInStr(QList<int>()), QString());
}

// Dates are read as yyyy-MM-dd at midnight; an impossible day such as 2023-02-29 or another layout
// gives an invalid QDateTime. Formatting drops the time and gives an empty string for an invalid
// value.
void tst_Files::dates()
{
    const QDateTime d = SharedInterface::DateTimeStrToDateTime(QStringLiteral("2024-02-29"));
    QVERIFY(d.isValid());
    QCOMPARE(d.date(), QDate(2024, 2, 29));
    QCOMPARE(d.time(), QTime(0, 0));
    QVERIFY(!SharedInterface::DateTimeStrToDateTime(QStringLiteral("2023-02-29")).isValid());
    QVERIFY(!SharedInterface::DateTimeStrToDateTime(QStringLiteral("29.02.2024")).isValid());
    QCOMPARE(SharedInterface::DateTimeToDateStr(QDateTime(QDate(2024, 3, 1), QTime(23, 59))),
             QStringLiteral("2024-03-01"));
    QCOMPARE(SharedInterface::DateTimeToDateStr(QDateTime()), QString());
}

void tst_Files::taskKeys()
{
    // The alternating sum of 10 digits lies between -45 and 45, so the check number 47 + sum runs
    // from 2 to 92 and the key has 11 or 12 digits.
    const QRegularExpression form(QStringLiteral(R"re(^\{"V1":"(\d{11,12})"\}$)re"));
    QSet<QString> seen;
    for (int i = 0; i < 500; ++i) {
        const QString json = SharedInterface::CreateTaskKey();
        const auto m = form.match(json);
        QVERIFY2(m.hasMatch(), qPrintable(json));
        const QString key = m.captured(1);
        // The check number is 2 + 45 + the alternating digit sum.
        int sum = 0;
        for (int d = 0; d < 10; ++d)
            sum += (d % 2 ? -1 : 1) * key.at(d).digitValue();
        QCOMPARE(key.mid(10).toInt(), 47 + sum);
        // Every generated key carries 2, the value GetTaskKey recovers from it.
        QCOMPARE(SharedInterface::GetTaskKey(json), QStringLiteral("2"));
        seen.insert(key.left(10));
    }
    // 500 random 10-digit prefixes almost never repeat; accepting up to 9 repeats keeps the test
    // from failing by chance.
    QVERIFY(seen.size() > 490); // random digits
}

void tst_Files::taskKeyTampered_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("result");
    // 1234567890: c = 1-2+3-4+5-6+7-8+9-0 = 5, check number 52.
    QTest::newRow("valid") << R"({"V1":"123456789052"})"
                           << "2";
    // GetTaskKey returns the check number minus 45 minus the alternating sum. Changing the last
    // digit to 1 lowers the sum to 4, so 52 - 49 = 3.
    QTest::newRow("digit changed") << R"({"V1":"123456789152"})"
                                   << "3";
    QTest::newRow("check number changed") << R"({"V1":"123456789053"})"
                                          << "3";
    // 57 - 50 = 7: any such difference is returned, not only 2.
    QTest::newRow("other number carried") << R"({"V1":"123456789057"})"
                                          << "7";
    // A missing, empty, non-string or non-numeric V1, or one with fewer than 11 digits, gives an
    // empty string.
    QTest::newRow("empty V1") << R"({"V1":""})"
                              << "";
    QTest::newRow("no V1") << R"({"V2":"123456789052"})"
                           << "";
    QTest::newRow("not JSON") << "123456789052"
                              << "";
    QTest::newRow("too short") << R"({"V1":"1234567890"})"
                               << "";
    QTest::newRow("letters") << R"({"V1":"12345a789052"})"
                             << "";
    QTest::newRow("letters after") << R"({"V1":"12345678905x"})"
                                   << "";
    QTest::newRow("V1 a number") << R"({"V1":123456789052})"
                                 << "";
}

void tst_Files::taskKeyTampered()
{
    QFETCH(QString, json);
    QFETCH(QString, result);
    QCOMPARE(SharedInterface::GetTaskKey(json), result);
}

// The default font is 10 points at normal weight; the size and weight arguments override both.
void tst_Files::tableFont()
{
    const QFont f = SharedInterface::GetTableFont();
    QCOMPARE(f.family(), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(f.pointSize(), 10);
    QCOMPARE(f.weight(), int(QFont::Normal));
    const QFont b = SharedInterface::GetTableFont(12, QFont::Bold);
    QCOMPARE(b.pointSize(), 12);
    QCOMPARE(b.weight(), int(QFont::Bold));
}

// Each RGB channel is multiplied by the factor, rounded and clamped to 255, and written as
// lowercase hex; a colour with alpha keeps it as #aarrggbb. For example, 0x80 × 1.5 = 192 = c0,
// and 255 × 0.5 = 127.5 rounds to 128 = 80. Unreadable colours and negative factors give an empty
// string.
void tst_Files::rgbAdjust_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("result");
    QTest::newRow("factor 1 keeps the colour") << "#336699" << 1.0 << "#336699";
    QTest::newRow("factor 0 is black") << "#336699" << 0.0 << "#000000";
    QTest::newRow("lighter grey") << "#808080" << 1.5 << "#c0c0c0";
    QTest::newRow("clamped to white") << "#808080" << 3.0 << "#ffffff";
    QTest::newRow("short form") << "#fff" << 0.5 << "#808080";
    QTest::newRow("named colour") << "red" << 0.5 << "#800000";
    QTest::newRow("alpha kept") << "#80ff0000" << 1.0 << "#80ff0000";
    QTest::newRow("unreadable") << "notacolour" << 1.0 << "";
    QTest::newRow("negative factor") << "#336699" << -1.0 << "";
}

void tst_Files::rgbAdjust()
{
    QFETCH(QString, colour);
    QFETCH(double, factor);
    QFETCH(QString, result);
    QCOMPARE(SharedInterface::RgbAdjust(colour, factor), result);
}

// The popup view's minimum width is raised above the pixel width of the widest item; for an empty
// box it equals the box width, and a null box is ignored.
void tst_Files::comboBoxWidth()
{
    QComboBox box;
    box.resize(60, 24);
    const QString wide = QStringLiteral("一个非常非常非常长的清单项目名称 with some more text");
    box.addItems({QStringLiteral("a"), wide, QStringLiteral("b")});
    SharedInterface::AdjustComboBoxItemWidth(&box);
    QVERIFY(box.view()->minimumWidth() > QFontMetrics(box.view()->font()).horizontalAdvance(wide));
    SharedInterface::AdjustComboBoxItemWidth(nullptr);

    QComboBox empty;
    empty.resize(80, 24);
    SharedInterface::AdjustComboBoxItemWidth(&empty);
    QCOMPARE(empty.view()->minimumWidth(), 80);
}

// addActionToWidget parents the action to the widget, adds it to the widget's actions, connects
// triggered to the given slot, and sets the non-empty key sequences as shortcuts.
void tst_Files::actions()
{
    QWidget w;
    Receiver r;
    QAction* a = SharedInterface::addActionToWidget(&w, QIcon(), QStringLiteral("保存"), &r, SLOT(hit()),
                                                    QKeySequence(QStringLiteral("Ctrl+S")), QKeySequence());
    QVERIFY(a);
    QCOMPARE(a->parent(), &w);
    QCOMPARE(a->text(), QStringLiteral("保存"));
    QCOMPARE(a->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+S"))});
    QVERIFY(w.actions().contains(a));
    a->trigger();
    QCOMPARE(r.hits, 1);

    auto* button = new QPushButton(QStringLiteral("x"));
    QAction* wa = SharedInterface::addWidgetActionToWidget(&w, button, QStringLiteral("宽"), &r, SLOT(hit()),
                                                           QKeySequence(QStringLiteral("F2")),
                                                           QKeySequence(QStringLiteral("F3")));
    // addWidgetActionToWidget returns a QWidgetAction showing the given widget, with both
    // shortcuts set.
    QVERIFY(qobject_cast<QWidgetAction*>(wa));
    QCOMPARE(qobject_cast<QWidgetAction*>(wa)->defaultWidget(), button);
    QCOMPARE(wa->shortcuts().size(), 2);
    wa->trigger();
    QCOMPARE(r.hits, 2);

    // A null widget gives a null action; a null receiver and slot still give an action,
    // unconnected and without shortcuts.
    QVERIFY(!SharedInterface::addActionToWidget(nullptr, QIcon(), "x", nullptr, nullptr, {}, {}));
    QAction* plain = SharedInterface::addActionToWidget(&w, QIcon(), "y", nullptr, nullptr, {}, {});
    QVERIFY(plain && plain->shortcuts().isEmpty());
}

// A missing file gives an empty family; the second check runs only where the system font file
// exists.
void tst_Files::loadFontFamily()
{
    QCOMPARE(SharedInterface::LoadFontFamilyFromFiles(m_tmp().filePath("missing.ttf")), QString());
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFile::exists(font))
        QSKIP("no DejaVu font on this machine");
    QCOMPARE(SharedInterface::LoadFontFamilyFromFiles(font), QStringLiteral("DejaVu Sans"));
}

void tst_Files::openUrlFallsBackToDefaultBrowser()
{
    // The offscreen platform cannot open addresses, so the default browser
    // set in the desktop's mimeapps.list is started.
    const QString out = m_tmp().filePath("browser-args.txt");
    // A shell script whose name contains a space writes each argument it receives on its own line
    // into out, so the test sees exactly what was passed.
    const QString browser = m_tmp().filePath("bin/fake browser");
    QVERIFY(writeFile(browser, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(out).toUtf8()));
    QVERIFY(QFile::setPermissions(browser, QFile::permissions(browser) | QFileDevice::ExeOwner));
    // Exec quotes the script path so the space survives, and %u marks where the address goes.
    QVERIFY(writeFile(
        m_xdg + "/share/applications/fakebrowser.desktop",
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake\nExec=\"%1\" %u\n").arg(browser).toUtf8()));
    // The browser comes from [Default Applications]: other.desktop under [Added Associations] is
    // not chosen, and missing.desktop has no desktop file, leaving fakebrowser.desktop.
    QVERIFY(writeFile(m_xdg + "/config/mimeapps.list",
                      "[Added Associations]\nx-scheme-handler/http=other.desktop\n"
                      "[Default Applications]\nx-scheme-handler/http=missing.desktop;fakebrowser.desktop\n"));
    // The lookup returns the program path from the Exec line without its quotes.
    QCOMPARE(SharedInterface::GetBrowserPathFromReg(), browser);

    LogManagement::isE1 = true;
    // The address reaches the script as one argument: the non-ASCII path is percent-encoded and
    // $(x) arrives literally rather than being run by a shell.
    SharedInterface::OpenUrl(QUrl(QStringLiteral("http://127.0.0.1:9/页面?a=1&b=$(x)")));
    LogManagement::isE1 = false;
    // Polls until the script has finished writing its newline-terminated line.
    QTRY_VERIFY(QFile::exists(out) && readFile(out).endsWith('\n'));
    QCOMPARE(readFile(out), QByteArray("http://127.0.0.1:9/%E9%A1%B5%E9%9D%A2?a=1&b=$(x)\n"));
    QVERIFY(logText(0).contains(QStringLiteral("使用浏览器路径") + browser));

    // Relative addresses are not handed to a program.
    QFile::remove(out);
    SharedInterface::OpenUrl(QUrl(QStringLiteral("--flag")));
    // Gives a started program 200 ms to write before the absence of out is checked.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(out));
}

void tst_Files::openUrlWithoutBrowser()
{
    // The fresh XDG folders from init hold no mimeapps.list, so no browser is found and OpenUrl
    // writes its empty-browser line to log kind 1.
    QCOMPARE(SharedInterface::GetBrowserPathFromReg(), QString());
    SharedInterface::OpenUrl(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    QVERIFY(logText(1).contains(QStringLiteral(" 系统默认浏览器为空\n")));
}

// With QtWidgets included, QTEST_MAIN builds a QApplication, which the combo box, action and font
// tests need.
QTEST_MAIN(tst_Files)
#include "tst_files.moc"
