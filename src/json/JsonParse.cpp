#include "json/JsonParse.h"

#include "SharedInterface/saveFileAtomically_p.h"
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QStringList>
#include <QStringRef>
#include <QTextStream>

#include <charconv>
#include <cmath>

Q_LOGGING_CATEGORY(lcJson, "json.QtJson")

namespace QtJson {

namespace {

// ---- Reader ------------------------------------------------------------------

enum class Token {
    None,
    ObjectOpen,
    ObjectClose,
    ArrayOpen,
    ArrayClose,
    Colon,
    Comma,
    String,
    Number,
    True,
    False,
    Null
};

inline bool isBlank(ushort c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool isNumberChar(ushort c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

class Reader
{
public:
    explicit Reader(const QString& text)
        : m_text(text)
        , m_s(reinterpret_cast<const ushort*>(text.constData()))
        , m_n(text.size())
    {
    }

    QVariant value(int& i, bool& ok, int depth);

private:
    void skipBlanks(int& i) const
    {
        while (i < m_n && isBlank(m_s[i]))
            ++i;
    }
    bool matchWord(int i, const char* word, int len) const
    {
        if (m_n - i < len)
            return false;
        for (int k = 0; k < len; ++k) {
            if (m_s[i + k] != ushort(uchar(word[k])))
                return false;
        }
        return true;
    }
    // The token starting exactly at i (no blanks skipped); i moves past it.
    Token tokenAt(int& i) const;
    QVariant object(int& i, bool& ok, int depth);
    QVariant array(int& i, bool& ok, int depth);
    QVariant string(int& i, bool& ok);
    QString stringText(int& i, bool& ok);
    QVariant number(int& i);
    bool plainDecimal(int start, int len, double& d) const;

    const QString& m_text;
    const ushort* m_s;
    int m_n;
};

Token Reader::tokenAt(int& i) const
{
    if (i >= m_n)
        return Token::None;
    const ushort c = m_s[i];
    switch (c) {
    case '{':
        ++i;
        return Token::ObjectOpen;
    case '}':
        ++i;
        return Token::ObjectClose;
    case '[':
        ++i;
        return Token::ArrayOpen;
    case ']':
        ++i;
        return Token::ArrayClose;
    case ':':
        ++i;
        return Token::Colon;
    case ',':
        ++i;
        return Token::Comma;
    case '"':
        ++i;
        return Token::String;
    default:
        break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        ++i;
        return Token::Number;
    }
    if (c == 't' && matchWord(i, "true", 4)) {
        i += 4;
        return Token::True;
    }
    if (c == 'f' && matchWord(i, "false", 5)) {
        i += 5;
        return Token::False;
    }
    if (c == 'n' && matchWord(i, "null", 4)) {
        i += 4;
        return Token::Null;
    }
    return Token::None;
}

// The value reader: peeks at the next token and reads what it starts.
QVariant Reader::value(int& i, bool& ok, int depth)
{
    skipBlanks(i);
    int j = i;
    switch (tokenAt(j)) {
    case Token::ObjectOpen:
        if (depth >= JsonParse::maxDepth())
            break;
        i = j;
        return object(i, ok, depth + 1);
    case Token::ArrayOpen:
        if (depth >= JsonParse::maxDepth())
            break;
        i = j;
        return array(i, ok, depth + 1);
    case Token::String:
        return string(i, ok);
    case Token::Number:
        return number(i);
    case Token::True:
        i = j;
        return QVariant(true);
    case Token::False:
        i = j;
        return QVariant(false);
    case Token::Null:
        i = j;
        return QVariant();
    default:
        break;
    }
    ok = false;
    return QVariant();
}

// Called past the '['. Commas are optional and may lead, repeat or trail.
QVariant Reader::array(int& i, bool& ok, int depth)
{
    QVariantList list;
    for (;;) {
        skipBlanks(i);
        if (i >= m_n) {
            ok = false;
            return QVariantList();
        }
        const ushort c = m_s[i];
        if (c == ',') {
            ++i;
            continue;
        }
        if (c == ']') {
            ++i;
            return list;
        }
        QVariant v = value(i, ok, depth);
        if (!ok)
            return QVariantList();
        list.append(std::move(v));
    }
}

// Called past the '{'. The key is read by the string reader whatever
// character opens it, as long as that character starts some token.
QVariant Reader::object(int& i, bool& ok, int depth)
{
    QVariantMap map;
    for (;;) {
        skipBlanks(i);
        int j = i;
        const Token t = tokenAt(j);
        if (t == Token::None) {
            ok = false;
            return QVariantMap();
        }
        if (t == Token::Comma) {
            i = j;
            continue;
        }
        if (t == Token::ObjectClose) {
            i = j;
            return map;
        }
        const QString key = stringText(i, ok);
        if (!ok)
            return QVariantMap();
        skipBlanks(i);
        if (i >= m_n || m_s[i] != ':') {
            ok = false;
            return QVariantMap();
        }
        ++i;
        QVariant v = value(i, ok, depth);
        if (!ok)
            return QVariantMap();
        map.insert(key, std::move(v));
    }
}

QVariant Reader::string(int& i, bool& ok)
{
    QString s = stringText(i, ok);
    if (!ok)
        return QVariant();
    return QVariant(std::move(s));
}

inline int hexDigit(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a string whose opening delimiter is the next non-blank character,
// whatever it is; ok becomes false when the closing quote is missing.
QString Reader::stringText(int& i, bool& ok)
{
    skipBlanks(i);
    ++i; // opening delimiter
    // Fast path: no escape before the closing quote.
    int j = i;
    while (j < m_n && m_s[j] != '"' && m_s[j] != '\\')
        ++j;
    if (j >= m_n) {
        ok = false;
        i = m_n;
        return QString();
    }
    if (m_s[j] == '"') {
        QString s(m_text.constData() + i, j - i);
        i = j + 1;
        return s;
    }
    QString out;
    out.reserve(j - i + 16);
    out.append(m_text.constData() + i, j - i);
    i = j;
    for (;;) {
        if (i >= m_n) {
            ok = false;
            return QString();
        }
        const ushort c = m_s[i++];
        if (c == '"')
            return out;
        if (c != '\\') {
            out.append(QChar(c));
            continue;
        }
        if (i >= m_n) {
            ok = false;
            return QString();
        }
        const ushort e = m_s[i++];
        switch (e) {
        case '"':
        case '\\':
        case '/':
            out.append(QChar(e));
            break;
        case 'b':
            out.append(QChar(0x08));
            break;
        case 'f':
            out.append(QChar(0x0c));
            break;
        case 'n':
            out.append(QChar(0x0a));
            break;
        case 'r':
            out.append(QChar(0x0d));
            break;
        case 't':
            out.append(QChar(0x09));
            break;
        case 'u': {
            if (m_n - i < 4) {
                ok = false;
                return QString();
            }
            // Text that is not four hexadecimal digits counts as 0.
            uint code = 0;
            for (int k = 0; k < 4; ++k) {
                const int d = hexDigit(m_s[i + k]);
                if (d < 0) {
                    code = 0;
                    break;
                }
                code = code * 16 + uint(d);
            }
            out.append(QChar(ushort(code)));
            i += 4;
            break;
        }
        default:
            // An unknown escape is dropped with its backslash.
            break;
        }
    }
}

// Converts a run of the plain form -?D+.D+([eE][+-]?D+)? to a double; false
// for any other form, which Qt's conversion then handles as it would.
bool Reader::plainDecimal(int start, int len, double& d) const
{
    char buf[64];
    if (len >= int(sizeof buf))
        return false;
    int k = 0;
    auto digits = [&]() {
        const int from = k;
        while (k < len && m_s[start + k] >= '0' && m_s[start + k] <= '9')
            ++k;
        return k > from;
    };
    if (k < len && m_s[start] == '-')
        ++k;
    if (!digits() || k >= len || m_s[start + k] != '.')
        return false;
    ++k;
    if (!digits())
        return false;
    if (k < len && (m_s[start + k] == 'e' || m_s[start + k] == 'E')) {
        ++k;
        if (k < len && (m_s[start + k] == '+' || m_s[start + k] == '-'))
            ++k;
        if (!digits())
            return false;
    }
    if (k != len)
        return false;
    for (int n = 0; n < len; ++n)
        buf[n] = char(m_s[start + n]);
    const auto r = std::from_chars(buf, buf + len, d);
    return r.ec == std::errc() && r.ptr == buf + len;
}

QVariant Reader::number(int& i)
{
    skipBlanks(i);
    const int start = i;
    bool dot = false;
    bool onlyDigits = true; // after an optional leading '-'
    while (i < m_n && isNumberChar(m_s[i])) {
        const ushort c = m_s[i];
        if (c == '.')
            dot = true;
        if (!(c >= '0' && c <= '9') && !(c == '-' && i == start))
            onlyDigits = false;
        ++i;
    }
    const int len = i - start;
    const bool negative = len > 0 && m_s[start] == '-';
    if (dot) {
        double d = 0;
        if (plainDecimal(start, len, d))
            return QVariant(d);
        return QVariant(QStringRef(&m_text, start, len).toDouble());
    }

    const int digits = negative ? len - 1 : len;
    if (onlyDigits && digits > 0 && digits <= 18) {
        // Exact in 64 bits: typed as the conversions below would type it.
        qint64 v = 0;
        for (int k = start + (negative ? 1 : 0); k < i; ++k)
            v = v * 10 + (m_s[k] - '0');
        if (negative) {
            v = -v;
            if (v >= std::numeric_limits<int>::min())
                return QVariant(int(v));
            return QVariant(qlonglong(v));
        }
        if (v <= qint64(std::numeric_limits<uint>::max()))
            return QVariant(uint(v));
        return QVariant(qulonglong(v));
    }
    const QStringRef run(&m_text, start, len);
    if (onlyDigits) {
        bool ok = false;
        if (negative) {
            const int iv = run.toInt(&ok, 10);
            if (ok)
                return QVariant(iv);
            const qlonglong lv = run.toLongLong(&ok, 10);
            if (ok)
                return QVariant(lv);
        } else {
            const uint uv = run.toUInt(&ok, 10);
            if (ok)
                return QVariant(uv);
            const qulonglong ulv = run.toULongLong(&ok, 10);
            if (ok)
                return QVariant(ulv);
        }
    }
    // No integer conversion takes it (1e5, --1, too long): the text as written.
    return QVariant(run.toString());
}

// ---- Writer ------------------------------------------------------------------

void appendLatin1(QString& out, const char* s, int n)
{
    out.append(QLatin1String(s, n));
}

void appendInteger(QString& out, qulonglong v, bool negative)
{
    char buf[24];
    int p = sizeof buf;
    do {
        buf[--p] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        buf[--p] = '-';
    appendLatin1(out, buf + p, int(sizeof buf) - p);
}

void appendSigned(QString& out, qlonglong v)
{
    if (v < 0)
        appendInteger(out, qulonglong(0) - qulonglong(v), true);
    else
        appendInteger(out, qulonglong(v), false);
}

inline bool needsEscape(ushort c)
{
    return c == '\\' || c == '"' || c == 0x08 || c == 0x0c || c == 0x0a || c == 0x0d || c == 0x09;
}

void appendEscaped(QString& out, const QString& s)
{
    const ushort* p = reinterpret_cast<const ushort*>(s.constData());
    const int n = s.size();
    out.append(QLatin1Char('"'));
    int runStart = 0;
    for (int k = 0; k < n; ++k) {
        const ushort c = p[k];
        if (!needsEscape(c))
            continue;
        out.append(s.constData() + runStart, k - runStart);
        runStart = k + 1;
        char e = 0;
        switch (c) {
        case '\\':
            e = '\\';
            break;
        case '"':
            e = '"';
            break;
        case 0x08:
            e = 'b';
            break;
        case 0x0c:
            e = 'f';
            break;
        case 0x0a:
            e = 'n';
            break;
        case 0x0d:
            e = 'r';
            break;
        default:
            e = 't';
            break;
        }
        const char pair[2] = {'\\', e};
        appendLatin1(out, pair, 2);
    }
    out.append(s.constData() + runStart, n - runStart);
    out.append(QLatin1Char('"'));
}

void appendDouble(QString& out, double d)
{
    if (!std::isfinite(d)) {
        // JSON has no text for NaN and the infinities.
        appendLatin1(out, "null", 4);
        return;
    }
    const QByteArray text = QByteArray::number(d, 'g', 6);
    appendLatin1(out, text.constData(), text.size());
    if (!text.contains('.') && !text.contains('e'))
        appendLatin1(out, ".0", 2);
}

bool write(QString& out, const QVariant& data, int depth);

template <typename Map> bool writeObject(QString& out, const Map& map, int depth)
{
    out.append(QLatin1Char('{'));
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            out.append(QLatin1Char(','));
        first = false;
        appendEscaped(out, it.key());
        out.append(QLatin1Char(':'));
        if (!write(out, it.value(), depth))
            return false;
    }
    out.append(QLatin1Char('}'));
    return true;
}

inline const QVariant& asVariant(const QVariant& v)
{
    return v;
}

inline QVariant asVariant(const QString& s)
{
    return QVariant(s);
}

template <typename List> bool writeArray(QString& out, const List& list, int depth)
{
    out.append(QLatin1Char('['));
    bool first = true;
    for (const auto& v : list) {
        if (!first)
            out.append(QLatin1Char(','));
        first = false;
        if (!write(out, asVariant(v), depth))
            return false;
    }
    out.append(QLatin1Char(']'));
    return true;
}

bool write(QString& out, const QVariant& data, int depth)
{
    const int type = data.userType();
    switch (type) {
    case QMetaType::UnknownType:
        appendLatin1(out, "null", 4);
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantMap:
        if (depth >= JsonParse::maxDepth())
            return false;
        if (type == QMetaType::QVariantList)
            return writeArray(out, *reinterpret_cast<const QVariantList*>(data.constData()), depth + 1);
        if (type == QMetaType::QStringList)
            return writeArray(out, *reinterpret_cast<const QStringList*>(data.constData()), depth + 1);
        if (type == QMetaType::QVariantHash)
            return writeObject(out, *reinterpret_cast<const QVariantHash*>(data.constData()), depth + 1);
        return writeObject(out, *reinterpret_cast<const QVariantMap*>(data.constData()), depth + 1);
    case QMetaType::QString:
        appendEscaped(out, *reinterpret_cast<const QString*>(data.constData()));
        return true;
    case QMetaType::QByteArray:
        appendEscaped(out, data.toString());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        appendDouble(out, data.toDouble());
        return true;
    case QMetaType::Bool:
        if (data.toBool())
            appendLatin1(out, "true", 4);
        else
            appendLatin1(out, "false", 5);
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        appendInteger(out, data.toULongLong(), false);
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        appendSigned(out, data.toLongLong());
        return true;
    default:
        break;
    }
    if (data.canConvert<qlonglong>()) {
        appendSigned(out, data.toLongLong());
        return true;
    }
    if (data.canConvert<long>()) {
        appendSigned(out, qlonglong(data.value<long>()));
        return true;
    }
    if (type == QMetaType::QDateTime) {
        appendEscaped(out, data.toDateTime().toString());
        return true;
    }
    if (type == QMetaType::QDate) {
        appendEscaped(out, data.toDate().toString());
        return true;
    }
    if (data.canConvert<QString>()) {
        appendEscaped(out, data.toString());
        return true;
    }
    return false;
}

} // namespace

/*!
  Parses \a json; see parse(const QString&, bool&). Failures are not reported.
*/
QVariant JsonParse::parse(const QString& json)
{
    bool success = true;
    return parse(json, success);
}

/*!
  Reads the first JSON value of \a json; text after it is ignored. \a success
  is set to true first and to false when the value is malformed or nested
  deeper than maxDepth(); the result is then the empty value of the construct
  that failed. A null string gives an invalid variant with success.
*/
QVariant JsonParse::parse(const QString& json, bool& success)
{
    success = true;
    if (json.isNull())
        return QVariant();
    Reader reader(json);
    int i = 0;
    return reader.value(i, success, 0);
}

/*!
  Compact JSON text of \a data in UTF-8, or a null byte array when it cannot
  be written.
*/
QByteArray JsonParse::serialize(const QVariant& data)
{
    bool success = true;
    return serialize(data, success, 0);
}

/*!
  Compact JSON text of \a data in UTF-8. \a success is set to true first and
  to false, with a null result, when \a data holds (at any depth) a value of
  no JSON kind or containers nested deeper than maxDepth(). \a indent has no
  effect on the text.
*/
QByteArray JsonParse::serialize(const QVariant& data, bool& success, int indent)
{
    Q_UNUSED(indent)
    success = true;
    QString out;
    if (!write(out, data, 0)) {
        success = false;
        return QByteArray();
    }
    return out.toUtf8();
}

/*!
  serialize() decoded from UTF-8; empty text on failure.
*/
QString JsonParse::serializeStr(const QVariant& data)
{
    bool success = true;
    return serializeStr(data, success, 0);
}

/*!
  serialize() decoded from UTF-8; empty text, and \a success false, on failure.
*/
QString JsonParse::serializeStr(const QVariant& data, bool& success, int indent)
{
    const QByteArray text = serialize(data, success, indent);
    return QString::fromUtf8(text.constData(), text.size()); // all of it, NUL characters too
}

/*!
  A normalised copy of \a data: maps and hashes are rebuilt as maps (values
  cloned), variant lists element by element, string lists become variant
  lists. Anything else is returned as it is.
*/
QVariant JsonParse::clone(const QVariant& data)
{
    const int type = data.userType();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        QVariant result = QVariantMap();
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = data.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                insert(result, it.key(), it.value());
        } else {
            const QVariantHash hash = data.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                insert(result, it.key(), it.value());
        }
        return result;
    }
    if (type == QMetaType::QVariantList) {
        QVariant result = QVariantList();
        const QVariantList list = data.toList();
        for (const QVariant& v : list)
            append(result, v);
        return result;
    }
    if (type == QMetaType::QStringList) {
        QVariantList result;
        const QStringList list = data.toStringList();
        for (const QString& s : list)
            result.append(QVariant(s));
        return result;
    }
    return data;
}

/*!
  Stores clone(\a value) under \a key in the map held by \a v. When \a v holds
  nothing that converts to a map it is replaced by an empty map first.
*/
void JsonParse::insert(QVariant& v, const QString& key, const QVariant& value)
{
    QVariant stored = clone(value); // before v changes: value may be v itself
    if (!v.canConvert<QVariantMap>())
        v = QVariantMap();
    QVariantMap map = v.toMap();
    v = QVariant(); // drop the shared copy so the map is not detached
    map.insert(key, std::move(stored));
    v = map;
}

/*!
  Appends \a value, as it is, to the list held by \a v. When \a v holds
  nothing that converts to a list it is replaced by an empty list first.
*/
void JsonParse::append(QVariant& v, const QVariant& value)
{
    QVariant stored = value; // before v changes: value may be v itself
    if (!v.canConvert<QVariantList>())
        v = QVariantList();
    QVariantList list = v.toList();
    v = QVariant();
    list.append(std::move(stored));
    v = list;
}

/*!
  The whole of \a fileName decoded as UTF-8, or a null string when the file
  cannot be opened.
*/
QString JsonParse::readFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcJson) << "cannot open" << fileName << file.errorString();
        return QString();
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    return in.readAll();
}

/*!
  Writes \a data to \a fileName as an indented JSON document in UTF-8. The
  file is replaced atomically: a crash leaves the old or the new content.

  Returns false, and leaves an existing file as it was, when \a data cannot be
  serialized, when it is not an object or an array (Qt's JSON document holds
  only those), or when the file cannot be written.
*/
bool JsonParse::saveFile(const QString& fileName, const QVariant& data)
{
    bool success = true;
    const QByteArray compact = serialize(data, success, 0);
    if (!success) {
        qCWarning(lcJson) << "not saved, the value has no JSON form:" << fileName;
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(compact, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        qCWarning(lcJson) << "not saved, not a JSON object or array:" << fileName << error.errorString();
        return false;
    }
    QString writeError;
    if (!si::saveFileAtomically(fileName, doc.toJson(QJsonDocument::Indented), &writeError)) {
        qCWarning(lcJson) << "cannot write" << fileName << writeError;
        return false;
    }
    return true;
}

} // namespace QtJson
