#pragma once

#include "sharedinterface_export.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSqlDatabase;
class QSqlQuery;

/**
 * One connection to a database of any of several engines: "SQLITE" (a file),
 * "ACCESS" (a file through ODBC, directly or through a data-link file),
 * "SQLSERVER" (ODBC) and "MYSQL". Each object registers a Qt connection named
 * "MyDBProcessConnect<n>" (the smallest n free in the process), runs
 * statements, and hands out record sets as opaque handles that it frees at
 * the latest when it is destroyed.
 *
 * Failures are results: false, null, 0 or an empty list; nothing is thrown
 * and nothing (no password in particular) is written anywhere.
 *
 * Copies share the connection and the record sets; the last copy to go
 * closes them. An object and its record sets belong to the thread that
 * created it.
 *
 * \code
 * DB_Operation db(QStringLiteral("MYSQL"));
 * if (db.openDB(QStringLiteral("127.0.0.1"), 3306, QStringLiteral("prices"), user, password)) {
 *     void* rs = db.openRecordsetBySql(QStringLiteral("select id, name from item"));
 *     while (db.moveNext(rs)) { ... }
 *     db.closeRecordset(rs);
 * }
 * \endcode
 */
class SHAREDINTERFACE_EXPORT DB_Operation
{
public:
    // A closed connection for engine (case-insensitive); an unknown engine
    // gives an object whose openDB always fails.
    explicit DB_Operation(QString engine = QStringLiteral("sqlite"));
    /// @{
    /// Copies share the connection and the record sets of other; the last one
    /// left removes them.
    DB_Operation(const DB_Operation& other);
    DB_Operation& operator=(const DB_Operation& other);
    /// @}
    // Frees the record sets and removes the connection (when no copy is left).
    virtual ~DB_Operation();

    /// Opens the database; true when open (or already open). By engine:
    /// SQLITE opens the file dbName; MYSQL connects to host:port (empty host:
    /// this machine, empty user: "root", empty dbName: false without trying);
    /// SQLSERVER connects to server host, database dbName; ACCESS opens the
    /// data-link file host when given, else the file dbName. A bare file name
    /// is taken from the program's folder.
    bool openDB(QString host, int port, QString dbName, QString user, QString password);
    /// openDB("", 0, dbName, "", "").
    bool openDB(QString dbName);
    // openDB(application directory + relativeName).
    bool OpenDBEx(QString relativeName);

    /// Closes the connection (it can be opened again); the record sets stay allocated.
    void closeDB();
    /// True when the connection is open.
    bool isOpen() const;
    /// The database name last given to openDB.
    QString getDbName();
    /// The Qt connection name ("MyDBProcessConnect<n>").
    QString connectionName() const;
    /// The engine name, upper-cased.
    QString engine() const { return m_engine; }

    // Transactions; false when the driver has none or the operation fails.
    bool transaction();
    bool commit();
    bool rollback();

    // Runs sql; true when it changed at least one row (statements that change
    // none, like most schema statements, give false).
    bool excuteSQL(QString sql);
    // SQLite only: true when a table called table exists (bound, never put into SQL).
    bool isTableExist(QString table);

    // Runs sql and returns a record-set handle, positioned before the first
    // row; null when the connection is closed or the statement fails.
    void* openRecordsetBySql(QString sql);
    // Frees a record set (null does nothing). Do not use the handle afterwards.
    void closeRecordset(void* rs);

    /// @{
    /// Cursor moves; false when closed, for a null handle or an inactive set.
    bool moveFirst(void* rs) const;
    bool moveLast(void* rs) const;
    bool moveNext(void* rs) const;
    bool movePrevious(void* rs) const;
    bool moveTo(int index, void* rs) const;
    /// @}
    /// @{
    /// True for a null handle or when the cursor is before the first / after the last row.
    bool recBOF(void* rs) const;
    bool recEOF(void* rs) const;
    /// @}
    // Number of rows (the cursor is put back); 0 when closed or null.
    long getRecordCount(void* rs) const;
    /// Number of columns of an active set, else 0.
    long getFieldCount(void* rs) const;
    /// @{
    /// Column names / (type, name) pairs, in order.
    QStringList getFieldList(void* rs);
    QList<QPair<QVariant::Type, QString>> getFieldTypeNameList(void* rs);
    /// @}
    // Runs sql and returns one map per row (column name to value); empty on failure.
    QList<QMap<QString, QVariant>> getMappedObjs(QString sql);

    // Moves rs to the first row (from the first onwards) whose field equals
    // value, by compare when given, else by the cell's text against value;
    // false when no row matches.
    static bool Locate(void* rs, QString field, QVariant value, bool (*compare)(const QVariant&, const QVariant&));

protected:
    /// Opens the SQLite file name (a bare file name from the program's folder); true when open.
    bool __openSqlite(const QString& name);
    bool __openMDB(QString file, QString user, QString password);
    bool __openMDBByUDL(QString udlFile);
    bool __connectSqlServer(QString server, QString database, QString user, QString password);
    bool __openMySql(QString host, int port, QString database, QString user, QString password);

private:
    struct Shared;

    QSqlQuery* query(void* rs) const;
    QSqlQuery* activeQuery(void* rs) const;
    bool dropTable(QString table);
    static QString placeBareFile(const QString& name);

    QList<QVariant> m_spare;
    std::shared_ptr<Shared> m_shared; // the connection and the record sets
    QString m_engine;
    QString m_dbName;

    static QMutex _mutex;
    static const int __intID;
    static const int __uintID;
    static const int __boolID;
    static const int __doubleID;
    static const int __floatID;
    static const int __llID;
    static const int __ullID;
    static const int __charID;
    static const int __QStringID;
    static const int __QDateTimeID;
    static const int __QDateID;
    static const int __QTimeID;
    static const int __QByteArrayID;
};
