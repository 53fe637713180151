#include "DBManager/SQLDBPool.h"

#include "DBManager/DBRegistry_p.h"
#include "DBManager/DBUtil.h"
#include "DBManager/clsDAC.h"

#include <QLoggingCategory>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcSQLDBPool, "DBManager.SQLDBPool")

namespace DBM {

DBRegistryState& dbRegistry()
{
    static DBRegistryState state;
    return state;
}

} // namespace DBM

using DBM::dbRegistry;

QSqlDatabase SQLDBPool::connection(const QString& connName, bool open)
{
    if (QSqlDatabase::contains(connName))
        return QSqlDatabase::database(connName, open);
    return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName);
}

/*!
  Chooses a connection name for the database \a dbPath: the first released
  name of that database, or a new name "cond_sqlite_<key>_<n>" where n is the
  number of names the database already has. The name is stored in
  \a connName (a given name is kept when no released one exists), marked
  held, and its Qt connection returned: the known one (opened), or a new
  "QSQLITE" connection registered under the name.
*/
QSqlDatabase SQLDBPool::GetDB(const QString& dbPath, QString& connName)
{
    auto& state = dbRegistry();
    QMutexLocker lock(&state.mutex);
    const QString path = DBUtil::ResolvePath(dbPath);
    QMap<QString, bool>& names = state.pool[path];
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (!it.value()) {
            connName = it.key();
            break;
        }
    }
    if (connName.isEmpty())
        connName = QStringLiteral("cond_sqlite_") + DBM::clsDAC::databaseNameToKey(path) + QLatin1Char('_') +
                   QString::number(names.size());
    names.insert(connName, true);
    state.nameToPath.insert(connName, path);
    return connection(connName, true);
}

/*!
  The Qt connection called \a connName, opened, when Qt knows the name;
  otherwise a new "QSQLITE" connection registered under it (not opened).
*/
QSqlDatabase SQLDBPool::getDB(const QString& connName)
{
    return connection(connName, true);
}

/*!
  Marks \a connName released, so the next hold on its database reuses it.
  The connection itself is left as it is. Unknown names are ignored.
*/
void SQLDBPool::Put(const QString& connName)
{
    auto& state = dbRegistry();
    QMutexLocker lock(&state.mutex);
    const auto path = state.nameToPath.constFind(connName);
    if (path == state.nameToPath.constEnd())
        return;
    auto table = state.pool.find(path.value());
    if (table != state.pool.end() && table->contains(connName))
        table->insert(connName, false);
}

/*!
  Drops every connection of the database at \a resolvedPath: each registered
  object loses one holder, is closed (an open transaction rolled back) and
  destroyed; the Qt connections are removed; the database's name table is
  freed. A connection that still had holders is reported on the debug output
  ("Close", its name and the count). Call it when no other thread uses those
  connections.
*/
void SQLDBPool::Close(const QString& resolvedPath)
{
    auto& state = dbRegistry();
    QMutexLocker lock(&state.mutex);
    closeLocked(resolvedPath);
}

void SQLDBPool::closeLocked(const QString& resolvedPath)
{
    auto& state = dbRegistry();
    const QMap<QString, bool> names = state.pool.take(resolvedPath);
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QString& name = it.key();
        int left = 0;
        auto held = state.registry.find(name);
        if (held != state.registry.end()) {
            DBUtil* util = held->second.get();
            left = util->m_openCount.fetchAndSubOrdered(1) - 1;
            util->abandonTransaction();
            util->m_db.close();
            util->m_db = QSqlDatabase();
            state.registry.erase(held);
        }
        if (QSqlDatabase::contains(name))
            QSqlDatabase::removeDatabase(name);
        if (left > 0)
            qCDebug(lcSQLDBPool) << "Close" << name << left;
    }
}
