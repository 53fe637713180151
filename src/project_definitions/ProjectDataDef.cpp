#include "project_definitions/ProjectDataDef.h"

#include "platform/zudera.h"
#include "project_definitions/SpecialInfo.h"

#include <QJsonArray>

namespace PrjDBDef {

ProjectDataDef::ProjectDataDef(QObject* parent)
    : QObject(parent)
{
}

ProjectDataDef::~ProjectDataDef()
{
    qDeleteAll(mSpecList);
}

/*!
  Sets the database type from its text: "XM" (bill database) gives 1, "DE"
  (norm database) gives 2, after trimming and upper-casing; anything else 0.
*/
void ProjectDataDef::setDbTypeFromStr(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("XM"))
        mDbType = DbXm;
    else if (t == QLatin1String("DE"))
        mDbType = DbDe;
    else
        mDbType = DbNone;
}

/*!
  "XM" for a bill database, "DE" for a norm database, otherwise empty text.
*/
QString ProjectDataDef::getDbTypeByStr() const
{
    switch (mDbType) {
    case DbXm:
        return QStringLiteral("XM");
    case DbDe:
        return QStringLiteral("DE");
    default:
        return QString();
    }
}

/*!
  The database file name: \a prefix followed by the SQLite suffix of the core
  library (C_Db_Sqlite_Suffix). An empty prefix becomes the type text, "_" and
  the English name, so a bill database "abc" gives "XM_abc" + suffix.
*/
QString ProjectDataDef::getDataBaseName(const QString& prefix) const
{
    QString name = prefix;
    if (name.isEmpty())
        name = getDbTypeByStr() + QLatin1Char('_') + mDbEnName;
    return name + QString::fromUtf8(C_Db_Sqlite_Suffix);
}

/*!
  \a dir and getDataBaseName() joined by one "/".
*/
QString ProjectDataDef::getDataBasePath(const QString& dir) const
{
    if (dir.isEmpty())
        return getDataBaseName();
    if (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')))
        return dir + getDataBaseName();
    return dir + QLatin1Char('/') + getDataBaseName();
}

bool ProjectDataDef::IsVirutalDataBase() const
{
    return mDbbzhk == QLatin1String("1");
}

int ProjectDataDef::GetPaiXu() const
{
    return mPaiXu.trimmed().toInt();
}

/*!
  True when one of the "|"-separated entries of the program field, trimmed,
  equals \a program. An empty \a program is never held.
*/
bool ProjectDataDef::HasProgram(const QString& program) const
{
    if (program.isEmpty())
        return false;
    const QStringList programs = mProgram.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& p : programs) {
        if (p.trimmed() == program)
            return true;
    }
    return false;
}

/*!
  The specialities whose application type contains \a text, in list order;
  all of them when \a text is empty. The definition keeps ownership.
*/
QList<SpecialInfo*> ProjectDataDef::getSpecList(const QString& text) const
{
    if (text.isEmpty())
        return mSpecList;
    QList<SpecialInfo*> result;
    for (SpecialInfo* info : mSpecList) {
        if (info->GetAppType().contains(text))
            result.append(info);
    }
    return result;
}

/*!
  True when \a earmark matches the start of \a code: an empty earmark, or one
  longer than \a code, never matches; each "?" needs a decimal digit at its
  position, "*" accepts any character, any other character must be equal.
  Characters of \a code beyond the earmark's length are not examined.
*/
bool ProjectDataDef::EarmarkMatches(const QString& earmark, const QString& code)
{
    if (earmark.isEmpty() || earmark.size() > code.size())
        return false;
    for (int i = 0; i < earmark.size(); ++i) {
        const QChar e = earmark.at(i);
        const QChar c = code.at(i);
        if (e == QLatin1Char('?')) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        } else if (e != QLatin1Char('*') && e != c) {
            return false;
        }
    }
    return true;
}

/*!
  The first speciality whose earmark matches the start of \a code (see
  EarmarkMatches()); null when none does.
*/
SpecialInfo* ProjectDataDef::GetSpecialInfoByCode(const QString& code) const
{
    for (SpecialInfo* info : mSpecList) {
        if (EarmarkMatches(info->getEarmark(), code))
            return info;
    }
    return nullptr;
}

void ProjectDataDef::AppendSpecList(SpecialInfo* info)
{
    if (!info || mSpecList.contains(info))
        return;
    info->setParent(nullptr);
    mSpecList.append(info);
}

void ProjectDataDef::setSpecList(const QList<SpecialInfo*>& list)
{
    const QList<SpecialInfo*> old = mSpecList;
    mSpecList.clear();
    for (SpecialInfo* info : list)
        AppendSpecList(info);
    for (SpecialInfo* info : old) {
        if (!mSpecList.contains(info))
            delete info;
    }
}

/*!
  Writes the twelve fields into \a obj under the transfer keys; "mSpecList"
  is an array with one speciality object each.
*/
void ProjectDataDef::toJson(QJsonObject& obj) const
{
    obj.insert(QStringLiteral("mDbType"), mDbType);
    obj.insert(QStringLiteral("mVersion"), mVersion);
    obj.insert(QStringLiteral("mFileType"), mFileType);
    obj.insert(QStringLiteral("mCollection"), mCollection);
    obj.insert(QStringLiteral("mDbChName"), mDbChName);
    obj.insert(QStringLiteral("mDbEnName"), mDbEnName);
    obj.insert(QStringLiteral("mDylx"), mDylx);
    obj.insert(QStringLiteral("mFileName"), mFileName);
    obj.insert(QStringLiteral("mDbbzhk"), mDbbzhk);
    obj.insert(QStringLiteral("mProgram"), mProgram);
    obj.insert(QStringLiteral("mPaiXu"), mPaiXu);
    QJsonArray specs;
    for (const SpecialInfo* info : mSpecList) {
        QJsonObject o;
        info->toJson(o);
        specs.append(o);
    }
    obj.insert(QStringLiteral("mSpecList"), specs);
}

/*!
  Reads the twelve fields from the transfer keys of \a obj: a missing key
  gives 0 or empty text, and the specialities are replaced by those of
  "mSpecList" (elements that are not objects are skipped).
*/
void ProjectDataDef::fromJson(const QJsonObject& obj)
{
    mDbType = obj.value(QStringLiteral("mDbType")).toInt();
    mVersion = obj.value(QStringLiteral("mVersion")).toString();
    mFileType = obj.value(QStringLiteral("mFileType")).toString();
    mCollection = obj.value(QStringLiteral("mCollection")).toString();
    mDbChName = obj.value(QStringLiteral("mDbChName")).toString();
    mDbEnName = obj.value(QStringLiteral("mDbEnName")).toString();
    mDylx = obj.value(QStringLiteral("mDylx")).toString();
    mFileName = obj.value(QStringLiteral("mFileName")).toString();
    mDbbzhk = obj.value(QStringLiteral("mDbbzhk")).toString();
    mProgram = obj.value(QStringLiteral("mProgram")).toString();
    mPaiXu = obj.value(QStringLiteral("mPaiXu")).toString();
    QList<SpecialInfo*> specs;
    const QJsonArray arr = obj.value(QStringLiteral("mSpecList")).toArray();
    for (const QJsonValue& v : arr) {
        if (!v.isObject())
            continue;
        auto* info = new SpecialInfo;
        info->fromJson(v.toObject());
        specs.append(info);
    }
    setSpecList(specs);
}

bool ProjectDataDef::sameAs(const ProjectDataDef& other) const
{
    if (mDbType != other.mDbType || mVersion != other.mVersion || mFileType != other.mFileType ||
        mCollection != other.mCollection || mDbChName != other.mDbChName || mDbEnName != other.mDbEnName ||
        mDylx != other.mDylx || mFileName != other.mFileName || mDbbzhk != other.mDbbzhk ||
        mProgram != other.mProgram || mPaiXu != other.mPaiXu || mSpecList.size() != other.mSpecList.size())
        return false;
    for (int i = 0; i < mSpecList.size(); ++i) {
        if (!mSpecList.at(i)->sameAs(*other.mSpecList.at(i)))
            return false;
    }
    return true;
}

} // namespace PrjDBDef
