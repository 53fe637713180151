#pragma once
// Small helpers shared by the tests of the configuration documents.

#include "SitoolRunner.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace doctest {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Runs Python 3 (an independent reader) with the script and arguments; the
// standard output, or a text starting with "ERROR" when it failed.
inline QByteArray python(const QString& script, const QStringList& args = {})
{
    const sitooltest::Run r =
        sitooltest::run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (r.exitCode != 0)
        return "ERROR " + r.err.toUtf8();
    return r.out.toUtf8().trimmed();
}

// The JSON file as Python's json module reads it, printed canonically (sorted
// keys, compact, non-ASCII kept); "ERROR ..." when it does not parse.
inline QByteArray pythonJson(const QString& path)
{
    return python(QStringLiteral("import json,sys\n"
                                 "v=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                 "sys.stdout.buffer.write(json.dumps(v,sort_keys=True,ensure_ascii=False,"
                                 "separators=(',',':')).encode('utf-8'))"),
                  {path});
}

// Same type and value, recursively through lists and maps (QVariant's own ==
// converts between number types).
inline bool strictEqual(const QVariant& a, const QVariant& b)
{
    if (a.userType() != b.userType())
        return false;
    if (a.userType() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (int i = 0; i < la.size(); ++i) {
            if (!strictEqual(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    if (a.userType() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.keys() != mb.keys())
            return false;
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            if (!strictEqual(it.value(), mb.value(it.key())))
                return false;
        }
        return true;
    }
    if (!a.isValid())
        return true;
    return a == b;
}

// A readable form of a variant with its types, for failure messages.
inline QString describe(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("<invalid>");
    if (v.userType() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& e : v.toList())
            parts << describe(e);
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    if (v.userType() == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            parts << it.key() + QLatin1Char(':') + describe(it.value());
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

} // namespace doctest
