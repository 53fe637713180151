#pragma once

#include "sharedinterface_export.h"

#include <QJsonDocument>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>

namespace DBM {

/**
 * The result of one statement: the executed query with its cursor, plus a
 * cache from column name to column index. Copies share the query (and its
 * cursor) and copy the cache.
 *
 * Failures show as Qt shows them: cursor moves return false, values are
 * invalid variants, lastError() tells why. A result "on no connection" (from
 * the placeholder connection) behaves the same way.
 *
 * \code
 * DBM::clsDAC dac(QStringLiteral("MASTER.DB3"));
 * DBM::clsDACResult r = dac.execSql(QStringLiteral("select id, name from scheme"));
 * while (r.next())
 *     qDebug() << r.value(QStringLiteral("name")).toString();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT clsDACResult
{
public:
    /// A per-column conversion of a cell value, applied by value() and toJson().
    using Converter = std::function<QVariant(const QVariant&)>;

    // A result on no connection: every move fails, every value is invalid.
    clsDACResult();
    /// Wraps an executed query.
    explicit clsDACResult(const QSqlQuery& query);

    /// @{
    /// Cursor and status, as QSqlQuery answers them.
    bool next();
    bool previous();
    bool first();
    bool last();
    bool seek(int index, bool relative = false);
    int at() const;
    int size() const;
    bool isValid() const;
    bool isSelect() const;
    bool nextResult();
    int numRowsAffected() const;
    void setForwardOnly(bool forward);
    QSql::NumericalPrecisionPolicy numericalPrecisionPolicy() const;
    QSqlRecord record() const;
    QSqlError lastError() const;
    QVariant lastInsertId() const;
    QString lastQuery() const;
    /// @}

    // Index of the column called name (cached after the first look-up);
    // negative for an unknown column (not cached).
    int colIndex(const QString& name);
    // The value of the named column in the current row; invalid for an
    // unknown column or when no row is current.
    QVariant value(const QString& name);
    // The value of column index in the current row; invalid when out of range.
    QVariant value(int index);
    // True when the cell is NULL (or does not exist).
    bool isNull(int index);
    bool isNull(QString name);

    /*!
      The rows from the next one onwards as JSON, keyed by column name: an
      array of objects, or with \a single the first row's object (an empty
      object when there is none). Cells holding "\u0000..." become false,
      "\u0001..." true; text that parses as a JSON object or array is nested.
      \a converters maps a column name to a function applied to its value (or
      to the parsed array) before it becomes JSON. Rows already passed are not
      included.
    */
    QJsonDocument toJson(bool single = false, QMap<QString, Converter> converters = {});

    /// The wrapped query.
    QSqlQuery& query() { return m_query; }

private:
    QSqlQuery m_query;
    QMap<QString, int> m_colIndex;
};

} // namespace DBM
