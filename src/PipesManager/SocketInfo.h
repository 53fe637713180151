#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QStringList>

class QLocalSocket;

/**
 * The record of one pipe socket, attached to the socket as its user data
 * (slot SocketInfo::UserDataSlot) and deleted with it.
 *
 * It stamps outgoing payloads with a running "write_count" and reads the count
 * back from received objects. In the wrapped form the count sits in the "msg"
 * object of a frame, otherwise at the top level of the object. Comparing the
 * count received with the one expected is the caller's business.
 *
 * \code
 * SocketInfo* info = SocketInfo::Create(socket, true);
 * QJsonObject payload;
 * {
 *     QMutexLocker lock(&info->m_writeMutex);
 *     info->AddJsonVerify(payload);
 *     PipeDataHelper::WriteBuffer(socket, PipeDataHelper::combineCmd(PipeDataHelper::Event_Loop, payload).toUtf8());
 * }
 * \endcode
 */
class SHAREDINTERFACE_EXPORT SocketInfo : public QObject, public QObjectUserData
{
    Q_OBJECT
public:
    /// The user-data slot of the socket that holds its record.
    static constexpr uint UserDataSlot = 257;

    /// A record for socket that is not attached to it; use Create to attach.
    SocketInfo(QLocalSocket* socket, bool wrapped);
    ~SocketInfo() override;

    // The record attached to socket, created and attached (owned by the socket)
    // when there is none. wrapped is used only when the record is created. Safe
    // from several threads. nullptr for a null socket.
    static SocketInfo* Create(QLocalSocket* socket, bool wrapped);

    /// Counts one more written message and stores the count in obj["write_count"];
    /// returns it (0, 1, 2, ...; after 2147483647 it starts at 0 again). Takes
    /// no lock: writers on several threads hold m_writeMutex around it.
    int AddJsonVerify(QJsonObject& obj);
    /// The count carried by a received object: obj["write_count"], or in the
    /// wrapped form obj["msg"]["write_count"]. -1 when it is missing or no integer.
    int VerfifyJson(QJsonObject& obj);

    /// The socket (not owned).
    QLocalSocket* m_pSocket = nullptr;
    /// Texts for the caller's own use.
    QStringList m_msgList;
    /// @{
    /// Two locks for callers that read and write the socket from different threads.
    QMutex m_readMutex;
    QMutex m_writeMutex;
    /// @}
    /// Received bytes not yet taken apart into frames.
    QByteArray m_buffer;
    /// The count of the last message stamped by AddJsonVerify; -1 before the first.
    int m_writeCount = -1;
    /// A second count for the caller's own use (the library never changes it).
    int m_readCount = -1;
    /// True when the count sits in the "msg" object of a frame.
    bool m_bWrapped = false;
};
