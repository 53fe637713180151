#pragma once

#include "sharedinterface_export.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace PrjDBDef {

/**
 * One works type of a product mode (a line of "WorksType.DAT").
 *
 * Transfer keys: "mWorkName", "mQuota", "mMoneyBase", "mSysSign",
 * "mSpecialSign", "mFlLb". File keys: "workname", "quota", "moneybase",
 * "syssign", "specialsign", "fllb".
 */
class SHAREDINTERFACE_EXPORT WorksType : public QObject
{
    Q_OBJECT
public:
    /// An empty works type owned by parent.
    explicit WorksType(QObject* parent = nullptr);
    ~WorksType() override;

    /// The works name (file key "workname").
    QString mWorkName;
    /// File key "quota".
    QString mQuota;
    /// File key "moneybase".
    QString mMoneyBase;
    /// File key "syssign".
    QString mSysSign;
    QString mSpecialSign; ///< speciality signs separated by "|", or "任意" (any)
    /// File key "fllb".
    QString mFlLb;

    /// Writes every field into \a obj under its transfer key.
    void toJson(QJsonObject& obj) const;
    /// Reads every field from the transfer keys of \a obj; a missing key gives empty text.
    void fromJson(const QJsonObject& obj);
    /// True when every field equals that of \a other.
    bool sameAs(const WorksType& other) const;
};

} // namespace PrjDBDef
