#include "DBManager/clsDAC.h"

#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"
#include "DBManager/exDBM.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcClsDAC, "DBManager.clsDAC")

namespace DBM {

/*!
  Takes a connection to the library database \a path from the registry; the
  registry's placeholder when it cannot be opened.
*/
clsDAC::clsDAC(const QString& path)
{
    getDBUtil(path);
}

clsDAC::clsDAC(const QString& path, bool)
{
    getDBUtil(path);
}

/*!
  A second hold on the connection of \a other (none when \a other is closed).
*/
clsDAC::clsDAC(const clsDAC& other)
    : m_util(other.m_util)
    , m_closed(other.m_closed)
{
    if (!m_closed && m_util)
        m_util->OpenDB();
}

/*!
  Gives back this object's hold, then takes a second hold on the connection
  of \a other (none when \a other is closed).
*/
clsDAC& clsDAC::operator=(const clsDAC& other)
{
    if (this == &other)
        return *this;
    closeDB();
    m_util = other.m_util;
    m_closed = other.m_closed;
    if (!m_closed && m_util)
        m_util->OpenDB();
    return *this;
}

clsDAC::~clsDAC()
{
    closeDB();
}

void clsDAC::getDBUtil(const QString& path)
{
    m_util = DBOper::Instance()->Uitl(path);
}

/*!
  Gives the connection back to the registry; a second call does nothing.
*/
void clsDAC::closeDB()
{
    if (m_closed)
        return;
    m_closed = true;
    DBOper::Instance()->Close(m_util, false);
}

/*!
  Runs \a sql on the held connection; see DBUtil::ExecSql. A closed object
  gives a result on no connection.
*/
clsDACResult clsDAC::execSql(const QString& sql, quint64*)
{
    if (m_closed || !m_util)
        return clsDACResult();
    return m_util->ExecSql(sql);
}

void clsDAC::transaction()
{
    if (!m_closed && m_util)
        m_util->Transaction();
}

void clsDAC::commit()
{
    if (!m_closed && m_util)
        m_util->Commit();
}

void clsDAC::rollback()
{
    if (!m_closed && m_util)
        m_util->Rollback();
}

void clsDAC::addSQLiteAttachDatabase(const QString& path, const QString& alias)
{
    if (!m_closed && m_util)
        m_util->addSQLiteAttachDatabase(path, alias);
}

void clsDAC::detachSQLiteDatabase(const QString& alias)
{
    if (!m_closed && m_util)
        m_util->detachSQLiteDatabase(alias);
}

/*!
  Runs \a sql in a transaction of its own on a short-lived connection to
  \a path. True when the transaction started, the statement ran and the
  commit succeeded; otherwise false, with the transaction rolled back and the
  reason on the debug output. The connection is given back in every case.
*/
bool clsDAC::Exec(QString path, const QString& sql)
{
    // Failures are reported as the text of the matching exDBM error.
    const auto report = [](const exDBMBase& e, int line) {
        qCDebug(lcClsDAC).noquote() << e.what() << QStringLiteral("(%1:%2)").arg(QLatin1String(__FILE__)).arg(line);
    };
    DBUtil* util = DBOper::Instance()->Uitl(path);
    bool ok = false;
    if (!util->Transaction()) {
        report(exDBMTransactionError(QStringLiteral("cannot start a transaction on %1").arg(path)), __LINE__);
    } else {
        QString error;
        {
            const clsDACResult result = util->ExecSql(sql);
            if (result.lastError().isValid())
                error = result.lastError().text();
        }
        if (!error.isEmpty()) {
            util->Rollback();
            report(exDBMUnableToExecuteQuery(error), __LINE__);
        } else {
            ok = util->Commit();
            if (!ok)
                report(exDBMTransactionError(QStringLiteral("commit failed on %1").arg(path)), __LINE__);
        }
    }
    DBOper::Instance()->Close(util, false);
    return ok;
}

void clsDAC::shutdown() {}

/*!
  The key used in connection names for the database \a name: its absolute
  path when a file of that name exists (else \a name), without "/", ":",
  "\" and ".", upper-cased. "D:/app/DATABASE/MASTER.db" gives
  "DAPPDATABASEMASTERDB".
*/
QString clsDAC::databaseNameToKey(const QString& name)
{
    QString key = name;
    const QFileInfo info(name);
    if (info.exists())
        key = info.absoluteFilePath();
    key.remove(QLatin1Char('/'));
    key.remove(QLatin1Char(':'));
    key.remove(QLatin1Char('\\'));
    key.remove(QLatin1Char('.'));
    return key.toUpper();
}

} // namespace DBM
