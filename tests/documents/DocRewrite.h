/*
 * Builds a large document in generation "A" or "B" and writes it with the library writer that a
 * mode string selects. The crash-safety test and the doc_rewriter process call write with the same
 * mode and path. The test's Python checks can then read whatever either one leaves behind.
 */
#pragma once
// Writes a large document of one generation ("A" or "B") with one of the
// library's writers; shared by the crash test and its rewriting helper.

#include "IniParser/IniParser.h"
#include "JsonAccess/JsonAccessEx.h"
#include "XMLAccess/XMLAccess.h"
#include "parsexml/parsexml.h"
#include "json/QtJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

namespace docrewrite {

// This is the count of items in the JSON and XML documents and of keys in the INI items section.
// The crash test expects exactly this count when it reads a file back.
constexpr int kItems = 20000;

// Item i holds id i, name "名称i" and value i * 1.5, so item 3 is {id: 3, name: "名称3", value: 4.5}.
inline QVariantMap jsonDocument(const QString& generation)
{
    QVariantList items;
    for (int i = 0; i < kItems; ++i)
        items.append(QVariantMap{{"id", i}, {"name", QString::fromUtf8("名称%1").arg(i)}, {"value", i * 1.5}});
    return QVariantMap{{"generation", generation}, {"items", items}};
}

inline QString xmlDocument(const QString& generation)
{
    QString xml = QStringLiteral("<doc><meta gen=\"%1\"/>").arg(generation);
    for (int i = 0; i < kItems; ++i)
        xml += QString::fromUtf8("<item id=\"%1\" name=\"名称%1\"/>").arg(i);
    return xml + QStringLiteral("</doc>");
}

// Replaces the document at path by generation with the writer named by mode:
// qtjson, jsonaccess, common (the common configuration file; path unused),
// ini, xmlaccess, parsexml.
inline bool write(const QString& mode, const QString& path, const QString& generation)
{
    if (mode == QLatin1String("qtjson"))
        return QtJson::JsonParse::saveFile(path, jsonDocument(generation));
    if (mode == QLatin1String("jsonaccess")) {
        // The full document is written only when the file is missing. Later calls change just the
        // "generation" key and keep the existing items.
        if (!QFile::exists(path) && !QtJson::JsonParse::saveFile(path, jsonDocument(generation)))
            return false;
        return JsonAccessEx::AddOrUpdateKeyValue(path, QStringLiteral("generation"), generation, {});
    }
    if (mode == QLatin1String("common")) {
        const QJsonObject payload = QJsonObject::fromVariantMap(jsonDocument(generation));
        // Success is detected only by the returned text being equal to that exact message.
        return JsonAccessEx::WriteCommonConfigFIle(QStringLiteral("payload"), payload, TY_BBExcelSetting) ==
               QString::fromUtf8("保存成功！");
    }
    if (mode == QLatin1String("ini")) {
        IniParser ini;
        ini.SetValue(QStringLiteral("meta"), QStringLiteral("gen"), generation);
        for (int i = 0; i < kItems; ++i)
            ini.SetValue(QStringLiteral("items"), QStringLiteral("key%1").arg(i), QString::fromUtf8("值%1").arg(i));
        return ini.WriteINI(path) == 1;
    }
    if (mode == QLatin1String("xmlaccess")) {
        if (!QFile::exists(path)) {
            Parsexml xml;
            if (!xml.loadString(xmlDocument(generation)) || !xml.saveFile(path, false))
                return false;
        }
        // After the one-time seed, only the gen value under meta is updated, and the crash check
        // reads it back as meta's gen attribute.
        return XMLAccess::AddOrUpdateKeyValue(path, QStringLiteral("meta"), QStringLiteral("gen"), generation,
                                              QString());
    }
    if (mode == QLatin1String("parsexml")) {
        Parsexml xml;
        if (!xml.loadString(xmlDocument(generation)))
            return false;
        return xml.saveFile(path, false);
    }
    // An unknown mode fails, which makes doc_rewriter print "failed" and exit with 1.
    return false;
}

} // namespace docrewrite
