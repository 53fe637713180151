// sitool json / ini / xml: the configuration documents.
#include "SitoolCommand.h"

#include "IniParser/IniFileReader.h"
#include "JsonAccess/JsonAccessEx.h"
#include "parsexml/parsexml.h"
#include "json/QtJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QSaveFile>

#include <pugixml.hpp>

namespace {

// The commands print their own one-line messages; the library's debug lines
// would only repeat them.
void quietLibrary()
{
    // Turns off debug output for every category, which is wider than the filters of the other
    // commands.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

bool readInput(const QString& name, QByteArray& bytes, QString& error)
{
    QFile file;
    // "-" reads standard input through QFile. On failure error is set and bytes is left untouched.
    if (name == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read standard input");
            return false;
        }
    } else {
        file.setFileName(name);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1: %2").arg(name, file.errorString());
            return false;
        }
    }
    bytes = file.readAll();
    return true;
}

// Why the library could not write path (it says only that it could not):
// what stands in the way of a new file beside it.
QString writeProblem(const QString& path)
{
    // Checks run in this order: a folder at path, a missing parent folder, then a trial QSaveFile
    // open. If even the trial open succeeds, only the generic reason is left.
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("it is a folder");
    if (!info.absoluteDir().exists())
        return QStringLiteral("no such folder %1").arg(info.absolutePath());
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        return probe.errorString();
    // Cancelling discards the temporary file, so the probe never creates or changes path.
    probe.cancelWriting();
    return QStringLiteral("the write failed");
}

QString parentsText(const QStringList& parents)
{
    // Example: {"a","b"} gives "a/b", and an empty list gives "the root".
    return parents.isEmpty() ? QStringLiteral("the root") : parents.join(QLatin1Char('/'));
}

// The root object of an existing JSON file, checked before the library edits
// it (the library would replace a file it cannot parse).
bool readJsonObject(const QString& path, QJsonObject& root, QString& error)
{
    QByteArray bytes;
    if (!readInput(path, bytes, error))
        return false;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // Example message: "x.json is not valid JSON: <parser reason> at offset 17; left unchanged".
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("%1 is not valid JSON: %2 at offset %3; left unchanged")
                    .arg(path, parseError.errorString())
                    .arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        error = QStringLiteral("%1 does not hold a JSON object; left unchanged").arg(path);
        return false;
    }
    root = doc.object();
    return true;
}

// The object reached through parents, or false naming the first missing one.
bool walk(const QJsonObject& root, const QStringList& parents, QJsonObject& reached, QString& error)
{
    // Example: with parents {"a","b"} and no object "b" inside "a", the error reads "no object 'b'
    // under a". A value that exists but is not an object counts as missing.
    QJsonObject current = root;
    for (const QString& p : parents) {
        if (!current.value(p).isObject()) {
            error = QStringLiteral("no object '%1' under %2").arg(p, parentsText(parents.mid(0, parents.indexOf(p))));
            return false;
        }
        current = current.value(p).toObject();
    }
    reached = current;
    return true;
}

// The FILE KEY [PARENT...] arguments of get and delete, and the object the
// parents reach in the file.
struct JsonKey
{
    // The FILE argument, which may be "-" since readJsonObject reads through readInput.
    QString path;
    QString key;
    QStringList parents;
    // A copy of the object the parents reach, used to test for the key before the library is
    // called.
    QJsonObject holder;
};

// Reads the file that args name and walks the parents; false with error
// when the file is not a JSON object or a parent is missing.
bool reachKey(const QStringList& args, JsonKey& target, QString& error)
{
    // Callers guarantee at least two arguments. Everything after KEY is the parent chain,
    // outermost first.
    target.path = args.at(0);
    target.key = args.at(1);
    target.parents = args.mid(2);
    QJsonObject root;
    // walk runs only when the file parsed as an object.
    return readJsonObject(target.path, root, error) && walk(root, target.parents, target.holder, error);
}

int jsonParse(const QStringList& args, sitool::Io& io)
{
    if (args.size() > 1)
        return io.usage(QStringLiteral("usage: sitool json parse [FILE|-]"));
    // With no argument the text is read from standard input.
    const QString name = args.isEmpty() ? QStringLiteral("-") : args.first();
    QByteArray bytes;
    QString error;
    if (!readInput(name, bytes, error))
        return io.fail(error);
    // A UTF-8 byte order mark is removed before parsing.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Whitespace-only input gets its own message rather than "not valid JSON".
    if (bytes.trimmed().isEmpty())
        return io.fail(QStringLiteral("%1: no JSON text").arg(name == QLatin1String("-") ? "standard input" : name));
    bool ok = false;
    const QVariant value = QtJson::JsonParse::parse(QString::fromUtf8(bytes.constData(), bytes.size()), ok);
    if (!ok)
        return io.fail(QStringLiteral("%1: not valid JSON").arg(name == QLatin1String("-") ? "standard input" : name));
    // The output text comes from reserialising the QVariant that QtJson parsed, not from the input
    // bytes.
    const QByteArray text = QtJson::JsonParse::serialize(value, ok, 0);
    if (!ok)
        return io.fail(QStringLiteral("cannot write the value as JSON"));
    io.out << QString::fromUtf8(text.constData(), text.size()) << '\n';
    return 0;
}

int jsonGet(const QStringList& args, sitool::Io& io)
{
    if (args.size() < 2)
        return io.usage(QStringLiteral("usage: sitool json get FILE KEY [PARENT...]"));
    JsonKey target;
    QString error;
    if (!reachKey(args, target, error))
        return io.fail(error);
    QString value;
    // The key is first looked up in the reached object, so an absent key gets this tool's message.
    // Only then does the library read the value as text.
    if (!target.holder.contains(target.key) ||
        !JsonAccessEx::GetKeyValue(target.path, target.key, value, target.parents))
        return io.fail(QStringLiteral("no key '%1' under %2").arg(target.key, parentsText(target.parents)));
    io.out << value << '\n';
    return 0;
}

int jsonSet(const QStringList& args, sitool::Io& io)
{
    if (args.size() < 3)
        return io.usage(QStringLiteral("usage: sitool json set FILE KEY VALUE [PARENT...]"));
    const QString path = args.at(0);
    QString error;
    // An existing file is parsed only to refuse one that is not a JSON object; the parsed root is
    // discarded. A missing file is left to the library.
    if (QFileInfo::exists(path)) {
        QJsonObject root;
        if (!readJsonObject(path, root, error))
            return io.fail(error);
    }
    // Arguments are KEY, VALUE, then the parents. On failure writeProblem supplies the reason.
    if (!JsonAccessEx::AddOrUpdateKeyValue(path, args.at(1), args.at(2), args.mid(3)))
        return io.fail(QStringLiteral("cannot write %1: %2").arg(path, writeProblem(path)));
    return 0;
}

int jsonDelete(const QStringList& args, sitool::Io& io)
{
    if (args.size() < 2)
        return io.usage(QStringLiteral("usage: sitool json delete FILE KEY [PARENT...]"));
    JsonKey target;
    QString error;
    if (!reachKey(args, target, error)) {
        const QString unchanged = QStringLiteral("; left unchanged");
        // readJsonObject's messages already end in "; left unchanged" and walk's do not, so the
        // suffix is added only when missing.
        return io.fail(error.endsWith(unchanged) ? error : error + unchanged);
    }
    // An absent key fails here, before the library is asked to delete it.
    if (!target.holder.contains(target.key))
        return io.fail(
            QStringLiteral("no key '%1' under %2; left unchanged").arg(target.key, parentsText(target.parents)));
    if (!JsonAccessEx::DeleteKeyValue(target.path, target.key, target.parents))
        return io.fail(QStringLiteral("cannot write %1: %2").arg(target.path, writeProblem(target.path)));
    return 0;
}

int runJson(const QStringList& args, sitool::Io& io)
{
    quietLibrary();
    const QString sub = args.value(0);
    if (sub == QLatin1String("parse"))
        return jsonParse(args.mid(1), io);
    if (sub == QLatin1String("get"))
        return jsonGet(args.mid(1), io);
    if (sub == QLatin1String("set"))
        return jsonSet(args.mid(1), io);
    if (sub == QLatin1String("delete"))
        return jsonDelete(args.mid(1), io);
    return io.usage(QStringLiteral("usage: sitool json parse|get|set|delete ..."));
}

int runIni(const QStringList& args, sitool::Io& io)
{
    quietLibrary();
    // Accepts exactly "get FILE SECTION KEY".
    if (args.size() != 4 || args.at(0) != QLatin1String("get"))
        return io.usage(QStringLiteral("usage: sitool ini get FILE SECTION KEY"));
    const QString path = args.at(1);
    QFile probe(path);
    // Opened and closed only to report an unreadable file with QFile's reason before IniFileReader
    // is built.
    if (!probe.open(QIODevice::ReadOnly))
        return io.fail(QStringLiteral("cannot read %1: %2").arg(path, probe.errorString()));
    probe.close();
    const IniFileReader reader(path);
    QString value;
    // A missing section and a missing key give the same message.
    if (!reader.TryGetValue(args.at(2), args.at(3), value))
        return io.fail(QStringLiteral("no key '%1' in section [%2]").arg(args.at(3), args.at(2)));
    io.out << value << '\n';
    return 0;
}

int runXml(const QStringList& args, sitool::Io& io)
{
    quietLibrary();
    if (args.size() != 3 || args.at(0) != QLatin1String("query"))
        return io.usage(QStringLiteral("usage: sitool xml query FILE XPATH"));
    const QString path = args.at(1);
    const QString xpath = args.at(2);
    QFile probe(path);
    // The same probe as runIni, so an unreadable file is reported with QFile's reason.
    if (!probe.open(QIODevice::ReadOnly))
        return io.fail(QStringLiteral("cannot read %1: %2").arg(path, probe.errorString()));
    probe.close();
    Parsexml xml;
    if (!xml.loadFile(path))
        return io.fail(xml.errorString());
    // The XPath is compiled separately with pugixml first. This tells a syntax error (the thrown
    // xpath_exception) apart from an expression such as count(//a), which yields a value instead
    // of nodes.
    try {
        const pugi::xpath_query query(xpath.toUtf8().constData());
        if (query.return_type() != pugi::xpath_type_node_set)
            return io.fail(QStringLiteral("the XPath '%1' selects no nodes (it gives a value)").arg(xpath));
    } catch (const pugi::xpath_exception& e) {
        return io.fail(QStringLiteral("bad XPath '%1': %2").arg(xpath, QString::fromUtf8(e.what())));
    }
    QStringList texts;
    // A false return is reported as no matching node.
    if (!xml.queryElement(xpath, texts))
        return io.fail(QStringLiteral("no node matches '%1'").arg(xpath));
    for (const QString& t : texts)
        io.out << t << (t.endsWith(QLatin1Char('\n')) ? "" : "\n");
    return 0;
}

} // namespace

SITOOL_COMMAND("json", "json parse|get|set|delete ...",
               "parse [FILE|-]: compact JSON; get/set/delete FILE KEY [VALUE] [PARENT...]", runJson)
SITOOL_COMMAND("ini", "ini get FILE SECTION KEY", "the value of KEY in SECTION of an INI file", runIni)
SITOOL_COMMAND("xml", "xml query FILE XPATH", "the XML of every node XPATH selects", runXml)
