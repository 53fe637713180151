#pragma once

#include "sharedinterface_export.h"

#include "HttpUtil/zAzeUtil.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

class QThreadPool;
class zAzeMessage;

/**
 * The verification thread of zAzeMessage::VerificationService: waits for the
 * client window, runs a pass of at most 4 heartbeat attempts about 2 s
 * apart, and when that fails kills the service, starts it again through
 * Prepar and runs a pass of at most 20 attempts. Ends with doCompletion() or
 * doServiceLost() of its owner. Progress goes to information records.
 */
class SHAREDINTERFACE_EXPORT MessageStart : public QThread
{
    Q_OBJECT
public:
    /// A verification of owner (not started).
    explicit MessageStart(zAzeMessage* owner);

protected:
    /// Runs the verification.
    void run() override;

private:
    bool pass(int limit);
    zAzeMessage* m_owner;
};

/**
 * The window-message channel to the batch service: every message is one
 * compact JSON document (UTF-8) sent as WM_COPYDATA, no shared memory.
 *
 * Main mode (the main program, Instance()): requests go to the service window
 * "zAze" + channel key from a worker pool of at most 4 threads; answers and
 * notifications arrive at a hidden client window named by the cookie, one
 * pool thread running its loop. Answers for plug-ins are routed to them over
 * the message bus (110, broadcasts 138). VerificationService checks at
 * start-up that the service answers heartbeats, restarting it once.
 *
 * Relay mode (plug-in processes, Subroutine()): nothing touches a window;
 * SendAsyn and Send hand the payload to the main program over the message bus
 * (163, 164) and answers come back as bus commands 123 (notifications 122).
 *
 * \code
 * zAzeMessage* channel = zAzeMessage::Instance();   // main mode
 * QObject::connect(channel, &zAzeMessage::doServiceLost, ...);
 * channel->VerificationService();
 * QJsonObject cmd{{"cmd", "echo"}, {"data", 1}};
 * QByteArray answer = channel->Send(cmd);             // empty after 30 s without one
 * \endcode
 */
class SHAREDINTERFACE_EXPORT zAzeMessage : public QObject
{
    Q_OBJECT
public:
    /// Guards the waiting list.
    static QMutex mutexQueue;

    /// Mode 0: main mode (pool, cookie, names, client window); any other
    /// value: relay mode (connects the relay handler to the message bus).
    explicit zAzeMessage(int mode);
    ~zAzeMessage() override;

    /// The process's instance, made in main mode when there is none.
    static zAzeMessage* Instance();
    /// Makes the process's instance in relay mode when there is none.
    static void Subroutine();
    /// The process's instance or nullptr; never makes one.
    static zAzeMessage* existingInstance();

    /// Relay mode: hands data (with "pid" and "guid" set) to the main program
    /// (164) and waits. Main mode: replyOnly non-zero sends data under its own
    /// "guid" without waiting and returns empty bytes at once (the main
    /// program forwarding a plug-in's request); otherwise sends and waits.
    /// The answer's raw bytes, or empty bytes after 30 s without one.
    QByteArray Send(QJsonObject& data, int replyOnly = 0);
    /// Send(data) with a wait of at most timeoutMs instead of 30 s.
    QByteArray SendWait(QJsonObject& data, int timeoutMs);
    /// Sends without waiting (relay mode: through the main program, 163).
    /// True when the message was handed on.
    bool SendAsyn(QJsonObject& data);
    /// Sends one heartbeat when the service window is found; false when not.
    bool AttemptConnect();
    /// Starts the verification thread (MessageStart) and connects the main
    /// program's bus handler.
    void VerificationService();
    /// Shuts the channel down: closes the function-timing log, state 2, exit
    /// flag, destroys the client window (handle 0).
    void CloseService();

    /// Sets the service state (0 start, 1 verified, 2 closed).
    void SetServiceState(int state);
    /// The service state.
    int GetServiceState();
    /// The reply counter: heartbeat answers received.
    int CheckReplyStatus();
    /// Whether the number of attempt marks equals the reply counter.
    bool CheckReplyBool();
    /// Empties the attempt marks and sets the reply counter to 0.
    void ReplyClear();
    /// The exit flag.
    bool IsExit();
    /// The client window handle: -1 until it exists, 0 after CloseService.
    qint64 GetHandle();
    /// Always 0.
    qint64 GetServerPid();
    /// Hands raw bytes to the incoming handler on a pool thread; true.
    bool ProcMsg(QByteArray bytes);

    /// 0 in main mode, else relay mode.
    int mode() const;
    /// The cookie (class name of the client window); empty in relay mode.
    QByteArray cookie() const;
    /// "zAze" + the channel key (main mode).
    QString serviceWindowName() const;
    /// The number of records in the waiting list.
    int pendingCount() const;

signals:
    /// A notification or broadcast arrived (its raw JSON bytes).
    void doNotify(QByteArray bytes);
    /// Connected to setReplyStatus by VerificationService.
    void doReply(int re);
    /// The service is missing after verification, or verification failed.
    void doServiceLost();
    /// Verification found the service answering.
    void doCompletion();
    /// Declared for callers' test commands; the channel never emits it.
    void doTestCmd(QString cmd, QString value);

public slots:
    /// Counts one heartbeat answer.
    void setReplyStatus(int re);
    /// The main program's bus handler: 163 → SendAsyn, 164 → Send(vObj, 1).
    void slotReceivedCmd(int sendAppFlag, int enCmd, QJsonObject vObj);

private:
    friend class MessageStart;
    void serviceInit();
    void mainProgramInit();
    void createWindows();
    bool isFindWindow();
    bool sendMessage(const QJsonObject& data, const QByteArray& guid, bool sync);
    void handleIncoming(const QByteArray& raw);
    void onLoopProc(const QByteArray& guid, const QByteArray& raw);
    void relayReceived(int acceptAppFlag, int code, QJsonObject obj);
    QByteArray wait(QueueShare* q, int timeoutMs);

    struct Private;
    std::unique_ptr<Private> d;
};
