#pragma once

#include "sharedinterface_export.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace PrjDBDef {

class SpecialInfo;

/**
 * One database of a project type, as a data-definition file (".xmdf")
 * describes it: its kind (bill or norm database), names, file, the programs
 * that use it and the specialities it serves.
 *
 * The definition owns its specialities and deletes them with itself.
 *
 * Transfer keys (toJson/fromJson): "mDbType" (int), "mVersion", "mFileType",
 * "mCollection", "mDbChName", "mDbEnName", "mDylx", "mFileName", "mDbbzhk",
 * "mProgram", "mPaiXu", "mSpecList" (array of speciality objects).
 */
class SHAREDINTERFACE_EXPORT ProjectDataDef : public QObject
{
    Q_OBJECT
public:
    /// Kinds of database.
    enum DbType {
        DbNone = 0, ///< neither
        DbXm = 1,   ///< bill database ("XM")
        DbDe = 2    ///< norm database ("DE")
    };

    /// An empty definition (kind DbNone) owned by parent.
    explicit ProjectDataDef(QObject* parent = nullptr);
    ~ProjectDataDef() override;

    /// The kind of database, a DbType value.
    int mDbType = DbNone;
    /// The version text of the definition.
    QString mVersion;
    /// The file type text as the definition file gives it.
    QString mFileType;
    /// The collection the database belongs to, as the definition file gives it.
    QString mCollection;
    QString mDbChName; ///< Chinese name
    QString mDbEnName; ///< English name
    QString mDylx;     ///< type of use
    /// The database file name.
    QString mFileName;
    QString mDbbzhk;  ///< "1" marks a virtual database
    QString mProgram; ///< program codes separated by "|"
    QString mPaiXu;   ///< sort order, as text

    /// Trims and upper-cases \a text: "XM" gives 1, "DE" gives 2, anything else 0.
    void setDbTypeFromStr(const QString& text);
    /// "XM", "DE" or empty text.
    QString getDbTypeByStr() const;
    /// \a prefix (or, when empty, the type text + "_" + the English name) + the database suffix.
    QString getDataBaseName(const QString& prefix = QString()) const;
    /// \a dir joined with getDataBaseName().
    QString getDataBasePath(const QString& dir) const;
    /// True when the virtual-database flag is "1".
    bool IsVirutalDataBase() const;
    /// The sort order as an integer; 0 when it is not a number.
    int GetPaiXu() const;
    /// True when the "|"-separated program field holds \a program.
    bool HasProgram(const QString& program) const;

    /// The specialities whose application type contains \a text, in order; all for empty text.
    QList<SpecialInfo*> getSpecList(const QString& text = QString()) const;
    /// The first speciality whose earmark matches the start of \a code; null when none does.
    SpecialInfo* GetSpecialInfoByCode(const QString& code) const;
    /// Appends \a info and takes ownership of it; null is ignored.
    void AppendSpecList(SpecialInfo* info);
    /// Replaces the specialities by \a list (taking ownership); the old ones are deleted.
    void setSpecList(const QList<SpecialInfo*>& list);

    /// Writes every field into \a obj under its transfer key.
    void toJson(QJsonObject& obj) const;
    /// Reads every field from the transfer keys of \a obj; the specialities are replaced.
    void fromJson(const QJsonObject& obj);

    /// True when every field and every speciality equals those of \a other.
    bool sameAs(const ProjectDataDef& other) const;

    /// True when \a earmark, used as a pattern, matches the start of \a code.
    static bool EarmarkMatches(const QString& earmark, const QString& code);

private:
    QList<SpecialInfo*> mSpecList;
};

} // namespace PrjDBDef
