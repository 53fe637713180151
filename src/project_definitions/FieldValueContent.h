#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>

/**
 * One predefined value of a project parameter (such as the region), a
 * record of a field-value file.
 *
 * A record on disk: ProgrameName, Content (each UTF-8 bytes and a zero
 * byte), SysFlag (4 bytes, little-endian), SysId (bytes and a zero byte),
 * IntOrder (4 bytes, little-endian). Strings that are not valid UTF-8 are
 * read as GBK.
 */
class SHAREDINTERFACE_EXPORT FieldValueContent
{
public:
    /// @{
    /// The fields of the record: read, or set (a setter always answers true).
    int GetSysFlag() const { return m_SysFlag; }
    bool SetSysFlag(int value);
    QString GetProgrameName() const { return m_ProgrameName; }
    bool SetProgrameName(const QString& value);
    QString GetContent() const { return m_Content; }
    bool SetContent(const QString& value);
    QString GetSysId() const { return m_SysId; }
    bool SetSysId(const QString& value);
    int GetIntOrder() const { return m_IntOrder; }
    bool SetIntOrder(int value);
    /// @}

    /// Reads one record from \a stream; false (record unchanged) when a field is cut short.
    bool ReadFormStream(QDataStream& stream);
    /// Writes the record to \a stream; false when a text holds a zero character or writing fails.
    bool WritetoStream(QDataStream& stream) const;

    /// Writes \a list as a field-value file at \a path, atomically; false when it cannot be written.
    static bool WriteContents(const QString& path, const QList<FieldValueContent>& list);

    /// True when \a bytes are not valid UTF-8 (and so are taken as GBK).
    static bool isGbk(const QByteArray& bytes);
    /// \a bytes decoded as UTF-8 when valid, else as GBK.
    static QString GetCorrectGBK(const QByteArray& bytes);

    /// @{
    /// Equal when every field is equal; operator!= is its negation.
    bool operator==(const FieldValueContent& other) const;
    bool operator!=(const FieldValueContent& other) const { return !(*this == other); }
    /// @}

private:
    int m_SysFlag = 0;
    QString m_ProgrameName;
    QString m_Content;
    QString m_SysId;
    int m_IntOrder = 0;
};
