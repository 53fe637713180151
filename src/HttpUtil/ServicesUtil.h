#pragma once

#include "HttpUtil/ServiceReply.h"
#include "sharedinterface_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class QEventLoop;

/// A call-back function object; it gets the call-back's bytes.
using funcObjBack = std::function<void(QByteArray)>;

/**
 * The object a waiting caller listens to: doReplyMsg() is emitted (from the
 * client's thread) when the reply of its message has been stored.
 */
class SHAREDINTERFACE_EXPORT ServicesSignals : public QObject
{
    Q_OBJECT
public:
    /// A signals object without parent.
    explicit ServicesSignals(QObject* parent = nullptr);
signals:
    /// The reply of the message arrived.
    void doReplyMsg();
};

/**
 * One message in flight: a command with its key, its reply record and, for a
 * caller that waits, its signals object. It is also the argument of
 * ServicesUtil::doCallback. Copies share the reply and signals objects.
 */
struct SHAREDINTERFACE_EXPORT QueuedMsg
{
    /// True for a synchronous request (state 5), false for an asynchronous one (state 4).
    bool isSync = true;
    /// Set once the request has been written into the request slot.
    bool isSent = false;
    /// The message key: 32 lower-case hexadecimal characters.
    QByteArray key;
    /// The compact JSON text of the command.
    QByteArray payload;
    /// The command's "cmd" member.
    QString cmd;
    /// When the message was queued (null until then).
    QDateTime time;
    /// Non-zero when the request expects call-backs on the notify slot.
    int callbackFlag = 0;
    /// The plain call-back function, or null.
    funcBack callback = nullptr;
    /// The call-back function object, or empty.
    funcObjBack objCallback;
    /// The reply record; null for a message whose replies go to doGotMsg.
    QSharedPointer<ServiceReply> reply;
    /// The signals object of a waiting caller, or null.
    QSharedPointer<ServicesSignals> replySignals;
};

Q_DECLARE_METATYPE(QueuedMsg)

class ServicesUtil;

/**
 * The heartbeat thread of the service client: it runs the heartbeat of the
 * process's instance on a timer of its own (every 200 ms) until it is asked
 * to quit.
 */
class SHAREDINTERFACE_EXPORT MyThread : public QThread
{
    Q_OBJECT
public:
    /// A heartbeat thread for instance owner (not owned).
    explicit MyThread(ServicesUtil* owner, QObject* parent = nullptr);
signals:
    /// Emitted when the thread's event loop has ended.
    void isDone();

protected:
    /// Starts the heartbeat (shared-memory or library) and runs the event loop.
    void run() override;

private:
    ServicesUtil* m_owner;
};

/**
 * The client of the background service. It sends JSON commands and receives
 * replies, notifications and call-backs, and keeps a heartbeat. One instance
 * per process is kept as the application property "ServicesUtil" so that
 * every module and plug-in of the process shares it.
 *
 * Mode 0 talks to the service executable through four named shared-memory
 * slots guarded by named mutexes ("Global\\golang_qt_sharer" and so on,
 * docs/platform.md); mode 1 calls the in-process service of zTranKal.dll
 * through TranMiUtilAction; mode 2 starts the shared-memory processing and
 * sends requests through the library.
 *
 * The instance lives on the thread that made it; its processing runs there on
 * 1 ms timers, so that thread must run its event loop (a waiting caller on it
 * does, in a nested loop). Callers on any thread use the static functions.
 *
 * \code
 * ServicesUtil::StartUpService();          // or InitServices() / InitServicesDll(0, 0)
 * QJsonObject cmd{{"cmd", "echo"}, {"data", 42}};
 * QByteArray reply = ServicesUtil::MsgReplyLoop(cmd);   // empty after 5 s without a reply
 * \endcode
 */
class SHAREDINTERFACE_EXPORT ServicesUtil : public QObject
{
    Q_OBJECT
public:
    /// A client in mode (0 shared memory, 1 library, 2 both) with arg as its
    /// second argument (0: InitServices starts the heartbeat thread). Normally
    /// made through InitServices or InitServicesDll.
    explicit ServicesUtil(int mode = 0, int arg = 0, QObject* parent = nullptr);
    /// Stops every loop, ends the heartbeat thread, wakes waiting callers
    /// (they get empty bytes) and closes the slots.
    ~ServicesUtil() override;

    /// The process's instance (from the application property), or null.
    static ServicesUtil* instance();
    /// Ensures the service executable of the application directory runs
    /// ("ZIRovorad.exe"), then makes the instance (mode 0). False, without an
    /// instance, when the executable cannot be started.
    static bool StartUpService();
    /// The process serving this runtime folder's service slots (a
    /// "ZIRovorad.exe" that holds them), or 0.
    static qint64 ServicePid();
    /// Makes the instance in mode 0 when there is none and starts its heartbeat
    /// thread. Nothing is made without an application object.
    static void InitServices();
    /// Makes the instance in mode 1 when there is none (true at once when one
    /// exists): one library heartbeat when arg is 0, and the bus wiring of a
    /// main program (isSubProgram 0) or a plug-in. True, except without an
    /// application object (to keep the property on), where nothing is made.
    static bool InitServicesDll(int arg, int isSubProgram);
    /// Whether "<application directory>/qxservicedll.ini" exists.
    static bool IsFileExist();
    /// Deletes the instance and sets the property to 0.
    static void ReleaseServices();
    /// Sends cmd as a synchronous request; the reply bytes, or empty when
    /// there is no instance or no reply came within the reply time-out.
    static QByteArray MsgReplyLoop(QJsonObject& cmd);
    /// The same through the asynchronous path.
    static QByteArray AsyncReplyLoop(QJsonObject& cmd);
    /// MsgReplyLoop with the reply parsed as an object whose "cmd" is set to
    /// the request's; an object with only "cmd" when the reply was empty.
    static QJsonObject MsgReplyLoopCJZ(QJsonObject& cmd);
    /// MsgReplyLoop with a plain call-back that the service may call later.
    static QByteArray MsgReplyCallLoop(QJsonObject& cmd, funcBack callback);
    /// AsyncReplyLoop with a plain call-back.
    static QByteArray AsyncCallLoop(QJsonObject& cmd, funcBack callback);
    /// MsgReplyLoop with a call-back function object.
    static QByteArray MsgReplyObjCallLoop(QJsonObject& cmd, funcObjBack callback);
    /// The wait of the reply loops in milliseconds (5,000 unless changed with
    /// SetReplyTimeout).
    static int ReplyTimeout();
    /// Changes the wait of the reply loops for this process; values below 1 restore 5,000.
    static void SetReplyTimeout(int ms);

    /// The transport mode (0, 1 or 2).
    int mode() const { return m_mode; }
    /// The client identifier: 32 lower-case hexadecimal characters.
    QByteArray clientId() const { return m_clientId; }
    /// The number of answered heartbeats.
    int heartBeatsReceived() const { return m_heartReceived.load(); }
    /// The number of messages in the send list.
    int pendingCount() const;
    /// The number of entries in the call-back list.
    int callbackCount() const;

public slots:
    /// Queues cmd as a synchronous request without waiting; its reply comes by doGotMsg.
    void metaMsgSync(const QJsonObject& cmd);
    /// Queues cmd as an asynchronous request without waiting; its reply comes by doGotMsg.
    void metaMsgAsync(const QJsonObject& cmd);
    /// Queues cmd as a synchronous request without waiting and returns its
    /// message key; the reply comes by doGotMsg. Empty in library mode, where
    /// the command is sent at once and its reply comes by doGotMsg too.
    QByteArray writeMsgSync(const QJsonObject& cmd);
    /// As writeMsgSync, asynchronous.
    QByteArray writeMsgAsync(const QJsonObject& cmd);
    /// Queues a synchronous request that expects call-backs (plain function); its key.
    QByteArray writeMsgCallback(const QJsonObject& cmd, funcBack callback);
    /// Queues a synchronous request that expects call-backs (function object); its key.
    QByteArray writeMsgCallback(const QJsonObject& cmd, funcObjBack callback);
    /// Queues an asynchronous request that expects call-backs; its key.
    QByteArray writeMsgAsyncCallback(const QJsonObject& cmd, funcBack callback);
    /// Sends cmd synchronously and waits for the reply (see MsgReplyLoop).
    QByteArray writeMsgReply(const QJsonObject& cmd);
    /// Sends cmd asynchronously and waits for the reply (see AsyncReplyLoop).
    QByteArray writeAsyncReply(const QJsonObject& cmd);
    /// writeMsgReply with a plain call-back.
    QByteArray writeMsgReplyCallback(const QJsonObject& cmd, funcBack callback);
    /// writeMsgReply with a call-back function object.
    QByteArray writeMsgReplyCallback(const QJsonObject& cmd, funcObjBack callback);
    /// writeAsyncReply with a plain call-back.
    QByteArray writeAsyncReplyCallback(const QJsonObject& cmd, funcBack callback);
    /// writeAsyncReply with a call-back function object.
    QByteArray writeAsyncReplyCallback(const QJsonObject& cmd, funcObjBack callback);
    /// Fills msg from cmd (payload, command name, a new key, the time, the
    /// sync flag), appends it to the send list and emits doStatusStart(). The
    /// send list owns msg from then on.
    void doWrite(QueuedMsg* msg, const QJsonObject& cmd, bool isSync);
    /// Emits doNotify(bytes): a notification as if it came from the service.
    void doNotifySend(const QByteArray& bytes);
    /// True when requests go through the shared-memory slots (mode 0).
    bool IsLoop() const;
    /// Calls the call-back of msg with bytes (on the caller's thread).
    void backObjCall(const QueuedMsg& msg, const QByteArray& bytes);
    /// One shared-memory heartbeat step (runs on the heartbeat thread).
    void onLoopHeart();
    /// Sends one heartbeat through the service library.
    void onLoopHearts();
    /// Serves bus messages of code 165 (main program): their "msg" object goes
    /// to the service and the reply goes back to the plug-in "pid" with code 124.
    void mainProgramInit();
    /// Serves bus messages of code 124 (plug-in): their "data" object goes to the service.
    void subProgramInit();

signals:
    /// A reply of a message without reply record, as an object with "cmd" set.
    void doGotMsg(QJsonObject objRoot);
    /// Declared for the application; not emitted by the client itself.
    void doReplyMsg();
    /// Declared for the application; not emitted by the client itself.
    void doServiceLost();
    /// A heartbeat was written.
    void doHeartBeatSent();
    /// Declared for the application; not emitted by the client itself.
    void doHeartBeatReceived();
    /// A call-back for msg arrived; msg.reply->data holds it.
    void doCallback(QueuedMsg msg);
    /// A notification arrived.
    void doNotify(QByteArray byte);
    /// A request was queued.
    void doStatusStart();
    /// A reply was taken.
    void doStatusEnd();
    /// Declared for the application; not emitted by the client itself.
    void doRequestDialog(int icon, QString message, QEventLoop* loop);

protected slots:
    /// Opens the four slots and starts the processing and notify ticks.
    void onInit();
    /// Closes the slots.
    void onRelease();
    /// One processing tick (writes requests, reads replies), re-armed every 1 ms.
    void onLoopProc();
    /// One notify tick (notifications and call-backs), re-armed every 1 ms.
    void onLoopBack();
    /// Opens the slots that are not open yet; false when one is missing.
    bool onStartMapp();
    /// Runs the call-back of msg with its bytes.
    void onCallbackResult(QueuedMsg msg);

protected:
    /// A new message: sync flag set, a new reply record, and a signals object when isLoop.
    QueuedMsg* createQueue(bool isLoop);
    /// Drops the reply record and signals object of msg and deletes it.
    void deleteQueue(QueuedMsg* msg);
    /// Waits in a nested event loop until the message whose reply record and
    /// signals object msg shares is answered, or the reply time-out passes;
    /// returns the reply bytes (empty after a time-out, which marks the reply
    /// record given up). Touches only msg's shared records, never the instance.
    static QByteArray sleepLoop(const QueuedMsg& msg);

private:
    struct Private;
    std::unique_ptr<Private> d;
    friend class MyThread;
    friend struct ServicesUtilAccess;

    QByteArray replyLoop(const QJsonObject& cmd, bool isSync, int callbackFlag, funcBack fn, funcObjBack obj);
    QByteArray libraryCall(QueuedMsg* msg);
    void enqueue(QueuedMsg* msg, const QJsonObject& cmd, bool isSync, bool kick);
    QByteArray queueOnly(const QJsonObject& cmd, bool isSync, int callbackFlag, funcBack fn, funcObjBack obj);
    void delivered(QueuedMsg* msg, const QByteArray& bytes, int code);
    void gotMessage(const QString& cmd, const QByteArray& bytes);
    bool writeMessage(QueuedMsg* msg);
    int readReplies(int limit, const QByteArray& preferKey);
    bool writeHeartSync();
    bool readHeartAsync();
    void addCallback(const QueuedMsg& msg);
    void kickProcessing();
    bool callbackArrived(const QByteArray& key, const QByteArray& bytes);

    int m_mode;
    int m_arg;
    QByteArray m_clientId;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_heartReceived{0};
    MyThread* m_heartThread = nullptr;
    mutable QMutex m_queueMutex;
    QList<QueuedMsg*> m_sendList;
    mutable QMutex m_callbackMutex;
    QList<QueuedMsg*> m_callbackList;
};
