// Parameter strings of XMLAccess ("key=value;key=value") from anywhere: a
// malformed one is refused as a whole, a well-formed one selects exactly the
// elements whose attributes it names.
#include "XMLAccess/XMLAccess.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The groups of the document, each with its attributes and its item count;
// items carry id (1-based, across groups) and t.
struct Group
{
    QMap<QString, QString> attrs;
    int items;
};

const QVector<Group>& groups()
{
    static const QVector<Group> g{{{{"name", "a"}, {"kind", "x"}}, 2},
                                  {{{"name", "b"}, {"kind", "x=y"}, {"e", ""}}, 1},
                                  {{{"name", "c;d"}, {"kind", "z"}}, 3}};
    return g;
}

QByteArray documentBytes()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>";
    int id = 0;
    for (const Group& g : groups()) {
        xml += "<group";
        for (auto it = g.attrs.cbegin(); it != g.attrs.cend(); ++it)
            xml += ' ' + it.key().toUtf8() + "=\"" + it.value().toUtf8() + '"';
        xml += '>';
        for (int i = 0; i < g.items; ++i)
            xml += "<item id=\"" + QByteArray::number(++id) + "\" t=\"" + (id % 2 ? "odd" : "even") + "\"/>";
        xml += "</group>";
    }
    return xml + "</root>";
}

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

QString fixturePath()
{
    static const QString path = [] {
        const QString p = dir().filePath(QStringLiteral("doc.xml"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(documentBytes()) < 0)
            abort();
        return p;
    }();
    return path;
}

// The parameter string as the documented format reads it; false when malformed.
bool model(const QString& params, QMap<QString, QString>& conditions)
{
    for (const QString& part : params.split(QLatin1Char(';'))) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0 || eq + 1 >= part.size())
            return false;
        conditions.insert(part.left(eq), part.mid(eq + 1));
    }
    return true;
}

bool meets(const QMap<QString, QString>& attrs, const QMap<QString, QString>& conditions)
{
    for (auto c = conditions.cbegin(); c != conditions.cend(); ++c) {
        if (!attrs.contains(c.key()) || attrs.value(c.key()) != c.value())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString params = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QString path = fixturePath();

    QMap<QString, QString> conditions;
    const bool wellFormed = params.isEmpty() || model(params, conditions);

    // GetMapValue: the first group meeting every condition, one row per item.
    int expectedRows = -1;
    for (const Group& g : groups()) {
        if (meets(g.attrs, conditions)) {
            expectedRows = g.items;
            break;
        }
    }
    QList<QMap<QString, QVariant>> rows;
    const bool found = XMLAccess::GetMapValue(path, QStringLiteral("group"), rows, params);
    if (found != (wellFormed && expectedRows >= 0))
        abort();
    if (found && rows.size() != expectedRows)
        abort();
    if (!found && !rows.isEmpty())
        abort();

    // GetTagAttr: true when any condition holds for any group.
    bool anyHolds = false;
    for (const Group& g : groups()) {
        for (auto c = conditions.cbegin(); c != conditions.cend(); ++c)
            anyHolds = anyHolds || (g.attrs.contains(c.key()) && g.attrs.value(c.key()) == c.value());
    }
    QMap<QString, QString> attrs;
    if (XMLAccess::GetTagAttr(path, QStringLiteral("group"), attrs, params) != (wellFormed && anyHolds))
        abort();
    return 0;
}
