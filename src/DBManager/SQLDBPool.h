#pragma once

#include "sharedinterface_export.h"

#include <QSqlDatabase>
#include <QString>

/**
 * Bookkeeping of the registry's connection names: per database file, which
 * names exist and which are held. Names have the form
 * "cond_sqlite_<key>_<n>" (key: DBM::clsDAC::databaseNameToKey of the path,
 * n: how many names the file had before). A released name is reused by the
 * next hold on the same file.
 *
 * Used by DBOper inside its registry lock; callers normally go through
 * DBOper::Uitl and DBOper::Close instead.
 */
class SHAREDINTERFACE_EXPORT SQLDBPool
{
public:
    // Picks a free connection name for dbPath (the first released one, else a
    // new one), stores it in connName, marks it held and returns its Qt
    // connection (registered as "QSQLITE" when Qt does not know the name).
    static QSqlDatabase GetDB(const QString& dbPath, QString& connName);
    // The Qt connection called connName (opened when Qt knows it), else a new
    // "QSQLITE" connection registered under that name.
    static QSqlDatabase getDB(const QString& connName);
    // Marks connName released; the connection is not closed.
    static void Put(const QString& connName);
    // Drops every connection of the database at resolvedPath: closes and
    // destroys its registry objects and removes the Qt connections.
    static void Close(const QString& resolvedPath);

private:
    friend class DBOper;
    friend class DBUtil;
    static QSqlDatabase connection(const QString& connName, bool open);
    static void closeLocked(const QString& resolvedPath);
};
