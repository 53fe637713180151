#pragma once

#include "sharedinterface_export.h"

#include "DBManager/clsDACResult.h"

#include <QAtomicInt>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>

/**
 * One named "QSQLITE" connection to one library database, handed out by
 * DBOper::Uitl and given back with DBOper::Close (or Close()). Never delete a
 * DBUtil you got from the registry, and do not use it after giving it back.
 *
 * Transactions are guarded across threads and processes by the transaction
 * lock of the service library, keyed by the MD5 of the database path; without
 * that service no transaction starts and Exec, Tran, attach and detach fail.
 *
 * Failures are results: false, 0, an empty list, or a result/query on no
 * connection. The registry's placeholder (returned when no connection can be
 * given) fails every operation.
 *
 * \code
 * DBUtil* db = DBOper::Instance()->MASTER();
 * const auto rows = db->Scans(QStringLiteral("select Id, Name from Programersys"));
 * DBOper::Instance()->Close(db, false);
 * \endcode
 */
class SHAREDINTERFACE_EXPORT DBUtil
{
public:
    // An empty object: no connection, no path.
    DBUtil();
    // An object for dbPath (resolved, see ResolvePath) using the Qt connection connName.
    DBUtil(const QString& dbPath, const QString& connName);

    // The full path of a database: kept when absolute (or containing ":" or
    // the application directory); "<app>/" + dbPath when it contains
    // "DATABASE"; otherwise "<app>" + C_Database_Dir + dbPath.
    static QString ResolvePath(const QString& dbPath);

    // Sets the database file (fileName, or the resolved path when empty) and
    // opens it; false (with a debug message) when it cannot be opened.
    bool OpenPath(const QString& fileName);
    // Counts one more holder and makes sure the connection is open; false for
    // the placeholder or when opening fails.
    bool OpenDB();
    // True when the connection is open.
    bool IsOpen();
    // Gives this hold back to the registry (DBOper::Close); always true.
    bool Close(bool force);

    // Runs sql in a transaction of its own; true when the statement ran and
    // the transaction committed. A failed statement is rolled back. False
    // without the transaction lock or for the placeholder.
    bool Exec(const QString& sql);
    // Runs sql and returns its result (lastError() tells of failure); a result
    // on no connection for the placeholder.
    DBM::clsDACResult Scan(const QString& sql);
    DBM::clsDACResult ExecSql(const QString& sql);
    // Runs sql and returns the query; a query on no connection for the placeholder.
    QSqlQuery ScanExec(const QString& sql);
    // A fresh, unexecuted query on this connection.
    QSqlQuery Query();
    // Runs sql and calls fn on each row in turn until fn returns false or the
    // rows end. True when the statement ran.
    bool ScanNext(const QString& sql, std::function<bool(QSqlQuery*)> fn);
    // Runs sql and returns one map (column name to value) per row, in order;
    // empty when the statement fails or for the placeholder.
    QList<QMap<QString, QVariant>> Scans(const QString& sql);

    // Starts a transaction (nested calls only count); false for the
    // placeholder, without the transaction lock or when the database refuses.
    bool Transaction();
    // Ends one level; the outermost commits (rolling back if the commit
    // fails) and releases the lock. False when no transaction is open or the
    // commit failed.
    bool Commit();
    // Ends one level and rolls the transaction back, releasing the lock; false
    // when no transaction is open or the rollback failed.
    bool Rollback();
    // Starts a transaction and calls fn with the connection: true from fn
    // commits (the result is Commit's); false from fn returns false and
    // leaves the transaction open for the caller to end.
    bool Tran(std::function<bool(QSqlDatabase*)> fn);

    // True when a table called table exists (the name is bound, never put into SQL).
    bool TableExist(const QString& table);
    // Number of rows of table matching where ("" = every row; a condition
    // without the word "where" gets " where " in front). 0 when the table name
    // is not an identifier, on error, or for the placeholder.
    int TableCount(const QString& table, const QString& where);

    // Attaches the database at path as alias (both bound as values), under
    // the transaction lock. Check the result with a query on alias.
    void addSQLiteAttachDatabase(const QString& path, const QString& alias);
    // Detaches alias (bound as a value), under the transaction lock.
    void detachSQLiteDatabase(const QString& alias);

    /// The Qt connection name ("cond_sqlite_<key>_<n>"); empty for the placeholder.
    QString connectionName() const { return m_connName; }
    /// The full path of the database file.
    QString resolvedPath() const { return m_resolvedPath; }
    /// The file name given to the connection by OpenPath.
    QString databaseName() const { return m_dbName; }
    /// Holders that have not given it back yet.
    int openCount() const { return m_openCount.loadAcquire(); }
    /// Depth of open transactions.
    int tranCount() const { return m_tranCount.loadAcquire(); }
    /// True for the registry's placeholder.
    bool isNull() const { return m_isNull; }

private:
    friend class DBOper;
    friend class SQLDBPool;

    QSqlQuery newQuery() const;
    bool runBound(const QString& sql, const QVariantList& values);
    void releaseLock();
    void abandonTransaction();

    QSqlDatabase m_db;
    QAtomicInt m_tranCount;
    QAtomicInt m_openCount;
    QString m_dbName;
    bool m_isNull = false;
    QString m_connName;
    QString m_resolvedPath;
    quint64 m_lockHandle = 0;
};
