#pragma once

#include "project_definitions/BoDecryption.h"

/**
 * Reader and writer of the current generation of data-definition files
 * (".xmdf") and works-type files ("WorksType.DAT").
 *
 * Such a file is the UTF-8 text of Cl_Encrypt applied to compact JSON: an
 * object for a definition, an array of objects for works types. Every string
 * value inside is itself scrambled with Cl_Encrypt.
 *
 * \code
 * auto* kal = KalDecryption::getInstance();
 * QList<PrjDBDef::ProjectDataDef*> defs;
 * if (!kal->OpenDataDefInfoCustom(path, defs, 0))
 *     qWarning() << kal->errorString();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT KalDecryption : public BoDecryption
{
public:
    /// The process-wide reader and writer of the current generation.
    static KalDecryption* getInstance();
    ~KalDecryption() override;

    /// Reads bytes up to a zero byte as UTF-8; true when the string is not empty.
    bool ReadString(QDataStream& stream, QString& out) const override;
    /// Writes the UTF-8 bytes and a zero byte; false when the text holds a zero character.
    bool WriteString(QDataStream& stream, const QString& text) const override;
    /// UTF-8.
    QString byteToStr(const QByteArray& bytes) const override;
    /// UTF-8.
    QByteArray strToByte(const QString& text) const override;

    /// Reads a current-generation definition file; see BoDecryption::OpenDataDefInfo.
    bool OpenDataDefInfo(const QString& path, const QString& program, QList<PrjDBDef::ProjectDataDef*>& list,
                         int type = 0) override;
    /// Reads the definition file at \a path, every definition in it; as OpenDataDefInfo.
    bool OpenDataDefInfoCustom(const QString& path, QList<PrjDBDef::ProjectDataDef*>& list, int type = 0);
    /**
     * Writes \a def as a current-generation definition file at \a path,
     * replacing it atomically. False, leaving an existing file as it was,
     * when \a def is null or the file cannot be written.
     */
    bool SaveDataDefInfo(const QString& path, const PrjDBDef::ProjectDataDef* def);
    /// Reads a current-generation works-type file; see BoDecryption::OpenWorksType.
    bool OpenWorksType(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& path,
                       QList<PrjDBDef::WorksType*>& list) override;
    /// Writes \a list as a current-generation works-type file, atomically; false on a write failure.
    bool SaveWorksType(const QString& path, const QList<PrjDBDef::WorksType*>& list);
    /// The same rule as BoDecryption::CheckWorksType.
    bool CheckWorksType(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& sign) override;

    /// Parses the content of a current-generation definition file, appending the definition.
    bool DataDefInfoFromBytes(const QByteArray& content, QList<PrjDBDef::ProjectDataDef*>& list) override;
    /// Parses the content of a current-generation works-type file, appending every works type.
    bool WorksTypeFromBytes(const QByteArray& content, QList<PrjDBDef::WorksType*>& list) override;
    /// The content of a current-generation definition file for \a def.
    QByteArray DataDefInfoToBytes(const PrjDBDef::ProjectDataDef& def) const;
    /// The content of a current-generation works-type file for \a list.
    QByteArray WorksTypeToBytes(const QList<PrjDBDef::WorksType*>& list) const;

protected:
    KalDecryption();

private:
    bool saveBytes(const QString& path, const QByteArray& content);
};
