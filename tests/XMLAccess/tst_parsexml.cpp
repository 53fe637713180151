/*
 * Tests Parsexml, an XPath-driven wrapper around a pugixml document, covering queries, inserts,
 * edits, loading GBK or UTF-8 files, saving, copying and the 512-level nesting limit. Most tests
 * take a fresh copy of kDoc from loaded(), so no test sees another's edits. The table-driven tests
 * name a method in a column, call the matching Parsexml method, then read the document back
 * through queryElement or selectNode. Python's XML parser checks the saved files independently.
 * The memory test runs the parsexml_bigsave helper under prlimit and reads its output.
 */
#include "parsexml/parsexml.h"

#include "DocTestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

class tst_Parsexml : public QObject
{
    Q_OBJECT
private slots:
    void queries_data();
    void queries();
    void insertElement_data();
    void insertElement();
    void edits_data();
    void edits();
    void badXPathSelectsNothing();
    void loadFileEncodings();
    void loadStringAndNodeAttr();
    void attributeWhitespaceKept();
    void saveFile();
    void copiesAreIndependent();
    void nestingIsBounded();
    void saveTooBigForMemory();
};

// depth elements <a>, each inside the one before.
static QByteArray nested(int depth)
{
    // Example: nested(2) is "<a><a></a></a>", an element two levels deep.
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// Three items, two of them of type "fee"; item 2 has two name elements, and the two n elements sit
// one inside the other. Tabs and line feeds lie only between elements.
static const char* const kDoc = R"(<lib name="L" ver="2">
	<item id="1" type="fee"><code>A01</code><name>人工费</name></item>
	<item id="2" type="tax"><code>B02</code><name>税金</name><name>重名</name></item>
	<item id="3" type="fee"><code>A03</code></item>
	<n k="outer"><n k="inner"/></n>
</lib>)";

// Returns a document of its own, loaded from kDoc; copiesAreIndependent shows that copies share no
// content, so each caller may edit the one it gets.
static Parsexml loaded()
{
    Parsexml xml;
    xml.loadString(QString::fromUtf8(kDoc));
    return xml;
}

// All queries in one table: the method, its arguments and what it appends
// (maps written as k=v&k=v).
void tst_Parsexml::queries_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("xpath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("expected");

    // Items 1 and 3 are of type fee, and their ids come back in document order.
    QTest::newRow("attribute of several nodes") << "attribute"
                                                << "//item[@type='fee']"
                                                << "id" << true << QStringList({"1", "3"});
    // A selected node without the attribute still adds an entry, the empty string, so three items
    // give three entries.
    QTest::newRow("missing attribute gives empty text") << "attribute"
                                                        << "//item"
                                                        << "none" << true << QStringList({"", "", ""});
    // Selecting nothing returns false and appends nothing.
    QTest::newRow("nothing selected") << "attribute"
                                      << "//missing"
                                      << "id" << false << QStringList();
    // @id<3 compares as numbers and selects items 1 and 2; each map is flattened with keys in QMap
    // order, so id comes before type.
    QTest::newRow("attributes") << "attributes"
                                << "//item[@id<3]"
                                << "" << true << QStringList({"id=1&type=fee", "id=2&type=tax"});
    QTest::newRow("element text") << "text"
                                  << "//item/name"
                                  << "" << true
                                  << QStringList({QString::fromUtf8("人工费"), QString::fromUtf8("税金"),
                                                  QString::fromUtf8("重名")});
    // When the XPath selects attributes, their values are returned as the text.
    QTest::newRow("selected attribute's value") << "text"
                                                << "//item/@type"
                                                << "" << true << QStringList({"fee", "tax", "fee"});
    // name appears twice in item 2; the map keeps the later text, "重名".
    QTest::newRow("element map, repeated name keeps last")
        << "map"
        << "//item[@id='2']"
        << "" << true << QStringList({QString::fromUtf8("code=B02&name=重名")});
    // queryElement prints with tab indentation and ends each line with a line feed.
    QTest::newRow("element printed with tabs")
        << "element"
        << "//item[@id='3']"
        << "" << true << QStringList({"<item id=\"3\" type=\"fee\">\n\t<code>A03</code>\n</item>\n"});
    // An empty element is printed with a space before "/>".
    QTest::newRow("nested printed") << "element"
                                    << "/lib/n"
                                    << "" << true << QStringList({"<n k=\"outer\">\n\t<n k=\"inner\" />\n</n>\n"});
    // A union comes back in document order: item 1, which has no k and so gives "", before the
    // inner n.
    QTest::newRow("document order") << "attribute"
                                    << "//n[@k='inner'] | //item[1]"
                                    << "k" << true << QStringList({"", "inner"});
}

// QMap iterates in key order, so the result is stable, e.g. "code=B02&name=重名" for item 2.
static QString flat(const QMap<QString, QString>& m)
{
    QStringList parts;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        parts << it.key() + '=' + it.value();
    return parts.join('&');
}

void tst_Parsexml::queries()
{
    QFETCH(QString, method);
    QFETCH(QString, xpath);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QStringList, expected);
    const Parsexml xml = loaded();
    // got starts with "kept", which shows that every query appends to the list rather than
    // clearing it.
    QStringList got{"kept"};
    QList<QMap<QString, QString>> rows;
    bool ok = false;
    if (method == "attribute") {
        ok = xml.queryAttribute(xpath, name, got);
    } else if (method == "text") {
        ok = xml.queryElementText(xpath, got);
    } else if (method == "element") {
        ok = xml.queryElement(xpath, got);
    } else {
        // Both map methods fill rows, which are flattened into got after the call.
        ok = method == "map" ? xml.queryElementMap(xpath, rows) : xml.queryAttributes(xpath, rows);
        for (const auto& r : rows)
            got << flat(r);
    }
    QCOMPARE(ok, found);
    QCOMPARE(got, QStringList{"kept"} + expected);
}

void tst_Parsexml::insertElement_data()
{
    // The flag is held as an int and converted to Parsexml::INSERT_FLAG; by the row names 0
    // inserts as first children, 1 as last children, 2 before and 3 after each node selected.
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("xpath");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("order"); // element names below lib/item[2] or of lib

    QTest::newRow("first children, in order") << 0 << "//item[@id='2']"
                                              << "<a/><b/>" << true << "item2:a,b,code,name,name";
    QTest::newRow("last children, in order") << 1 << "//item[@id='2']"
                                             << "<a/><b/>" << true << "item2:code,name,name,a,b";
    // The fee items 1 and 3 each get the fragment before them, so lib's children gain a and b
    // twice.
    QTest::newRow("before each of two nodes") << 2 << "//item[@type='fee']"
                                              << "<a/><b/>" << true << "lib:a,b,item,item,a,b,item,n";
    QTest::newRow("after, in order") << 3 << "//item[@id='3']"
                                     << "<a/><b/>" << true << "lib:item,item,item,a,b,n";
    // A malformed fragment inserts nothing, although three items were selected.
    QTest::newRow("malformed fragment") << 1 << "//item"
                                        << "<a>" << false << "lib:item,item,item,n";
    QTest::newRow("nothing selected") << 1 << "//none"
                                      << "<a/>" << false << "lib:item,item,item,n";
    // The document node has no parent, so there is no place before it and the call fails.
    QTest::newRow("no room before the document node") << 2 << "/"
                                                      << "<a/>" << false << "lib:item,item,item,n";
}

// Names of the children of the first node selected, joined with commas.
static QString childNames(const Parsexml& xml, const QString& xpath)
{
    QStringList names;
    for (const pugi::xml_node& c : xml.selectNode(xpath).node().children())
        names << QString::fromUtf8(c.name());
    return names.join(',');
}

void tst_Parsexml::insertElement()
{
    QFETCH(int, flag);
    QFETCH(QString, xpath);
    QFETCH(QString, fragment);
    QFETCH(bool, ok);
    QFETCH(QString, order);
    // The insert goes through a const object, so insertElement is callable on a const Parsexml;
    // each row starts from a fresh copy.
    const Parsexml xml = loaded();
    QCOMPARE(xml.insertElement(xpath, fragment, Parsexml::INSERT_FLAG(flag)), ok);
    // "item2:a,b" splits into the node whose children are checked and the names expected there.
    const QString where = order.section(':', 0, 0);
    const QString names = childNames(xml, where == "lib" ? "/lib" : "//item[@id='2']");
    QCOMPARE(names, order.section(':', 1));
}

void tst_Parsexml::edits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("xpath");
    QTest::addColumn<bool>("ok");
    // after is a piece the compact print must contain, not the whole document.
    QTest::addColumn<QString>("after"); // the document, compact

    const QString lib = "<lib name=\"L\" ver=\"2\">";
    // modifyAttribute adds x when the element lacks it.
    QTest::newRow("add attribute where missing")
        << "modifyAttribute"
        << "//item[@id='1']" << true << lib + "<item id=\"1\" type=\"fee\" x=\"v\"><code>A01</code>";
    QTest::newRow("insert attribute") << "insertAttribute"
                                      << "/lib" << true << "<lib name=\"L\" ver=\"2\" x=\"v\">";
    // Every item selected loses its type attribute; item 1 is the one shown.
    QTest::newRow("delete attribute") << "deleteAttribute"
                                      << "//item" << true << lib + "<item id=\"1\"><code>";
    QTest::newRow("set text") << "modifyElementText"
                              << "//item[@id='3']/code" << true << "<item id=\"3\" type=\"fee\"><code>v</code></item>";
    // //n selects both the outer and the inner n; both go, and lib closes straight after the last
    // item.
    QTest::newRow("delete nested selection") << "deleteElement"
                                             << "//n" << true << "</item></lib>";
    // deleteElement also removes selected attributes, here every type.
    QTest::newRow("delete selected attributes") << "deleteElement"
                                                << "//@type" << true << "<item id=\"3\"><code>";
    // Nothing selected returns false and leaves the start of lib unchanged.
    QTest::newRow("delete nothing") << "deleteElement"
                                    << "//none" << false << lib;
    // The fragment takes the place of the selected n element itself, so r and s follow the last
    // item directly.
    QTest::newRow("replace nested selection") << "updateElementContent"
                                              << "//n" << true << "</item><r /><s /></lib>";
    QTest::newRow("replace nothing") << "updateElementContent"
                                     << "//none" << false << lib;
}

void tst_Parsexml::edits()
{
    QFETCH(QString, edit);
    QFETCH(QString, xpath);
    QFETCH(bool, ok);
    QFETCH(QString, after);
    // As in insertElement, the edits are made through a const object.
    const Parsexml xml = loaded();
    bool result = false;
    if (edit == "modifyAttribute")
        result = xml.modifyAttribute(xpath, "x", "v");
    else if (edit == "insertAttribute")
        result = xml.insertAttribute(xpath, "x", "v");
    else if (edit == "deleteAttribute")
        result = xml.deleteAttribute(xpath, "type");
    else if (edit == "modifyElementText")
        result = xml.modifyElementText(xpath, "v");
    else if (edit == "deleteElement")
        result = xml.deleteElement(xpath);
    else
        result = xml.updateElementContent(xpath, "<r/><s/>");
    QCOMPARE(result, ok);
    QStringList printed;
    // Prints the whole document; line feeds and tabs are then stripped so the layout does not
    // affect the comparison.
    QVERIFY(xml.queryElement("/lib", printed));
    QString compact = printed.first();
    compact.remove('\n').remove('\t');
    // On failure the compact text goes into the test output.
    QVERIFY2(compact.contains(after), qPrintable(compact));
}

void tst_Parsexml::badXPathSelectsNothing()
{
    const Parsexml xml = loaded();
    QStringList out;
    QList<QMap<QString, QString>> rows;
    // Malformed paths, an expression that yields a number rather than nodes, and an empty string:
    // every method must report failure.
    for (const QString& bad :
         {QStringLiteral("//item[@id="), QStringLiteral("]]"), QStringLiteral("count(//item)"), QString()}) {
        QVERIFY(!xml.queryAttribute(bad, "id", out));
        QVERIFY(!xml.queryElement(bad, out));
        QVERIFY(!xml.queryElementMap(bad, rows));
        QVERIFY(!xml.modifyAttribute(bad, "a", "b"));
        QVERIFY(!xml.deleteElement(bad));
        // selectNode's result tests false when no node is selected.
        QVERIFY(!xml.selectNode(bad));
        QVERIFY(xml.selectNodes(bad).empty());
    }
    // None of the failed queries appended anything.
    QVERIFY(out.isEmpty());
}

void tst_Parsexml::loadFileEncodings()
{
    QTemporaryDir dir;
    // Qt's GBK codec writes the test files in that encoding.
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    const QString gbkPath = dir.filePath("gbk.xml");
    // The encoding in single quotes is how XMLAccess (Qt's DOM) saves it.
    QStringList texts;
    // Single or double quotes, a lowercase codec name and spaces around "=" are all recognized as
    // a GBK declaration.
    for (const char* head : {"<?xml version='1.0' encoding='GBK'?>", "<?xml version=\"1.0\" encoding = \"gbk\"?>"}) {
        QVERIFY(doctest::writeAll(
            gbkPath, gbk->fromUnicode(QString::fromUtf8(head) + QString::fromUtf8("\n<r><t>清单计价</t></r>\n"))));
        Parsexml g;
        QVERIFY(g.loadFile(gbkPath));
        texts.clear();
        QVERIFY(g.queryElementText("/r/t", texts));
        QCOMPARE(texts, QStringList{QString::fromUtf8("清单计价")});
    }
    QVERIFY(doctest::writeAll(gbkPath, gbk->fromUnicode(QString::fromUtf8(
                                           "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<r><t>清单计价</t></r>\n"))));
    Parsexml xml;
    QVERIFY(xml.loadFile(gbkPath));
    texts.clear();
    QVERIFY(xml.queryElementText("/r/t", texts));
    QCOMPARE(texts, QStringList{QString::fromUtf8("清单计价")});
    // Saved in UTF-8, which Python reads back.
    QVERIFY(xml.saveFile(false));
    // The save just before went to the file loaded, which is now UTF-8; Python parses it and
    // prints the text's UTF-8 bytes, which must match.
    QCOMPARE(doctest::python("import sys, xml.etree.ElementTree as ET\n"
                             "sys.stdout.buffer.write(ET.parse(sys.argv[1]).getroot().find('t').text.encode())",
                             {gbkPath}),
             QString::fromUtf8("清单计价").toUtf8());

    // No declaration, or one naming no known codec: UTF-8.
    for (const QByteArray& head : {QByteArray(), QByteArray("<?xml version=\"1.0\" encoding=\"no-such\"?>\n"),
                                   QByteArray("<?xml version='1.0' encoding='UTF-8'?>\n")}) {
        // Each head is written in turn to the same file, followed by UTF-8 text, and each must
        // read back as UTF-8.
        const QString path = dir.filePath("u.xml");
        QVERIFY(doctest::writeAll(path, head + QString::fromUtf8("<r><t>值</t></r>").toUtf8()));
        Parsexml u;
        QVERIFY(u.loadFile(path));
        texts.clear();
        QVERIFY(u.queryElementText("//t", texts));
        QCOMPARE(texts, QStringList{QString::fromUtf8("值")});
    }
    Parsexml missing;
    // A missing file fails to load.
    QVERIFY(!missing.loadFile(dir.filePath("missing.xml")));
    const QString bad = dir.filePath("bad.xml");
    QVERIFY(doctest::writeAll(bad, "<r><t></r>"));
    Parsexml badXml;
    QVERIFY(!badXml.loadFile(bad));
    // A malformed file fails with a message saying it is not well-formed XML.
    QVERIFY(badXml.errorString().contains("is not well-formed XML"));
}

void tst_Parsexml::loadStringAndNodeAttr()
{
    Parsexml xml = loaded();
    // The declaration put first does not hide the top element.
    QCOMPARE(xml.NodeAttr("name"), QVariant(QStringLiteral("L")));
    // NodeAttr with only a name reads an attribute of the top element; lib's attribute is called
    // ver, so version gives an invalid QVariant, as does a missing name.
    QVERIFY(!xml.NodeAttr("version").isValid());
    QVERIFY(!xml.NodeAttr("missing").isValid());
    // The first element child of the first node selected.
    QCOMPARE(xml.NodeAttr("/lib/n", "k"), QVariant(QStringLiteral("inner")));
    // The inner n has no element child, so there is nothing to read.
    QVERIFY(!xml.NodeAttr("/lib/n/n", "k").isValid());
    // An empty XPath node gives no value.
    QVERIFY(!xml.NodeAttr(pugi::xpath_node(), "k").isValid());
    // Unclosed text fails to load, and a document never loaded has no top element to read.
    QVERIFY(!Parsexml().loadString("<open>"));
    QVERIFY(!Parsexml().NodeAttr("x").isValid());
}

void tst_Parsexml::attributeWhitespaceKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ws.xml");
    // The file holds a tab and a CR LF inside the attribute value.
    QVERIFY(doctest::writeAll(path, "<r v=\"a\tb\r\nc\"/>"));
    Parsexml xml(path, QString());
    // The tab and the line break stay in the value instead of being turned into spaces, and CR LF
    // becomes one LF.
    QCOMPARE(xml.NodeAttr("v"), QVariant(QStringLiteral("a\tb\nc")));
}

void tst_Parsexml::saveFile()
{
    QTemporaryDir dir;
    const Parsexml xml = loaded();
    const QString path = dir.filePath("out.xml");
    // Saving with false here and with true below gives the same bytes.
    QVERIFY(xml.saveFile(path, false));
    const QByteArray saved = doctest::readAll(path);
    // UTF-8 declaration first, then tab indentation.
    QVERIFY(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lib name=\"L\" ver=\"2\">\n\t<item"));
    QCOMPARE(doctest::python("import sys, xml.etree.ElementTree as ET\n"
                             "print(len(ET.parse(sys.argv[1]).getroot().findall('item')))",
                             {path}),
             QByteArray("3"));
    QVERIFY(xml.saveFile(path, true));
    // Saving with true produced exactly the same file.
    QCOMPARE(doctest::readAll(path), saved);
    // Nothing remembered to save to, and a folder that does not exist.
    QVERIFY(!xml.saveFile(false));
    QVERIFY(!xml.saveFile(dir.filePath("no/dir/out.xml"), true));
    // The failed saves left no file behind, so out.xml is the only file in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.xml"});
}

void tst_Parsexml::copiesAreIndependent()
{
    Parsexml a = loaded();
    // b is made by the copy constructor and c by assignment, and each gets its own document.
    Parsexml b(a);
    Parsexml c;
    c = a;
    QVERIFY(b.deleteElement("//item"));
    QVERIFY(c.modifyAttribute("/lib", "name", "C"));
    // a keeps its three items and its name "L" after b and c are edited.
    QCOMPARE(a.selectNodes("//item").size(), size_t(3));
    QCOMPARE(b.selectNodes("//item").size(), size_t(0));
    QCOMPARE(a.NodeAttr("name"), QVariant(QStringLiteral("L")));
    QCOMPARE(c.NodeAttr("name"), QVariant(QStringLiteral("C")));
}

void tst_Parsexml::nestingIsBounded()
{
    QCOMPARE(Parsexml::maxDepth(), 512);
    QTemporaryDir dir;
    const QString path = dir.filePath("deep.xml");

    // 512 levels read, from a file and from text.
    QVERIFY(doctest::writeAll(path, nested(512)));
    Parsexml xml;
    QVERIFY(xml.loadFile(path));
    // A successful load leaves no error text.
    QVERIFY(xml.errorString().isEmpty());
    QCOMPARE(xml.selectNodes("//a").size(), size_t(512));
    QVERIFY(Parsexml().loadString(QString::fromLatin1(nested(512))));

    // One level more, or very many, are refused with the reason and leave the
    // document empty.
    for (int depth : {513, 200000}) {
        QVERIFY(doctest::writeAll(path, nested(depth)));
        QVERIFY(!xml.loadFile(path));
        QVERIFY2(xml.errorString().endsWith("has elements nested deeper than 512 levels"),
                 qPrintable(xml.errorString()));
        // After the failed load, the 512-level document loaded earlier is gone as well.
        QVERIFY(xml.selectNodes("//a").empty());
        Parsexml fromText;
        QVERIFY(!fromText.loadString(QString::fromLatin1(nested(depth))));
        QVERIFY(fromText.errorString().contains("deeper than 512 levels"));
        QVERIFY(fromText.selectNodes("//a").empty());
    }

    // A fragment nested too deep is not inserted.
    Parsexml doc = loaded();
    // Fragments are held to the same limit, both when inserted and when they replace content.
    QVERIFY(!doc.insertElement("/lib", QString::fromLatin1(nested(513)), Parsexml::INSERT_LAST_CHILD));
    QVERIFY(!doc.updateElementContent("/lib/item", QString::fromLatin1(nested(513))));
    QVERIFY(doc.selectNodes("//a").empty());

    // Edits may nest deeper; such a document is not saved and the file stays.
    QVERIFY(doctest::writeAll(path, nested(300)));
    QVERIFY(xml.loadFile(path));
    // 300 levels placed inside the innermost of 300 give 600, more than 512, yet the insert is
    // allowed.
    QVERIFY(xml.insertElement("(//a)[last()]", QString::fromLatin1(nested(300)), Parsexml::INSERT_LAST_CHILD));
    // The save is refused with the reason, and the file on disk keeps its 300-level text.
    QVERIFY(!xml.saveFile(false));
    QVERIFY(xml.errorString().contains("deeper than 512 levels"));
    QCOMPARE(doctest::readAll(path), nested(300));
}

// A document whose text does not fit in the memory the process may use is not
// saved, and the process goes on. The helper saves a 32 MiB text of "<", which
// is written as 128 MiB of "&lt;", with its data segment limited to 240 MB.
void tst_Parsexml::saveTooBigForMemory()
{
#if defined(__SANITIZE_ADDRESS__)
// SI_ASAN is defined under GCC's or Clang's AddressSanitizer, which keeps its own memory and so
// cannot run under a data limit.
#define SI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SI_ASAN 1
#endif
#endif
#ifdef SI_ASAN
    QSKIP("AddressSanitizer keeps its own memory and cannot run under a data limit");
#endif
    // prlimit runs a program with changed resource limits; without it the test is skipped.
    const QString prlimit = QStandardPaths::findExecutable("prlimit");
    if (prlimit.isEmpty())
        QSKIP("prlimit (util-linux) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("big.xml");
    QVERIFY(doctest::writeAll(path, "<old/>"));
    QProcess helper;
    // --data caps the helper's data segment at 240,000,000 bytes, and the helper writes to path.
    helper.start(prlimit, {"--data=240000000", QCoreApplication::applicationDirPath() + "/parsexml_bigsave", path});
    QVERIFY(helper.waitForFinished(120000));
    const QByteArray out = helper.readAllStandardOutput() + helper.readAllStandardError();
    // A normal exit shows the helper was not killed, and code 0 means it reported the refused
    // save.
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit, out.constData());
    QVERIFY2(helper.exitCode() == 0, out.constData());
    QVERIFY2(out.contains("the text of the document does not fit in memory"), out.constData());
    // The refused save left the old file untouched.
    QCOMPARE(doctest::readAll(path), QByteArray("<old/>"));
}

QTEST_GUILESS_MAIN(tst_Parsexml)
#include "tst_parsexml.moc"
