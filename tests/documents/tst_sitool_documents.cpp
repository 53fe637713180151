// sitool json / ini / xml, run as the real program. Bad input gets one clear
// line on standard error and exit code 1, and the file is left untouched.
#include "DocTestSupport.h"
#include "SitoolRunner.h"

#include <QTemporaryDir>
#include <QtTest>

using sitooltest::Run;
using sitooltest::sitool;

class tst_SitoolDocuments : public QObject
{
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void setCreatesAndEdits();
};

// Each row: a file "F" with the given content (none when null), the
// arguments ({F} stands for its path), standard input, the exit code, the
// standard output (exact, for exit 0) or a pattern of the error line, and
// whether the file must be unchanged.
void tst_SitoolDocuments::commands_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");

    // These inputs are shared by the rows: the INI value has blanks around it and is followed by a
    // comment line, and the JSON nests key k under object A.
    const QByteArray json = R"({"A":{"k":"值","n":1},"top":"t"})";
    const QByteArray ini = "[S]\n  key = value  \n; c=1\n";
    const QByteArray xml = "<r><a id=\"1\">x</a><a id=\"2\"/></r>";

    // A successful parse prints compact JSON with sorted keys. Missing commas are accepted, 1.0
    // keeps its decimal and text after the value is ignored.
    QTest::newRow("json parse file") << QByteArray("[1 2 ,{\"b\":\"x\",\"a\":1.0}] tail")
                                     << QStringList{"json", "parse", "{F}"} << QByteArray() << 0
                                     << "[1,2,{\"a\":1.0,\"b\":\"x\"}]\n";
    // "-" reads standard input, and non-ASCII keys are printed as they are, not escaped.
    QTest::newRow("json parse stdin") << QByteArray() << QStringList{"json", "parse", "-"}
                                      << QString::fromUtf8("{\"名\" : [true,null]}").toUtf8() << 0
                                      << QString::fromUtf8("{\"名\":[true,null]}\n");
    // With no file argument, standard input is read as well.
    QTest::newRow("json parse stdin by default")
        << QByteArray() << QStringList{"json", "parse"} << QByteArray("5") << 0 << "5\n";
    // Patterns are regular expressions, and ^ with $ make this one match the whole error line.
    QTest::newRow("json parse bad") << QByteArray() << QStringList{"json", "parse"} << QByteArray("{\"a\":") << 1
                                    << "^sitool: standard input: not valid JSON$";
    // An empty but non-null array still creates F, so this row has an empty file rather than a
    // missing one.
    QTest::newRow("json parse empty") << QByteArray("") << QStringList{"json", "parse", "{F}"} << QByteArray() << 1
                                      << "no JSON text";
    // {D} stands for the temporary directory, which holds no none.json because this row writes no
    // file.
    QTest::newRow("json parse missing file") << QByteArray() << QStringList{"json", "parse", "{D}/none.json"}
                                             << QByteArray() << 1 << "^sitool: cannot read .*none.json";
    // Arguments after the key name its parent objects starting from the root, so "k A" reads A.k.
    QTest::newRow("json get") << json << QStringList{"json", "get", "{F}", "k", "A"} << QByteArray() << 0
                              << QString::fromUtf8("值\n");
    QTest::newRow("json get root") << json << QStringList{"json", "get", "{F}", "top"} << QByteArray() << 0 << "t\n";
    QTest::newRow("json get missing key")
        << json << QStringList{"json", "get", "{F}", "zz", "A"} << QByteArray() << 1 << "^sitool: no key 'zz' under A$";
    // The parent path is A then B. A exists but has no object B, and the error names the deepest
    // parent that was found.
    QTest::newRow("json get missing parent") << json << QStringList{"json", "get", "{F}", "k", "A", "B"} << QByteArray()
                                             << 1 << "^sitool: no object 'B' under A$";
    QTest::newRow("json get bad file") << QByteArray("{oops") << QStringList{"json", "get", "{F}", "k"} << QByteArray()
                                       << 1 << "is not valid JSON";
    // Set and delete refuse to rewrite a file they cannot use, and the error line says so.
    QTest::newRow("json set bad file untouched") << QByteArray("{oops") << QStringList{"json", "set", "{F}", "k", "v"}
                                                 << QByteArray() << 1 << "is not valid JSON: .*left unchanged$";
    QTest::newRow("json set array root untouched") << QByteArray("[1]") << QStringList{"json", "set", "{F}", "k", "v"}
                                                   << QByteArray() << 1 << "does not hold a JSON object";
    QTest::newRow("json delete missing key untouched") << json << QStringList{"json", "delete", "{F}", "zz", "A"}
                                                       << QByteArray() << 1 << "no key 'zz' under A; left unchanged";
    QTest::newRow("json delete missing parent untouched")
        << json << QStringList{"json", "delete", "{F}", "k", "X"} << QByteArray() << 1 << "no object 'X'";
    // Wrong subcommands and wrong argument counts exit with 2 and a usage text, while bad data
    // exits with 1.
    QTest::newRow("json unknown subcommand")
        << json << QStringList{"json", "frobnicate"} << QByteArray() << 2 << "usage: sitool json";
    QTest::newRow("json get too few") << json << QStringList{"json", "get", "{F}"} << QByteArray() << 2 << "usage";
    QTest::newRow("ini get") << ini << QStringList{"ini", "get", "{F}", "S", "key"} << QByteArray() << 0 << "value\n";
    // The key text is '; c' because that line is a comment, not a key. The brackets of the section
    // are escaped in the pattern.
    QTest::newRow("ini comment is no key") << ini << QStringList{"ini", "get", "{F}", "S", "; c"} << QByteArray() << 1
                                           << "^sitool: no key '; c' in section \\[S\\]$";
    QTest::newRow("ini missing file") << QByteArray() << QStringList{"ini", "get", "{D}/none.ini", "S", "k"}
                                      << QByteArray() << 1 << "^sitool: cannot read";
    QTest::newRow("ini wrong count") << ini << QStringList{"ini", "get", "{F}", "S"} << QByteArray() << 2 << "usage";
    QTest::newRow("xml query") << xml << QStringList{"xml", "query", "{F}", "//a"} << QByteArray() << 0
                               << "<a id=\"1\">x</a>\n<a id=\"2\" />\n";
    // An attribute step prints the attribute values, one per line, in document order.
    QTest::newRow("xml query attribute") << xml << QStringList{"xml", "query", "{F}", "//a/@id"} << QByteArray() << 0
                                         << "1\n2\n";
    QTest::newRow("xml query no match") << xml << QStringList{"xml", "query", "{F}", "//b"} << QByteArray() << 1
                                        << "^sitool: no node matches '//b'$";
    QTest::newRow("xml bad XPath") << xml << QStringList{"xml", "query", "{F}", "//a["} << QByteArray() << 1
                                   << "^sitool: bad XPath '//a\\[': ";
    // count() evaluates to a number, not a node set, so it is reported as selecting no nodes.
    QTest::newRow("xml value XPath") << xml << QStringList{"xml", "query", "{F}", "count(//a)"} << QByteArray() << 1
                                     << "selects no nodes";
    QTest::newRow("xml malformed file") << QByteArray("<r><a></r>") << QStringList{"xml", "query", "{F}", "//a"}
                                        << QByteArray() << 1 << "is not well-formed XML: .* at offset \\d+$";
    // Printing each level indents it: 40,000 levels would print some 1.6 GB.
    QTest::newRow("xml nested 40000 levels") << QByteArray("<a>").repeated(40000) + QByteArray("</a>").repeated(40000)
                                             << QStringList{"xml", "query", "{F}", "/a"} << QByteArray() << 1
                                             << "has elements nested deeper than 512 levels$";
}

void tst_SitoolDocuments::commands()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("F");
    // A null file means the row writes no F, which the stdin rows and the missing-file rows need.
    if (!file.isNull())
        QVERIFY(doctest::writeAll(path, file));
    // Placeholders are replaced in place, so one argument may hold several of them.
    for (QString& a : args)
        a.replace("{F}", path).replace("{D}", dir.path());

    const Run r = sitool(args, input);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 0) {
        QCOMPARE(r.out, expected);
        QCOMPARE(r.err, QString());
    } else {
        QVERIFY(r.out.isEmpty());
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(expected).match(lines.first()).hasMatch(), qPrintable(lines.first()));
    }
    // The file is never changed by a command that fails (nor by a reader).
    if (!file.isNull())
        QCOMPARE(doctest::readAll(path), file);
    // No other file, hidden files included, may be left in the directory, and a row without F must
    // leave the directory empty.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), file.isNull() ? QStringList() : QStringList{"F"});
}

void tst_SitoolDocuments::setCreatesAndEdits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.json");
    Run r = sitool({"json", "set", path, "k", QString::fromUtf8("值"), "A", "B"});
    QCOMPARE(r.exitCode, 0);
    // A new file holds the key at the root.
    QCOMPARE(doctest::pythonJson(path), QString::fromUtf8(R"({"k":"值"})").toUtf8());
    // On an existing file the same parents are created as nested objects. pythonJson prints keys
    // sorted, which puts A before k.
    r = sitool({"json", "set", path, "k2", "v", "A", "B"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(doctest::pythonJson(path), QString::fromUtf8(R"({"A":{"B":{"k2":"v"}},"k":"值"})").toUtf8());
    r = sitool({"json", "get", path, "k2", "A", "B"});
    QCOMPARE(r.out, QStringLiteral("v\n"));
    r = sitool({"json", "delete", path, "k2", "A", "B"});
    QCOMPARE(r.exitCode, 0);
    // Deleting the last key leaves its parent B as an empty object rather than removing it.
    QCOMPARE(doctest::pythonJson(path), QString::fromUtf8(R"({"A":{"B":{}},"k":"值"})").toUtf8());
}

QTEST_GUILESS_MAIN(tst_SitoolDocuments)
#include "tst_sitool_documents.moc"
