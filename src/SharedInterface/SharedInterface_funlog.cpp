// Function usage records and test timings, handed to PutFuncLog.
//
// A usage record is 30 text slots:
//   slot 0   the time of day the use began (QTime::toString(), "HH:mm:ss");
//   slot 28  the kind passed to EndFunLog, when it is not 0;
//   slot 29  "0" while the use is open; EndFunLog sets "1" when the use
//            succeeded and "2" when it did not;
//   others   free for InsertFunLog / ReplaceFunLog.
// EndFunLog sends {"funcCode": <name>, "funcData": <the 30 slots joined by "|">}.
#include "SharedInterface/SharedInterface.h"

#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/PutFuncLog.h"
#include "logging/LogManagement.h"

#include <QJsonDocument>
#include <QTime>

#include <atomic>

QMap<QString, QStringList> SharedInterface::funclogmap;
QMap<int, QJsonObject> SharedInterface::funcTestmap;

namespace {

constexpr int kSlots = 30;
const QLatin1Char kSecondSuffix('*');

// Set while a use reported through UseFunc is running.
std::atomic<bool> s_funcInUse{false};

// The key of the open record called name: name itself, else name + "*";
// empty when neither is open.
QString openKey(const QString& name)
{
    if (SharedInterface::funclogmap.contains(name))
        return name;
    const QString second = name + kSecondSuffix;
    if (SharedInterface::funclogmap.contains(second))
        return second;
    return QString();
}

void setSlot(const QString& name, int index, const QString& value)
{
    if (index < 0 || index >= kSlots)
        return;
    const QString key = openKey(name);
    if (key.isEmpty())
        return;
    SharedInterface::funclogmap[key][index] = value;
}

} // namespace

/*!
  Opens the usage record \a name: 30 empty slots, slot 0 the time of day now
  and slot 29 "0". When \a name is already open, the new record is kept under
  \a name + "*" (replacing an earlier one there).
*/
void SharedInterface::BeginFunLog(QString name)
{
    QStringList fields;
    fields.reserve(kSlots);
    for (int i = 0; i < kSlots; ++i)
        fields.append(QString());
    fields[0] = QTime::currentTime().toString();
    fields[kSlots - 1] = QStringLiteral("0");
    if (funclogmap.contains(name))
        name += kSecondSuffix;
    funclogmap.insert(name, fields);
}

/*!
  Writes \a value into slot \a index (0 to 29) of the open record \a name
  (else \a name + "*"). Nothing happens for another index or without a record.
*/
void SharedInterface::InsertFunLog(QString name, int index, const QString& value)
{
    setSlot(name, index, value);
}

/*!
  As InsertFunLog(): the slot's earlier value is replaced.
*/
void SharedInterface::ReplaceFunLog(QString name, int index, const QString& value)
{
    setSlot(name, index, value);
}

/*!
  Closes the open record \a name (else \a name + "*"): slot 29 becomes "1"
  when \a ok, "2" otherwise, slot 28 holds \a kind when it is not 0. The record
  goes to PutFuncLog as {"funcCode": name, "funcData": slots joined by "|"}
  and is removed. Nothing happens when no such record is open.
*/
void SharedInterface::EndFunLog(QString name, bool ok, int kind)
{
    const QString key = openKey(name);
    if (key.isEmpty())
        return;
    QStringList fields = funclogmap.value(key);
    fields[kSlots - 1] = ok ? QStringLiteral("1") : QStringLiteral("2");
    if (kind != 0)
        fields[kSlots - 2] = QString::number(kind);
    LogManagement::logRecord(0, "--EndFunLog至Go:", name);
    // Built as a JSON object, so quotes or backslashes in a slot cannot break
    // the text the service parses.
    const QJsonObject record{{QStringLiteral("funcCode"), name},
                             {QStringLiteral("funcData"), fields.join(QLatin1Char('|'))}};
    PutFuncLog::addFuncLog(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    LogManagement::logRecord(0, "--EndFunLog至Go结束:", name);
    funclogmap.remove(key);
}

/*!
  funcTestmap[id] = {"startTime": the time of day now, "HH:mm:ss.zzz"}.
*/
void SharedInterface::BeginTestFunLog(int id)
{
    funcTestmap[id] = QJsonObject{{QStringLiteral("startTime"), QTime::currentTime().toString(Qt::ISODateWithMs)}};
}

/*!
  With \a ok adds "endTime" (the time of day now) to the test \a id, without it
  removes "startTime". Nothing happens for an unknown \a id.
*/
void SharedInterface::EndTestFunLog(int id, bool ok)
{
    auto it = funcTestmap.find(id);
    if (it == funcTestmap.end())
        return;
    if (ok)
        it->insert(QStringLiteral("endTime"), QTime::currentTime().toString(Qt::ISODateWithMs));
    else
        it->remove(QStringLiteral("startTime"));
}

/*!
  Sets \a key to \a value in the test object \a id (created when missing).
*/
void SharedInterface::InsertTestFunLog(int id, QString& key, QString& value)
{
    funcTestmap[id].insert(key, value);
}

/*!
  Reports the use \a kind / \a text to the service library
  (TranMiUtilAction::UseFunc).
*/
void SharedInterface::UseFunc(int kind, const QString& text)
{
    s_funcInUse = true;
    TranMiUtilAction::Instance()->UseFunc(kind, text);
}

/*!
  Ends the use reported by UseFunc() and reports it as UseFunc() does.
*/
void SharedInterface::EndUseFun(int kind, const QString& text)
{
    s_funcInUse = false;
    TranMiUtilAction::Instance()->UseFunc(kind, text);
}
