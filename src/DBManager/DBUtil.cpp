#include "DBManager/DBUtil.h"

#include "DBManager/DBOper.h"
#include "DBManager/SQLDBPool.h"
#include "DBManager/SqlText_p.h"
#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/zudera.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlRecord>
#include <QVector>

Q_LOGGING_CATEGORY(lcDBUtil, "DBManager.DBUtil")

namespace {

// Runs sql on q as a forward-only query; false, with the debug message
// "DBUtil::<caller> error :", when it fails.
bool execForwardOnly(QSqlQuery& q, const QString& sql, const char* caller)
{
    q.setForwardOnly(true);
    if (q.exec(sql))
        return true;
    qCDebug(lcDBUtil).noquote() << QStringLiteral("DBUtil::%1 error :").arg(QLatin1String(caller))
                                << q.lastError().text();
    return false;
}

} // namespace

DBUtil::DBUtil() = default;

/*!
  An object for the database at \a dbPath (resolved with ResolvePath) that
  uses the Qt connection \a connName. Nothing is opened yet.
*/
DBUtil::DBUtil(const QString& dbPath, const QString& connName)
    : m_connName(connName)
    , m_resolvedPath(ResolvePath(dbPath))
{
    m_db = SQLDBPool::connection(connName, false);
}

/*!
  The full path of the library database \a dbPath. A path containing ":" or
  the application directory, or an absolute path, is kept; a path containing
  "DATABASE" is put below the application directory ("<app>/" + path); any
  other is put in the database directory ("<app>" + C_Database_Dir + path).
*/
QString DBUtil::ResolvePath(const QString& dbPath)
{
    if (dbPath.contains(QLatin1Char(':')) || QDir::isAbsolutePath(dbPath))
        return dbPath;
    const QString app = SharedInterface::GetAppPath();
    if (!app.isEmpty() && dbPath.contains(app))
        return dbPath;
    if (dbPath.contains(QLatin1String("DATABASE")))
        return app + QLatin1Char('/') + dbPath;
    return app + QLatin1String(C_Database_Dir) + dbPath;
}

/*!
  Gives the connection the file \a fileName (the resolved path when empty)
  and opens it. False, with the debug message "DBUtil::OpenPath error :",
  when it cannot be opened, and for the placeholder.
*/
bool DBUtil::OpenPath(const QString& fileName)
{
    if (m_isNull || !m_db.isValid())
        return false;
    m_dbName = fileName.isEmpty() ? m_resolvedPath : fileName;
    m_db.setDatabaseName(m_dbName);
    if (!m_db.open()) {
        qCDebug(lcDBUtil).noquote() << "DBUtil::OpenPath error :" << m_db.lastError().text() << m_dbName;
        return false;
    }
    return true;
}

/*!
  Counts one more holder and makes sure the connection is open. False for the
  placeholder, or (with the debug message "DBUtil::OpenDB error :") when the
  connection cannot be opened; the holder is counted either way.
*/
bool DBUtil::OpenDB()
{
    if (m_isNull)
        return false;
    m_openCount.ref();
    if (m_db.isOpen())
        return true;
    if (!m_db.isValid() && !m_connName.isEmpty()) {
        // Closed by force while held: take the registered connection again.
        m_db = SQLDBPool::connection(m_connName, false);
        m_db.setDatabaseName(m_dbName.isEmpty() ? m_resolvedPath : m_dbName);
    }
    if (!m_db.open()) {
        qCDebug(lcDBUtil).noquote() << "DBUtil::OpenDB error :" << m_db.lastError().text() << m_dbName;
        return false;
    }
    return true;
}

/*!
  True when the connection is open.
*/
bool DBUtil::IsOpen()
{
    return m_db.isOpen();
}

/*!
  Gives this hold back: DBOper::Instance()->Close(this, \a force). Always
  true. Do not use the object afterwards.
*/
bool DBUtil::Close(bool force)
{
    DBOper::Instance()->Close(this, force);
    return true;
}

QSqlQuery DBUtil::newQuery() const
{
    // A query built on an invalid handle would fall back to Qt's default
    // connection; a null result keeps it on no connection at all.
    if (m_isNull || !m_db.isValid())
        return QSqlQuery(static_cast<QSqlResult*>(nullptr));
    return QSqlQuery(m_db);
}

/*!
  Runs \a sql in a transaction of its own (or as one more level of an open
  one). True when the statement ran and the transaction committed. A failed
  statement is rolled back (when this call began the transaction) and gives
  false. False without running anything for the placeholder or when no
  transaction can start (no transaction lock service).
*/
bool DBUtil::Exec(const QString& sql)
{
    return runBound(sql, QVariantList());
}

bool DBUtil::runBound(const QString& sql, const QVariantList& values)
{
    if (m_isNull)
        return false;
    const bool outermost = tranCount() == 0;
    if (!Transaction())
        return false;
    bool ok;
    QString error;
    {
        QSqlQuery q = newQuery();
        if (values.isEmpty()) {
            ok = q.exec(sql);
        } else {
            ok = q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = ok && q.exec();
        }
        if (!ok)
            error = q.lastError().text();
        q.finish();
    }
    if (!ok) {
        qCDebug(lcDBUtil).noquote() << "DBUtil::Exec error :" << error << m_dbName;
        if (outermost)
            Rollback();
        else
            m_tranCount.deref(); // the outer transaction's owner decides
        return false;
    }
    return Commit();
}

/*!
  Runs \a sql and returns its result; failure shows in the result's
  lastError(). The placeholder gives a result on no connection.
*/
DBM::clsDACResult DBUtil::Scan(const QString& sql)
{
    return DBM::clsDACResult(ScanExec(sql));
}

/*!
  The same as Scan().
*/
DBM::clsDACResult DBUtil::ExecSql(const QString& sql)
{
    return Scan(sql);
}

/*!
  Runs \a sql and returns the query (check lastError() for failure). The
  placeholder gives a query on no connection.
*/
QSqlQuery DBUtil::ScanExec(const QString& sql)
{
    QSqlQuery q = newQuery();
    if (!m_isNull && m_db.isValid())
        q.exec(sql);
    return q;
}

/*!
  A fresh, unexecuted query on this connection (on no connection for the placeholder).
*/
QSqlQuery DBUtil::Query()
{
    return newQuery();
}

/*!
  Runs \a sql and calls \a fn with the query positioned on each row in turn;
  the walk stops early when \a fn returns false. True when the statement ran
  (whether or not it gave rows); false when it failed or for the placeholder.
*/
bool DBUtil::ScanNext(const QString& sql, std::function<bool(QSqlQuery*)> fn)
{
    if (m_isNull || !m_db.isValid())
        return false;
    QSqlQuery q = newQuery();
    if (!execForwardOnly(q, sql, "ScanNext"))
        return false;
    while (q.next()) {
        if (fn && !fn(&q))
            break;
    }
    return true;
}

/*!
  Runs \a sql and returns one map per row from column name to value, in row
  order (a repeated column name keeps the last value). Empty when the
  statement fails, gives no rows, or for the placeholder.
*/
QList<QMap<QString, QVariant>> DBUtil::Scans(const QString& sql)
{
    QList<QMap<QString, QVariant>> rows;
    if (m_isNull || !m_db.isValid())
        return rows;
    QSqlQuery q = newQuery();
    if (!execForwardOnly(q, sql, "Scans"))
        return rows;
    // Every row has the same keys: build the map once and copy it per row
    // (a copy of the tree, no key look-ups), then fill the values in key
    // order. For a repeated column name the last column wins.
    const QSqlRecord rec = q.record();
    QMap<QString, int> lastColumn;
    for (int i = 0; i < rec.count(); ++i)
        lastColumn.insert(rec.fieldName(i), i);
    QMap<QString, QVariant> blank;
    QVector<int> columns;
    columns.reserve(lastColumn.size());
    for (auto it = lastColumn.cbegin(); it != lastColumn.cend(); ++it) {
        blank.insert(it.key(), QVariant());
        columns.append(it.value());
    }
    while (q.next()) {
        rows.append(blank);
        auto cell = rows.last().begin(); // detaches: a copy of the tree
        for (int c : qAsConst(columns)) {
            cell.value() = q.value(c);
            ++cell;
        }
    }
    return rows;
}

/*!
  Starts a transaction. The outermost call takes the cross-process
  transaction lock of this database (keyed by the MD5 of its path), waits
  until it holds it, and begins the database transaction; nested calls only
  count a level. False for the placeholder, when the lock service gives no
  handle, or when the database refuses to begin (the lock is then released).
*/
bool DBUtil::Transaction()
{
    if (m_isNull)
        return false;
    if (tranCount() > 0) {
        m_tranCount.ref();
        return true;
    }
    TranMiUtilAction* bridge = TranMiUtilAction::Instance();
    if (m_lockHandle == 0) {
        const QByteArray key = QCryptographicHash::hash(m_resolvedPath.toUtf8(), QCryptographicHash::Md5).toHex();
        m_lockHandle = bridge->SignalLock(QString::fromLatin1(key));
    }
    if (m_lockHandle == 0) {
        qCDebug(lcDBUtil) << "DBUtil::Transaction: no transaction lock for" << m_dbName;
        return false;
    }
    bridge->SignalStart(m_lockHandle);
    if (!m_db.transaction()) {
        qCDebug(lcDBUtil).noquote() << "DBUtil::Transaction error :" << m_db.lastError().text() << m_dbName;
        releaseLock();
        return false;
    }
    m_tranCount.storeRelease(1);
    return true;
}

/*!
  Ends one transaction level. An inner level only counts down (true). The
  outermost commits; when the commit fails the transaction is rolled back and
  the result is false. The lock is released after the database transaction
  has ended. False for the placeholder or when no transaction is open.
*/
bool DBUtil::Commit()
{
    if (m_isNull || tranCount() <= 0)
        return false;
    if (m_tranCount.deref())
        return true; // an outer level continues
    bool ok = m_db.commit();
    if (!ok) {
        qCDebug(lcDBUtil).noquote() << "DBUtil::Commit error :" << m_db.lastError().text() << m_dbName;
        m_db.rollback();
    }
    releaseLock();
    return ok;
}

/*!
  Rolls the whole transaction back (every level: the database has no
  partial rollback here) and releases the lock. False for the placeholder,
  when no transaction is open, or when the rollback fails.
*/
bool DBUtil::Rollback()
{
    if (m_isNull || tranCount() <= 0)
        return false;
    m_tranCount.storeRelease(0);
    const bool ok = m_db.rollback();
    if (!ok)
        qCDebug(lcDBUtil).noquote() << "DBUtil::Rollback error :" << m_db.lastError().text() << m_dbName;
    releaseLock();
    return ok;
}

/*!
  Starts a transaction and calls \a fn with the connection. When \a fn
  returns true the transaction is committed and Commit()'s result returned;
  when it returns false the result is false and the transaction stays open
  (end it with Commit or Rollback). False without calling \a fn for the
  placeholder or when no transaction can start.
*/
bool DBUtil::Tran(std::function<bool(QSqlDatabase*)> fn)
{
    if (m_isNull || !Transaction())
        return false;
    if (fn && fn(&m_db))
        return Commit();
    return false;
}

/*!
  True when the database has a table called \a table. The name is bound as
  a value, so any text is safe here. False on error or for the placeholder.
*/
bool DBUtil::TableExist(const QString& table)
{
    if (m_isNull || !m_db.isValid())
        return false;
    QSqlQuery q = newQuery();
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select name from sqlite_master where type='table' and name=?")))
        return false;
    q.addBindValue(table);
    return q.exec() && q.next();
}

/*!
  The number of rows of \a table that match \a where: every row when \a where
  is empty; \a where as it is when it contains "where"; else " where " +
  \a where. \a table must be an identifier (optionally schema.table, bare or
  quoted); anything else gives 0 with a debug message. 0 as well when the
  statement fails or for the placeholder. The condition is SQL written by the
  caller and is used as it is.
*/
int DBUtil::TableCount(const QString& table, const QString& where)
{
    if (m_isNull || !m_db.isValid())
        return 0;
    if (!DBM::sqltext::isTableName(table)) {
        qCDebug(lcDBUtil) << "DBUtil::TableCount: not a table name:" << table;
        return 0;
    }
    QString condition;
    if (!where.isEmpty())
        condition = where.contains(QLatin1String("where")) ? where : QStringLiteral(" where ") + where;
    QSqlQuery q = newQuery();
    if (!execForwardOnly(q, QStringLiteral("select count() as count from %1 %2").arg(table, condition), "TableCount"))
        return 0;
    return q.next() ? q.value(0).toInt() : 0;
}

/*!
  Attaches the database file \a path as \a alias on this connection, under
  the transaction lock; both are bound as values. Nothing happens without the
  lock service or for the placeholder; a failure goes to the debug output.
*/
void DBUtil::addSQLiteAttachDatabase(const QString& path, const QString& alias)
{
    runBound(QStringLiteral("ATTACH DATABASE ? AS ?;"), QVariantList{path, alias});
}

/*!
  Detaches \a alias from this connection, under the transaction lock; the
  alias is bound as a value. Nothing happens without the lock service or for
  the placeholder; a failure goes to the debug output.
*/
void DBUtil::detachSQLiteDatabase(const QString& alias)
{
    runBound(QStringLiteral("DETACH DATABASE ?;"), QVariantList{alias});
}

void DBUtil::releaseLock()
{
    if (m_lockHandle != 0) {
        TranMiUtilAction::Instance()->SignalClose(m_lockHandle);
        m_lockHandle = 0;
    }
}

// The object is about to go: an open transaction must not keep the database
// (or other processes waiting for its lock) blocked.
void DBUtil::abandonTransaction()
{
    if (tranCount() > 0 && m_db.isOpen())
        m_db.rollback();
    m_tranCount.storeRelease(0);
    releaseLock();
}
