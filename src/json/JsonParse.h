#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace QtJson {

/**
 * A small JSON reader and writer working directly on QVariant.
 *
 * Objects are QVariantMap, arrays QVariantList, strings QString, JSON null an
 * invalid QVariant. Integers are typed by sign and size (uint, qulonglong,
 * int, qlonglong), numbers with a "." are double, and number text that no
 * integer conversion accepts (1e5) is kept as the QString written.
 *
 * The reader is lenient: commas are optional, text after the first value is
 * ignored, unknown escapes are dropped. The writer emits compact UTF-8 text.
 * Both stop at maxDepth() nested arrays and objects and fail cleanly beyond.
 *
 * \code
 * bool ok = false;
 * QVariant v = QtJson::JsonParse::parse(QStringLiteral("{\"a\":[1 2]}"), ok);
 * QByteArray text = QtJson::JsonParse::serialize(v);   // {"a":[1,2]}
 * \endcode
 */
class SHAREDINTERFACE_EXPORT JsonParse
{
public:
    /// Nesting depth of arrays and objects that parse and serialize accept.
    static constexpr int maxDepth() { return 512; }

    // Parses one JSON value; the success flag is dropped.
    static QVariant parse(const QString& json);
    // Parses one JSON value. success is true unless the text is malformed or
    // nested too deeply; on failure the result is the empty value of the
    // construct that failed (empty map, empty list or invalid variant).
    // A null string succeeds with an invalid variant; an empty one fails.
    static QVariant parse(const QString& json, bool& success);

    // Compact UTF-8 JSON text of data; a null byte array on failure.
    static QByteArray serialize(const QVariant& data);
    // Compact UTF-8 JSON text of data. success becomes false, and the result a
    // null byte array, when data holds a value of no JSON kind or is nested
    // too deeply. indent does not change the text.
    static QByteArray serialize(const QVariant& data, bool& success, int indent);
    // As serialize, decoded: empty text on failure.
    static QString serializeStr(const QVariant& data);
    static QString serializeStr(const QVariant& data, bool& success, int indent);

    // A normalised copy: hashes become maps (recursively through maps and
    // hashes), string lists become variant lists; other values are copied.
    static QVariant clone(const QVariant& data);
    // Sets key in the object held by v (v becomes an empty map first when it
    // holds no map); the value stored is clone(value).
    static void insert(QVariant& v, const QString& key, const QVariant& value);
    // Appends value to the list held by v (v becomes an empty list first when
    // it holds no list).
    static void append(QVariant& v, const QVariant& value);

    // The whole file decoded as UTF-8; a null string when it cannot be opened.
    static QString readFile(const QString& fileName);
    // Writes data as an indented UTF-8 JSON document, atomically. Returns
    // false, leaving any existing file as it was, when data cannot be
    // serialized, is not an object or an array, or the file cannot be written.
    static bool saveFile(const QString& fileName, const QVariant& data);
};

} // namespace QtJson
