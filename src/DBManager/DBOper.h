#pragma once

#include "sharedinterface_export.h"

#include <QString>
#include <QStringList>

#include <memory>

class DBUtil;

/**
 * The process-wide registry of library database connections. Every hold
 * (Uitl or an accessor) gets a connection of its own, open, which the caller
 * gives back with Close; names of released connections are reused.
 *
 * When no connection can be given (empty path, file cannot be opened) the
 * registry's placeholder is returned: every operation on it fails, and
 * closing it does nothing. Never delete what the registry hands out.
 *
 * Uitl and Close may be called from any thread (the registry has a lock);
 * a held DBUtil belongs to the thread that took it. Instance() creates the
 * registry without a lock, so call it once on the main thread first.
 *
 * \code
 * DBUtil* db = DBOper::Instance()->UNITDECIMALS();
 * int n = db->TableCount(QStringLiteral("Decimals"), QString());
 * DBOper::Instance()->Close(db, false);
 * \endcode
 */
class SHAREDINTERFACE_EXPORT DBOper
{
public:
    // The registry, created on the first call.
    static DBOper* Instance();

    // An open connection to dbPath (resolved by DBUtil::ResolvePath), held
    // until Close; the placeholder when dbPath is empty or cannot be opened.
    DBUtil* Uitl(const QString& dbPath);

    /// @{
    /// The standard library databases below `<app>/DATABASE/` (see AccessorPath): an open
    /// connection held until Close, or the placeholder when the file cannot be opened.
    DBUtil* MASTER();
    DBUtil* USER();
    DBUtil* LOCALMASTER();
    DBUtil* CLMASTER();
    DBUtil* UNITDECIMALS();
    DBUtil* DictMiddle();
    DBUtil* GGXH();
    DBUtil* DE_SC04Data();
    DBUtil* DE_SC09();
    DBUtil* DE_SC15Data();
    DBUtil* DE_SC20Data();
    DBUtil* DE_SC21();
    DBUtil* DE_SC95Data();
    DBUtil* DE_19GYData();
    DBUtil* DE_KZJGData();
    DBUtil* XM_N3QDData();
    DBUtil* XM_N8QDData();
    DBUtil* XM_QGQDData();
    DBUtil* ZY_N3QD_SC09();
    DBUtil* ZY_N3QD_SC15();
    DBUtil* ZY_N3QD_SC21();
    DBUtil* ZY_N8QD_SC04();
    DBUtil* ZY_N8QD_SC09();
    DBUtil* ZY_N8QD_SC20();
    DBUtil* ZY_N8QD_SC95();
    DBUtil* ZY_QGQD_SC04();
    DBUtil* ZY_QGQD_SC09();
    DBUtil* ZY_QGQD_SC20();
    DBUtil* ZY_QGQD_SC95();
    /// @}

    /// The file of the accessor called name ("MASTER", "DictMiddle", ...):
    /// `<app>` + C_Database_Dir + its short name + C_Db_Sqlite_Suffix; empty
    /// for an unknown name.
    static QString AccessorPath(const QString& name);
    /// The names of every accessor, in declaration order.
    static QStringList AccessorNames();

    // Gives back one hold of util: when the last holder goes (or with force)
    // the connection closes; when the last holder goes the object is
    // destroyed and its name released. An open transaction of a destroyed
    // object is rolled back. Nothing happens for the placeholder or an
    // object the registry does not hold.
    void Close(DBUtil* util, bool force);
    // Close(util, force) for every registered connection of dbPath.
    void CloseByDBName(const QString& dbPath, bool force);
    // Closes and forgets every connection. Call it when no other thread uses the registry.
    void Free();
    // One debug line per registered connection (name, holders, transaction depth, open).
    void Debug();
    /// Does nothing (kept for callers).
    void ReLoad(const QString& unused);

    /// Names of the registered connections (for diagnostics and tests).
    QStringList connectionNames() const;

    ~DBOper();

private:
    DBOper();
    DBOper(const DBOper&) = delete;
    DBOper& operator=(const DBOper&) = delete;

    void checkThread();
    DBUtil* standard(const char* shortName);
    void closeLocked(DBUtil* util, bool force);

    std::unique_ptr<DBUtil> m_placeholder;
};
