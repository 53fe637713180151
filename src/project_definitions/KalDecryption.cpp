#include "project_definitions/KalDecryption.h"

#include "SharedInterface/saveFileAtomically_p.h"
#include "project_definitions/DefinitionFields_p.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKalDecryption, "project_definitions.KalDecryption")

namespace {

using DefinitionFields::Key;

// Unscrambles the string values of \a obj under \a keys into \a values, in
// the order of \a keys; a missing key gives empty text. False when a present
// value is not a scrambled string.
template <size_t N>
bool unscrambleKeys(const BoDecryption& bo, const QJsonObject& obj, const Key (&keys)[N], QStringList& values,
                    QString& error)
{
    values.clear();
    values.reserve(int(N));
    for (const Key& key : keys) {
        const QLatin1String k(key.name);
        const auto it = obj.constFind(k);
        if (it == obj.constEnd()) {
            values.append(QString());
            continue;
        }
        bool ok = false;
        const QString text = it->isString() ? bo.Cl_Decrypt(it->toString(), &ok) : QString();
        if (!ok) {
            error = QStringLiteral("the value of \"%1\" is not a scrambled string").arg(k);
            return false;
        }
        values.append(text);
    }
    return true;
}

// The values of each element of \a arr, unscrambled as unscrambleKeys. False
// when an element is not an object or does not unscramble; \a error then
// names it ("\a item N").
template <size_t N>
bool unscrambleElements(const BoDecryption& bo, const QJsonArray& arr, const Key (&keys)[N], const QString& item,
                        QList<QStringList>& rows, QString& error)
{
    for (const QJsonValue& e : arr) {
        QStringList values;
        QString why;
        if (!e.isObject() || !unscrambleKeys(bo, e.toObject(), keys, values, why)) {
            error = QStringLiteral("%1 %2: %3")
                        .arg(item)
                        .arg(rows.size() + 1)
                        .arg(e.isObject() ? why : QStringLiteral("not an object"));
            return false;
        }
        rows.append(values);
    }
    return true;
}

// \a values scrambled under \a keys; optional keys only when not empty.
template <size_t N> QJsonObject scrambledObject(const BoDecryption& bo, const Key (&keys)[N], const QStringList& values)
{
    QJsonObject obj;
    for (size_t i = 0; i < N; ++i) {
        const QString& value = values.at(int(i));
        if (!keys[i].optional || !value.isEmpty())
            obj.insert(QLatin1String(keys[i].name), bo.Cl_Encrypt(value));
    }
    return obj;
}

// Every byte as one character, zero bytes included (so that content with a
// zero byte never passes for the digits in front of it).
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

// The JSON document scrambled in \a content (white space around it is
// ignored): an array when \a array is set, else an object. False when it is
// not; \a error then starts with \a what.
bool unscrambleDocument(const BoDecryption& bo, const QByteArray& content, const QString& what, bool array,
                        QJsonDocument& doc, QString& error)
{
    bool ok = false;
    const QByteArray json = bo.Cl_DecryptBytes(latin1(content.trimmed()), &ok);
    if (!ok) {
        error = QStringLiteral("%1 does not unscramble").arg(what);
        return false;
    }
    QJsonParseError parseError;
    doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("%1 is not JSON: %2 at offset %3")
                    .arg(what, parseError.errorString())
                    .arg(parseError.offset);
        return false;
    }
    if (doc.isArray() != array) {
        error = array ? QStringLiteral("%1 holds a JSON object, not an array").arg(what)
                      : QStringLiteral("%1 holds a JSON array, not an object").arg(what);
        return false;
    }
    return true;
}

} // namespace

KalDecryption* KalDecryption::getInstance()
{
    static KalDecryption instance;
    return &instance;
}

KalDecryption::KalDecryption() = default;
KalDecryption::~KalDecryption() = default;

/*!
  Reads bytes from \a stream up to a zero byte (consumed) or the end, and
  decodes them as UTF-8. Returns true when the string is not empty.
*/
bool KalDecryption::ReadString(QDataStream& stream, QString& out) const
{
    QByteArray bytes;
    char c = 0;
    while (stream.readRawData(&c, 1) == 1) {
        if (c == '\0')
            break;
        bytes.append(c);
    }
    out = QString::fromUtf8(bytes);
    return !out.isEmpty();
}

/*!
  Writes the UTF-8 bytes of \a text and a terminating zero byte, so that
  ReadString reads back \a text. Returns false, writing nothing, when \a text
  holds a zero character.
*/
bool KalDecryption::WriteString(QDataStream& stream, const QString& text) const
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        return false;
    bytes.append('\0');
    return stream.writeRawData(bytes.constData(), bytes.size()) == bytes.size();
}

QString KalDecryption::byteToStr(const QByteArray& bytes) const
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

QByteArray KalDecryption::strToByte(const QString& text) const
{
    return text.toUtf8();
}

/*!
  Parses \a content, the bytes of a ".xmdf" file: surrounding white space is
  ignored, the rest is unscrambled, parsed as a JSON object and each string
  value unscrambled. Keys read: "dbtype", "version", "filetype",
  "collection", "chname", "enname", "dylx", "filename", "paixu", "dbbzhk",
  "program", and "specslist", whose elements may hold "name", "kudbtype",
  "kuenname", "kuchname", "kucode", "sign", "earmark", "volume", "apptype".
  A missing key leaves the field empty. Appends one definition to \a list;
  false, with \a list unchanged, when any step fails.
*/
bool KalDecryption::DataDefInfoFromBytes(const QByteArray& content, QList<PrjDBDef::ProjectDataDef*>& list)
{
    const QString what = QStringLiteral("definition file");
    QJsonDocument doc;
    QString error;
    if (!unscrambleDocument(*this, content, what, false, doc, error)) {
        setError(error);
        return false;
    }
    const QJsonObject obj = doc.object();
    QStringList values;
    if (!unscrambleKeys(*this, obj, DefinitionFields::kDefKeys, values, error)) {
        setError(QStringLiteral("%1: %2").arg(what, error));
        return false;
    }
    const QJsonValue specsValue = obj.value(QStringLiteral("specslist"));
    if (!specsValue.isUndefined() && !specsValue.isArray()) {
        setError(QStringLiteral("%1: \"specslist\" is not an array").arg(what));
        return false;
    }
    QList<QStringList> specs;
    if (!unscrambleElements(*this, specsValue.toArray(), DefinitionFields::kSpecKeys, QStringLiteral("speciality"),
                            specs, error)) {
        setError(QStringLiteral("%1: %2").arg(what, error));
        return false;
    }

    auto* def = DefinitionFields::newDataDef(values);
    for (const QStringList& sv : qAsConst(specs))
        def->AppendSpecList(DefinitionFields::newSpecialInfo(sv));
    list.append(def);
    return true;
}

/*!
  The bytes of a ".xmdf" file for \a def: "filetype", "version", "dbtype"
  ("XM"/"DE"), "collection", "chname", "enname", "dylx", "filename" and
  "specslist" (each speciality's "name", "sign", "earmark", "volume"), and
  further "paixu", "dbbzhk", "program" and the speciality keys "kudbtype",
  "kuenname", "kuchname", "kucode", "apptype" when they are not empty, so
  that nothing the reader takes is lost. Each value is scrambled, then the
  compact JSON as a whole.
*/
QByteArray KalDecryption::DataDefInfoToBytes(const PrjDBDef::ProjectDataDef& def) const
{
    QJsonObject obj = scrambledObject(*this, DefinitionFields::kDefKeys, DefinitionFields::dataDefValues(def));
    QJsonArray specs;
    const QList<PrjDBDef::SpecialInfo*> infos = def.getSpecList();
    for (const PrjDBDef::SpecialInfo* info : infos)
        specs.append(scrambledObject(*this, DefinitionFields::kSpecKeys, DefinitionFields::specialInfoValues(*info)));
    obj.insert(QStringLiteral("specslist"), specs);
    return Cl_EncryptBytes(QJsonDocument(obj).toJson(QJsonDocument::Compact), oneTimeKeyFromClock()).toLatin1();
}

/*!
  Parses \a content, the bytes of a "WorksType.DAT" file: unscrambled, a
  JSON array of objects with "workname", "quota", "moneybase", "syssign",
  "specialsign", "fllb" (each scrambled; a missing key gives empty text).
  Appends every works type to \a list; false, with \a list unchanged, when
  any step fails.
*/
bool KalDecryption::WorksTypeFromBytes(const QByteArray& content, QList<PrjDBDef::WorksType*>& list)
{
    const QString what = QStringLiteral("works-type file");
    QJsonDocument doc;
    QString error;
    QList<QStringList> rows;
    if (!unscrambleDocument(*this, content, what, true, doc, error)) {
        setError(error);
        return false;
    }
    if (!unscrambleElements(*this, doc.array(), DefinitionFields::kWorksKeys, QStringLiteral("entry"), rows, error)) {
        setError(QStringLiteral("%1: %2").arg(what, error));
        return false;
    }
    for (const QStringList& values : qAsConst(rows))
        list.append(DefinitionFields::newWorksType(values));
    return true;
}

QByteArray KalDecryption::WorksTypeToBytes(const QList<PrjDBDef::WorksType*>& list) const
{
    QJsonArray arr;
    for (const PrjDBDef::WorksType* w : list) {
        if (w)
            arr.append(scrambledObject(*this, DefinitionFields::kWorksKeys, DefinitionFields::worksTypeValues(*w)));
    }
    return Cl_EncryptBytes(QJsonDocument(arr).toJson(QJsonDocument::Compact), oneTimeKeyFromClock()).toLatin1();
}

bool KalDecryption::OpenDataDefInfo(const QString& path, const QString& program, QList<PrjDBDef::ProjectDataDef*>& list,
                                    int type)
{
    Q_UNUSED(type)
    return openDataDefFile(path, program, list,
                           [this](const QByteArray& content, QList<PrjDBDef::ProjectDataDef*>& defs) {
                               return KalDecryption::DataDefInfoFromBytes(content, defs);
                           });
}

bool KalDecryption::OpenDataDefInfoCustom(const QString& path, QList<PrjDBDef::ProjectDataDef*>& list, int type)
{
    return KalDecryption::OpenDataDefInfo(path, QString(), list, type);
}

bool KalDecryption::saveBytes(const QString& path, const QByteArray& content)
{
    QString error;
    if (!si::saveFileAtomically(path, content, &error)) {
        setError(QStringLiteral("cannot write %1: %2").arg(path, error));
        return false;
    }
    return true;
}

bool KalDecryption::SaveDataDefInfo(const QString& path, const PrjDBDef::ProjectDataDef* def)
{
    if (!def) {
        setError(QStringLiteral("no definition to write to %1").arg(path));
        return false;
    }
    return saveBytes(path, DataDefInfoToBytes(*def));
}

bool KalDecryption::OpenWorksType(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& path,
                                  QList<PrjDBDef::WorksType*>& list)
{
    return openWorksTypeFile(
        defs, path, list,
        [this](const QByteArray& content, QList<PrjDBDef::WorksType*>& read) {
            return KalDecryption::WorksTypeFromBytes(content, read);
        },
        lcKalDecryption);
}

bool KalDecryption::SaveWorksType(const QString& path, const QList<PrjDBDef::WorksType*>& list)
{
    return saveBytes(path, WorksTypeToBytes(list));
}

bool KalDecryption::CheckWorksType(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& sign)
{
    return BoDecryption::CheckWorksType(defs, sign);
}
