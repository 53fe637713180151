/*
 * Checks two INI readers against the same bytes: IniFileReader, which trims names and values,
 * skips lines starting with ';' and keeps the first of repeated keys, and IniParser, which keeps
 * text as written, lets a later key win and can write sections back out. Most cases write a file
 * into a fresh QTemporaryDir with doctest::writeAll, load it and compare lookups. The bothReaders
 * table pins where the two agree and where they part, with the kNone and kDefault markers telling
 * a miss from a default. Writer cases also have Python's configparser read the output, and
 * rejected SetValue calls must leave the map empty.
 */
#include "IniParser/IniFileReader.h"
#include "IniParser/IniParser.h"

#include "DocTestSupport.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

// Qt Test runs each private slot as one case; a slot ending in _data fills the table that QFETCH
// reads in its namesake, which then runs once per row.
class tst_Ini : public QObject
{
    Q_OBJECT
private slots:
    void bothReaders_data();
    void bothReaders();
    void fileReaderOrderAndLookups();
    void fileReaderMissingFile();
    void fileReaderGbk();
    void parserNotLoadedAndDefaults();
    void parserWriteRoundTrip();
    void parserSetValueRejects_data();
    void parserSetValueRejects();
    void parserWriteFailureKeepsFile();
};

// Markers in the table: the IniFileReader lookup found nothing, and the
// IniParser lookup gave its default.
static const QString kNone = QStringLiteral("<none>");
static const QString kDefault = QStringLiteral("<default>");

// Each reader gets its own key and expected value because the two disagree on trimming, comments
// and repeats; where they agree, the row simply repeats the pair. kNone and kDefault appear only
// in expected columns, so matching either shows that the lookup fell back.
void tst_Ini::bothReaders_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("readerKey");
    QTest::addColumn<QString>("readerValue");
    QTest::addColumn<QString>("parserKey");
    QTest::addColumn<QString>("parserValue");

    // Splitting '  key = value  ' at '=', the reader trims both sides to key and value, while the
    // parser stores the key as '  key ' and the value as ' value  ', so only the untrimmed key
    // reaches it.
    QTest::newRow("blanks trimmed by the reader only") << QByteArray("[S]\n  key = value  \n") << "S"
                                                       << "key"
                                                       << "value"
                                                       << "  key "
                                                       << " value  ";
    // Same file: asked for the trimmed name, the parser has no such key in S and returns the
    // caller's default, kDefault.
    QTest::newRow("reader's trimmed key unknown to the parser") << QByteArray("[S]\n  key = value  \n") << "S"
                                                                << "key"
                                                                << "value"
                                                                << "key" << kDefault;
    // Only the first '=' splits a line, so 'a=b=c' gives key a and value 'b=c' in both readers.
    QTest::newRow("value after the first equals sign") << QByteArray("[S]\na=b=c\n") << "S"
                                                       << "a"
                                                       << "b=c"
                                                       << "a"
                                                       << "b=c";
    // The reader treats '; note=1' as a comment and leaves kNone in place; the parser splits it
    // like any other line, storing key '; note' with value 1.
    QTest::newRow("semicolon comments the reader only") << QByteArray("[S]\n; note=1\n") << "S"
                                                        << "; note" << kNone << "; note"
                                                        << "1";
    // For k=1 followed by k=2, the reader's lookup stops at the first match, while the parser's
    // second assignment overwrites the first.
    QTest::newRow("repeated key: reader first, parser last") << QByteArray("[S]\nk=1\nk=2\n") << "S"
                                                             << "k"
                                                             << "1"
                                                             << "k"
                                                             << "2";
    // A reopened section is merged into the first one of that name, so A's y (2) is found even
    // though B's y (0) comes between.
    QTest::newRow("repeated section merged") << QByteArray("[A]\nx=1\n[B]\ny=0\n[A]\ny=2\n") << "A"
                                             << "y"
                                             << "2"
                                             << "y"
                                             << "2";
    // The parser opens section T at '  [T] more' despite the leading blanks and the trailing text,
    // so k=1 is stored under T; the reader has no T and leaves kNone.
    QTest::newRow("brackets inside a line: parser section only") << QByteArray("[S]\n  [T] more\nk=1\n") << "T"
                                                                 << "k" << kNone << "k"
                                                                 << "1";
    // Same file, looked up in S: the reader still has k under S, while the parser gives empty
    // text, the answer it gives for a section it does not hold (see the last row), not kDefault.
    QTest::newRow("brackets inside a line: reader keeps section") << QByteArray("[S]\n  [T] more\nk=1\n") << "S"
                                                                  << "k"
                                                                  << "1"
                                                                  << "k"
                                                                  << "";
    // Text between the brackets keeps its blanks in both readers, so the lookup must use ' S '.
    QTest::newRow("section name kept with its blanks") << QByteArray("[ S ]\nk=1\n") << " S "
                                                       << "k"
                                                       << "1"
                                                       << "k"
                                                       << "1";
    QTest::newRow("CR LF line ends") << QByteArray("[S]\r\nk=v\r\n") << "S"
                                     << "k"
                                     << "v"
                                     << "k"
                                     << "v";
    // Both carriage returns before the line feed are dropped, not just one, so the value is still
    // 'v'.
    QTest::newRow("stray carriage returns at line end") << QByteArray("[S]\nk=v\r\r\n") << "S"
                                                        << "k"
                                                        << "v"
                                                        << "k"
                                                        << "v";
    // Names are compared with case: 'Key' in the file does not answer 'key', which gives kNone
    // from the reader and the default from the parser.
    QTest::newRow("names are case-sensitive") << QByteArray("[S]\nKey=1\n") << "S"
                                              << "key" << kNone << "key" << kDefault;
    // 'junk' has no '=' and is skipped without ending the section, so the k after it is still
    // found under S.
    QTest::newRow("line without equals ignored") << QByteArray("[S]\njunk\nk=1\n") << "S"
                                                 << "k"
                                                 << "1"
                                                 << "k"
                                                 << "1";
    // An empty value is a hit, not a miss: the reader overwrites kNone with empty text and the
    // parser does not fall back to kDefault.
    QTest::newRow("empty value") << QByteArray("[S]\nk=\n") << "S"
                                 << "k"
                                 << ""
                                 << "k"
                                 << "";
    // The file bytes are UTF-8, and both readers must decode them that way for the Chinese names
    // to match the QString arguments.
    QTest::newRow("UTF-8 text") << QString::fromUtf8("[节]\n键=值\n").toUtf8() << QString::fromUtf8("节")
                                << QString::fromUtf8("键") << QString::fromUtf8("值") << QString::fromUtf8("键")
                                << QString::fromUtf8("值");
    // The three leading bytes are the UTF-8 byte order mark; unless a reader skips them, the first
    // line does not read as '[S]' and k is not found under S.
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF[S]\nk=1\n") << "S"
                                           << "k"
                                           << "1"
                                           << "k"
                                           << "1";
    // For a section that is absent, the parser returns empty text rather than the default, unlike
    // an absent key inside a present section.
    QTest::newRow("missing section: parser gives empty text") << QByteArray("[S]\nk=1\n") << "X"
                                                              << "k" << kNone << "k"
                                                              << "";
}

// TryGetValue leaves its out argument alone on a miss, so seeding it with kNone lets one expected
// column cover both hit and miss; GetValue with kNone as its default must give the same answer.
// ReadINI reports a good load as 1.
void tst_Ini::bothReaders()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    QFETCH(QString, readerKey);
    QFETCH(QString, readerValue);
    QFETCH(QString, parserKey);
    QFETCH(QString, parserValue);
    // The folder and its file are deleted when dir goes out of scope at the end of each row.
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    QVERIFY(doctest::writeAll(path, text));

    const IniFileReader reader(path);
    QString value = kNone;
    reader.TryGetValue(section, readerKey, value);
    QCOMPARE(value, readerValue);
    QCOMPARE(reader.GetValue(section, readerKey, kNone), readerValue);

    IniParser parser;
    QCOMPARE(parser.ReadINI(path), 1);
    QCOMPARE(parser.GetValue(section, parserKey, kDefault), parserValue);
}

// Order in the file matters here: 'orphan=1' comes before any header and belongs to no listed
// section; Z and A are each listed once, in first-seen order, though Z reopens later; GetKeys of Z
// gives all four keys in file order, with b twice; GetValue returns the first b, which is 2, not
// 9.
void tst_Ini::fileReaderOrderAndLookups()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    QVERIFY(doctest::writeAll(path, "orphan=1\n[Z]\nb=2\na=1\n\n  ; comment\n[A]\nk=v\n[Z]\nc=3\nb=9\n"));
    IniFileReader reader(path);
    QCOMPARE(reader.GetSections(), QStringList({"Z", "A"}));
    QCOMPARE(reader.GetKeys("Z"), QStringList({"b", "a", "c", "b"}));
    QVERIFY(reader.GetKeys("missing").isEmpty());
    QCOMPARE(reader.GetValue("Z", "b"), QStringLiteral("2"));
    QCOMPARE(reader.GetValue("Z", "none", "dflt"), QStringLiteral("dflt"));
    QCOMPARE(reader.GetValue("none", "b", "dflt"), QStringLiteral("dflt"));
    // GetSection gives a null result for an unknown name, and otherwise that section's key/value
    // list in file order.
    QVERIFY(!reader.GetSection("missing"));
    QVERIFY(reader.GetSection("A"));
    QCOMPARE(reader.GetSection("A")->size(), 1);
    QCOMPARE(reader.GetSection("A")->at(0), IniFileReader::KeyValue("k", "v"));
    QString untouched = QStringLiteral("same");
    // On a miss TryGetValue returns false and does not write to its out argument.
    QVERIFY(!reader.TryGetValue("A", "missing", untouched));
    QCOMPARE(untouched, QStringLiteral("same"));
    int sections = 0;
    // The const iterators step over sections, not keys: Z and A make two.
    for (auto it = reader.cbegin(); it != reader.cend(); ++it)
        ++sections;
    QCOMPARE(sections, 2);
}

// A missing file produces a warning, expected here through ignoreMessage, and leaves a reader with
// no sections that answers every lookup with the caller's default.
void tst_Ini::fileReaderMissingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.ini");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Faild to open file:"));
    IniFileReader reader(path);
    QVERIFY(reader.GetSections().isEmpty());
    QCOMPARE(reader.GetValue("S", "k", "d"), QStringLiteral("d"));
}

// Writes GBK-encoded bytes instead of UTF-8; the reader must still return the Chinese section, key
// and value. QVERIFY(gbk) ends the case when Qt has no GBK codec.
void tst_Ini::fileReaderGbk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gbk.ini");
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    QVERIFY(doctest::writeAll(path, gbk->fromUnicode(QString::fromUtf8("[工程]\n名称=清单计价\n"))));
    IniFileReader reader(path);
    QCOMPARE(reader.GetSections(), QStringList{QString::fromUtf8("工程")});
    QCOMPARE(reader.GetValue(QString::fromUtf8("工程"), QString::fromUtf8("名称")), QString::fromUtf8("清单计价"));
}

// Before any ReadINI, the parser returns empty text even when a default is given; once loaded, a
// missing key in a present section yields the default and a missing section yields empty text.
void tst_Ini::parserNotLoadedAndDefaults()
{
    QTemporaryDir dir;
    IniParser parser;
    QCOMPARE(parser.GetValue("S", "k", "d"), QString());
    const QString path = dir.filePath("t.ini");
    QVERIFY(doctest::writeAll(path, "[S]\nk=1\n"));
    QCOMPARE(parser.ReadINI(path), 1);
    QCOMPARE(parser.GetValue("S", "k", "d"), QStringLiteral("1"));
    QCOMPARE(parser.GetValue("S", "other", "d"), QStringLiteral("d"));
    QCOMPARE(parser.GetValue("X", "k", "d"), QString());
    // A failed read leaves the document unloaded.
    QCOMPARE(parser.ReadINI(dir.filePath("missing.ini")), 0);
    // The failed read drops what the earlier successful read loaded, so a key that was found
    // before now gives empty text again.
    QCOMPARE(parser.GetValue("S", "k", "d"), QString());
    QCOMPARE(parser.ReadINI(dir.path()), 0); // a folder is no file
}

// SetValue returns 1u on success, adds missing sections and keys and replaces a present value.
// getResultMap is a QMap, so the sections come back sorted (A, B, C) whatever their order in the
// file, and each one holds its values both as QString in values and as std::string in localValues.
void tst_Ini::parserWriteRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    QVERIFY(doctest::writeAll(path, "[B]\nz=1\n[A]\ny=2\n"));
    IniParser parser;
    QCOMPARE(parser.ReadINI(path), 1);
    QCOMPARE(parser.SetValue("A", "x", QString::fromUtf8("值 with blanks ")), 1u);
    QCOMPARE(parser.SetValue("C", "k", "v"), 1u);
    QCOMPARE(parser.SetValue("B", "z", "replaced"), 1u);
    QCOMPARE(parser.GetValue("A", "x", "d"), QString::fromUtf8("值 with blanks "));
    const QMap<QString, SubNode> map = parser.getResultMap();
    QCOMPARE(map.keys(), QStringList({"A", "B", "C"}));
    QCOMPARE(map.value("B").values.value("z"), QStringLiteral("replaced"));
    QCOMPARE(QString::fromStdString(map.value("B").localValues.at("z")), QStringLiteral("replaced"));

    // WriteINI returns 1 and writes sections and keys in sorted order as name=value lines with no
    // blanks added around '=', keeping the value's trailing blank and its UTF-8 text.
    QCOMPARE(parser.WriteINI(path), 1);
    QCOMPARE(doctest::readAll(path),
             QString::fromUtf8("[A]\nx=值 with blanks \ny=2\n[B]\nz=replaced\n[C]\nk=v\n").toUtf8());
    // Python's configparser reads the file we wrote.
    QCOMPARE(doctest::python(QStringLiteral("import configparser,sys\n"
                                            "c=configparser.ConfigParser(interpolation=None)\n"
                                            "c.optionxform=str\n"
                                            "c.read(sys.argv[1],encoding='utf-8')\n"
                                            "sys.stdout.buffer.write((c['A']['x']+'|'+c['C']['k']).encode())"),
                             {path}),
             QString::fromUtf8("值 with blanks|v").toUtf8());
    // configparser dropped the trailing blank, but a second IniParser reading the same file gets
    // the value back exactly, along with the same three sections.
    IniParser again;
    QCOMPARE(again.ReadINI(path), 1);
    QCOMPARE(again.GetValue("A", "x", "d"), QString::fromUtf8("值 with blanks "));
    QCOMPARE(again.getResultMap().keys(), map.keys());

    // Clear empties the map and returns the parser to its unloaded state, where lookups give empty
    // text rather than the default.
    parser.Clear();
    QVERIFY(parser.getResultMap().isEmpty());
    QCOMPARE(parser.GetValue("A", "y", "d"), QString());
}

// Each row holds text that could not be written back as one INI line: an empty key, '=' inside a
// key, ']' inside a section name, or a line feed or carriage return in any part.
void tst_Ini::parserSetValueRejects_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("empty key") << "S"
                               << ""
                               << "v";
    QTest::newRow("equals in key") << "S"
                                   << "a=b"
                                   << "v";
    QTest::newRow("bracket in section") << "S]x"
                                        << "k"
                                        << "v";
    QTest::newRow("line break in value") << "S"
                                         << "k"
                                         << "v\n[X]";
    QTest::newRow("carriage return in key") << "S"
                                            << "k\r"
                                            << "v";
    QTest::newRow("line break in section") << "S\nT"
                                           << "k"
                                           << "v";
}

// A rejected SetValue returns 0u and leaves no partial section behind, even on a parser that was
// never loaded.
void tst_Ini::parserSetValueRejects()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    IniParser parser;
    QCOMPARE(parser.SetValue(section, key, value), 0u);
    QVERIFY(parser.getResultMap().isEmpty());
}

void tst_Ini::parserWriteFailureKeepsFile()
{
    QTemporaryDir dir;
    IniParser parser;
    QCOMPARE(parser.SetValue("S", "k", "v"), 1u);
    // WriteINI returns 0 when a folder on the target path does not exist.
    QCOMPARE(parser.WriteINI(dir.filePath("no/such/dir/t.ini")), 0);
    // A folder where the file should be: the write fails, nothing changes.
    QVERIFY(QDir(dir.path()).mkdir("t.ini"));
    QCOMPARE(parser.WriteINI(dir.filePath("t.ini")), 0);
    // The folder is still in place after the failed write, so WriteINI neither removed nor
    // replaced what stood at the path.
    QVERIFY(QFileInfo(dir.filePath("t.ini")).isDir());
}

QTEST_GUILESS_MAIN(tst_Ini)
#include "tst_ini.moc"
