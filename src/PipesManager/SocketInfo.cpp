#include "PipesManager/SocketInfo.h"

#include <QLocalSocket>

#include <limits>

namespace {

const QLatin1String kWriteCount("write_count");

QMutex& createMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

SocketInfo::SocketInfo(QLocalSocket* socket, bool wrapped)
    : m_pSocket(socket)
    , m_bWrapped(wrapped)
{
}

SocketInfo::~SocketInfo() = default;

/*!
 * Returns the record attached to socket, creating it with the form wrapped and
 * attaching it when there is none; the socket then owns it. A record that
 * already exists keeps its form. Safe to call from several threads: the check
 * and the attachment happen under one process-wide lock, because the socket's
 * user-data table is not safe to read while another thread grows it. Returns
 * nullptr for a null socket.
 */
SocketInfo* SocketInfo::Create(QLocalSocket* socket, bool wrapped)
{
    if (!socket)
        return nullptr;
    QMutexLocker lock(&createMutex());
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    auto* info = static_cast<SocketInfo*>(socket->userData(UserDataSlot));
    if (!info) {
        info = new SocketInfo(socket, wrapped);
        socket->setUserData(UserDataSlot, info);
    }
    QT_WARNING_POP
    return info;
}

int SocketInfo::AddJsonVerify(QJsonObject& obj)
{
    // m_writeCount is public: never step past the largest int even if a
    // caller stored it there.
    const int count = m_writeCount == std::numeric_limits<int>::max() ? 0 : m_writeCount + 1;
    m_writeCount = count;
    obj.insert(kWriteCount, count);
    if (count == std::numeric_limits<int>::max())
        m_writeCount = -1;
    return count;
}

int SocketInfo::VerfifyJson(QJsonObject& obj)
{
    if (!m_bWrapped)
        return obj.value(kWriteCount).toInt(-1);
    const QJsonValue msg = obj.value(QLatin1String("msg"));
    return msg.toObject().value(kWriteCount).toInt(-1);
}
