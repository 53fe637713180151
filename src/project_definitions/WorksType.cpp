/*
 * Converts a works type to and from a JSON object under its six transfer keys, and compares two
 * works types field by field.
 */
#include "project_definitions/WorksType.h"

namespace PrjDBDef {

WorksType::WorksType(QObject* parent)
    : QObject(parent)
{
}

WorksType::~WorksType() = default;

// Other keys already in obj stay; a value already stored under one of these six keys is replaced.
void WorksType::toJson(QJsonObject& obj) const
{
    obj.insert(QStringLiteral("mWorkName"), mWorkName);
    obj.insert(QStringLiteral("mQuota"), mQuota);
    obj.insert(QStringLiteral("mMoneyBase"), mMoneyBase);
    obj.insert(QStringLiteral("mSysSign"), mSysSign);
    obj.insert(QStringLiteral("mSpecialSign"), mSpecialSign);
    obj.insert(QStringLiteral("mFlLb"), mFlLb);
}

// Every field is overwritten, so a key absent from obj clears whatever that field held before.
void WorksType::fromJson(const QJsonObject& obj)
{
    mWorkName = obj.value(QStringLiteral("mWorkName")).toString();
    mQuota = obj.value(QStringLiteral("mQuota")).toString();
    mMoneyBase = obj.value(QStringLiteral("mMoneyBase")).toString();
    mSysSign = obj.value(QStringLiteral("mSysSign")).toString();
    mSpecialSign = obj.value(QStringLiteral("mSpecialSign")).toString();
    mFlLb = obj.value(QStringLiteral("mFlLb")).toString();
}

// Fields are compared as exact text, so "a|b" and "b|a" in mSpecialSign count as different.
bool WorksType::sameAs(const WorksType& other) const
{
    return mWorkName == other.mWorkName && mQuota == other.mQuota && mMoneyBase == other.mMoneyBase &&
           mSysSign == other.mSysSign && mSpecialSign == other.mSpecialSign && mFlLb == other.mFlLb;
}

} // namespace PrjDBDef
