/*
 * Runs the client side of the service's window-message channel and gives waiting, fire-and-forget
 * and relayed requests one interface. A waiting send puts a QueueShare record into the waiting
 * list under mutexQueue, sends its envelope and waits in a nested event loop. When an answer with
 * the same guid arrives, onLoopProc stores it and wakes the waiter, which then marks the record
 * for purging. Incoming messages are routed to a waiting record, to a plug-in over the bus or to
 * doNotify. A MessageStart thread checks that the service answers heartbeats, restarting it once
 * if needed, and reports doCompletion or doServiceLost.
 */
#include "HttpUtil/zAzeMessage.h"

#include "Communication/Communication.h"
#include "HttpUtil/Prepar.h"
#include "SharedInterface/PutFuncLog.h"
#include "SharedInterface/SharedInterface.h"
#include "logging/LogManagement.h"
#include "platform/os/MessageWindow.h"
#include "platform/os/Process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <type_traits>

// The window-message channel. Main mode: a pool of at most 4 threads sends
// the envelopes and handles what arrives; one pool thread runs the client
// window's loop, whose procedure only hands the bytes to the pool, so the
// service's synchronous sends to the client window never wait for our work.
// Relay mode touches no window: the message bus carries everything to the
// main program, which forwards it.

Q_LOGGING_CATEGORY(lcZAzeMsg, "HttpUtil.zAzeMessage")

QMutex zAzeMessage::mutexQueue;

namespace {

// The client window's loop holds one pool thread for as long as the window lives, so three threads
// remain for sends and incoming messages.
constexpr int PoolThreads = 4;
// The wait that Send() gives SendWait().
constexpr int AnswerWaitMs = 30000;
// The plug-in address used for broadcasts with CmdBroadcast.
constexpr int BroadcastTarget = 60;

// Bus commands.
constexpr int CmdRelayAsyn = 163;
// Bus codes 163 and 164 carry plug-in requests to the main program; 110 and 138 carry service
// messages to plug-ins; 122 and 123 are handled by relayReceived as a notification and an answer.
constexpr int CmdRelaySend = 164;
constexpr int CmdToPlugin = 110;
constexpr int CmdBroadcast = 138;
constexpr int CmdNotify = 122;
constexpr int CmdAnswer = 123;

// Guarded by s_instanceMutex; whichever of Instance() (mode 0) or Subroutine() (mode 1) runs first
// fixes the mode, and a later call of the other keeps the existing object.
zAzeMessage* s_instance = nullptr;
QMutex s_instanceMutex;

// 16 random bytes as hex: 32 lower-case hexadecimal characters.
QByteArray newId()
{
    return QUuid::createUuid().toRfc4122().toHex();
}

// Going through QVariant accepts both JSON numbers and numeric strings; a missing member gives 0.
qint64 intValue(const QJsonValue& v)
{
    return v.toVariant().toLongLong();
}

// An information record, and the same line as an info message of the
// category (tools show the steps of a verification from there).
template <typename... Items> void info(const Items&... items)
{
    // Each call writes the structured record first and then the same items as one space-separated
    // line.
    LogManagement::logRecord(0, "HttpUtil\\zAzeMessage", ":", items...);
    QString line;
    QTextStream ts(&line);
    // Byte literals are decoded as UTF-8 text; every other item uses QTextStream's own output
    // operator.
    auto put = [&ts](const auto& item) {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, const char*>)
            ts << QString::fromUtf8(item) << ' ';
        else
            ts << item << ' ';
    };
    (put(items), ...);
    ts.flush();
    // trimmed() drops the space left after the last item.
    qCInfo(lcZAzeMsg).noquote() << line.trimmed();
}

} // namespace

struct zAzeMessage::Private
{
    int mode = 0;
    std::unique_ptr<QThreadPool> pool;
    QByteArray cookie;
    // -1 until the window exists, 0 after CloseService; MessageStart waits while it is not
    // positive, and the window loop runs while it is.
    std::atomic<qint64> clientWindow{-1};
    std::atomic<qint64> serviceWindow{-1};
    QString serviceName;
    // 1 once a verification has ended, 2 after CloseService; sendMessage reports a loss only in
    // state 1.
    std::atomic<int> state{0};
    // Counts heartbeat answers; marks holds one entry per distinct reply count seen when a
    // heartbeat went out.
    std::atomic<int> replies{0};
    QMutex marksMutex;
    QMap<int, int> marks;
    std::atomic<bool> exit{false};
    QList<QueueShare*> waiting; // under mutexQueue
    QMutex windowMutex;         // guards window
    os::MessageWindow* window = nullptr;
    // Keeps mainProgramInit from connecting the bus signal twice.
    bool relayConnected = false;
    // Becomes null by itself once the finished thread has been deleted, so the destructor waits
    // only for a live verifier.
    QPointer<MessageStart> verifier;
    // Verifications under way. While one runs, a missing service window is
    // its business (it may be restarting the service on purpose) and only
    // its outcome reports a loss.
    std::atomic<int> verifying{0};
};

// ---------------------------------------------------------------------------
// MessageStart

MessageStart::MessageStart(zAzeMessage* owner)
    : m_owner(owner)
{
}

void MessageStart::run()
{
    // The guard below ties the verifying count to this run, so the count drops exactly once on
    // every return path.
    zAzeMessage::Private* d = m_owner->d.get();
    // Counted by VerificationService before the thread starts; the count
    // drops before the outcome is told, so a loss after it is reported again.
    struct Running
    {
        std::atomic<int>& count;
        bool done = false;
        void end()
        {
            if (!done)
                --count;
            done = true;
        }
        ~Running() { end(); }
    } running{d->verifying};
    // Waits in 110 ms rounds for the client window; if the window is never made, only exit ends
    // this wait.
    while (d->clientWindow.load() <= 0) {
        for (int i = 0; i < 11; ++i) {
            if (d->exit) {
                info("主程序关闭 退出服务程序验证!");
                return;
            }
            QThread::msleep(10);
        }
    }
    // The first pass allows 4 attempts; a failure triggers one service restart and a second,
    // longer pass.
    bool failed = pass(4);
    info("是否第二次启动程序", failed);
    if (failed && !d->exit) {
        // Counters are reset so that the second pass judges only answers to its own heartbeats.
        m_owner->ReplyClear();
        const int pid = Prepar::GetZAzePid();
        info(QStringLiteral("杀死服务进程 重新启动 sendMessage %1").arg(pid));
        if (pid != 0)
            Prepar::closeService(QString::number(pid));
        bool stillRunning = true;
        // Polls up to 11 times, 200 ms apart, for the old service to disappear; stillRunning keeps
        // the last answer, so it is still true when all 11 polls saw the service.
        for (int i = 0; i < 11 && (stillRunning = Prepar::IsStartCurrent()); ++i)
            QThread::msleep(200);
        if (!stillRunning) {
            info("服务程序第二次重启!");
            Prepar::startzBat();
        } else {
            info("进行第二轮检测服务是否存在,重新服务IsStartCurrent判断失败");
        }
        // The second pass runs with 20 attempts whether or not the restart was made.
        failed = pass(20);
    }
    info("服务检测完毕！");
    // The state is set before the outcome is told, so a listener that ends
    // the channel at once finds this thread done with its owner.
    m_owner->SetServiceState(1);
    running.end();
    if (!failed) {
        emit m_owner->doCompletion();
    } else {
        info("最后返送启动失败消息");
        emit m_owner->doServiceLost();
    }
}

// One verification pass of at most limit attempts; true when it failed.
bool MessageStart::pass(int limit)
{
    // Ticks are 10 ms apart and every 201st tick (about 2 s) makes one heartbeat attempt; with
    // limit 4, attempts go out at ticks 0 to 804 and the check at tick 1005 stops the pass, about
    // 10 s in all.
    zAzeMessage::Private* d = m_owner->d.get();
    bool failed = true;
    int attempts = 0;
    int sent = 0;
    for (int tick = 0;; ++tick) {
        if (tick % 201 == 0) {
            if (d->exit || attempts > limit)
                break;
            // Success needs at least one heartbeat sent and at least one answer counted at a
            // checkpoint; every other exit leaves failed true.
            if (sent >= 1 && m_owner->CheckReplyStatus() > 0) {
                m_owner->SetServiceState(1);
                failed = false;
                info("!检测到服务程序应答消息!", sent, m_owner->CheckReplyStatus());
                break;
            }
            ++attempts;
            if (m_owner->AttemptConnect())
                ++sent;
        }
        // Checked on every tick: four heartbeats sent with fewer than 3 answers, e.g. 2, fails at
        // once.
        if (sent > 3 && m_owner->CheckReplyStatus() < 3) {
            info("验证请求返回未达到请求数量:", sent, m_owner->CheckReplyStatus());
            break;
        }
        // Ends the pass when the service window was never found for any attempt.
        if (attempts >= limit && sent == 0) {
            info("发送验证请求全部失败,没有一次发送成功");
            break;
        }
        QThread::msleep(10);
    }
    return failed;
}

// ---------------------------------------------------------------------------
// Life

zAzeMessage::zAzeMessage(int mode)
    : d(new Private)
{
    // The pool, cookie, service name and client window exist only in mode 0; mode 1 wires only the
    // bus, so pool tasks are never started there.
    d->mode = mode;
    if (mode == 0) {
        d->pool.reset(new QThreadPool);
        d->pool->setMaxThreadCount(PoolThreads);
        d->cookie = newId();
        // Made here, on the constructing thread, before pool threads use it.
        Communication::GetInstance();
        serviceInit();
        createWindows();
    } else {
        mainProgramInit();
    }
}

zAzeMessage::~zAzeMessage()
{
    // The order matters: closing ends the window loop, exit stops verifications, then the verifier
    // and every pool task are waited for before the records they touch are deleted.
    if (d->mode == 0 && !d->exit)
        CloseService();
    d->exit = true;
    if (d->verifier)
        d->verifier->wait();
    if (d->pool)
        d->pool->waitForDone();
    // A caller still inside wait() when this runs would read a deleted record, so waiters must be
    // done before destruction.
    QMutexLocker lock(&mutexQueue);
    qDeleteAll(d->waiting);
    d->waiting.clear();
    QMutexLocker instanceLock(&s_instanceMutex);
    if (s_instance == this)
        s_instance = nullptr;
}

zAzeMessage* zAzeMessage::Instance()
{
    QMutexLocker lock(&s_instanceMutex);
    // Lazily made in main mode on first use.
    if (!s_instance)
        s_instance = new zAzeMessage(0);
    return s_instance;
}

void zAzeMessage::Subroutine()
{
    QMutexLocker lock(&s_instanceMutex);
    if (!s_instance)
        s_instance = new zAzeMessage(1);
}

zAzeMessage* zAzeMessage::existingInstance()
{
    QMutexLocker lock(&s_instanceMutex);
    return s_instance;
}

void zAzeMessage::serviceInit()
{
    const QString path = SharedInterface::GetAppPath();
    const QString key = zAzeUtil::ChannelKey(path);
    d->serviceName = QStringLiteral("zAze") + key;
    qCDebug(lcZAzeMsg) << "当前程序路径为 加密后:" << path << key;
}

void zAzeMessage::mainProgramInit()
{
    // Repeated calls would otherwise connect PluginAcceptMsg more than once and deliver each
    // message several times.
    if (d->relayConnected)
        return;
    d->relayConnected = true;
    connect(Communication::GetInstance(), &Communication::PluginAcceptMsg, this, &zAzeMessage::relayReceived);
}

void zAzeMessage::createWindows()
{
    const QString name = QString::fromLatin1(d->cookie);
    // The window lives on this pool thread's stack, so only this thread creates, runs and destroys
    // it.
    d->pool->start([this, name] {
        os::MessageWindow window;
        // The procedure only hands copy-data bytes to ProcMsg and returns 0 at once.
        const bool made = window.create(name, [this](const os::WindowMessage& m) -> qint64 {
            if (m.message == os::MsgCopyData)
                ProcMsg(m.data);
            return 0;
        });
        if (!made) {
            qCWarning(lcZAzeMsg) << "消息队列窗口创建失败！" << name << window.errorString();
            return;
        }
        qCDebug(lcZAzeMsg) << "在内存创建窗口" << name;
        {
            QMutexLocker lock(&d->windowMutex);
            // Checked under windowMutex, so either CloseService sees the window or this task sees
            // exit and destroys the window itself.
            if (d->exit) {
                window.destroy();
                return;
            }
            d->window = &window;
            d->clientWindow = qint64(window.handle());
        }
        os::WindowMessage m;
        // Runs until CloseService sets clientWindow to 0 and posts the close message, or
        // getMessage reports the end.
        while (d->clientWindow.load() > 0 && window.getMessage(&m, os::MsgClose, os::MsgCopyData))
            window.dispatchMessage(m);
        // d->window is cleared under the lock before the window is destroyed, so CloseService
        // never reaches a window that is gone.
        QMutexLocker lock(&d->windowMutex);
        d->window = nullptr;
        window.destroy();
    });
}

void zAzeMessage::CloseService()
{
    PutFuncLog::closeFuncLog();
    qCDebug(lcZAzeMsg) << "CloseService 关闭服务程序";
    // State 2 keeps sendMessage from reporting a service loss while the channel shuts down.
    SetServiceState(2);
    QMutexLocker lock(&d->windowMutex);
    d->exit = true;
    if (d->window) {
        os::postMessage(d->window->handle(), os::MsgClose);
        d->window->destroy();
    }
    // Setting 0 ends the window loop's condition and keeps later envelopes from carrying a live
    // handle.
    d->clientWindow = 0;
}

// ---------------------------------------------------------------------------
// Sending

bool zAzeMessage::isFindWindow()
{
    // Each successful lookup refreshes the stored service window, which later sends use.
    const quint64 found = os::findWindow(d->serviceName);
    if (found != 0) {
        d->serviceWindow = qint64(found);
        return true;
    }
    // A service window never seen means no service is expected yet, so no process check is made.
    if (d->serviceWindow.load() <= 0)
        return false;
    // The window is gone but one was known: the service may still be coming
    // back. Ask the process table for the service of this installation (its
    // window handle is no process id).
    Prepar::zAzeStartInit();
    return Prepar::isStartZaze();
}

bool zAzeMessage::sendMessage(const QJsonObject& data, const QByteArray& guid, bool sync)
{
    // The send runs on the pool, so the true returned below only means the task was queued, not
    // that the service got it.
    d->pool->start([this, data, guid, sync] {
        if (!isFindWindow()) {
            qCWarning(lcZAzeMsg) << "窗口句柄查找失败!"
                                 << "sendMessage" << GetServiceState();
            // No loss is reported before the first verification ends or while one runs.
            if (GetServiceState() == 1 && d->verifying.load() == 0)
                emit doServiceLost();
            return;
        }
        QJsonObject envelope{{"handle", d->clientWindow.load()},
                             {"guid", QString::fromLatin1(guid)},
                             {"cookie", QString::fromLatin1(d->cookie)},
                             {"pid", qint64(os::currentProcessId())},
                             {"sync", sync},
                             {"data", data}};
        // A request relayed for a plug-in carries that plug-in's pid in data; the envelope carries
        // it as cpid, and incoming messages with cpid are routed to that plug-in by
        // handleIncoming.
        const qint64 cpid = intValue(data.value(QStringLiteral("pid")));
        if (cpid != 0)
            envelope.insert(QStringLiteral("cpid"), cpid);
        const QByteArray bytes = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
        qint64 result = -1;
        QString error;
        if (!os::sendMessage(quint64(d->serviceWindow.load()), os::MsgCopyData, 0, 0, bytes, &result, -1, &error))
            qCWarning(lcZAzeMsg) << "消息发送失败" << error;
        else if (result != 0)
            qCWarning(lcZAzeMsg) << "消息发送失败" << result;
    });
    return true;
}

bool zAzeMessage::SendAsyn(QJsonObject& data)
{
    // Relay mode adds its own pid and lets the main program send the request with code 163.
    if (d->mode != 0) {
        data.insert(QStringLiteral("pid"), qint64(os::currentProcessId()));
        Communication::GetInstance()->SendMsgToMain(0, CmdRelayAsyn, data);
        return true;
    }
    if (d->exit)
        return false;
    return sendMessage(data, newId(), false);
}

QByteArray zAzeMessage::Send(QJsonObject& data, int replyOnly)
{
    // Main mode with replyOnly sends with the guid already in data and returns at once;
    // slotReceivedCmd uses this for a plug-in's request, whose waiter matches the answer by that
    // guid.
    if (d->mode == 0 && replyOnly != 0) {
        if (!d->exit)
            sendMessage(data, data.value(QStringLiteral("guid")).toString().toLatin1(), true);
        return QByteArray();
    }
    // Relay mode waits even with replyOnly set.
    return SendWait(data, AnswerWaitMs);
}

QByteArray zAzeMessage::SendWait(QJsonObject& data, int timeoutMs)
{
    auto* q = zAzeUtil::createQueue();
    q->guid = newId();
    q->kind = 0;
    q->isList = true;
    q->reply = std::make_shared<ServiceReply>();
    {
        // The record is listed before the request goes out, so an answer that comes back quickly
        // still finds it.
        QMutexLocker lock(&mutexQueue);
        d->waiting.append(q);
    }
    // In relay mode the guid goes inside data, so the answer arriving by bus code 123 carries it
    // back to onLoopProc.
    if (d->mode != 0) {
        data.insert(QStringLiteral("pid"), qint64(os::currentProcessId()));
        data.insert(QStringLiteral("guid"), QString::fromLatin1(q->guid));
        Communication::GetInstance()->SendMsgToMain(0, CmdRelaySend, data);
    } else if (!d->exit) {
        sendMessage(data, q->guid, true);
    }
    return wait(q, timeoutMs);
}

// Waits for the record's answer (at most 30 s) and leaves the record to be
// purged by the next walk.
QByteArray zAzeMessage::wait(QueueShare* q, int timeoutMs)
{
    QEventLoop loop;
    // Queued because the wake-up is emitted on a pool thread under mutexQueue; connecting before
    // the stage check means an answer stored after the check still posts its quit.
    connect(q->signals_.get(), &zAzeSignals::doReplyMsg, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool done;
    {
        QMutexLocker lock(&mutexQueue);
        // An answer stored before the connection existed is seen here, so no wait is started for
        // it.
        done = q->stage >= 4 || d->exit;
    }
    if (!done) {
        timer.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QMutexLocker lock(&mutexQueue);
    // Read under the lock that onLoopProc holds while storing; after a time-out the data is empty.
    const QByteArray answer = q->reply->data;
    // Kind 3 makes onLoopProc ignore the record and delete it on its next walk.
    q->kind = 3;
    return answer;
}

bool zAzeMessage::AttemptConnect()
{
    // Only main mode with a reachable service window can send heartbeats.
    if (d->mode != 0 || !isFindWindow())
        return false;
    QJsonObject beat{{"cmd", "heartbeat"},
                     {"data", QJsonObject{{"cookie", QString::fromLatin1(d->cookie)},
                                          {"path", SharedInterface::GetAppPath()},
                                          {"pid", qint64(os::currentProcessId())},
                                          {"handle", d->clientWindow.load()}}}};
    SendAsyn(beat);
    QMutexLocker lock(&d->marksMutex);
    // The key is the reply count when the heartbeat went out, so two heartbeats sent before any
    // answer share one entry.
    d->marks.insert(d->replies.load(), 1);
    return true;
}

void zAzeMessage::VerificationService()
{
    auto* thread = new MessageStart(this);
    d->verifier = thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Counted before the thread starts so that sendMessage suppresses loss reports from the very
    // start of the verification.
    ++d->verifying;
    // UniqueConnection keeps repeated verifications from connecting these slots again.
    connect(this, &zAzeMessage::doReply, this, &zAzeMessage::setReplyStatus, Qt::UniqueConnection);
    connect(Communication::GetInstance(), &Communication::MainAcceptMsg, this, &zAzeMessage::slotReceivedCmd,
            Qt::UniqueConnection);
    thread->start(QThread::InheritPriority);
}

// ---------------------------------------------------------------------------
// Receiving

bool zAzeMessage::ProcMsg(QByteArray bytes)
{
    if (!d->pool)
        return false;
    // The bytes are copied into the task, so the window procedure can return before any handling
    // happens.
    d->pool->start([this, bytes] { handleIncoming(bytes); });
    return true;
}

void zAzeMessage::handleIncoming(const QByteArray& raw)
{
    // Bytes that are not a JSON object give an empty object: no cpid, no sync, no broadcast, so
    // they end as a notification.
    const QJsonObject obj = QJsonDocument::fromJson(raw).object();
    const qint64 cpid = intValue(obj.value(QStringLiteral("cpid")));
    const bool sync = obj.value(QStringLiteral("sync")).toVariant().toBool();
    const bool isbroad = intValue(obj.value(QStringLiteral("isbroad"))) == 1;
    // A heartbeat answer only counts a reply for the verification.
    if (obj.value(QStringLiteral("cmd")).toString() == QLatin1String("heartbeat")) {
        setReplyStatus(1);
        return;
    }
    Communication* bus = Communication::GetInstance();
    // Messages for a plug-in are forwarded to it; only broadcasts also reach doNotify, and a
    // broadcast's cpid is not used as its target.
    if (cpid != 0) {
        if (sync) {
            bus->SendMsgToPlugin(int(cpid), CmdToPlugin, obj);
        } else if (isbroad) {
            bus->SendMsgToPlugin(BroadcastTarget, CmdBroadcast, obj);
            emit doNotify(raw);
        } else {
            bus->SendMsgToPlugin(int(cpid), CmdToPlugin, obj);
        }
        return;
    }
    // A synchronous message without cpid answers one of this process's waiting records, matched by
    // its guid.
    if (sync) {
        onLoopProc(obj.value(QStringLiteral("guid")).toString().toLatin1(), raw);
        return;
    }
    if (isbroad)
        bus->SendMsgToPlugin(BroadcastTarget, CmdBroadcast, obj);
    emit doNotify(raw);
}

void zAzeMessage::onLoopProc(const QByteArray& guid, const QByteArray& raw)
{
    QMutexLocker lock(&mutexQueue);
    QueueShare* match = nullptr;
    // The walk deletes every given-up record before the match and stops at the first match, so
    // records after it are purged by a later walk.
    for (int i = 0; i < d->waiting.size();) {
        QueueShare* q = d->waiting.at(i);
        if (q->kind == 3) {
            d->waiting.removeAt(i);
            delete q;
            continue;
        }
        if (q->guid == guid) {
            match = q;
            break;
        }
        ++i;
    }
    // An unknown guid, e.g. an answer that came after its waiter timed out and was purged, is
    // dropped.
    if (!match || match->kind == 3)
        return;
    // Stored and woken under the lock: the waiter reads the answer under it.
    match->reply->data = raw;
    match->reply->ok = true;
    match->stage = 4;
    emit match->signals_->doReplyMsg();
}

void zAzeMessage::relayReceived(int acceptAppFlag, int code, QJsonObject obj)
{
    Q_UNUSED(acceptAppFlag)
    const QByteArray compact = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    // Only codes 122 and 123 are handled; others are ignored.
    if (code == CmdNotify)
        emit doNotify(compact);
    else if (code == CmdAnswer)
        onLoopProc(obj.value(QStringLiteral("guid")).toString().toLatin1(), compact);
}

void zAzeMessage::slotReceivedCmd(int sendAppFlag, int enCmd, QJsonObject vObj)
{
    Q_UNUSED(sendAppFlag)
    if (enCmd == CmdRelayAsyn)
        Instance()->SendAsyn(vObj);
    else if (enCmd == CmdRelaySend)
        Instance()->Send(vObj, 1);
}

void zAzeMessage::setReplyStatus(int re)
{
    // Each call counts one answer whatever its argument.
    Q_UNUSED(re)
    ++d->replies;
    qCDebug(lcZAzeMsg) << "zAzeMessage::setReplyStatus 收到应答消息";
}

// ---------------------------------------------------------------------------
// State

void zAzeMessage::SetServiceState(int state)
{
    qCDebug(lcZAzeMsg) << "zAzeMessage::SetServiceState  设置服务状态" << state;
    d->state = state;
}

int zAzeMessage::GetServiceState()
{
    return d->state.load();
}

int zAzeMessage::CheckReplyStatus()
{
    return d->replies.load();
}

bool zAzeMessage::CheckReplyBool()
{
    QMutexLocker lock(&d->marksMutex);
    // True when every distinct mark has one counted answer, e.g. marks at counts 0 and 1 with 2
    // replies.
    return d->marks.size() == d->replies.load();
}

void zAzeMessage::ReplyClear()
{
    // Both are reset under one lock so that the marks and the count start again together.
    QMutexLocker lock(&d->marksMutex);
    d->marks.clear();
    d->replies = 0;
}

bool zAzeMessage::IsExit()
{
    return d->exit.load();
}

qint64 zAzeMessage::GetHandle()
{
    return d->clientWindow.load();
}

qint64 zAzeMessage::GetServerPid()
{
    // Always 0.
    return 0;
}

int zAzeMessage::mode() const
{
    return d->mode;
}

QByteArray zAzeMessage::cookie() const
{
    return d->cookie;
}

QString zAzeMessage::serviceWindowName() const
{
    return d->serviceName;
}

int zAzeMessage::pendingCount() const
{
    // The count includes records already given up but not yet purged.
    QMutexLocker lock(&mutexQueue);
    return d->waiting.size();
}
