#include "database/DB_Operation.h"

#include "DBManager/SqlText_p.h"
#include "SharedInterface/SharedInterface.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <vector>

using DBM::sqltext::odbcValue;

// The connection and the record sets, shared by an object and its copies and
// released with the last of them.
struct DB_Operation::Shared
{
    std::unique_ptr<QSqlDatabase> db;
    QString connName;
    std::vector<std::unique_ptr<QSqlQuery>> recordSets;

    ~Shared()
    {
        recordSets.clear();
        QMutexLocker lock(&DB_Operation::_mutex);
        if (db)
            db->close();
        db.reset();
        QSqlDatabase::removeDatabase(connName);
    }
};

QMutex DB_Operation::_mutex;
const int DB_Operation::__intID = QMetaType::Int;
const int DB_Operation::__uintID = QMetaType::UInt;
const int DB_Operation::__boolID = QMetaType::Bool;
const int DB_Operation::__doubleID = QMetaType::Double;
const int DB_Operation::__floatID = QMetaType::Float;
const int DB_Operation::__llID = QMetaType::LongLong;
const int DB_Operation::__ullID = QMetaType::ULongLong;
const int DB_Operation::__charID = QMetaType::Char;
const int DB_Operation::__QStringID = QMetaType::QString;
const int DB_Operation::__QDateTimeID = QMetaType::QDateTime;
const int DB_Operation::__QDateID = QMetaType::QDate;
const int DB_Operation::__QTimeID = QMetaType::QTime;
const int DB_Operation::__QByteArrayID = QMetaType::QByteArray;

namespace {

QString driverFor(const QString& engine)
{
    if (engine == QLatin1String("SQLITE"))
        return QStringLiteral("QSQLITE");
    if (engine == QLatin1String("MYSQL"))
        return QStringLiteral("QMYSQL");
    if (engine == QLatin1String("SQLSERVER") || engine == QLatin1String("ACCESS"))
        return QStringLiteral("QODBC");
    return QString();
}

} // namespace

/*!
  A closed connection for \a engine ("SQLITE", "MYSQL", "SQLSERVER" or
  "ACCESS", any case), registered under the first free name
  "MyDBProcessConnect1", "MyDBProcessConnect2", ... An unknown engine gives a
  connection without driver, which never opens.
*/
DB_Operation::DB_Operation(QString engine)
    : m_shared(std::make_shared<Shared>())
    , m_engine(engine.toUpper())
{
    const QString driver = driverFor(m_engine);
    QMutexLocker lock(&_mutex);
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("MyDBProcessConnect%1").arg(n);
        if (!QSqlDatabase::contains(name)) {
            m_shared->connName = name;
            break;
        }
    }
    m_shared->db.reset(new QSqlDatabase(QSqlDatabase::addDatabase(driver, m_shared->connName)));
}

DB_Operation::DB_Operation(const DB_Operation& other) = default;
DB_Operation& DB_Operation::operator=(const DB_Operation& other) = default;

/*!
  Frees this object's share of the connection; the last copy frees every
  record set, closes the connection and removes it.
*/
DB_Operation::~DB_Operation() = default;

bool DB_Operation::openDB(QString host, int port, QString dbName, QString user, QString password)
{
    if (isOpen())
        return true;
    m_dbName = dbName;
    if (m_engine == QLatin1String("SQLITE"))
        return __openSqlite(dbName);
    if (m_engine == QLatin1String("MYSQL"))
        return __openMySql(host, port, dbName, user, password);
    if (m_engine == QLatin1String("SQLSERVER"))
        return __connectSqlServer(host, dbName, user, password);
    if (m_engine == QLatin1String("ACCESS")) {
        if (!host.isEmpty())
            return __openMDBByUDL(host);
        return __openMDB(dbName, user, password);
    }
    return false;
}

bool DB_Operation::openDB(QString dbName)
{
    return openDB(QString(), 0, dbName, QString(), QString());
}

/*!
  openDB(application directory + \a relativeName); \a relativeName normally
  begins with "/".
*/
bool DB_Operation::OpenDBEx(QString relativeName)
{
    return openDB(SharedInterface::GetAppPath() + relativeName);
}

void DB_Operation::closeDB()
{
    m_shared->db->close();
}

bool DB_Operation::isOpen() const
{
    return m_shared->db->isOpen();
}

QString DB_Operation::getDbName()
{
    return m_dbName;
}

QString DB_Operation::connectionName() const
{
    return m_shared->connName;
}

/*!
  Begins a transaction; false when the driver has no transactions or the
  database refuses.
*/
bool DB_Operation::transaction()
{
    QSqlDatabase& db = *m_shared->db;
    if (!db.driver() || !db.driver()->hasFeature(QSqlDriver::Transactions))
        return false;
    return db.transaction();
}

/*!
  Commits; false when the driver has no transactions or the commit fails.
*/
bool DB_Operation::commit()
{
    QSqlDatabase& db = *m_shared->db;
    if (!db.driver() || !db.driver()->hasFeature(QSqlDriver::Transactions))
        return false;
    return db.commit();
}

/*!
  Rolls back; false when the driver has no transactions or the rollback fails.
*/
bool DB_Operation::rollback()
{
    QSqlDatabase& db = *m_shared->db;
    if (!db.driver() || !db.driver()->hasFeature(QSqlDriver::Transactions))
        return false;
    return db.rollback();
}

/*!
  Runs \a sql; true when it changed at least one row. Statements that change
  none (an UPDATE matching no row, most schema statements) give false, as do
  failures and a closed connection.
*/
bool DB_Operation::excuteSQL(QString sql)
{
    if (!isOpen())
        return false;
    QSqlDatabase& db = *m_shared->db;
    const bool sqlite = m_engine == QLatin1String("SQLITE");
    // SQLite reports the count of the last INSERT, UPDATE or DELETE even after
    // other statements; the change in total_changes() is what this one did.
    const auto totalChanges = [&db]() -> qlonglong {
        QSqlQuery t(db);
        return t.exec(QStringLiteral("select total_changes()")) && t.next() ? t.value(0).toLongLong() : -1;
    };
    const qlonglong before = sqlite ? totalChanges() : 0;
    QSqlQuery q(db);
    if (!q.exec(sql))
        return false;
    if (sqlite) {
        q.finish();
        return totalChanges() - before > 0;
    }
    return q.numRowsAffected() > 0;
}

/*!
  Drops \a table; the name must be an identifier (bare or quoted). True only
  when the driver reports changed rows (see excuteSQL).
*/
bool DB_Operation::dropTable(QString table)
{
    if (!DBM::sqltext::isTableName(table))
        return false;
    return excuteSQL(QStringLiteral("DROP TABLE %1").arg(table));
}

/*!
  For an open SQLite connection, true when a table called \a table exists;
  the name is bound as a value. Other engines give false.
*/
bool DB_Operation::isTableExist(QString table)
{
    if (m_engine != QLatin1String("SQLITE") || !isOpen())
        return false;
    QSqlQuery q(*m_shared->db);
    if (!q.prepare(QStringLiteral("select * from sqlite_master where type='table' and name=?")))
        return false;
    q.addBindValue(table);
    return q.exec() && q.isActive() && q.next();
}

/*!
  Runs \a sql and returns a handle on its rows, positioned before the first
  one. Null when the connection is not open or the statement fails. Free it
  with closeRecordset (or leave it to the destructor).
*/
void* DB_Operation::openRecordsetBySql(QString sql)
{
    if (!isOpen())
        return nullptr;
    std::unique_ptr<QSqlQuery> q(new QSqlQuery(*m_shared->db));
    if (!q->exec(sql))
        return nullptr;
    QSqlQuery* handle = q.get();
    m_shared->recordSets.push_back(std::move(q));
    return handle;
}

/*!
  Frees the record set \a rs. Null, or a handle this object did not hand out
  (or freed already), does nothing.
*/
void DB_Operation::closeRecordset(void* rs)
{
    if (!rs)
        return;
    auto& sets = m_shared->recordSets;
    const auto it =
        std::find_if(sets.begin(), sets.end(), [rs](const std::unique_ptr<QSqlQuery>& q) { return q.get() == rs; });
    if (it == sets.end())
        return;
    (*it)->clear();
    sets.erase(it);
}

QSqlQuery* DB_Operation::query(void* rs) const
{
    if (!rs)
        return nullptr;
    for (const auto& q : m_shared->recordSets) {
        if (q.get() == rs)
            return q.get();
    }
    return nullptr;
}

// The record set rs while it can move: the connection open and the query
// active; null otherwise.
QSqlQuery* DB_Operation::activeQuery(void* rs) const
{
    QSqlQuery* q = query(rs);
    return isOpen() && q && q->isActive() ? q : nullptr;
}

bool DB_Operation::moveFirst(void* rs) const
{
    QSqlQuery* q = activeQuery(rs);
    return q && q->first();
}

bool DB_Operation::moveLast(void* rs) const
{
    QSqlQuery* q = activeQuery(rs);
    return q && q->last();
}

bool DB_Operation::moveNext(void* rs) const
{
    QSqlQuery* q = activeQuery(rs);
    return q && q->next();
}

bool DB_Operation::movePrevious(void* rs) const
{
    QSqlQuery* q = activeQuery(rs);
    return q && q->previous();
}

/*!
  Moves \a rs to the row \a index (0 = first); false when there is no such row.
*/
bool DB_Operation::moveTo(int index, void* rs) const
{
    QSqlQuery* q = activeQuery(rs);
    return q && q->seek(index);
}

bool DB_Operation::recBOF(void* rs) const
{
    QSqlQuery* q = query(rs);
    return !q || q->at() == QSql::BeforeFirstRow;
}

bool DB_Operation::recEOF(void* rs) const
{
    QSqlQuery* q = query(rs);
    return !q || q->at() == QSql::AfterLastRow;
}

/*!
  The number of rows of \a rs: the driver's size when it reports one, else
  counted by moving to the last row and back (the cursor is restored). 0 when
  the connection is closed, for a null handle or an empty set.
*/
long DB_Operation::getRecordCount(void* rs) const
{
    QSqlQuery* q = activeQuery(rs);
    if (!q)
        return 0;
    if (m_shared->db->driver()->hasFeature(QSqlDriver::QuerySize))
        return std::max(0, q->size());
    const int at = q->at();
    const long count = q->last() ? q->at() + 1 : 0;
    if (at >= 0) {
        q->seek(at);
    } else if (at == QSql::AfterLastRow) {
        if (q->last())
            q->next();
    } else {
        q->seek(QSql::BeforeFirstRow);
    }
    return count;
}

long DB_Operation::getFieldCount(void* rs) const
{
    QSqlQuery* q = query(rs);
    return q && q->isActive() ? q->record().count() : 0;
}

QStringList DB_Operation::getFieldList(void* rs)
{
    QStringList names;
    if (QSqlQuery* q = query(rs)) {
        const QSqlRecord rec = q->record();
        for (int i = 0; i < rec.count(); ++i)
            names << rec.fieldName(i);
    }
    return names;
}

QList<QPair<QVariant::Type, QString>> DB_Operation::getFieldTypeNameList(void* rs)
{
    QList<QPair<QVariant::Type, QString>> fields;
    if (QSqlQuery* q = query(rs)) {
        const QSqlRecord rec = q->record();
        for (int i = 0; i < rec.count(); ++i)
            fields.append(qMakePair(rec.field(i).type(), rec.fieldName(i)));
    }
    return fields;
}

/*!
  Runs \a sql and returns one map per row from column name to value, in row
  order (a repeated column name keeps the last value). Empty when the
  connection is closed or the statement fails.
*/
QList<QMap<QString, QVariant>> DB_Operation::getMappedObjs(QString sql)
{
    QList<QMap<QString, QVariant>> rows;
    if (!isOpen())
        return rows;
    QSqlQuery q(*m_shared->db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        return rows;
    const QSqlRecord rec = q.record();
    while (q.next()) {
        QMap<QString, QVariant> row;
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i), q.value(i));
        rows.append(row);
    }
    return rows;
}

/*!
  From the first row onwards, compares the \a field of each row with
  \a value, by \a compare when given, else the cell's text as a variant
  against \a value. Stops on the first match, leaving \a rs on it, and returns
  true; false when no row matches or the set is empty or inactive.
*/
bool DB_Operation::Locate(void* rs, QString field, QVariant value, bool (*compare)(const QVariant&, const QVariant&))
{
    QSqlQuery* q = static_cast<QSqlQuery*>(rs);
    if (!q || !q->isActive() || q->record().indexOf(field) < 0 || !q->first())
        return false;
    const int column = q->record().indexOf(field);
    do {
        const QVariant cell = q->value(column);
        const bool match = compare ? compare(cell, value) : QVariant(cell.toString()) == value;
        if (match)
            return true;
    } while (q->next());
    return false;
}

// A bare file name (no folder or drive part) is taken from the program's
// folder. Names may come from Windows files (data links), so a backslash and a
// drive's ":" count as well as "/".
QString DB_Operation::placeBareFile(const QString& name)
{
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')))
        return QStringLiteral("%1/%2").arg(QCoreApplication::applicationDirPath(), name);
    return name;
}

bool DB_Operation::__openSqlite(const QString& name)
{
    const QString file = placeBareFile(name.trimmed());
    m_shared->db->setDatabaseName(file);
    return m_shared->db->open();
}

/*!
  Opens the Access file \a file through the ODBC driver "Microsoft Access
  Driver (*.mdb)"; an empty \a user is "sa". Values are quoted by the ODBC
  rules where needed, so no value can add attributes.
*/
bool DB_Operation::__openMDB(QString file, QString user, QString password)
{
    file = placeBareFile(file.trimmed());
    if (user.isEmpty())
        user = QStringLiteral("sa");
    m_shared->db->setDatabaseName(
        QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb)};FIL={MS Access};DBQ=%1;UID=%2;PWD=%3")
            .arg(odbcValue(file), odbcValue(user), odbcValue(password)));
    return m_shared->db->open();
}

/*!
  Opens the Access file named by the data-link file \a udlFile (UTF-8, or
  UTF-16 with or without byte-order mark): the value after the second "=",
  up to the next ";" (or the end of that line). False when the file cannot
  be read or names no file.
*/
bool DB_Operation::__openMDBByUDL(QString udlFile)
{
    QFile f(udlFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QTextStream in(&f);
    in.setCodec("UTF-8");
    QString text = in.readAll();
    if (text.size() > 3 && text.at(1) == QChar(0)) {
        in.seek(0);
        in.setCodec("UTF-16");
        text = in.readAll();
    }
    const int first = text.indexOf(QLatin1Char('='));
    const int second = first < 0 ? -1 : text.indexOf(QLatin1Char('='), first + 1);
    if (second < 0)
        return false;
    int end = second + 1;
    while (end < text.size() && text.at(end) != QLatin1Char(';') && text.at(end) != QLatin1Char('\r') &&
           text.at(end) != QLatin1Char('\n'))
        ++end;
    const QString file = text.mid(second + 1, end - second - 1).trimmed();
    if (file.isEmpty())
        return false;
    return __openMDB(placeBareFile(file), QStringLiteral("sa"), QString());
}

/*!
  Connects to \a database on \a server through the ODBC driver "SQL Server".
  Values are quoted by the ODBC rules where needed.
*/
bool DB_Operation::__connectSqlServer(QString server, QString database, QString user, QString password)
{
    m_shared->db->setDatabaseName(
        QStringLiteral("DRIVER={SQL Server};Server=%1;Database=%2;UID=%3;PWD=%4")
            .arg(odbcValue(server), odbcValue(database), odbcValue(user), odbcValue(password)));
    return m_shared->db->open();
}

/*!
  Connects to the MySQL database \a database at \a host:\a port (empty host:
  "localhost"; empty user: "root") and sets the client character set with
  "SET NAMES 'utf8'". False without trying when \a database is empty.
*/
bool DB_Operation::__openMySql(QString host, int port, QString database, QString user, QString password)
{
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    if (user.isEmpty())
        user = QStringLiteral("root");
    if (database.isEmpty())
        return false;
    QSqlDatabase& db = *m_shared->db;
    db.setHostName(host);
    db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setPassword(password);
    const bool ok = db.open();
    if (ok) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SET NAMES 'utf8'"));
    }
    return ok;
}
