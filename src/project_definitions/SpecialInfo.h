#pragma once

#include "sharedinterface_export.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace PrjDBDef {

/**
 * One speciality served by a project database: its name, sign, code pattern
 * (earmark), volume and the library it draws on.
 *
 * Transfer keys (toJson/fromJson): "m_name", "m_sign", "m_earmark",
 * "m_volume", "m_BDBJ", "mKuDbtype", "mKuEnName", "mKuChName", "mKuCode",
 * "mAppType". Definition-file keys: "name", "sign", "earmark", "volume",
 * "kudbtype", "kuenname", "kuchname", "kucode", "apptype".
 */
class SHAREDINTERFACE_EXPORT SpecialInfo : public QObject
{
    Q_OBJECT
public:
    /// An empty speciality owned by parent.
    explicit SpecialInfo(QObject* parent = nullptr);
    ~SpecialInfo() override;

    /// @{
    /// The name and the sign of the speciality: read or set.
    QString getName() const { return m_name; }
    void setName(const QString& value) { m_name = value; }
    QString getSign() const { return m_sign; }
    void setSign(const QString& value) { m_sign = value; }
    /// @}
    /// The code pattern: "?" a decimal digit, "*" any character, others themselves.
    QString getEarmark() const { return m_earmark; }
    /// Sets the code pattern.
    void setEarmark(const QString& value) { m_earmark = value; }
    /// @{
    /// The other fields (see the keys above): read or set.
    QString getVolume() const { return m_volume; }
    void setVolume(const QString& value) { m_volume = value; }
    bool getBDBJ() const { return m_BDBJ; }
    void setBDBJ(bool value) { m_BDBJ = value; }
    QString GetKuDbtype() const { return mKuDbtype; }
    void SetKuDbtype(const QString& value) { mKuDbtype = value; }
    QString GetKuEnName() const { return mKuEnName; }
    void SetKuEnName(const QString& value) { mKuEnName = value; }
    QString GetKuChName() const { return mKuChName; }
    void SetKuChName(const QString& value) { mKuChName = value; }
    QString GetKuCode() const { return mKuCode; }
    void SetKuCode(const QString& value) { mKuCode = value; }
    QString GetAppType() const { return mAppType; }
    void SetAppType(const QString& value) { mAppType = value; }
    /// @}

    /// Writes every field into \a obj under its transfer key.
    void toJson(QJsonObject& obj) const;
    /// Reads every field from \a obj; a missing key gives empty text (false for "m_BDBJ").
    void fromJson(const QJsonObject& obj);

    /// A new speciality with the same fields, owned by \a parent.
    SpecialInfo* clone(QObject* parent = nullptr) const;
    /// True when every field equals that of \a other.
    bool sameAs(const SpecialInfo& other) const;

private:
    QString m_name;
    QString m_sign;
    QString m_earmark;
    QString m_volume;
    bool m_BDBJ = false;
    QString mKuDbtype;
    QString mKuEnName;
    QString mKuChName;
    QString mKuCode;
    QString mAppType;
};

} // namespace PrjDBDef
