#pragma once
// Small helpers shared by the data-access tests: build SQLite files with a
// connection of their own and read them back with Python's sqlite3 module
// (an independent reader).

#include "SitoolRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace dbtest {

// Creates (or extends) the SQLite file at path by running each statement
// (in one transaction unless a statement is a pragma); returns the first
// error text, empty on success.
inline QString makeDb(const QString& path, const QStringList& statements)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString name = QStringLiteral("dbtest_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            bool pragma = false;
            for (const QString& s : statements)
                pragma = pragma || s.startsWith(QLatin1String("pragma"), Qt::CaseInsensitive);
            if (!pragma)
                db.transaction();
            QSqlQuery q(db);
            for (const QString& s : statements) {
                if (!q.exec(s)) {
                    error = s + QStringLiteral(": ") + q.lastError().text();
                    break;
                }
            }
            q.finish();
            if (!pragma && !db.commit() && error.isEmpty())
                error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// The rows of sql on the file at path as Python's sqlite3 prints them: one
// line per row, the values joined by "|". "ERROR: ..." when Python fails.
inline QString pyQuery(const QString& path, const QString& sql)
{
    const sitooltest::Run r =
        sitooltest::run(QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import sqlite3,sys\n"
                                        "c=sqlite3.connect(sys.argv[1])\n"
                                        "for r in c.execute(sys.argv[2]): print('|'.join(str(v) for v in r))\n"),
                         path, sql});
    if (r.exitCode != 0)
        return QStringLiteral("ERROR: ") + r.err;
    return r.out.trimmed();
}

// Qt connections whose names start with prefix.
inline QStringList qtConnections(const QString& prefix)
{
    QStringList names;
    for (const QString& n : QSqlDatabase::connectionNames()) {
        if (n.startsWith(prefix))
            names << n;
    }
    return names;
}

} // namespace dbtest
