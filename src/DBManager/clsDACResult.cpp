#include "DBManager/clsDACResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace DBM {

// A null result: QSqlQuery's default constructor would attach to Qt's
// default connection when the program has one.
clsDACResult::clsDACResult()
    : m_query(static_cast<QSqlResult*>(nullptr))
{
}

clsDACResult::clsDACResult(const QSqlQuery& query)
    : m_query(query)
{
}

bool clsDACResult::next()
{
    return m_query.next();
}

bool clsDACResult::previous()
{
    return m_query.previous();
}

bool clsDACResult::first()
{
    return m_query.first();
}

bool clsDACResult::last()
{
    return m_query.last();
}

bool clsDACResult::seek(int index, bool relative)
{
    return m_query.seek(index, relative);
}

int clsDACResult::at() const
{
    return m_query.at();
}

int clsDACResult::size() const
{
    return m_query.size();
}

bool clsDACResult::isValid() const
{
    return m_query.isValid();
}

bool clsDACResult::isSelect() const
{
    return m_query.isSelect();
}

bool clsDACResult::nextResult()
{
    return m_query.nextResult();
}

int clsDACResult::numRowsAffected() const
{
    return m_query.numRowsAffected();
}

void clsDACResult::setForwardOnly(bool forward)
{
    m_query.setForwardOnly(forward);
}

QSql::NumericalPrecisionPolicy clsDACResult::numericalPrecisionPolicy() const
{
    return m_query.numericalPrecisionPolicy();
}

QSqlRecord clsDACResult::record() const
{
    return m_query.record();
}

QSqlError clsDACResult::lastError() const
{
    return m_query.lastError();
}

QVariant clsDACResult::lastInsertId() const
{
    return m_query.lastInsertId();
}

QString clsDACResult::lastQuery() const
{
    return m_query.lastQuery();
}

/*!
  The index of the column \a name in the result, from the cache when it was
  looked up before. An unknown name gives a negative index, which is not
  cached (so a later statement on a shared query can still find it).
*/
int clsDACResult::colIndex(const QString& name)
{
    const auto it = m_colIndex.constFind(name);
    if (it != m_colIndex.constEnd())
        return it.value();
    const int index = m_query.record().indexOf(name);
    if (index >= 0)
        m_colIndex.insert(name, index);
    return index;
}

/*!
  The value of column \a name in the current row; an invalid variant for an
  unknown column or when the cursor is not on a row.
*/
QVariant clsDACResult::value(const QString& name)
{
    // An index colIndex() found is a column of the record: no need to build
    // the record again (as value(int) does) to check its range.
    const int index = colIndex(name);
    if (index < 0 || !m_query.isValid())
        return QVariant();
    return m_query.value(index);
}

/*!
  The value of column \a index in the current row; an invalid variant when
  the index is out of range or the cursor is not on a row.
*/
QVariant clsDACResult::value(int index)
{
    if (index < 0 || !m_query.isValid() || index >= m_query.record().count())
        return QVariant();
    return m_query.value(index);
}

/*!
  True when cell \a index of the current row is NULL; true as well when there
  is no such cell.
*/
bool clsDACResult::isNull(int index)
{
    return m_query.isNull(index);
}

/*!
  True when the cell of column \a name in the current row is NULL; true as
  well when there is no such column.
*/
bool clsDACResult::isNull(QString name)
{
    return m_query.isNull(name);
}

namespace {

QJsonValue cellToJson(const QString& column, QVariant value, const QMap<QString, clsDACResult::Converter>& converters)
{
    QString s = value.toString();
    // Flags stored as a single control character: U+0000 false, U+0001 true.
    if (!s.isEmpty() && s.at(0) == QChar(0)) {
        value = false;
        s = QStringLiteral("false");
    } else if (!s.isEmpty() && s.at(0) == QChar(1)) {
        value = true;
        s = QStringLiteral("true");
    }

    const auto converter = converters.constFind(column);
    if (s.size() > 5 && s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}'))) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(s.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            return doc.object();
    }
    if (s.size() > 3 && s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(s.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isArray()) {
            if (converter != converters.constEnd() && *converter)
                return QJsonValue::fromVariant((*converter)(QVariant(doc.array())));
            return doc.array();
        }
    }
    if (converter != converters.constEnd() && *converter)
        return QJsonValue::fromVariant((*converter)(value));
    return QJsonValue::fromVariant(value);
}

} // namespace

QJsonDocument clsDACResult::toJson(bool single, QMap<QString, Converter> converters)
{
    QJsonArray rows;
    QJsonObject firstRow;
    bool haveFirst = false;
    const QSqlRecord rec = m_query.record();
    const int columns = rec.count();
    QStringList names;
    names.reserve(columns);
    for (int i = 0; i < columns; ++i)
        names << rec.fieldName(i);

    while (m_query.next()) {
        QJsonObject row;
        for (int i = 0; i < columns; ++i) {
            const QVariant cell = m_query.isNull(i) ? QVariant() : m_query.value(i);
            row.insert(names.at(i), cellToJson(names.at(i), cell, converters));
        }
        if (single) {
            // Only the first row is wanted; the walk still ends after the
            // last row, as it does without single.
            firstRow = row;
            haveFirst = true;
            while (m_query.next()) {
            }
            break;
        }
        rows.append(row);
    }
    if (single)
        return QJsonDocument(haveFirst ? firstRow : QJsonObject());
    return QJsonDocument(rows);
}

} // namespace DBM
