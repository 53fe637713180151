#include "PipesManager/PipeDataHelper.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QMetaEnum>

Q_LOGGING_CATEGORY(lcPipe, "PipesManager.PipeDataHelper")

namespace {

const QLatin1String kCmd("cmd");
const QLatin1String kMsg("msg");
const QLatin1String kWinId("winid");

// Command names to values, built once. A table of our own rather than
// QMetaEnum::keyToValue, which also accepts "PipeDataHelper::Name" and stops
// at an embedded NUL: the wire wants the exact name.
const QHash<QString, int>& commandTable()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        const QMetaEnum e = QMetaEnum::fromType<PipeDataHelper::PipeCmd>();
        for (int i = 0; i < e.keyCount(); ++i)
            t.insert(QString::fromLatin1(e.key(i)), e.value(i));
        return t;
    }();
    return table;
}

QString frame(QJsonObject obj)
{
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

} // namespace

PipeDataHelper::PipeDataHelper(QObject* parent)
    : QObject(parent)
{
}

PipeDataHelper::~PipeDataHelper() = default;

/*!
 * Returns the name of the command cmd as it travels on the wire, or empty text
 * when cmd is no value of PipeCmd.
 */
QString PipeDataHelper::cmdName(int cmd)
{
    return QString::fromLatin1(QMetaEnum::fromType<PipeCmd>().valueToKey(cmd));
}

/*!
 * Builds the frame {"cmd": name of cmd, "msg": msg} as compact JSON text. A cmd
 * that is no value of PipeCmd gives "cmd": "" (the receiver reads Unknow).
 */
QString PipeDataHelper::combineCmd(PipeCmd cmd, const QJsonObject& msg)
{
    QJsonObject obj;
    obj.insert(kCmd, cmdName(cmd));
    obj.insert(kMsg, msg);
    return frame(obj);
}

/*!
 * Builds the frame {"cmd": name, "msg": msg, "winid": winId in decimal digits}
 * of a page process as compact JSON text; "winid" is a string.
 */
QString PipeDataHelper::combineClientCmd(PipeCmd cmd, unsigned int winId, const QJsonObject& msg)
{
    QJsonObject obj;
    obj.insert(kCmd, cmdName(cmd));
    obj.insert(kWinId, QString::number(winId));
    obj.insert(kMsg, msg);
    return frame(obj);
}

/*!
 * Parses bytes as one JSON document and returns its top-level object. Bytes
 * that are not JSON, or a document that is not an object (an array), give an
 * empty object.
 */
QJsonObject PipeDataHelper::byte2Json(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull() || !doc.isObject())
        return QJsonObject();
    return doc.object();
}

/*!
 * Replaces obj by the payload object in its "msg" member and returns a copy of
 * it. When "msg" is missing or no object, obj becomes empty.
 */
QJsonObject PipeDataHelper::removeJsonCmd(QJsonObject& obj)
{
    obj = obj.value(kMsg).toObject();
    return obj;
}

QJsonObject PipeDataHelper::byte2RemoveCmdJson(const QByteArray& bytes)
{
    QJsonObject obj = byte2Json(bytes);
    return removeJsonCmd(obj);
}

/*!
 * Returns the command named by the text in obj["cmd"], compared exactly
 * (case-sensitive). A missing, empty or non-text "cmd", or a name that is no
 * command, gives Unknow.
 */
PipeDataHelper::PipeCmd PipeDataHelper::cmdType(const QJsonObject& obj)
{
    const QString name = obj.value(kCmd).toString();
    if (name.isEmpty())
        return Unknow;
    return static_cast<PipeCmd>(commandTable().value(name, Unknow));
}

PipeDataHelper::PipeCmd PipeDataHelper::cmdType(const QByteArray& bytes)
{
    return cmdType(byte2Json(bytes));
}

unsigned int PipeDataHelper::tranInt64WinId(quint64 winId)
{
    return static_cast<unsigned int>(winId & 0xFFFFFFFFu);
}

/*!
 * Appends everything socket has received to buffer. While the socket still
 * reports bytes available it waits up to 10 ms for more and appends them, at
 * most 100 times (about 1 s). The buffer may then hold part of a frame, one
 * frame or several; splitting them is the caller's business. Must run on the
 * socket's thread. A null socket leaves buffer as it is.
 */
void PipeDataHelper::ReadBuffer(QLocalSocket* socket, QByteArray& buffer)
{
    if (!socket)
        return;
    buffer.append(socket->readAll());
    qint64 available = socket->bytesAvailable();
    for (int i = 0; available > 0 && i < 100; ++i) {
        socket->waitForReadyRead(10);
        buffer.append(socket->readAll());
        available = socket->bytesAvailable();
        if (i >= 5)
            qCDebug(lcPipe).noquote() << QStringLiteral("========== 重复接受数据:%1次").arg(i);
    }
}

/*!
 * Writes data to socket, flushes it and waits up to five times 10 ms for the
 * bytes to leave, stopping early when nothing waits or the socket is closing.
 * Bytes still waiting after that stay in the socket's buffer and leave with
 * the event loop; no error is reported. Must run on the socket's thread. A null
 * socket writes nothing.
 */
void PipeDataHelper::WriteBuffer(QLocalSocket* socket, const QByteArray& data)
{
    if (!socket)
        return;
    socket->write(data);
    socket->flush();
    qint64 waiting = socket->bytesToWrite();
    for (int i = 0; i < 5; ++i) {
        if (socket->state() == QLocalSocket::ClosingState || waiting <= 0)
            break;
        socket->waitForBytesWritten(10);
        socket->flush();
        waiting = socket->bytesToWrite();
        if (i >= 1)
            qCDebug(lcPipe).noquote()
                << QStringLiteral("========== 第 %1 次等待数据写入缓存:%2").arg(i + 1).arg(waiting);
    }
}
