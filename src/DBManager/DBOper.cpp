#include "DBManager/DBOper.h"

#include "DBManager/DBRegistry_p.h"
#include "DBManager/DBUtil.h"
#include "DBManager/SQLDBPool.h"
#include "SharedInterface/ProgramTimer.h"
#include "SharedInterface/SharedInterface.h"
#include "logging/LogManagement.h"
#include "platform/zudera.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcDBOper, "DBManager.DBOper")

using DBM::dbRegistry;

namespace {

struct Accessor
{
    const char* name;
    const char* shortName;       // nullptr: the accessor's own name
    const char* const* constant; // the core library's constant, when there is one
};

// The standard library databases, in the order of the accessors.
const Accessor kAccessors[] = {
    {"MASTER", "MASTER", nullptr},
    {"USER", "DB_USER", nullptr},
    {"LOCALMASTER", "LOCALMASTER", nullptr},
    {"CLMASTER", "CLMASTER", nullptr},
    {"UNITDECIMALS", "UNITDECIMALS", nullptr},
    {"DictMiddle", "IDTDICTMIDDLE", nullptr},
    {"GGXH", "GGXHGZ", nullptr},
    {"DE_SC04Data", nullptr, &CDESC04EnName},
    {"DE_SC09", nullptr, &CDESC09EnName},
    {"DE_SC15Data", nullptr, &CDESC15EnName},
    {"DE_SC20Data", nullptr, &CDESC20EnName},
    {"DE_SC21", nullptr, &CDESC21EnName},
    {"DE_SC95Data", nullptr, &CDESC95EnName},
    {"DE_19GYData", nullptr, &CDE19GYEnName},
    {"DE_KZJGData", nullptr, &CDEKZJGEnName},
    {"XM_N3QDData", nullptr, &CXMN3QDEnName},
    {"XM_N8QDData", nullptr, &CXMN8QDEnName},
    {"XM_QGQDData", nullptr, &CXMQGQDEnName},
    {"ZY_N3QD_SC09", nullptr, nullptr},
    {"ZY_N3QD_SC15", nullptr, nullptr},
    {"ZY_N3QD_SC21", nullptr, nullptr},
    {"ZY_N8QD_SC04", nullptr, nullptr},
    {"ZY_N8QD_SC09", nullptr, nullptr},
    {"ZY_N8QD_SC20", nullptr, nullptr},
    {"ZY_N8QD_SC95", nullptr, nullptr},
    {"ZY_QGQD_SC04", nullptr, nullptr},
    {"ZY_QGQD_SC09", nullptr, nullptr},
    {"ZY_QGQD_SC20", nullptr, nullptr},
    {"ZY_QGQD_SC95", nullptr, nullptr},
};

QString standardPath(const char* shortName)
{
    return SharedInterface::GetAppPath() + QLatin1String(C_Database_Dir) + QString::fromUtf8(shortName) +
           QLatin1String(C_Db_Sqlite_Suffix);
}

// The registry lives until the application object goes (its post routine
// deletes it), so its destructor runs while Qt's SQL layer still exists.
DBOper* s_pDBOper = nullptr;

void destroyDBOper()
{
    delete s_pDBOper;
}

} // namespace

DBOper::DBOper()
    : m_placeholder(new DBUtil)
{
    m_placeholder->m_isNull = true;
}

/*!
  The registry of the process, created on the first call. The first call
  must come before other threads use it (it takes no lock).
*/
DBOper* DBOper::Instance()
{
    if (!s_pDBOper) {
        s_pDBOper = new DBOper;
        static const bool registered = (qAddPostRoutine(destroyDBOper), true);
        Q_UNUSED(registered)
    }
    return s_pDBOper;
}

/*!
  Closes and forgets every connection (open transactions are rolled back),
  with information records at the start and the end.
*/
DBOper::~DBOper()
{
    LogManagement::logRecord(0, "析构DBOper开始");
    m_placeholder.reset();
    Free();
    LogManagement::logRecord(0, "析构DBOper结束", "Close spend time:", ProgramTimer::ElapsedTimeSinceLast());
    if (s_pDBOper == this)
        s_pDBOper = nullptr;
}

/*!
  An open connection to the library database \a dbPath (see
  DBUtil::ResolvePath), held by the caller until it calls Close. Each hold
  has a connection of its own; the name of a released connection is reused.
  The placeholder when \a dbPath is empty or the database cannot be opened.
*/
DBUtil* DBOper::Uitl(const QString& dbPath)
{
    if (dbPath.isEmpty())
        return m_placeholder.get();
    auto& state = dbRegistry();
    QMutexLocker lock(&state.mutex);
    QString name;
    SQLDBPool::GetDB(dbPath, name);
    DBUtil* util = nullptr;
    auto held = state.registry.find(name);
    if (held != state.registry.end()) {
        util = held->second.get();
    } else {
        std::unique_ptr<DBUtil> fresh(new DBUtil(dbPath, name));
        if (fresh->OpenPath(QString())) {
            util = fresh.get();
            state.registry.emplace(name, std::move(fresh));
        } else {
            // Nothing keeps the name: release it and its Qt connection.
            fresh.reset();
            SQLDBPool::Put(name);
            QSqlDatabase::removeDatabase(name);
        }
    }
    if (!util)
        return m_placeholder.get();
    util->OpenDB();
    return util;
}

QString DBOper::AccessorPath(const QString& name)
{
    for (const Accessor& a : kAccessors) {
        if (name == QLatin1String(a.name)) {
            const char* shortName = a.constant ? *a.constant : (a.shortName ? a.shortName : a.name);
            return standardPath(shortName);
        }
    }
    return QString();
}

QStringList DBOper::AccessorNames()
{
    QStringList names;
    for (const Accessor& a : kAccessors)
        names << QString::fromLatin1(a.name);
    return names;
}

DBUtil* DBOper::standard(const char* name)
{
    return Uitl(AccessorPath(QString::fromLatin1(name)));
}

DBUtil* DBOper::MASTER()
{
    return standard("MASTER");
}
DBUtil* DBOper::USER()
{
    return standard("USER");
}
DBUtil* DBOper::LOCALMASTER()
{
    return standard("LOCALMASTER");
}
DBUtil* DBOper::CLMASTER()
{
    return standard("CLMASTER");
}
DBUtil* DBOper::UNITDECIMALS()
{
    return standard("UNITDECIMALS");
}
DBUtil* DBOper::DictMiddle()
{
    return standard("DictMiddle");
}
DBUtil* DBOper::GGXH()
{
    return standard("GGXH");
}
DBUtil* DBOper::DE_SC04Data()
{
    return standard("DE_SC04Data");
}
DBUtil* DBOper::DE_SC09()
{
    return standard("DE_SC09");
}
DBUtil* DBOper::DE_SC15Data()
{
    return standard("DE_SC15Data");
}
DBUtil* DBOper::DE_SC20Data()
{
    return standard("DE_SC20Data");
}
DBUtil* DBOper::DE_SC21()
{
    return standard("DE_SC21");
}
DBUtil* DBOper::DE_SC95Data()
{
    return standard("DE_SC95Data");
}
DBUtil* DBOper::DE_19GYData()
{
    return standard("DE_19GYData");
}
DBUtil* DBOper::DE_KZJGData()
{
    return standard("DE_KZJGData");
}
DBUtil* DBOper::XM_N3QDData()
{
    return standard("XM_N3QDData");
}
DBUtil* DBOper::XM_N8QDData()
{
    return standard("XM_N8QDData");
}
DBUtil* DBOper::XM_QGQDData()
{
    return standard("XM_QGQDData");
}
DBUtil* DBOper::ZY_N3QD_SC09()
{
    return standard("ZY_N3QD_SC09");
}
DBUtil* DBOper::ZY_N3QD_SC15()
{
    return standard("ZY_N3QD_SC15");
}
DBUtil* DBOper::ZY_N3QD_SC21()
{
    return standard("ZY_N3QD_SC21");
}
DBUtil* DBOper::ZY_N8QD_SC04()
{
    return standard("ZY_N8QD_SC04");
}
DBUtil* DBOper::ZY_N8QD_SC09()
{
    return standard("ZY_N8QD_SC09");
}
DBUtil* DBOper::ZY_N8QD_SC20()
{
    return standard("ZY_N8QD_SC20");
}
DBUtil* DBOper::ZY_N8QD_SC95()
{
    return standard("ZY_N8QD_SC95");
}
DBUtil* DBOper::ZY_QGQD_SC04()
{
    return standard("ZY_QGQD_SC04");
}
DBUtil* DBOper::ZY_QGQD_SC09()
{
    return standard("ZY_QGQD_SC09");
}
DBUtil* DBOper::ZY_QGQD_SC20()
{
    return standard("ZY_QGQD_SC20");
}
DBUtil* DBOper::ZY_QGQD_SC95()
{
    return standard("ZY_QGQD_SC95");
}

/*!
  Gives back one hold of \a util. When no holder is left, or with \a force,
  the connection is closed (an open transaction is rolled back and its lock
  released). When no holder is left the object is destroyed, its Qt
  connection removed and its name released for reuse. Nothing happens for
  the placeholder, for nullptr, or for an object the registry does not hold
  (such as one already given back for good).
*/
void DBOper::Close(DBUtil* util, bool force)
{
    QMutexLocker lock(&dbRegistry().mutex);
    closeLocked(util, force);
}

void DBOper::closeLocked(DBUtil* util, bool force)
{
    if (!util || util == m_placeholder.get())
        return;
    auto& state = dbRegistry();
    auto held = state.registry.begin();
    while (held != state.registry.end() && held->second.get() != util)
        ++held;
    if (held == state.registry.end()) {
        qCDebug(lcDBOper) << "DBOper::Close: connection not held by the registry";
        return;
    }
    const int left = util->m_openCount.fetchAndSubOrdered(1) - 1;
    if (left < 1 || force) {
        util->abandonTransaction();
        util->m_db.close();
        util->m_db = QSqlDatabase();
    }
    if (left < 1 && !util->m_resolvedPath.isEmpty()) {
        const QString name = util->m_connName;
        SQLDBPool::Put(name);
        state.registry.erase(held);
        QSqlDatabase::removeDatabase(name);
    }
}

/*!
  Close(object, \a force) for every registered connection of the database
  \a dbPath.
*/
void DBOper::CloseByDBName(const QString& dbPath, bool force)
{
    auto& state = dbRegistry();
    QMutexLocker lock(&state.mutex);
    const QStringList names = state.pool.value(DBUtil::ResolvePath(dbPath)).keys();
    for (const QString& name : names) {
        auto held = state.registry.find(name);
        if (held != state.registry.end())
            closeLocked(held->second.get(), force);
    }
}

/*!
  Closes and forgets every pooled connection, then destroys every object
  still registered. Holders must not use their objects afterwards.
*/
void DBOper::Free()
{
    auto& state = dbRegistry();
    QMutexLocker lock(&state.mutex);
    const QStringList paths = state.pool.keys();
    for (const QString& path : paths)
        SQLDBPool::closeLocked(path);
    state.pool.clear();
    for (auto& entry : state.registry) {
        DBUtil* util = entry.second.get();
        util->abandonTransaction();
        util->m_db.close();
        util->m_db = QSqlDatabase();
    }
    QStringList names;
    for (const auto& entry : state.registry)
        names << entry.first;
    state.registry.clear();
    for (const QString& name : qAsConst(names))
        QSqlDatabase::removeDatabase(name);
}

/*!
  Writes one debug line per registered connection: "db key:" name,
  " openCount: " holders, " tranCount: " depth, " isOpen: " true/false.
*/
void DBOper::Debug()
{
    auto& state = dbRegistry();
    QMutexLocker lock(&state.mutex);
    for (const auto& entry : state.registry) {
        const DBUtil* util = entry.second.get();
        qCDebug(lcDBOper).noquote() << QStringLiteral("db key:%1 openCount: %2 tranCount: %3 isOpen: %4")
                                           .arg(entry.first)
                                           .arg(util->openCount())
                                           .arg(util->tranCount())
                                           .arg(util->m_db.isOpen() ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

void DBOper::ReLoad(const QString&) {}

void DBOper::checkThread() {}

QStringList DBOper::connectionNames() const
{
    auto& state = dbRegistry();
    QMutexLocker lock(&state.mutex);
    QStringList names;
    for (const auto& entry : state.registry)
        names << entry.first;
    return names;
}
