// sitool commands for the library databases: run a statement and print the rows.
#include "SitoolCommand.h"

#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"
#include "DBManager/clsDAC.h"
#include "DBManager/clsDACResult.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlError>

namespace {

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.simplified();
}

// sitool db query DB SQL: DB is an accessor name of the registry ("MASTER",
// "UNITDECIMALS", ...) or the path of a database file (relative to the
// current folder). The file must exist: a query never creates a database.
int runDb(const QStringList& args, sitool::Io& io)
{
    if (args.isEmpty() || args.first() != QLatin1String("query"))
        return io.usage(QStringLiteral("usage: sitool db query DB SQL"));
    if (args.size() != 3)
        return io.usage(QStringLiteral("usage: sitool db query DB SQL (quote the statement as one argument)"));
    const QString db = args.at(1);
    const QString sql = args.at(2);
    if (db.isEmpty())
        return io.usage(QStringLiteral("no database given"));

    // The library's own debug lines would add to the one-line error.
    QLoggingCategory::setFilterRules(QStringLiteral("DBManager.*=false"));

    QString path = DBOper::AccessorPath(db);
    if (path.isEmpty())
        path = QFileInfo(db).absoluteFilePath();
    if (QFileInfo(path).isDir())
        return io.fail(QStringLiteral("%1 is a folder, not a database file").arg(path));
    if (!QFileInfo(path).isFile())
        return io.fail(QStringLiteral("no database file %1").arg(path));

    DBM::clsDAC dac(path);
    if (dac.dbUtil()->isNull())
        return io.fail(QStringLiteral("cannot open database %1").arg(path));
    QByteArray json;
    QString error;
    {
        DBM::clsDACResult result = dac.execSql(sql);
        if (result.lastError().isValid())
            error = result.lastError().text();
        else
            json = result.toJson(false).toJson(QJsonDocument::Compact);
    }
    dac.closeDB();
    if (!error.isEmpty())
        return io.fail(oneLine(error));
    io.out << QString::fromUtf8(json) << '\n';
    return 0;
}

} // namespace

SITOOL_COMMAND("db", "db query DB SQL", "rows of SQL on a library database as a JSON array", runDb)
