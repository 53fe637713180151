#pragma once

#include "sharedinterface_export.h"

#include "DBManager/clsDACResult.h"

#include <QString>

class DBUtil;
class SQLDBPool;

namespace DBM {

/**
 * A scoped hold on one library database: the constructor takes a connection
 * from the registry (DBOper::Uitl), closeDB() or the destructor gives it back.
 * A path that cannot be opened gives the registry's placeholder, on which
 * every statement fails (results on no connection).
 *
 * A copy takes a hold of its own on the same connection, so each copy gives
 * back exactly one hold.
 *
 * \code
 * DBM::clsDAC dac(QStringLiteral("UNITDECIMALS.DB3"));
 * dac.transaction();
 * dac.execSql(QStringLiteral("delete from DecimalsUser"));
 * dac.commit();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT clsDAC
{
public:
    // Takes a connection to path (see DBUtil::ResolvePath) from the registry.
    explicit clsDAC(const QString& path);
    /// The same; the flag is not used.
    clsDAC(const QString& path, bool unused);
    clsDAC(const clsDAC& other);
    clsDAC& operator=(const clsDAC& other);
    // Gives the connection back unless closeDB() did already.
    ~clsDAC();

    // Gives the connection back; later calls do nothing. Do not run
    // statements afterwards.
    void closeDB();

    // Runs sql and returns its result (see DBUtil::ExecSql); the pointer is not used.
    clsDACResult execSql(const QString& sql, quint64* unused = nullptr);
    /// @{
    /// Transactions of the held connection (DBUtil::Transaction, Commit, Rollback);
    /// a failure is only reported to the debug output.
    void transaction();
    void commit();
    void rollback();
    /// @}
    /// @{
    /// Attaches the database at path as alias / detaches alias (see DBUtil).
    void addSQLiteAttachDatabase(const QString& path, const QString& alias);
    void detachSQLiteDatabase(const QString& alias);
    /// @}

    // Runs one statement in a transaction of its own on a short-lived
    // connection to path. True when the statement ran and the transaction
    // committed; false otherwise (the transaction is rolled back, the reason
    // goes to the debug output). The connection is always given back.
    static bool Exec(QString path, const QString& sql);
    /// Does nothing (kept for callers).
    static void shutdown();

    /// The held connection (the placeholder when none could be opened).
    DBUtil* dbUtil() const { return m_util; }

private:
    friend class ::SQLDBPool;

    void getDBUtil(const QString& path);
    // The key in connection names: the absolute path (when the file exists)
    // without "/", ":", "\" and ".", upper-cased.
    static QString databaseNameToKey(const QString& name);

    DBUtil* m_util = nullptr;
    bool m_closed = false;
};

} // namespace DBM
