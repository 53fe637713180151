#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLoggingCategory;

namespace PrjDBDef {
class ProjectDataDef;
class WorksType;
} // namespace PrjDBDef

/**
 * Reader of the previous generation of data-definition and works-type files,
 * and the string scrambling (Cl_Encrypt/Cl_Decrypt) that both generations
 * share. KalDecryption derives from it for the current generation.
 *
 * A previous-generation file is a QDataStream of strings, each a run of
 * 16-bit units whose low byte is a byte of GBK text, ended by a unit with a
 * zero low byte. Each string is one scrambled line; docs/project_definitions.md
 * gives the line layout.
 *
 * The scrambling obfuscates; it is not encryption. Its fixed key and three
 * parameters are settings, one set for the whole process (shared by this
 * reader and the current-generation one): the defaults below, overridden by
 * the section [Scramble] of `<application directory>/cfg/DataDefine.ini` (keys
 * FixedKey, Param1, Param2, Param3, each 0 to 65535) when that file exists.
 *
 * \code
 * QList<PrjDBDef::ProjectDataDef*> defs;
 * if (BoDecryption::getInstance()->OpenDataDefInfoByNoBusiness(path, defs)) ...
 * \endcode
 */
class SHAREDINTERFACE_EXPORT BoDecryption
{
public:
    /// The fixed key and the three parameters of the stream routine.
    struct ScrambleParameters
    {
        int fixedKey = 0; ///< enciphers the one-time key inside the output
        int param1 = 0;   ///< mixed into the starting state
        int param2 = 0;   ///< multiplier of the state
        int param3 = 0;   ///< increment of the state
    };

    /// The process-wide reader of the previous generation.
    static BoDecryption* getInstance();
    virtual ~BoDecryption();

    /// The built-in defaults of the scrambling settings.
    static ScrambleParameters defaultScrambleParameters();
    /// `<application directory>/cfg/DataDefine.ini`, where the settings may be overridden.
    static QString scrambleSettingsPath();
    /// The scrambling settings of every reader of the process (both generations): those set last,
    /// else those of scrambleSettingsPath() read at the first call made with an application object,
    /// else the defaults.
    ScrambleParameters scrambleParameters() const;
    /// Replaces the scrambling settings of every reader of the process (values are taken modulo 65536).
    void setScrambleParameters(const ScrambleParameters& params);
    /// Reads scrambleSettingsPath() again for every reader; false, changing nothing, without an
    /// application object.
    static bool reloadScrambleSettings();

    /// \a text scrambled into printable digits under a one-time key taken from the clock.
    QString Cl_Encrypt(const QString& text) const;
    /// The bytes \a plain scrambled under the one-time key \a oneTimeKey (0 to 65535).
    QString Cl_EncryptBytes(const QByteArray& plain, int oneTimeKey) const;
    /// Reverses Cl_Encrypt: UTF-8 text (GBK when not valid UTF-8); empty text and *ok false on bad input.
    QString Cl_Decrypt(const QString& text, bool* ok = nullptr) const;
    /// Reverses Cl_EncryptBytes; empty bytes and *ok false on bad input.
    QByteArray Cl_DecryptBytes(const QString& text, bool* ok = nullptr) const;

    /// Reads one string of this generation from \a stream; true when it is not empty.
    virtual bool ReadString(QDataStream& stream, QString& out) const;
    /// Writes one string of this generation; false when it holds a zero character.
    virtual bool WriteString(QDataStream& stream, const QString& text) const;
    /// The text of bytes in this generation's encoding (GBK here).
    virtual QString byteToStr(const QByteArray& bytes) const;
    /// The bytes of a text in this generation's encoding (GBK here).
    virtual QByteArray strToByte(const QString& text) const;

    /**
     * Reads the definition file at \a path and appends its definitions whose
     * program field holds \a program (all of them for an empty \a program) to
     * \a list, which takes ownership. \a type says which of the store's lists
     * they are for (0 definitions, 1 display definitions); the file reads
     * the same either way. False, with \a list unchanged, when the file
     * cannot be read or parsed.
     */
    virtual bool OpenDataDefInfo(const QString& path, const QString& program, QList<PrjDBDef::ProjectDataDef*>& list,
                                 int type = 0);
    /// Reads a previous-generation definition file at \a path, every definition; as OpenDataDefInfo.
    bool OpenDataDefInfoByNoBusiness(const QString& path, QList<PrjDBDef::ProjectDataDef*>& list);
    /**
     * Reads the works-type file at \a path and appends to \a list (which takes
     * ownership) each works type that passes CheckWorksType against \a defs.
     * False, with \a list unchanged, when the file cannot be read or parsed.
     */
    virtual bool OpenWorksType(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& path,
                               QList<PrjDBDef::WorksType*>& list);
    /**
     * True when a works type with the special sign \a sign fits \a defs: the
     * sign is empty or "任意" (any), \a defs is empty, or one of the
     * "|"-separated signs is the sign of a speciality of one definition.
     */
    virtual bool CheckWorksType(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& sign);

    /// Parses the content of a definition file of this generation; as OpenDataDefInfo without the filter.
    virtual bool DataDefInfoFromBytes(const QByteArray& content, QList<PrjDBDef::ProjectDataDef*>& list);
    /// Parses the content of a works-type file of this generation, appending every works type.
    virtual bool WorksTypeFromBytes(const QByteArray& content, QList<PrjDBDef::WorksType*>& list);

    /// A description of the last failure of this object.
    QString errorString() const { return m_error; }

protected:
    BoDecryption();

    /// The stream routine: enciphers \a data from the state \a k1 with multiplier \a k2 and increment \a k3.
    static QByteArray Encrypt(const QByteArray& data, int k1, int k2, int k3);
    /// Reverses Encrypt with the same three numbers.
    static QByteArray Decrypt(const QByteArray& data, int k1, int k2, int k3);
    /// Bytes as their three-digit decimal codes.
    static QString cl_chartobytestr(const QByteArray& bytes);
    /// Three-digit decimal codes back to bytes; false for anything else.
    static bool cl_bytestrtochar(const QString& text, int from, QByteArray& out);

    /// A one-time key from the current date and time.
    static int oneTimeKeyFromClock();
    /// Records message as the last failure (error()) and writes it as a warning.
    void setError(const QString& message) const;
    /// Puts "\a path: " in front of the last failure.
    void prefixError(const QString& path) const { m_error = path + QStringLiteral(": ") + m_error; }
    /// Reads the whole file path into content; false, with the failure recorded, when it
    /// cannot be opened or read.
    bool readFile(const QString& path, QByteArray& content) const;

    /// Parses file content, appending what it holds to the list (DataDefInfoFromBytes, WorksTypeFromBytes).
    template <class T> using Parser = std::function<bool(const QByteArray& content, QList<T*>& list)>;
    /// OpenDataDefInfo, with \a parse reading the content of the file.
    bool openDataDefFile(const QString& path, const QString& program, QList<PrjDBDef::ProjectDataDef*>& list,
                         const Parser<PrjDBDef::ProjectDataDef>& parse);
    /// OpenWorksType, with \a parse reading the content of the file; works types left out are reported to \a log.
    bool openWorksTypeFile(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& path,
                           QList<PrjDBDef::WorksType*>& list, const Parser<PrjDBDef::WorksType>& parse,
                           const QLoggingCategory& (*log)());

private:
    template <class T> bool parseFile(const QString& path, QList<T*>& list, const Parser<T>& parse);
    bool readPreviousLines(const QByteArray& content, const QString& what, QStringList& lines) const;

    mutable QString m_error;
};
