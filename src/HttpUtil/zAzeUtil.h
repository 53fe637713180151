#pragma once

#include "sharedinterface_export.h"

#include "HttpUtil/ServiceReply.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

/// A function-object call-back of a service request: called with the answer.
typedef std::function<void(QByteArray)> funcClassBack;

/**
 * The small object whose one signal wakes the caller that waits for the
 * answer of a request. It belongs to no thread, so any thread may emit it
 * and delete it; waiters connect to it with a queued connection.
 */
class SHAREDINTERFACE_EXPORT zAzeSignals : public QObject
{
    Q_OBJECT
public:
    /// Makes the object and detaches it from every thread.
    zAzeSignals();
signals:
    /// The answer of the request has been read (or the channel is closing).
    void doReplyMsg();
};

/**
 * One request to the batch service with its answer, made by
 * zAzeUtil::createQueue. Copies share the answer and the wake-up object
 * (a copy is what the call-back signal carries).
 */
struct SHAREDINTERFACE_EXPORT QueueShare
{
    int sync = 1;                        ///< 1 for the Sync… calls, 0 for the Asyn… calls (not read by the channel)
    QByteArray guid;                     ///< the request id: 32 lower-case hex digits, set when written
    QByteArray data;                     ///< the compact JSON text of the request (the answer in a call-back's copy)
    QDateTime time;                      ///< creation time, set again when written
    int callType = 0;                    ///< 0 no call-back, 1 plain function, 2 function object
    funcBack func = nullptr;             ///< the plain call-back
    funcClassBack funcClass;             ///< the function-object call-back
    std::shared_ptr<ServiceReply> reply; ///< the answer; null for fire-and-forget requests
    std::shared_ptr<zAzeSignals> signals_; ///< wakes the waiter (named signals_: "signals" is a Qt keyword)
    int stage = 0;                         ///< 1 writing, 2 sent, 3 reading, 4 read, 5 done
    int kind = 0;        ///< 0 a caller waits, 2 deliver as doGotMsg, 3 abandoned (purged at the next dispatch)
    bool isList = false; ///< whether the record is entered in the pending list
};

Q_DECLARE_METATYPE(QueueShare)

class zAzeUtil;

/**
 * A worker thread of the batch channel: mode 1 runs the accept loop (the
 * client window and its message loop), mode 3 the heartbeat loop.
 */
class SHAREDINTERFACE_EXPORT ServiceThread : public QThread
{
    Q_OBJECT
public:
    /// A thread of mode (1 accept, 3 heartbeat) working for owner.
    ServiceThread(zAzeUtil* owner, int mode);
    /// The mode given at construction.
    int mode() const;
signals:
    /// Emitted when run() ends.
    void isDone();
public slots:
    /// Sends one heartbeat through the owner.
    void heartbeatTime();

protected:
    /// Runs the accept loop or the heartbeat loop, then emits isDone().
    void run() override;

private:
    zAzeUtil* m_owner;
    int m_mode;
};

/**
 * The shared-memory channel to the batch service of this installation.
 *
 * Requests go into the service's request segment (channel key + "read") and
 * the service is woken with a window message to its window "zAze" + key;
 * the service writes each answer into its reply segment (key + "wirt") and
 * sends the request id back to this process's hidden client window, whose
 * accept thread reads the answer and wakes the caller. A heartbeat thread
 * announces the client every 5,010 ms. The channel key is the first 16 hex
 * digits of the MD5 of the lower-cased application directory (ChannelKey).
 *
 * Everything is reached through static functions; the one instance of a
 * process is made by InitServices and kept in the application property
 * "BatUtil" (its address as a 64-bit integer, 0 when there is none). Every
 * static entry point does nothing, or returns empty bytes, without it.
 *
 * Writers of one installation (threads and processes) take turns on the
 * request segment through the named mutex key + "writer" and wait at most
 * 5 s for the service to have taken the previous request; a segment that
 * stays busy fails the call (lastError()) and is never overwritten.
 *
 * A service that cannot be reached is reported once by doServiceLost(), not
 * before the seventh heartbeat. A failed write of a caller starts the service
 * through Prepar when it does not run; a heartbeat does so only while this
 * instance has never seen the service.
 *
 * \code
 * zAzeUtil::InitServices();
 * QJsonObject cmd{{"cmd", "echo"}, {"data", QJsonObject{{"n", 1}}}};
 * QByteArray answer = zAzeUtil::SyncReplyLoop(cmd);   // empty after 10 s without one
 * zAzeUtil::ReleaseServices();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT zAzeUtil : public QObject
{
    Q_OBJECT
public:
    /// Name of the request segment: key + "read" (empty before the first instance).
    static QString SHAREBATNAMER;
    /// Name of the reply segment: key + "wirt".
    static QString SHAREBATNAMEW;
    /// Class name and title of the service window: "zAze" + key.
    static QString lpszClassName;
    /// "zAze" + key; kept, not used further.
    static QString lpszMenuName;
    /// Guards the pending list and the freeing of records.
    static QMutex mutexMsgs_;

    /// Size of the data area of a segment: the longest request or answer.
    static constexpr int MaxDataBytes = 0xA00000;
    /// The least size of a segment.
    static constexpr int SegmentBytes = 0xA00098;

    /// The channel key of an application directory: "\" read as "/", lower
    /// case, UTF-8, MD5, the first 16 lower-case hex digits.
    static QString ChannelKey(const QString& appPath);
    /// The instance stored in "BatUtil", or nullptr.
    static zAzeUtil* GetInstance();

    /// Makes the instance unless there is one, stores it in "BatUtil" and
    /// starts the accept and heartbeat threads. Needs a QCoreApplication.
    static void InitServices();
    /// Shuts the channel down and destroys the instance; nothing when there
    /// is none or the channel is already closing.
    static void ReleaseServices();
    /// Stops the heartbeat thread.
    static void CloseHeart();
    /// Does nothing.
    static void IsHeartbeat();

    /// Fire and forget. isList false: nothing stays behind; isList true: the
    /// answer is delivered later through doGotMsg.
    static void SyncReply(QJsonObject& obj, bool isList = false);
    /// The same as SyncReply.
    static void AsynReply(QJsonObject& obj, bool isList = false);
    /// Sends obj and waits at most 10 s for the answer; empty bytes when the
    /// request could not be written or no answer came.
    static QByteArray SyncReplyLoop(QJsonObject& obj);
    /// The same as SyncReplyLoop (sync 0 in the record).
    static QByteArray AsynReplyLoop(QJsonObject& obj);
    /// As SyncReplyLoop; func (when given) is called after the answer has been
    /// read, on the thread of the instance, with the answer's bytes.
    static QByteArray SyncReplyCallLoop(QJsonObject& obj, funcBack func = nullptr);
    /// The same with sync 0.
    static QByteArray AsynReplyCallLoop(QJsonObject& obj, funcBack func = nullptr);
    /// As SyncReplyLoop with a function-object call-back (same rule as func).
    static QByteArray SyncReplyObjCallLoop(QJsonObject& obj, funcClassBack func);
    /// The same with sync 0.
    static QByteArray AsynReplyObjCallLoop(QJsonObject& obj, funcClassBack func);

    /// A new record: sync as given, kind 0, an empty answer, not listed.
    static QueueShare* createQueue(int sync = 1);

    ~zAzeUtil() override;

    /// The last error text of this instance ("" when nothing failed).
    QString lastError() const;
    /// The client id: the class name and title of the client window.
    QByteArray clientId() const;
    /// The channel key of this installation.
    QString key() const;
    /// The handle of the client window (0 until the accept thread made it).
    quint64 clientWindow() const;
    /// The number of records in the pending list.
    int pendingCount() const;
    /// Heartbeats counted since creation.
    qint64 heartbeatCount() const;

public slots:
    /// Lists msg (sync 1, no call-back, an empty answer) and writes it.
    bool writeSyncReply(const QJsonObject& obj, QueueShare* msg);
    /// The same with sync 0.
    bool writeAsynReply(const QJsonObject& obj, QueueShare* msg);
    /// Lists msg with the plain call-back func (call type 1 when given) and
    /// writes it; a record that cannot be written is removed and freed.
    bool writeSyncReplyCallback(const QJsonObject& obj, QueueShare* msg, funcBack func);
    /// The same with a function-object call-back (call type 2).
    bool writeSyncReplyCallback(const QJsonObject& obj, QueueShare* msg, funcClassBack func);
    /// writeSyncReplyCallback with sync 0 (plain call-back).
    bool writeAsynReplyCallback(const QJsonObject& obj, QueueShare* msg, funcBack func);
    /// writeSyncReplyCallback with sync 0 (function-object call-back).
    bool writeAsynReplyCallback(const QJsonObject& obj, QueueShare* msg, funcClassBack func);
    /// Writes msg without an answer record; isList enters it in the list (a
    /// listed record that cannot be written is removed and freed).
    bool writeMsgSync(const QJsonObject& obj, QueueShare* msg, bool isList = false);
    /// writeMsgSync with sync 0.
    bool writeMsgAsyn(const QJsonObject& obj, QueueShare* msg, bool isList = false);
    /// The common write path: fills the record, lists it when isList, writes
    /// the request segment and wakes the service. False when either fails.
    bool doWrite(QueueShare* msg, const QJsonObject& obj);

    /// Emits doNotify(byte).
    void doNotifySend(QByteArray byte);
    /// Sends one heartbeat.
    void onLoopHeart();
    /// Reads the answer of request uuid for its waiting record.
    void onLoopProc(QByteArray uuid);
    /// Reads a service notification and emits doNotify.
    void onLoopBack(QByteArray uuid);
    /// The accept loop: makes the client window and runs its messages.
    void accept();
    /// Logs and sends one heartbeat (onLoopHeart).
    void heartbeatTime();
    /// Opens the segments, registers the meta-types and connects doCallback.
    void onInit();
    /// Closes both segments.
    void onRelease();
    /// Opens both segments; false (logged) when either is missing.
    bool onStartMapp();
    /// Wakes the service with a window message; false when it is not found
    /// or does not answer 0.
    bool SendQueue();
    /// Calls the call-back of msg with msg.data (the answer).
    void onCallbackResult(QueueShare msg);

signals:
    /// A kind-2 answer has been read and parsed.
    void doGotMsg(QJsonObject objRoot);
    /// Never emitted by the channel itself.
    void doReplyMsg();
    /// The service is judged lost (once per loss).
    void doServiceLost();
    /// An answer with a call-back has been read; connected to onCallbackResult.
    void doCallback(QueueShare msg);
    /// A service notification has been read.
    void doNotify(QByteArray byte);

private:
    zAzeUtil();
    void serverInit();
    bool writeRequest(QueueShare* msg);
    bool readReply(QueueShare* msg);
    void serviceLostRule();
    void freeRecord(QueueShare* msg);
    bool writeMsg(const QJsonObject& obj, QueueShare* msg, int sync, bool isList);
    bool writeListed(const QJsonObject& obj, QueueShare* msg);
    QByteArray waitLoop(QJsonObject& obj, int sync, int callType, funcBack func, funcClassBack funcClass);
    void shutDown();

    friend class ServiceThread;
    struct Private;
    std::unique_ptr<Private> d;
};
