/*
 * Exercises XMLAccess's static readers and editors against small XML files written into a
 * temporary directory that is recreated before each test. Data-driven slots pair a _data table
 * with a body that writes the fixture, makes one XMLAccess call and compares the returned flag and
 * output. Saved files are re-read through Python's ElementTree via the doctest helpers, so results
 * are judged by an independent parser rather than by XMLAccess itself. Calls that should fail are
 * also checked to leave the file byte-for-byte unchanged, and expected debug messages are
 * registered before the call that logs them.
 */
#include "XMLAccess/XMLAccess.h"

#include "DocTestSupport.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

// Test slots run in declaration order; each one that needs a file calls fixture or writes its own
// file into m_dir.
class tst_XMLAccess : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void getMapValueParams_data();
    void getMapValueParams();
    void getTagAttr_data();
    void getTagAttr();
    void addOrUpdateKeyText_data();
    void addOrUpdateKeyText();
    void addOrUpdateAttribute();
    void deleteKeyValue();
    void declarationAddedAtStart();
    void keepsDeclaredEncoding();
    void unreadableFiles();
    void nestingIsBounded();

private:
    QString fixture();
    // Replaced in init before every test, so the previous QTemporaryDir is destroyed and, by its
    // default auto-removal, deleted with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The fixture covers the cases the tables rely on: a comment among g1's items, an attribute value
// containing '=', an attribute present only on g2, non-ASCII element text, an empty element and an
// element holding only an element child. Byte comparisons against it prove that a call wrote
// nothing.
static const QByteArray kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<config>
    <group name="g1" kind="a">
        <item id="1" v="x"/>
        <item id="2" v="y"/>
        <!-- note -->
        <item id="3"/>
    </group>
    <group name="g2" kind="b=c" extra="e">
        <item id="4"/>
    </group>
    <settings>
        <title>旧标题</title>
        <empty/>
        <nested><x/></nested>
    </settings>
</config>
)";

// Qt Test calls init before each test function, so no test sees files left by another.
void tst_XMLAccess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// Overwrites config.xml with kFixture on every call; m_dir must already exist, so this is only
// valid after init.
QString tst_XMLAccess::fixture()
{
    const QString path = m_dir->filePath("config.xml");
    doctest::writeAll(path, kFixture);
    return path;
}

// What Python's ElementTree reads from the file: the expression's value.
static QByteArray pyXml(const QString& path, const QString& expression)
{
    // The expression is evaluated against the root r and printed with str(), so lists compare as
    // Python reprs such as "['10', '2']" and a missing attribute prints as None.
    return doctest::python(QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                                          "r=ET.parse(sys.argv[1]).getroot()\n"
                                          "sys.stdout.buffer.write(str(%1).encode('utf-8'))")
                               .arg(expression),
                           {path});
}

// ids lists the "id" value of each appended map in order; malformed marks rows for which a debug
// message about the parameter format is expected.
void tst_XMLAccess::getMapValueParams_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("malformed");

    QTest::newRow("empty means no conditions: first group, comment gives an empty map")
        << "" << true << QStringList({"1", "2", "", "3"}) << false;
    QTest::newRow("one condition") << "name=g2" << true << QStringList({"4"}) << false;
    QTest::newRow("value runs past the first equals") << "name=g2;kind=b=c" << true << QStringList({"4"}) << false;
    // Conditions are combined with AND: g1 has kind=a, so kind=b rejects it, and g2 fails name=g1.
    QTest::newRow("all conditions must hold") << "name=g1;kind=b" << false << QStringList() << false;
    QTest::newRow("missing attribute fails the condition") << "extra=e;name=g1" << false << QStringList() << false;
    // A trailing ';' leaves an empty part, which counts as malformed instead of being skipped.
    QTest::newRow("trailing separator") << "name=g2;" << false << QStringList() << true;
    QTest::newRow("empty key") << "=1" << false << QStringList() << true;
    QTest::newRow("empty value") << "name=" << false << QStringList() << true;
    QTest::newRow("no equals") << "name" << false << QStringList() << true;
    QTest::newRow("empty part in the middle") << "name=g1;;kind=a" << false << QStringList() << true;
}

void tst_XMLAccess::getMapValueParams()
{
    QFETCH(QString, params);
    QFETCH(bool, found);
    QFETCH(QStringList, ids);
    QFETCH(bool, malformed);
    const QString path = fixture();
    // The expected message must be registered before the call that logs it.
    if (malformed)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QString::fromUtf8("参数格式不对")));
    QList<QMap<QString, QVariant>> rows;
    // A row placed in advance shows that GetMapValue appends to the list rather than clearing it.
    rows.append({{"already", "there"}});
    QCOMPARE(XMLAccess::GetMapValue(path, "group", rows, params), found);
    QCOMPARE(rows.size(), 1 + ids.size());
    QCOMPARE(rows.first().value("already").toString(), QStringLiteral("there"));
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(rows.at(i + 1).value("id").toString(), ids.at(i));
    // Reading must never rewrite the file.
    QCOMPARE(doctest::readAll(path), kFixture);
}

void tst_XMLAccess::getTagAttr_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("attrs");

    // Unlike GetMapValue, GetTagAttr reports false when no condition is given.
    QTest::newRow("no conditions gives false") << "" << false << "";
    QTest::newRow("one element") << "name=g1" << true << "kind=a;name=g1";
    QTest::newRow("both conditions met: copied twice, same result") << "name=g1;kind=a" << true << "kind=a;name=g1";
    // Traced: kind=a matches g1, giving kind=a and name=g1; extra=e matches g2, whose kind=b=c and
    // name=g2 overwrite them and add extra=e, giving "extra=e;kind=b=c;name=g2".
    QTest::newRow("any condition: both groups, later replaces")
        << "kind=a;extra=e" << true << "extra=e;kind=b=c;name=g2";
    QTest::newRow("nothing meets") << "name=zz" << false << "";
    QTest::newRow("malformed") << "name=g1;" << false << "";
}

void tst_XMLAccess::getTagAttr()
{
    QFETCH(QString, params);
    QFETCH(bool, found);
    QFETCH(QString, attrs);
    const QString path = fixture();
    QMap<QString, QString> got;
    QCOMPARE(XMLAccess::GetTagAttr(path, "group", got, params), found);
    QStringList flat;
    // QMap iterates by key, so the joined string is alphabetical whatever the attribute order in
    // the file.
    for (auto it = got.cbegin(); it != got.cend(); ++it)
        flat << it.key() + '=' + it.value();
    QCOMPARE(flat.join(';'), attrs);
}

void tst_XMLAccess::addOrUpdateKeyText_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("ok");
    // The check expression and expected text are used only for rows where ok is true.
    QTest::addColumn<QString>("check"); // Python expression on the root r
    QTest::addColumn<QString>("expected");

    QTest::newRow("replace text") << "settings"
                                  << "title" << true << "r.find('settings/title').text"
                                  << "新值";
    QTest::newRow("append missing child after the others") << "settings"
                                                           << "added" << true << "[c.tag for c in r.find('settings')]"
                                                           << "['title', 'empty', 'nested', 'added']";
    QTest::newRow("empty element receives the text") << "settings"
                                                     << "empty" << true << "r.find('settings/empty').text"
                                                     << "新值";
    // nested holds a child element, so setting its text is refused and the file stays as written.
    QTest::newRow("element holding elements is refused") << "settings"
                                                         << "nested" << false << ""
                                                         << "";
    QTest::newRow("missing tag") << "nothing"
                                 << "title" << false << ""
                                 << "";
}

void tst_XMLAccess::addOrUpdateKeyText()
{
    QFETCH(QString, tag);
    QFETCH(QString, key);
    QFETCH(bool, ok);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    const QString path = fixture();
    QCOMPARE(XMLAccess::AddOrUpdateKeyValue(path, tag, key, QString::fromUtf8("新值")), ok);
    if (!ok) {
        QCOMPARE(doctest::readAll(path), kFixture);
        return;
    }
    // Expected text is compared as UTF-8 bytes because pyXml writes UTF-8.
    QCOMPARE(pyXml(path, check), QString(expected).toUtf8());
    // Everything else is still there.
    QCOMPARE(pyXml(path, "len(r.findall('.//item'))"), QByteArray("4"));
    // After a save the existing declaration is written with single quotes while the four-space
    // indentation of the fixture is kept.
    QVERIFY(doctest::readAll(path).startsWith("<?xml version='1.0' encoding='UTF-8'?>\n<config>\n    <group"));
}

void tst_XMLAccess::addOrUpdateAttribute()
{
    const QString path = fixture();
    // Both conditions must hold, so only the item with id 2 gets the attribute; the bool is stored
    // as "true".
    QVERIFY(XMLAccess::AddOrUpdateKeyValue(path, "item", "checked", QVariant(true), QStringLiteral("id=2;v=y")));
    QCOMPARE(pyXml(path, "[i.get('checked') for i in r.iter('item')]"), QByteArray("[None, 'true', None, None]"));
    // With empty conditions only the first item is changed, and the integer is written as "10".
    QVERIFY(XMLAccess::AddOrUpdateKeyValue(path, "item", "id", QVariant(10), QString()));
    QCOMPARE(pyXml(path, "[i.get('id') for i in r.iter('item')]"), QByteArray("['10', '2', '3', '4']"));

    const QByteArray before = doctest::readAll(path);
    QMap<QString, QString> none{{"id", "99"}};
    // The QMap overload takes conditions directly; with no item having id 99 it returns false.
    QVERIFY(!XMLAccess::AddOrUpdateKeyValue(path, "item", "checked", QVariant(1), none));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QString::fromUtf8("参数格式不对")));
    // A malformed condition string fails before any element is touched.
    QVERIFY(!XMLAccess::AddOrUpdateKeyValue(path, "item", "checked", QVariant(1), QStringLiteral("id=2;")));
    QCOMPARE(doctest::readAll(path), before);
}

void tst_XMLAccess::deleteKeyValue()
{
    const QString path = fixture();
    // Only the first matching item is removed; items 2 to 4 remain.
    QVERIFY(XMLAccess::DeleteKeyValue(path, "item"));
    QCOMPARE(pyXml(path, "[i.get('id') for i in r.iter('item')]"), QByteArray("['2', '3', '4']"));
    QVERIFY(!XMLAccess::DeleteKeyValue(path, "nothing"));
    // The document element is no descendant of itself: not found.
    QVERIFY(!XMLAccess::DeleteKeyValue(path, "config"));
}

void tst_XMLAccess::declarationAddedAtStart()
{
    const QString path = m_dir->filePath("bare.xml");
    // The file has a comment before the root and no declaration at all.
    QVERIFY(doctest::writeAll(path, "<!-- leading comment --><root><k>1</k></root>"));
    QVERIFY(XMLAccess::AddOrUpdateKeyValue(path, "k", "k2", "v"));
    const QByteArray saved = doctest::readAll(path);
    // When no declaration exists, one with double quotes is inserted ahead of the leading comment.
    QVERIFY2(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), saved.constData());
    QCOMPARE(pyXml(path, "r.find('k/k2').text"), QByteArray("v"));
}

void tst_XMLAccess::keepsDeclaredEncoding()
{
    // The file is written in GBK bytes with a matching declaration, so reading and saving must use
    // the declared codec instead of UTF-8.
    const QString path = m_dir->filePath("gbk.xml");
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    QVERIFY(
        doctest::writeAll(path, gbk->fromUnicode(QString::fromUtf8(
                                    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<root><项目 名称=\"旧\"/></root>\n"))));
    QVERIFY(XMLAccess::AddOrUpdateKeyValue(path, QString::fromUtf8("项目"), QString::fromUtf8("名称"),
                                           QString::fromUtf8("清单计价"), QString()));
    const QByteArray saved = doctest::readAll(path);
    // The new value must appear as GBK bytes, proving the save kept the declared encoding.
    QVERIFY(saved.contains(gbk->fromUnicode(QString::fromUtf8("清单计价"))));
    // Python's XML parser takes no GBK: decode first, then parse the text.
    QCOMPARE(doctest::python(QStringLiteral("import sys, re, xml.etree.ElementTree as ET\n"
                                            "t=open(sys.argv[1],'rb').read().decode('gbk')\n"
                                            "assert re.match(r\"<\\?xml version='1.0' encoding='GBK'\\?>\", t)\n"
                                            "r=ET.fromstring(t.split('?>',1)[1])\n"
                                            "sys.stdout.buffer.write(r[0].get('名称').encode())"),
                             {path}),
             QString::fromUtf8("清单计价").toUtf8());
    QList<QMap<QString, QVariant>> rows;
    QVERIFY(XMLAccess::GetMapValue(path, "root", rows) == false); // root is not its own descendant
}

void tst_XMLAccess::unreadableFiles()
{
    QList<QMap<QString, QVariant>> rows;
    // The pattern is anchored only at the start, so any path may follow the prefix.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QString::fromUtf8("^打开文件失败:")));
    QVERIFY(!XMLAccess::GetMapValue(m_dir->filePath("missing.xml"), "group", rows));
    const QString bad = m_dir->filePath("bad.xml");
    QVERIFY(doctest::writeAll(bad, "<root><open></root>"));
    // A mismatched closing tag makes parsing fail before any edit is attempted.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QString::fromUtf8("^XML文件解析错误：")));
    QVERIFY(!XMLAccess::AddOrUpdateKeyValue(bad, "open", "k", "v"));
    QCOMPARE(doctest::readAll(bad), QByteArray("<root><open></root>"));
    XMLAccess object(bad); // reads, fails quietly
    Q_UNUSED(object)
}

// Qt's DOM reads and writes by recursion: documents are held to 512 levels of
// elements, both when read and when saved, and nothing is written beyond.
void tst_XMLAccess::nestingIsBounded()
{
    const QString path = m_dir->filePath("deep.xml");
    // nested(depth) has depth levels in all: depth-1 <a> elements around one <leaf/>; for example
    // nested(3) is "<a><a><leaf/></a></a>".
    const auto nested = [](int depth) {
        return QByteArray("<a>").repeated(depth - 1) + "<leaf/>" + QByteArray("</a>").repeated(depth - 1);
    };
    QList<QMap<QString, QVariant>> rows;

    // 512 levels: read and edited in place.
    QVERIFY(doctest::writeAll(path, nested(512)));
    QVERIFY(XMLAccess::GetMapValue(path, "a", rows));
    // Adding an attribute adds no level, so the 512-level document can still be saved.
    QVERIFY(XMLAccess::AddOrUpdateKeyValue(path, "leaf", "v", QVariant(7), QString()));
    QCOMPARE(pyXml(path, "len(r.findall('.//leaf[@v=\"7\"]'))"), QByteArray("1"));
    // A child below the 512th level would make the file unreadable: not written.
    const QByteArray saved = doctest::readAll(path);
    // A child element under the leaf would be level 513, so the save is refused and the bytes stay
    // as before.
    QVERIFY(!XMLAccess::AddOrUpdateKeyValue(path, "leaf", "child", "text"));
    QCOMPARE(doctest::readAll(path), saved);

    // One level over the bound and far beyond it; at every depth reading, editing and deleting all
    // fail without touching the file.
    for (int depth : {513, 10000, 100000}) {
        QVERIFY(doctest::writeAll(path, nested(depth)));
        rows.clear();
        QVERIFY(!XMLAccess::GetMapValue(path, "a", rows));
        // A failed read appends nothing to the list.
        QVERIFY(rows.isEmpty());
        QVERIFY(!XMLAccess::AddOrUpdateKeyValue(path, "leaf", "v", QVariant(1), QString()));
        QVERIFY(!XMLAccess::DeleteKeyValue(path, "leaf"));
        QCOMPARE(doctest::readAll(path), nested(depth));
    }
}

// Builds a main function that needs no GUI application object to run the tests.
QTEST_GUILESS_MAIN(tst_XMLAccess)
#include "tst_xmlaccess.moc"
