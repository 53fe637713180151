/*
 * Pins down, case by case, how QtJson::JsonParse reads and writes JSON. parse returns typed
 * QVariants and sets an ok flag, and serialize produces compact text with sorted keys. Its number
 * types are unsigned, signed, 64-bit, double, or the original text when a run cannot be typed.
 * Each *_data table feeds the slot of the same name, and results are compared with
 * doctest::strictEqual, so a uint and an int of equal value differ. Depth limits on both sides
 * come from JsonParse::maxDepth(), and saved files are read back independently through Python's
 * json module.
 */
#include "json/QtJson.h"

#include "DocTestSupport.h"

#include <QDate>
#include <QPoint>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using QtJson::JsonParse;

class tst_QtJson : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void parseNullAndEmpty();
    void decimalsAgreeWithQt();
    void parseDepth_data();
    void parseDepth();
    void serialize_data();
    void serialize();
    void serializeDepth();
    void roundTrip();
    void cloneInsertAppend();
    void builders();
    void saveFile();
    void saveFileRejects_data();
    void saveFileRejects();
    void readFile();
};

// Builds a QVariantList from literals, and the element types stay as given, which the strict
// comparisons rely on.
static QVariant list(std::initializer_list<QVariant> items)
{
    return QVariantList(items);
}

void tst_QtJson::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QVariant>("expected");

    QVariantMap sample;
    sample.insert("a", list({true, false, QVariant()}));
    // Small non-negative integers parse as unsigned int, so the expected map holds 1u, not 1.
    sample.insert("b", 1u);
    // Leading blanks of any kind are skipped, and text after the first complete value is ignored
    // while ok stays true.
    QTest::newRow("object with blanks before and text after")
        << " \t\r\n{\"b\":1,\"a\":[true,false,null]} trailing" << true << QVariant(sample);
    // Commas are optional and extra ones are skipped, whether before, between or after elements,
    // in arrays and objects alike.
    QTest::newRow("commas optional") << "[1 2 ,, 3,]" << true << list({1u, 2u, 3u});
    QTest::newRow("commas lead and repeat") << "[,1,,2,]" << true << list({1u, 2u});
    QTest::newRow("commas in object") << "{,\"a\":1,,\"b\":2,}" << true << QVariant(QVariantMap{{"a", 1u}, {"b", 2u}});
    // A repeated key keeps the last value and that value's type, here a string.
    QTest::newRow("repeated key keeps last") << "{\"a\":1,\"a\":\"x\"}" << true << QVariant(QVariantMap{{"a", "x"}});
    // The character where the key's opening quote belongs is consumed whatever it is, so the 5
    // vanishes and the key is "key".
    QTest::newRow("key delimiter not checked") << "{5key\":1}" << true << QVariant(QVariantMap{{"key", 1u}});

    // Number typing.
    QTest::newRow("uint") << "5" << true << QVariant(5u);
    // Non-negative integers parse as unsigned int up to 4294967295 and as qulonglong up to
    // 18446744073709551615. Beyond that they come back as the original text. Leading zeros are
    // dropped, so 007 is 7u.
    QTest::newRow("uint zero") << "0" << true << QVariant(0u);
    QTest::newRow("uint leading zeros") << "007" << true << QVariant(7u);
    QTest::newRow("uint max") << "4294967295" << true << QVariant(4294967295u);
    QTest::newRow("qulonglong") << "4294967296" << true << QVariant(Q_UINT64_C(4294967296));
    QTest::newRow("qulonglong 19 digits") << "1234567890123456789" << true << QVariant(Q_UINT64_C(1234567890123456789));
    QTest::newRow("qulonglong max") << "18446744073709551615" << true << QVariant(Q_UINT64_C(18446744073709551615));
    QTest::newRow("too long for 64 bits") << "18446744073709551616" << true << QVariant("18446744073709551616");
    // Negative integers follow the same ladder of int, then qlonglong, then text. -0 becomes int
    // 0, and -2147483649 is the first value that needs qlonglong.
    QTest::newRow("int") << "-5" << true << QVariant(-5);
    QTest::newRow("minus zero") << "-0" << true << QVariant(0);
    QTest::newRow("int min") << "-2147483648" << true << QVariant(int(-2147483647 - 1));
    QTest::newRow("qlonglong") << "-2147483649" << true << QVariant(Q_INT64_C(-2147483649));
    QTest::newRow("qlonglong 2^32") << "-4294967296" << true << QVariant(Q_INT64_C(-4294967296));
    QTest::newRow("qlonglong min") << "-9223372036854775808" << true
                                   << QVariant(qlonglong(std::numeric_limits<qlonglong>::min()));
    QTest::newRow("below qlonglong min") << "-9223372036854775809" << true << QVariant("-9223372036854775809");
    // A run containing '.' parses as double. A run with an exponent also needs the dot, because
    // 1e5 and 1E5 come back as text.
    QTest::newRow("double") << "1.5" << true << QVariant(1.5);
    QTest::newRow("double exponent") << "2.5e3" << true << QVariant(2500.0);
    QTest::newRow("negative double") << "-0.25" << true << QVariant(-0.25);
    QTest::newRow("exponent without dot is text") << "1e5" << true << QVariant("1e5");
    QTest::newRow("capital exponent is text") << "1E5" << true << QVariant("1E5");
    // Runs of number characters that do not form a number, such as --1, 1-2 or a lone minus, come
    // back as strings.
    QTest::newRow("two minus signs") << "--1" << true << QVariant("--1");
    QTest::newRow("run with inner minus") << "1-2" << true << QVariant("1-2");
    QTest::newRow("lone minus") << "-" << true << QVariant("-");
    // A run with a dot that does not convert cleanly still yields a double, which is 0.0 for
    // 1.2.3.
    QTest::newRow("malformed double is 0") << "1.2.3" << true << QVariant(0.0);
    // Here the run stops at 'a'. The array then fails on it and returns an empty list.
    QTest::newRow("number ends at other char") << "[12abc]" << false << QVariant(QVariantList());
    // '+' starts no value at all, so the top level fails with an invalid variant.
    QTest::newRow("plus does not start a number") << "+5" << false << QVariant();

    // Keywords.
    QTest::newRow("true") << "true" << true << QVariant(true);
    QTest::newRow("false") << "false" << true << QVariant(false);
    QTest::newRow("null") << "null" << true << QVariant();
    // Only the keyword's own letters are read, and the trailing x is ignored like any other text
    // after the value.
    QTest::newRow("word after keyword ignored") << "truex" << true << QVariant(true);
    // Keywords match only in lower case and only in full.
    QTest::newRow("keyword case-sensitive") << "True" << false << QVariant();
    QTest::newRow("keyword cut short") << "nul" << false << QVariant();

    // Strings and escapes.
    QTest::newRow("simple escapes") << "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"" << true
                                    << QVariant(QString::fromUtf8("\"\\/\b\f\n\r\t"));
    // An unknown escape loses both the backslash and the letter, so a\qb reads as ab.
    QTest::newRow("unknown escape dropped") << "\"a\\qb\"" << true << QVariant("ab");
    QTest::newRow("unicode escape") << "\"\\u0041\\u4e2D\"" << true << QVariant(QString::fromUtf8("A中"));
    // Four characters that are not hex still form an escape, and they yield U+0000.
    QTest::newRow("unicode escape bad hex is 0") << "\"\\uzzzz\"" << true << QVariant(QString(QChar(0)));
    QTest::newRow("unicode escape cut short") << "\"\\u12\"" << false << QVariant();
    // Tabs, other control characters and non-ASCII text inside a string are kept as they are.
    QTest::newRow("raw control and non-ASCII kept")
        << QString::fromUtf8("\"a\tb\x01中\"") << true << QVariant(QString::fromUtf8("a\tb\x01中"));
    // A string needs its closing quote, and a backslash as the last character also fails.
    QTest::newRow("unterminated string") << "\"abc" << false << QVariant();
    QTest::newRow("backslash at end") << "\"abc\\" << false << QVariant();

    // Failures return the empty value of the failing construct.
    QTest::newRow("key without colon") << "{\"a\" 1}" << false << QVariant(QVariantMap());
    QTest::newRow("object missing value in array") << "[{\"a\":}]" << false << QVariant(QVariantList());
    QTest::newRow("unclosed object") << "{\"a\":1" << false << QVariant(QVariantMap());
    QTest::newRow("unclosed array") << "[1,2" << false << QVariant(QVariantList());
    QTest::newRow("closing bracket first") << "]" << false << QVariant();
    QTest::newRow("blank only") << "  " << false << QVariant();
    QTest::newRow("empty string") << "" << false << QVariant();
}

void tst_QtJson::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, success);
    QFETCH(QVariant, expected);
    // ok starts as the opposite of the expected result, so the comparison proves that parse wrote
    // the flag.
    bool ok = !success;
    const QVariant v = JsonParse::parse(text, ok);
    QCOMPARE(ok, success);
    QVERIFY2(doctest::strictEqual(v, expected),
             qPrintable(QStringLiteral("got %1, expected %2").arg(doctest::describe(v), doctest::describe(expected))));
}

void tst_QtJson::parseNullAndEmpty()
{
    bool ok = false;
    // A null string reports success with an invalid value, while an empty non-null string fails.
    QVERIFY(!JsonParse::parse(QString(), ok).isValid());
    QVERIFY(ok);
    QVERIFY(!JsonParse::parse(QStringLiteral(""), ok).isValid());
    QVERIFY(!ok);
    // The one-argument form drops the flag.
    QCOMPARE(JsonParse::parse(QStringLiteral("[1]")).toList().size(), 1);
}

void tst_QtJson::decimalsAgreeWithQt()
{
    // The reader converts plain decimals itself; it must give Qt's double.
    QRandomGenerator rng(42);
    // Besides the random values, the fixed texts cover a negative zero and the largest double.
    // They also cover a subnormal value, an exponent beyond the double range, a capital E with a
    // dot, and leading zeros.
    QStringList texts{"0.1",     "-0.0",  "1.7976931348623157e308",          "4.9e-324", "1.0e400", "2.5E-3",
                      "-1.5e+2", "000.5", "123456789012345678901234567890.5"};
    for (int k = 0; k < 2000; ++k) {
        // The values are scaled by powers of ten from 10^-20 to 10^19 and printed in both fixed
        // and exponent form.
        const double d = (rng.generateDouble() - 0.5) * std::pow(10.0, rng.bounded(-20, 20));
        // A precision of 1 to 16 gives every text a decimal point, which the reader needs in order
        // to type a run as double rather than as text.
        texts << QString::number(d, 'f', rng.bounded(1, 17)) << QString::number(d, 'e', rng.bounded(1, 17));
    }
    for (const QString& t : texts) {
        bool ok = false;
        const QVariant v = JsonParse::parse(t, ok);
        QVERIFY(ok);
        QCOMPARE(v.userType(), int(QMetaType::Double));
        const double expected = t.toDouble();
        QVERIFY2(v.toDouble() == expected || (std::isnan(expected) && std::isnan(v.toDouble())), qPrintable(t));
    }
}

void tst_QtJson::parseDepth_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("success");
    // Nesting exactly maxDepth() levels parses, and one more level fails.
    const int max = JsonParse::maxDepth();
    QTest::newRow("arrays at the limit") << "["
                                         << "]" << max << true;
    QTest::newRow("arrays past the limit") << "["
                                           << "]" << max + 1 << false;
    // Each object level opens {"k": so depth 2 reads {"k":{"k":1}}.
    QTest::newRow("objects at the limit") << "{\"k\":"
                                          << "}" << max << true;
    QTest::newRow("objects past the limit") << "{\"k\":"
                                            << "}" << max + 1 << false;
    // A million opening brackets with no closings must still return a failure.
    QTest::newRow("a million open arrays") << "["
                                           << "" << 1000000 << false;
}

void tst_QtJson::parseDepth()
{
    QFETCH(QString, open);
    QFETCH(QString, close);
    QFETCH(int, depth);
    QFETCH(bool, success);
    const QString text = open.repeated(depth) + QStringLiteral("1") + close.repeated(depth);
    bool ok = !success;
    const QVariant v = JsonParse::parse(text, ok);
    QCOMPARE(ok, success);
    if (success) {
        // At the limit the writer must accept the value too and reproduce the input exactly, since
        // the input text is already compact.
        bool written = false;
        QCOMPARE(JsonParse::serialize(v, written, 0), text.toUtf8());
        QVERIFY(written);
    }
}

void tst_QtJson::serialize_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("success");

    QTest::newRow("null") << QVariant() << QByteArray("null") << true;
    QTest::newRow("true") << QVariant(true) << QByteArray("true") << true;
    QTest::newRow("false") << QVariant(false) << QByteArray("false") << true;
    QTest::newRow("empty list") << QVariant(QVariantList()) << QByteArray("[]") << true;
    QTest::newRow("empty map") << QVariant(QVariantMap()) << QByteArray("{}") << true;
    // A double with no fraction gets ".0" appended, so the reader types it back as a double.
    QTest::newRow("double with .0") << QVariant(QVariantMap{{"k", 1.0}}) << QByteArray("{\"k\":1.0}") << true;
    QTest::newRow("double half") << QVariant(0.5) << QByteArray("0.5") << true;
    QTest::newRow("double hundred") << QVariant(100.0) << QByteArray("100.0") << true;
    // Doubles are written with six significant digits, and a form that already has an exponent
    // gets no ".0". So 1e20 gives 1e+20 and 1234567.0 gives 1.23457e+06.
    QTest::newRow("double exponent, no .0") << QVariant(1e20) << QByteArray("1e+20") << true;
    QTest::newRow("double six digits large") << QVariant(1234567.0) << QByteArray("1.23457e+06") << true;
    QTest::newRow("double six digits small") << QVariant(0.1234567) << QByteArray("0.123457") << true;
    QTest::newRow("double negative") << QVariant(-2.5) << QByteArray("-2.5") << true;
    QTest::newRow("float as double") << QVariant(1.5f) << QByteArray("1.5") << true;
    // NaN and infinity have no JSON form, so they are written as null and ok stays true.
    QTest::newRow("NaN as null") << QVariant(std::nan("")) << QByteArray("null") << true;
    QTest::newRow("infinity as null") << QVariant(HUGE_VAL) << QByteArray("null") << true;
    QTest::newRow("int") << QVariant(-5) << QByteArray("-5") << true;
    QTest::newRow("uint") << QVariant(4294967295u) << QByteArray("4294967295") << true;
    QTest::newRow("qlonglong min") << QVariant(std::numeric_limits<qlonglong>::min())
                                   << QByteArray("-9223372036854775808") << true;
    QTest::newRow("qulonglong max") << QVariant(std::numeric_limits<qulonglong>::max())
                                    << QByteArray("18446744073709551615") << true;
    // Only the quote, the backslash and the \n, \r, \t, \b and \f characters are escaped.
    QTest::newRow("escapes") << QVariant(QString::fromUtf8("q\"b\\n\nr\rt\tb\bf\f"))
                             << QByteArray("\"q\\\"b\\\\n\\nr\\rt\\tb\\bf\\f\"") << true;
    // The slash, other control characters and non-ASCII text go out unescaped, as raw UTF-8.
    QTest::newRow("slash, control and non-ASCII as they are")
        << QVariant(QString::fromUtf8("/\x01中")) << QByteArray("\"/\x01中\"") << true;
    // An embedded NUL is written raw, so the output is five bytes long.
    QTest::newRow("NUL character kept") << QVariant(QString::fromUtf8("a\0b", 3)) << QByteArray("\"a\0b\"", 5) << true;
    // A QByteArray is written as a string of its UTF-8 text and escaped like any other string.
    QTest::newRow("byte array as UTF-8 text") << QVariant(QByteArray("b\"y")) << QByteArray("\"b\\\"y\"") << true;
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << QByteArray("[\"a\",\"b\"]") << true;
    // Map keys come out sorted, and nested lists and nulls are written in place.
    QTest::newRow("map sorted") << QVariant(QVariantMap{{"b", 1}, {"a", list({1, "x", QVariant()})}})
                                << QByteArray("{\"a\":[1,\"x\",null],\"b\":1}") << true;
    QTest::newRow("hash") << QVariant(QVariantHash{{"k", true}}) << QByteArray("{\"k\":true}") << true;
    QTest::newRow("quoted key") << QVariant(QVariantMap{{"a\"b", 1}}) << QByteArray("{\"a\\\"b\":1}") << true;
    // A QDate is written as the quoted text of its toString().
    QTest::newRow("date as text") << QVariant(QDate(2024, 3, 5))
                                  << QByteArray("\"" + QDate(2024, 3, 5).toString().toUtf8() + "\"") << true;
    // A type with no JSON form, such as QPoint, fails the whole value, even when it is nested in a
    // list or a map.
    QTest::newRow("point alone fails") << QVariant(QPoint(1, 2)) << QByteArray() << false;
    QTest::newRow("point in list fails") << list({1, QPoint(1, 2)}) << QByteArray() << false;
    QTest::newRow("point in map fails") << QVariant(QVariantMap{{"p", QPoint(1, 2)}}) << QByteArray() << false;
}

void tst_QtJson::serialize()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, text);
    QFETCH(bool, success);
    bool ok = !success;
    const QByteArray out = JsonParse::serialize(value, ok, 7);
    QCOMPARE(ok, success);
    QCOMPARE(out, text);
    // A failure returns a null byte array, not just an empty one.
    QCOMPARE(out.isNull(), !success);
    // The shorter overloads and serializeStr must give the same text, and on failure serializeStr
    // returns an empty string.
    QCOMPARE(JsonParse::serialize(value), text);
    QCOMPARE(JsonParse::serializeStr(value), QString::fromUtf8(text.constData(), text.size()));
    QCOMPARE(JsonParse::serializeStr(value, ok, 0).isEmpty(), !success);
}

void tst_QtJson::serializeDepth()
{
    QVariant v = 1;
    // maxDepth() nested lists around a number still serialize. Wrapping them in one map adds a
    // level, and that fails with a null result.
    for (int i = 0; i < JsonParse::maxDepth(); ++i)
        v = QVariantList{v};
    bool ok = false;
    QVERIFY(!JsonParse::serialize(v, ok, 0).isNull());
    QVERIFY(ok);
    v = QVariantMap{{"k", v}};
    QVERIFY(JsonParse::serialize(v, ok, 0).isNull());
    QVERIFY(!ok);
}

void tst_QtJson::roundTrip()
{
    QVariantMap m;
    m.insert("text", QString::fromUtf8("引号\"反斜杠\\换行\n"));
    // Every number type the reader produces is included, so strictEqual checks that each comes
    // back with its own type: uint 1, int -2, double 2.5 and the two 64-bit values.
    m.insert("numbers", list({1u, -2, 2.5, Q_UINT64_C(5000000000), Q_INT64_C(-5000000000)}));
    m.insert("nested", QVariantMap{{"empty", QVariantList()}, {"null", QVariant()}, {"flag", false}});
    bool ok = false;
    const QByteArray text = JsonParse::serialize(m, ok, 0);
    QVERIFY(ok);
    const QVariant back = JsonParse::parse(QString::fromUtf8(text), ok);
    QVERIFY(ok);
    QVERIFY2(doctest::strictEqual(back, m), qPrintable(doctest::describe(back)));
}

void tst_QtJson::cloneInsertAppend()
{
    QVariantHash inner{{"x", 1}};
    QVariantHash outer{{"h", inner}, {"s", QStringList{"a"}}};
    // clone turns a QVariantHash into a QVariantMap and a QStringList into a variant list,
    // recursing through map values only.
    const QVariant c = JsonParse::clone(outer);
    QCOMPARE(c.userType(), int(QMetaType::QVariantMap));
    QCOMPARE(c.toMap().value("h").userType(), int(QMetaType::QVariantMap));
    // Values of maps are cloned, so the string list under "s" becomes a variant list.
    QCOMPARE(c.toMap().value("s").userType(), int(QMetaType::QVariantList));
    QCOMPARE(JsonParse::clone(QStringList{"a", "b"}).userType(), int(QMetaType::QVariantList));
    QCOMPARE(JsonParse::clone(5), QVariant(5));
    // Elements of lists are not cloned.
    const QVariant l = JsonParse::clone(list({QVariantHash{{"x", 1}}}));
    QCOMPARE(l.toList().at(0).userType(), int(QMetaType::QVariantHash));

    QVariant v = 5;
    // insert replaces a non-map target, here the int 5, with a map and clones the inserted value,
    // so the hash becomes a map.
    JsonParse::insert(v, "k", QVariantHash{{"a", 1}});
    QCOMPARE(v.userType(), int(QMetaType::QVariantMap));
    QCOMPARE(v.toMap().value("k").userType(), int(QMetaType::QVariantMap));
    JsonParse::insert(v, "k", 2);
    QCOMPARE(v.toMap(), QVariantMap({{"k", 2}}));
    // Inserting v into itself stores v as it was before the insert, a map holding only k.
    JsonParse::insert(v, "self", v);
    QCOMPARE(v.toMap().value("self").toMap(), QVariantMap({{"k", 2}}));

    QVariant a = QStringLiteral("not a list");
    // append likewise replaces a non-list target with a list and drops the string, but it does not
    // clone the appended value.
    JsonParse::append(a, 1);
    JsonParse::append(a, QVariantHash{{"x", 1}});
    QCOMPARE(a.toList().size(), 2);
    QCOMPARE(a.toList().at(1).userType(), int(QMetaType::QVariantHash));
    // Appending a to itself adds the two-element list as it stood before the call.
    JsonParse::append(a, a);
    QCOMPARE(a.toList().size(), 3);
    QCOMPARE(a.toList().at(2).toList().size(), 2);
}

void tst_QtJson::builders()
{
    QMap<QString, QVariant> base{{"kept", 1}};
    // objectBuilder2 starts from base's entries, so "kept" appears in the result, and a null array
    // builder is stored as null.
    const QVariantMap m =
        QtJson::objectBuilder2(base)
            ->set("name", QStringLiteral("a"))
            ->set("items", QtJson::arrayBuilder()->add(1)->add(QtJson::objectBuilder()->set("x", true)))
            ->set("child", QtJson::objectBuilder()->set("y", 2))
            ->set("none", static_cast<QtJson::BuilderJsonArray*>(nullptr))
            ->create();
    // serialize sorts keys, which fixes the order of this expected text.
    QCOMPARE(JsonParse::serialize(m),
             QByteArray("{\"child\":{\"y\":2},\"items\":[1,{\"x\":true}],\"kept\":1,\"name\":\"a\",\"none\":null}"));

    QList<QVariant> items{1, 2};
    // arrayBuilder2 likewise starts from the given items and appends after them.
    const QVariantList l = QtJson::arrayBuilder2(items)->add(QtJson::arrayBuilder()->add(3))->create();
    QCOMPARE(JsonParse::serialize(l), QByteArray("[1,2,[3]]"));

    // A handed-over builder stays usable until the next builder of its class
    // is constructed (copy construction frees nothing).
    QtJson::BuilderJsonObject* handed = QtJson::objectBuilder()->set("a", 1);
    const QVariantMap first = handed->create();
    QtJson::BuilderJsonObject* copy = new QtJson::BuilderJsonObject(*handed);
    QCOMPARE(handed->set("b", 2)->create().size(), 2); // handed over twice: queued once
    QCOMPARE(copy->set("c", 3)->create(), QVariantMap({{"a", 1}, {"c", 3}}));
    // create returns a value, so later changes through the builder do not alter first.
    QCOMPARE(first, QVariantMap({{"a", 1}}));
    QtJson::BuilderJsonObject* next = QtJson::objectBuilder(); // frees handed and copy
    QVERIFY(next->create().isEmpty());
}

void tst_QtJson::saveFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    QVariantMap m;
    m.insert("name", QString::fromUtf8("工程\"设置\""));
    m.insert("values", list({1, 2.5, true, QVariant()}));
    m.insert("nested", QVariantMap{{"k", QStringLiteral("v")}});
    // Quotes inside non-ASCII text must survive as Python's json module reads them.
    QVERIFY(JsonParse::saveFile(path, m));
    QCOMPARE(doctest::pythonJson(path),
             QString::fromUtf8("{\"name\":\"工程\\\"设置\\\"\",\"nested\":{\"k\":\"v\"},\"values\":[1,2.5,true,null]}")
                 .toUtf8());
    // Written in Qt's indented format.
    QVERIFY(doctest::readAll(path).contains("\n    \"name\""));
    // Read back through readFile and parse.
    bool ok = false;
    // readFile returns the text, and parse turns it back into the same name.
    const QVariant back = JsonParse::parse(JsonParse::readFile(path), ok);
    QVERIFY(ok);
    QCOMPARE(back.toMap().value("name").toString(), m.value("name").toString());
    // A list root is accepted as well as a map, and it replaces the earlier content.
    QCOMPARE(JsonParse::saveFile(path, list({1, 2})), true);
    QCOMPARE(doctest::pythonJson(path), QByteArray("[1,2]"));
    // No temporary files are left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
}

void tst_QtJson::saveFileRejects_data()
{
    // saveFile accepts only a map or list root whose members can all be serialized, and each row
    // breaks one of these conditions.
    QTest::addColumn<QVariant>("value");
    QTest::newRow("scalar") << QVariant(5);
    QTest::newRow("string") << QVariant("text");
    QTest::newRow("null") << QVariant();
    QTest::newRow("unserializable member") << QVariant(QVariantMap{{"p", QPoint(1, 2)}});
}

void tst_QtJson::saveFileRejects()
{
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.json");
    const QByteArray old = "{\n    \"old\": true\n}\n";
    QVERIFY(doctest::writeAll(path, old));
    QVERIFY(!JsonParse::saveFile(path, value));
    // A rejected value leaves the old file byte for byte as it was.
    QCOMPARE(doctest::readAll(path), old);
    // A path whose directory does not exist fails, even for a valid map.
    QVERIFY(!JsonParse::saveFile(dir.filePath("missing/dir/x.json"), QVariantMap{{"a", 1}}));
}

void tst_QtJson::readFile()
{
    QTemporaryDir dir;
    // A missing file gives a null string.
    QVERIFY(JsonParse::readFile(dir.filePath("missing.json")).isNull());
    const QString path = dir.filePath("utf8.json");
    QVERIFY(doctest::writeAll(path, QString::fromUtf8("{\"名\":\"值\"}").toUtf8()));
    // The file's bytes are decoded as UTF-8.
    QCOMPARE(JsonParse::readFile(path), QString::fromUtf8("{\"名\":\"值\"}"));
}

QTEST_GUILESS_MAIN(tst_QtJson)
#include "tst_qtjson.moc"
