#include "project_definitions/SpecialInfo.h"

namespace PrjDBDef {

SpecialInfo::SpecialInfo(QObject* parent)
    : QObject(parent)
{
}

SpecialInfo::~SpecialInfo() = default;

/*!
  Writes the ten fields into \a obj under the transfer keys ("m_name" ...
  "mAppType"); other keys of \a obj stay.
*/
void SpecialInfo::toJson(QJsonObject& obj) const
{
    obj.insert(QStringLiteral("m_name"), m_name);
    obj.insert(QStringLiteral("m_sign"), m_sign);
    obj.insert(QStringLiteral("m_earmark"), m_earmark);
    obj.insert(QStringLiteral("m_volume"), m_volume);
    obj.insert(QStringLiteral("m_BDBJ"), m_BDBJ);
    obj.insert(QStringLiteral("mKuDbtype"), mKuDbtype);
    obj.insert(QStringLiteral("mKuEnName"), mKuEnName);
    obj.insert(QStringLiteral("mKuChName"), mKuChName);
    obj.insert(QStringLiteral("mKuCode"), mKuCode);
    obj.insert(QStringLiteral("mAppType"), mAppType);
}

/*!
  Reads the ten fields from the transfer keys of \a obj. A missing or
  non-text value gives empty text; "m_BDBJ" is false unless it is true.
*/
void SpecialInfo::fromJson(const QJsonObject& obj)
{
    m_name = obj.value(QStringLiteral("m_name")).toString();
    m_sign = obj.value(QStringLiteral("m_sign")).toString();
    m_earmark = obj.value(QStringLiteral("m_earmark")).toString();
    m_volume = obj.value(QStringLiteral("m_volume")).toString();
    m_BDBJ = obj.value(QStringLiteral("m_BDBJ")).toBool();
    mKuDbtype = obj.value(QStringLiteral("mKuDbtype")).toString();
    mKuEnName = obj.value(QStringLiteral("mKuEnName")).toString();
    mKuChName = obj.value(QStringLiteral("mKuChName")).toString();
    mKuCode = obj.value(QStringLiteral("mKuCode")).toString();
    mAppType = obj.value(QStringLiteral("mAppType")).toString();
}

SpecialInfo* SpecialInfo::clone(QObject* parent) const
{
    auto* copy = new SpecialInfo(parent);
    copy->m_name = m_name;
    copy->m_sign = m_sign;
    copy->m_earmark = m_earmark;
    copy->m_volume = m_volume;
    copy->m_BDBJ = m_BDBJ;
    copy->mKuDbtype = mKuDbtype;
    copy->mKuEnName = mKuEnName;
    copy->mKuChName = mKuChName;
    copy->mKuCode = mKuCode;
    copy->mAppType = mAppType;
    return copy;
}

bool SpecialInfo::sameAs(const SpecialInfo& other) const
{
    return m_name == other.m_name && m_sign == other.m_sign && m_earmark == other.m_earmark &&
           m_volume == other.m_volume && m_BDBJ == other.m_BDBJ && mKuDbtype == other.mKuDbtype &&
           mKuEnName == other.mKuEnName && mKuChName == other.mKuChName && mKuCode == other.mKuCode &&
           mAppType == other.mAppType;
}

} // namespace PrjDBDef
