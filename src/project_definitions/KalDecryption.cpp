#include "project_definitions/KalDecryption.h"

#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcKalDecryption, "project_definitions.KalDecryption")

namespace {

// The file keys of a definition and of a speciality, as the reader takes them.
const char* const kDefKeys[] = {"dbtype", "version",  "filetype", "collection", "chname", "enname",
                                "dylx",   "filename", "paixu",    "dbbzhk",     "program"};
const char* const kSpecKeys[] = {"name", "kudbtype", "kuenname", "kuchname", "kucode",
                                 "sign", "earmark",  "volume",   "apptype"};
const char* const kWorksKeys[] = {"workname", "quota", "moneybase", "syssign", "specialsign", "fllb"};

// Unscrambles the string values of \a obj under \a keys into \a values; a
// missing key gives empty text. False when a present value is not a
// scrambled string.
template <size_t N>
bool unscrambleKeys(const BoDecryption& bo, const QJsonObject& obj, const char* const (&keys)[N],
                    QHash<QString, QString>& values, QString& error)
{
    for (const char* key : keys) {
        const QString k = QLatin1String(key);
        const auto it = obj.constFind(k);
        if (it == obj.constEnd())
            continue;
        bool ok = false;
        const QString text = it->isString() ? bo.Cl_Decrypt(it->toString(), &ok) : QString();
        if (!ok) {
            error = QStringLiteral("the value of \"%1\" is not a scrambled string").arg(k);
            return false;
        }
        values.insert(k, text);
    }
    return true;
}

// Every byte as one character, zero bytes included (so that content with a
// zero byte never passes for the digits in front of it).
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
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
    bool ok = false;
    const QByteArray json = Cl_DecryptBytes(latin1(content.trimmed()), &ok);
    if (!ok) {
        setError(QStringLiteral("definition file does not unscramble"));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(QStringLiteral("definition file is not JSON: %1 at offset %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset));
        return false;
    }
    if (!doc.isObject()) {
        setError(QStringLiteral("definition file holds a JSON array, not an object"));
        return false;
    }
    const QJsonObject obj = doc.object();
    QHash<QString, QString> v;
    QString error;
    if (!unscrambleKeys(*this, obj, kDefKeys, v, error)) {
        setError(QStringLiteral("definition file: %1").arg(error));
        return false;
    }
    const QJsonValue specsValue = obj.value(QStringLiteral("specslist"));
    if (!specsValue.isUndefined() && !specsValue.isArray()) {
        setError(QStringLiteral("definition file: \"specslist\" is not an array"));
        return false;
    }
    QList<QHash<QString, QString>> specs;
    const QJsonArray specsArray = specsValue.toArray();
    for (const QJsonValue& s : specsArray) {
        QHash<QString, QString> sv;
        if (!s.isObject() || !unscrambleKeys(*this, s.toObject(), kSpecKeys, sv, error)) {
            setError(QStringLiteral("definition file: speciality %1: %2")
                         .arg(specs.size() + 1)
                         .arg(s.isObject() ? error : QStringLiteral("not an object")));
            return false;
        }
        specs.append(sv);
    }

    auto* def = new PrjDBDef::ProjectDataDef;
    def->setDbTypeFromStr(v.value(QStringLiteral("dbtype")));
    def->mVersion = v.value(QStringLiteral("version"));
    def->mFileType = v.value(QStringLiteral("filetype"));
    def->mCollection = v.value(QStringLiteral("collection"));
    def->mDbChName = v.value(QStringLiteral("chname"));
    def->mDbEnName = v.value(QStringLiteral("enname"));
    def->mDylx = v.value(QStringLiteral("dylx"));
    def->mFileName = v.value(QStringLiteral("filename"));
    def->mPaiXu = v.value(QStringLiteral("paixu"));
    def->mDbbzhk = v.value(QStringLiteral("dbbzhk"));
    def->mProgram = v.value(QStringLiteral("program"));
    for (const QHash<QString, QString>& sv : qAsConst(specs)) {
        auto* info = new PrjDBDef::SpecialInfo;
        info->setName(sv.value(QStringLiteral("name")));
        info->SetKuDbtype(sv.value(QStringLiteral("kudbtype")));
        info->SetKuEnName(sv.value(QStringLiteral("kuenname")));
        info->SetKuChName(sv.value(QStringLiteral("kuchname")));
        info->SetKuCode(sv.value(QStringLiteral("kucode")));
        info->setSign(sv.value(QStringLiteral("sign")));
        info->setEarmark(sv.value(QStringLiteral("earmark")));
        info->setVolume(sv.value(QStringLiteral("volume")));
        info->SetAppType(sv.value(QStringLiteral("apptype")));
        def->AppendSpecList(info);
    }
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
    auto put = [this](QJsonObject& o, const char* key, const QString& value) {
        o.insert(QLatin1String(key), Cl_Encrypt(value));
    };
    auto putIfAny = [&put](QJsonObject& o, const char* key, const QString& value) {
        if (!value.isEmpty())
            put(o, key, value);
    };
    QJsonObject obj;
    put(obj, "filetype", def.mFileType);
    put(obj, "version", def.mVersion);
    put(obj, "dbtype", def.getDbTypeByStr());
    put(obj, "collection", def.mCollection);
    put(obj, "chname", def.mDbChName);
    put(obj, "enname", def.mDbEnName);
    put(obj, "dylx", def.mDylx);
    put(obj, "filename", def.mFileName);
    putIfAny(obj, "paixu", def.mPaiXu);
    putIfAny(obj, "dbbzhk", def.mDbbzhk);
    putIfAny(obj, "program", def.mProgram);
    QJsonArray specs;
    const QList<PrjDBDef::SpecialInfo*> infos = def.getSpecList();
    for (const PrjDBDef::SpecialInfo* info : infos) {
        QJsonObject s;
        put(s, "name", info->getName());
        put(s, "sign", info->getSign());
        put(s, "earmark", info->getEarmark());
        put(s, "volume", info->getVolume());
        putIfAny(s, "kudbtype", info->GetKuDbtype());
        putIfAny(s, "kuenname", info->GetKuEnName());
        putIfAny(s, "kuchname", info->GetKuChName());
        putIfAny(s, "kucode", info->GetKuCode());
        putIfAny(s, "apptype", info->GetAppType());
        specs.append(s);
    }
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
    bool ok = false;
    const QByteArray json = Cl_DecryptBytes(latin1(content.trimmed()), &ok);
    if (!ok) {
        setError(QStringLiteral("works-type file does not unscramble"));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(QStringLiteral("works-type file is not JSON: %1 at offset %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset));
        return false;
    }
    if (!doc.isArray()) {
        setError(QStringLiteral("works-type file holds a JSON object, not an array"));
        return false;
    }
    QList<QHash<QString, QString>> rows;
    const QJsonArray arr = doc.array();
    QString error;
    for (const QJsonValue& e : arr) {
        QHash<QString, QString> v;
        if (!e.isObject() || !unscrambleKeys(*this, e.toObject(), kWorksKeys, v, error)) {
            setError(QStringLiteral("works-type file: entry %1: %2")
                         .arg(rows.size() + 1)
                         .arg(e.isObject() ? error : QStringLiteral("not an object")));
            return false;
        }
        rows.append(v);
    }
    for (const QHash<QString, QString>& v : qAsConst(rows)) {
        auto* w = new PrjDBDef::WorksType;
        w->mWorkName = v.value(QStringLiteral("workname"));
        w->mQuota = v.value(QStringLiteral("quota"));
        w->mMoneyBase = v.value(QStringLiteral("moneybase"));
        w->mSysSign = v.value(QStringLiteral("syssign"));
        w->mSpecialSign = v.value(QStringLiteral("specialsign"));
        w->mFlLb = v.value(QStringLiteral("fllb"));
        list.append(w);
    }
    return true;
}

QByteArray KalDecryption::WorksTypeToBytes(const QList<PrjDBDef::WorksType*>& list) const
{
    QJsonArray arr;
    for (const PrjDBDef::WorksType* w : list) {
        if (!w)
            continue;
        QJsonObject o;
        o.insert(QStringLiteral("workname"), Cl_Encrypt(w->mWorkName));
        o.insert(QStringLiteral("quota"), Cl_Encrypt(w->mQuota));
        o.insert(QStringLiteral("moneybase"), Cl_Encrypt(w->mMoneyBase));
        o.insert(QStringLiteral("syssign"), Cl_Encrypt(w->mSysSign));
        o.insert(QStringLiteral("specialsign"), Cl_Encrypt(w->mSpecialSign));
        o.insert(QStringLiteral("fllb"), Cl_Encrypt(w->mFlLb));
        arr.append(o);
    }
    return Cl_EncryptBytes(QJsonDocument(arr).toJson(QJsonDocument::Compact), oneTimeKeyFromClock()).toLatin1();
}

bool KalDecryption::OpenDataDefInfo(const QString& path, const QString& program, QList<PrjDBDef::ProjectDataDef*>& list,
                                    int type)
{
    QByteArray content;
    if (!readFile(path, content))
        return false;
    QList<PrjDBDef::ProjectDataDef*> defs;
    if (!KalDecryption::DataDefInfoFromBytes(content, defs)) {
        prefixError(path);
        return false;
    }
    Q_UNUSED(type)
    for (PrjDBDef::ProjectDataDef* def : defs) {
        if (program.isEmpty() || def->HasProgram(program))
            list.append(def);
        else
            delete def;
    }
    return true;
}

bool KalDecryption::OpenDataDefInfoCustom(const QString& path, QList<PrjDBDef::ProjectDataDef*>& list, int type)
{
    return KalDecryption::OpenDataDefInfo(path, QString(), list, type);
}

bool KalDecryption::saveBytes(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    if (file.write(content) != content.size() || !file.commit()) {
        setError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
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
    QByteArray content;
    if (!readFile(path, content))
        return false;
    QList<PrjDBDef::WorksType*> read;
    if (!KalDecryption::WorksTypeFromBytes(content, read)) {
        prefixError(path);
        return false;
    }
    for (PrjDBDef::WorksType* w : read) {
        if (CheckWorksType(defs, w->mSpecialSign)) {
            list.append(w);
        } else {
            qCWarning(lcKalDecryption) << "works type" << w->mWorkName << "of" << path
                                       << "names no speciality of the definitions:" << w->mSpecialSign;
            delete w;
        }
    }
    return true;
}

bool KalDecryption::SaveWorksType(const QString& path, const QList<PrjDBDef::WorksType*>& list)
{
    return saveBytes(path, WorksTypeToBytes(list));
}

bool KalDecryption::CheckWorksType(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& sign)
{
    return BoDecryption::CheckWorksType(defs, sign);
}
