#include "HttpUtil/zAzeUtil.h"

#include "HttpUtil/Prepar.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/os/MessageWindow.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/Process.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/WordWait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>
#include <QUuid>
#include <QWaitCondition>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <mutex>

// The shared-memory channel to the batch service.
//
// Who touches what:
//  - callers' threads and the heartbeat thread write the request segment, one
//    at a time (writerLocal in this process, the named mutex key + "writer"
//    across the processes of the installation), and wake the service;
//  - the accept thread runs the client window, so the service's "your answer
//    is ready" messages and the reading of the reply segment happen there. The
//    service sends those messages synchronously and writes its next answer
//    only after the client window has answered, so one reply segment serves
//    every client in turn;
//  - waiters sleep in a local event loop until the accept thread wakes them.

Q_LOGGING_CATEGORY(lcZAze, "HttpUtil.zAzeUtil")

QString zAzeUtil::SHAREBATNAMER;
QString zAzeUtil::SHAREBATNAMEW;
QString zAzeUtil::lpszClassName;
QString zAzeUtil::lpszMenuName;
QMutex zAzeUtil::mutexMsgs_;

namespace {

// Segment layout (both segments).
constexpr qint64 OffClientId = 0;
constexpr qint64 OffClientLen = 64;
constexpr qint64 OffRequestId = 68;
constexpr qint64 OffRequestLen = 132;
constexpr qint64 OffDataLen = 136;
constexpr qint64 OffData = 140;
constexpr qint64 OffState = 0xA0008C;
constexpr qint64 OffStatus = 0xA00090;
constexpr qint64 OffCallback = 0xA00094;
constexpr int IdBytes = 64;

constexpr quint32 StateIdle = 0;
constexpr quint32 StateReading = 1;
constexpr quint32 StateWriting = 2;
constexpr quint32 StateWritten = 5;

constexpr int WriterWaitMs = 5000;  // the longest a writer waits for its turn and a free segment
constexpr int AnswerWaitMs = 10000; // the longest a caller waits for an answer
constexpr qint64 ReplyPollNs = 500000;
constexpr int HeartbeatPasses = 501; // one heartbeat every 501 passes of 10 ms
constexpr qint64 LostAfterBeats = 7;
constexpr int WordPollMs = 50; // the longest sleep on a state word that nobody wakes

const QByteArray NotificationId("servicenotification");

// A heartbeat's write must not start the service once this instance has seen
// it: a lost service is reported first (doServiceLost), and callers' writes
// start it again.
thread_local bool t_inHeartbeat = false;

// Life of the instance as the static entry points see it: an entry point
// holds a use while it works, and the instance is destroyed only after the
// last use has ended.
QMutex s_lifeMutex;
QWaitCondition s_usesEnded;
zAzeUtil* s_live = nullptr;
bool s_closing = false;
int s_uses = 0;

class InstanceUse
{
public:
    InstanceUse()
    {
        QMutexLocker lock(&s_lifeMutex);
        zAzeUtil* p = zAzeUtil::GetInstance();
        if (p && p == s_live && !s_closing) {
            m_p = p;
            ++s_uses;
        }
    }
    ~InstanceUse()
    {
        if (!m_p)
            return;
        QMutexLocker lock(&s_lifeMutex);
        if (--s_uses == 0)
            s_usesEnded.wakeAll();
    }
    InstanceUse(const InstanceUse&) = delete;
    InstanceUse& operator=(const InstanceUse&) = delete;
    explicit operator bool() const { return m_p != nullptr; }
    zAzeUtil* operator->() const { return m_p; }

private:
    zAzeUtil* m_p = nullptr;
};

QByteArray newId()
{
    return QUuid::createUuid().toRfc4122().toHex();
}

quint32 readU32(const uchar* base, qint64 offset)
{
    quint32 v;
    std::memcpy(&v, base + offset, 4);
    return qFromLittleEndian(v);
}

void writeU32(uchar* base, qint64 offset, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    std::memcpy(base + offset, &le, 4);
}

// The id in a segment, taken with its length field (at most 64 bytes).
QByteArray segmentId(const os::SharedMemory& m)
{
    const quint32 n = qMin<quint32>(readU32(m.data(), OffRequestLen), IdBytes);
    return QByteArray(reinterpret_cast<const char*>(m.data() + OffRequestId), int(n));
}

QByteArray segmentData(const os::SharedMemory& m)
{
    const quint32 n = qMin<quint32>(readU32(m.data(), OffDataLen), quint32(zAzeUtil::MaxDataBytes));
    return QByteArray(reinterpret_cast<const char*>(m.data() + OffData), int(n));
}

// Opens a segment of the service unless open; false when it is missing or
// smaller than the layout.
bool openSegment(os::SharedMemory& m, const QString& name, QString* why)
{
    if (m.isOpen())
        return true;
    if (!m.open(name)) {
        *why = m.errorString();
        return false;
    }
    if (m.size() < zAzeUtil::SegmentBytes) {
        *why = QStringLiteral("segment of %1 bytes is too small").arg(m.size());
        m.close();
        return false;
    }
    return true;
}

// Waits, polling, while pred() is false, for at most ns nanoseconds (at least
// one look) or until stop is set. Sleeps only when sleepy.
template <typename Pred> bool pollUntil(Pred pred, qint64 ns, const std::atomic<bool>& stop, bool sleepy)
{
    QElapsedTimer t;
    t.start();
    for (int n = 0;; ++n) {
        if (pred())
            return true;
        if (stop.load() || t.nsecsElapsed() >= ns)
            return false;
        if (sleepy)
            n < 64 ? QThread::yieldCurrentThread() : QThread::usleep(n < 512 ? 50 : 500);
    }
}

} // namespace

zAzeSignals::zAzeSignals()
{
    // Emitted and deleted from any thread; it never receives events.
    moveToThread(nullptr);
}

struct zAzeUtil::Private
{
    std::atomic<bool> exiting{false};
    std::atomic<bool> heartbeatOn{false};
    QMutex heartbeatMutex;        // with heartbeatWake: the heartbeat thread's sleep
    QWaitCondition heartbeatWake; // woken when the heartbeat is switched off

    // Switches the heartbeat off and wakes its thread.
    void stopHeartbeat()
    {
        QMutexLocker lock(&heartbeatMutex);
        heartbeatOn = false;
        heartbeatWake.wakeAll();
    }
    QList<QueueShare*> pending; // under mutexMsgs_

    QMutex writerLocal; // one writer of this process at a time; guards request
    os::SharedMemory request;
    os::NamedMutex writer; // one writer of the installation at a time
    QMutex replyMutex;     // guards reply
    os::SharedMemory reply;

    std::atomic<quint64> serviceWindow{0};
    QMutex windowMutex; // guards window
    os::MessageWindow* window = nullptr;
    std::atomic<quint64> clientWindow{0};
    QByteArray clientId;

    QDateTime created;
    QDateTime lastHeartbeat;
    std::unique_ptr<ServiceThread> acceptThread;
    std::unique_ptr<ServiceThread> heartbeatThread;
    std::atomic<bool> windowFound{false};
    std::atomic<bool> lostReported{false};
    std::atomic<bool> everSeen{false};
    std::atomic<qint64> heartbeats{0};
    QJsonObject heartbeat;

    mutable QMutex errorMutex;
    QString lastError;
    QString key;
    ServiceReply emptyReply;
};

// ---------------------------------------------------------------------------
// ServiceThread

ServiceThread::ServiceThread(zAzeUtil* owner, int mode)
    : m_owner(owner)
    , m_mode(mode)
{
}

int ServiceThread::mode() const
{
    return m_mode;
}

void ServiceThread::heartbeatTime()
{
    m_owner->heartbeatTime();
}

void ServiceThread::run()
{
    if (m_mode == 1) {
        m_owner->accept();
    } else if (m_mode == 3) {
        // One heartbeat every 501 passes of 10 ms, slept in one piece: an
        // idle client does not wake a hundred times a second.
        while (m_owner->d->heartbeatOn.load() && Prepar::IsServiceExit) {
            heartbeatTime();
            const QDeadlineTimer next(HeartbeatPasses * 10);
            QMutexLocker lock(&m_owner->d->heartbeatMutex);
            while (m_owner->d->heartbeatOn.load() && !next.hasExpired())
                m_owner->d->heartbeatWake.wait(&m_owner->d->heartbeatMutex, next);
        }
    }
    emit isDone();
}

// ---------------------------------------------------------------------------
// Construction and life

/*!
  The channel key of \a appPath: "\" replaced by "/", lower-cased, encoded as
  UTF-8, MD5, the first 16 characters of the lower-case hex form.
*/
QString zAzeUtil::ChannelKey(const QString& appPath)
{
    QString p = appPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QString::fromLatin1(
        QCryptographicHash::hash(p.toLower().toUtf8(), QCryptographicHash::Md5).toHex().left(16));
}

zAzeUtil* zAzeUtil::GetInstance()
{
    if (!QCoreApplication::instance())
        return nullptr;
    return reinterpret_cast<zAzeUtil*>(quintptr(QCoreApplication::instance()->property("BatUtil").toLongLong()));
}

zAzeUtil::zAzeUtil()
    : d(new Private)
{
    d->clientId = newId();
    d->created = d->lastHeartbeat = QDateTime::currentDateTime();
    serverInit();
    Prepar::IsServiceExit = true;
    onInit();
    d->lastHeartbeat = QDateTime::currentDateTime();
}

zAzeUtil::~zAzeUtil()
{
    d->exiting = true;
    d->stopHeartbeat();
    {
        QMutexLocker lock(&d->windowMutex);
        if (d->window)
            d->window->destroy();
    }
    if (d->acceptThread)
        d->acceptThread->wait();
    if (d->heartbeatThread)
        d->heartbeatThread->wait();
    onRelease();
    QMutexLocker lock(&mutexMsgs_);
    qDeleteAll(d->pending);
    d->pending.clear();
}

void zAzeUtil::serverInit()
{
    const QString path = SharedInterface::GetAppPath();
    d->key = ChannelKey(path);
    SHAREBATNAMER = d->key + QStringLiteral("read");
    SHAREBATNAMEW = d->key + QStringLiteral("wirt");
    lpszClassName = QStringLiteral("zAze") + d->key;
    lpszMenuName = lpszClassName;
    qCDebug(lcZAze) << "当前程序路径为 加密后:" << path << d->key;
    qCDebug(lcZAze) << "当前路径文件名称: lpszClassName" << lpszClassName;
}

void zAzeUtil::onInit()
{
    onStartMapp();
    qRegisterMetaType<funcBack>("funcBack");
    qRegisterMetaType<ServiceReply>("ServiceReply");
    qRegisterMetaType<QueueShare>("QueueShare");
    connect(this, &zAzeUtil::doCallback, this, &zAzeUtil::onCallbackResult);
}

bool zAzeUtil::onStartMapp()
{
    bool ok = true;
    QString why;
    {
        QMutexLocker lock(&d->writerLocal);
        if (!openSegment(d->request, SHAREBATNAMER, &why)) {
            qCWarning(lcZAze).noquote() << "open file mapping for read failed: " << why << "administrator required.";
            ok = false;
        }
    }
    {
        QMutexLocker lock(&d->replyMutex);
        if (!openSegment(d->reply, SHAREBATNAMEW, &why)) {
            qCWarning(lcZAze).noquote() << "open file mapping for write failed:" << why << "administrator required.";
            ok = false;
        }
    }
    return ok;
}

void zAzeUtil::onRelease()
{
    {
        QMutexLocker lock(&d->writerLocal);
        d->request.close();
    }
    QMutexLocker lock(&d->replyMutex);
    d->reply.close();
}

void zAzeUtil::InitServices()
{
    if (!QCoreApplication::instance()) {
        qCWarning(lcZAze) << "InitServices needs an application object";
        return;
    }
    if (GetInstance())
        return;
    auto* inst = new zAzeUtil();
    {
        QMutexLocker lock(&s_lifeMutex);
        s_live = inst;
        s_closing = false;
    }
    QCoreApplication::instance()->setProperty("BatUtil", qint64(quintptr(inst)));
    inst->d->acceptThread.reset(new ServiceThread(inst, 1));
    inst->d->heartbeatThread.reset(new ServiceThread(inst, 3));
    inst->d->acceptThread->start(QThread::InheritPriority);
    // The heartbeat names the client window, so let the window be made first.
    QElapsedTimer t;
    t.start();
    while (inst->d->clientWindow.load() == 0 && inst->d->acceptThread->isRunning() && t.elapsed() < 5000)
        QThread::msleep(1);
    inst->d->heartbeatOn = true;
    inst->d->heartbeatThread->start(QThread::InheritPriority);
}

void zAzeUtil::ReleaseServices()
{
    zAzeUtil* inst = GetInstance();
    if (!inst || !Prepar::IsServiceExit)
        return;
    {
        QMutexLocker lock(&s_lifeMutex);
        s_closing = true;
    }
    inst->d->exiting = true;
    Prepar::IsServiceExit = false;
    // Wake every waiter: its wait tests the exiting flag.
    {
        QMutexLocker lock(&mutexMsgs_);
        for (QueueShare* q : qAsConst(inst->d->pending)) {
            if (q->kind == 0 && q->signals_)
                emit q->signals_->doReplyMsg();
        }
    }
    {
        QMutexLocker lock(&inst->d->windowMutex);
        if (inst->d->window) {
            os::postMessage(inst->d->window->handle(), os::MsgClose);
            inst->d->window->destroy();
        }
    }
    inst->d->acceptThread->quit();
    inst->d->acceptThread->wait();
    if (inst->d->heartbeatOn)
        CloseHeart();
    {
        QMutexLocker lock(&s_lifeMutex);
        QElapsedTimer t;
        t.start();
        while (s_uses > 0 && t.elapsed() < 15000)
            s_usesEnded.wait(&s_lifeMutex, 100);
        s_live = nullptr;
    }
    QCoreApplication::instance()->setProperty("BatUtil", qint64(0));
    delete inst;
    if (Prepar::_file) {
        Prepar::_file->close();
        Prepar::_file->remove();
        delete Prepar::_file;
        Prepar::_file = nullptr;
    }
}

void zAzeUtil::CloseHeart()
{
    zAzeUtil* inst = GetInstance();
    if (!inst)
        return;
    inst->d->stopHeartbeat();
    if (inst->d->heartbeatThread) {
        inst->d->heartbeatThread->quit();
        inst->d->heartbeatThread->wait();
    }
}

void zAzeUtil::IsHeartbeat() {}

// ---------------------------------------------------------------------------
// Static entry points

QueueShare* zAzeUtil::createQueue(int sync)
{
    auto* q = new QueueShare;
    q->sync = sync;
    q->time = QDateTime::currentDateTime();
    q->signals_ = std::make_shared<zAzeSignals>();
    return q;
}

void zAzeUtil::SyncReply(QJsonObject& obj, bool isList)
{
    InstanceUse inst;
    if (!inst)
        return;
    QueueShare* q = createQueue(1);
    if (isList) {
        q->kind = 2;
        inst->writeMsgSync(obj, q, true);
    } else {
        inst->writeMsgSync(obj, q, false);
        delete q;
    }
}

void zAzeUtil::AsynReply(QJsonObject& obj, bool isList)
{
    InstanceUse inst;
    if (!inst)
        return;
    QueueShare* q = createQueue(0);
    if (isList) {
        q->kind = 2;
        inst->writeMsgAsyn(obj, q, true);
    } else {
        inst->writeMsgAsyn(obj, q, false);
        delete q;
    }
}

QByteArray zAzeUtil::SyncReplyLoop(QJsonObject& obj)
{
    InstanceUse inst;
    return inst ? inst->waitLoop(obj, 1, 0, nullptr, funcClassBack()) : QByteArray();
}

QByteArray zAzeUtil::AsynReplyLoop(QJsonObject& obj)
{
    InstanceUse inst;
    return inst ? inst->waitLoop(obj, 0, 0, nullptr, funcClassBack()) : QByteArray();
}

QByteArray zAzeUtil::SyncReplyCallLoop(QJsonObject& obj, funcBack func)
{
    InstanceUse inst;
    return inst ? inst->waitLoop(obj, 1, func ? 1 : 0, func, funcClassBack()) : QByteArray();
}

QByteArray zAzeUtil::AsynReplyCallLoop(QJsonObject& obj, funcBack func)
{
    InstanceUse inst;
    return inst ? inst->waitLoop(obj, 0, func ? 1 : 0, func, funcClassBack()) : QByteArray();
}

QByteArray zAzeUtil::SyncReplyObjCallLoop(QJsonObject& obj, funcClassBack func)
{
    InstanceUse inst;
    return inst ? inst->waitLoop(obj, 1, 2, nullptr, std::move(func)) : QByteArray();
}

QByteArray zAzeUtil::AsynReplyObjCallLoop(QJsonObject& obj, funcClassBack func)
{
    InstanceUse inst;
    return inst ? inst->waitLoop(obj, 0, 2, nullptr, std::move(func)) : QByteArray();
}

QByteArray zAzeUtil::waitLoop(QJsonObject& obj, int sync, int callType, funcBack func, funcClassBack funcClass)
{
    QueueShare* q = createQueue(sync);
    q->isList = true;
    q->kind = 0;
    q->reply = std::make_shared<ServiceReply>();
    q->callType = callType;
    q->func = func;
    q->funcClass = std::move(funcClass);

    QEventLoop loop;
    connect(q->signals_.get(), &zAzeSignals::doReplyMsg, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (doWrite(q, obj)) {
        bool done;
        {
            QMutexLocker lock(&mutexMsgs_);
            done = q->stage >= 4 || d->exiting.load();
        }
        if (!done) {
            timer.start(AnswerWaitMs);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    QByteArray result;
    bool answered;
    {
        QMutexLocker lock(&mutexMsgs_);
        result = q->reply->data;
        answered = q->reply->ok;
        // The next dispatch frees it (or the destructor, when the channel closes).
        q->kind = 3;
    }
    // On the instance's own thread the call-back (queued by the reader) runs
    // before the caller has the answer, even when the wait was skipped.
    if (answered && callType != 0 && QThread::currentThread() == thread())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return result;
}

// ---------------------------------------------------------------------------
// Slots that write

bool zAzeUtil::writeSyncReply(const QJsonObject& obj, QueueShare* msg)
{
    msg->isList = true;
    msg->sync = 1;
    msg->callType = 0;
    msg->reply = std::make_shared<ServiceReply>();
    return doWrite(msg, obj);
}

bool zAzeUtil::writeAsynReply(const QJsonObject& obj, QueueShare* msg)
{
    msg->isList = true;
    msg->sync = 0;
    msg->callType = 0;
    msg->reply = std::make_shared<ServiceReply>();
    return doWrite(msg, obj);
}

namespace {

// Fills a record for the call-back slots; the write itself is the caller's.
void prepareCallback(QueueShare* msg, int sync)
{
    msg->isList = true;
    msg->sync = sync;
    msg->reply = std::make_shared<ServiceReply>();
}

// Sets a plain call-back (call type 1, or 0 without one).
void setCallback(QueueShare* msg, funcBack func)
{
    msg->callType = func ? 1 : 0;
    msg->func = func;
}

// Sets a function-object call-back (call type 2).
void setCallback(QueueShare* msg, funcClassBack func)
{
    msg->callType = 2;
    msg->funcClass = std::move(func);
}

} // namespace

bool zAzeUtil::writeSyncReplyCallback(const QJsonObject& obj, QueueShare* msg, funcBack func)
{
    prepareCallback(msg, 1);
    setCallback(msg, func);
    return writeListed(obj, msg);
}

bool zAzeUtil::writeSyncReplyCallback(const QJsonObject& obj, QueueShare* msg, funcClassBack func)
{
    prepareCallback(msg, 1);
    setCallback(msg, std::move(func));
    return writeListed(obj, msg);
}

bool zAzeUtil::writeAsynReplyCallback(const QJsonObject& obj, QueueShare* msg, funcBack func)
{
    prepareCallback(msg, 0);
    setCallback(msg, func);
    return writeListed(obj, msg);
}

bool zAzeUtil::writeAsynReplyCallback(const QJsonObject& obj, QueueShare* msg, funcClassBack func)
{
    prepareCallback(msg, 0);
    setCallback(msg, std::move(func));
    return writeListed(obj, msg);
}

bool zAzeUtil::writeMsgSync(const QJsonObject& obj, QueueShare* msg, bool isList)
{
    return writeMsg(obj, msg, 1, isList);
}

bool zAzeUtil::writeMsgAsyn(const QJsonObject& obj, QueueShare* msg, bool isList)
{
    return writeMsg(obj, msg, 0, isList);
}

// Writes a record without an answer record (writeMsgSync, writeMsgAsyn).
bool zAzeUtil::writeMsg(const QJsonObject& obj, QueueShare* msg, int sync, bool isList)
{
    msg->isList = isList;
    msg->sync = sync;
    msg->callType = 0;
    msg->reply.reset();
    // A listed record that never went out would wait for an answer forever.
    if (isList)
        return writeListed(obj, msg);
    return doWrite(msg, obj);
}

// Writes a listed record; one that cannot be written is removed and freed.
bool zAzeUtil::writeListed(const QJsonObject& obj, QueueShare* msg)
{
    if (doWrite(msg, obj))
        return true;
    freeRecord(msg);
    return false;
}

// Removes a listed record and frees it, once no answer is being read into it.
void zAzeUtil::freeRecord(QueueShare* msg)
{
    for (int step = 0; step < 5000 && msg->reply && msg->reply->busy; ++step)
        QThread::msleep(1);
    QMutexLocker lock(&mutexMsgs_);
    d->pending.removeOne(msg);
    delete msg;
}

bool zAzeUtil::doWrite(QueueShare* msg, const QJsonObject& obj)
{
    msg->data = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    msg->guid = newId();
    msg->time = QDateTime::currentDateTime();
    if (msg->isList) {
        QMutexLocker lock(&mutexMsgs_);
        d->pending.append(msg);
    }
    msg->stage = 1;
    if (writeRequest(msg)) {
        msg->stage = 2;
        return SendQueue();
    }
    Prepar::zAzeStartInit();
    if (!Prepar::isStartZaze() && !Prepar::startUnderWay() && !(t_inHeartbeat && d->everSeen.load()))
        Prepar::startzBat();
    serviceLostRule();
    qCWarning(lcZAze) << "调用接口写入内存失败:" << lastError();
    return false;
}

bool zAzeUtil::writeRequest(QueueShare* msg)
{
    auto fail = [this](const QString& text) {
        QMutexLocker lock(&d->errorMutex);
        d->lastError = text;
        return false;
    };
    if (d->exiting)
        return fail(QStringLiteral("zAze服务实例化退出"));
    QElapsedTimer waited;
    waited.start();
    if (!d->writerLocal.tryLock(WriterWaitMs))
        return fail(QStringLiteral("zAze请求内存忙: 等待 %1 ms 后放弃写入").arg(WriterWaitMs));
    std::unique_lock<QMutex> local(d->writerLocal, std::adopt_lock);
    QString why;
    if (!openSegment(d->request, SHAREBATNAMER, &why)) {
        if (d->request.isOpen())
            return fail(QStringLiteral("MapViewOfFile 连接内存失败"));
        return fail(QStringLiteral("hMapFiler_ 内存打开失败:") + SHAREBATNAMER);
    }
    if (!d->writer.isOpen() && !d->writer.open(d->key + QStringLiteral("writer")))
        return fail(QStringLiteral("zAze写入锁打开失败: ") + d->writer.errorString());
    const int left = int(qMax<qint64>(0, WriterWaitMs - waited.elapsed()));
    if (!d->writer.lock(left))
        return fail(QStringLiteral("zAze请求内存忙: 等待 %1 ms 后放弃写入").arg(WriterWaitMs));
    os::SharedMemory& m = d->request;
    // Every writer holds the writer mutex from its wait until it has stored 5,
    // so a segment found being written by the holder of that mutex was left
    // halfway by a writer that died: nobody will finish it, free it.
    if (m.loadWord(OffState) == StateWriting) {
        qCWarning(lcZAze) << "zAze请求内存: 上一个写入者中途退出 (状态 2), 收回";
        m.storeWord(OffState, StateIdle);
    }
    const qint64 leftNs = qMax<qint64>(0, WriterWaitMs - waited.elapsed()) * 1000000;
    // Sleep until the service frees the segment (it wakes the state word;
    // a service that does not is seen within WordPollMs).
    auto freed = [&] {
        QElapsedTimer t;
        t.start();
        for (quint32 st; (st = m.loadWord(OffState)) != StateIdle;) {
            const qint64 left = leftNs / 1000000 - t.elapsed();
            if (left <= 0 || d->exiting.load())
                return false;
            os::waitWord(m.data() + OffState, st, int(qMin<qint64>(left, WordPollMs)));
        }
        return true;
    };
    if (!freed()) {
        const quint32 state = m.loadWord(OffState);
        d->writer.unlock();
        if (d->exiting)
            return fail(QStringLiteral("zAze服务实例化退出"));
        return fail(QStringLiteral("zAze请求内存忙: 状态 %1, 等待 %2 ms 后放弃写入").arg(state).arg(WriterWaitMs));
    }
    m.storeWord(OffState, StateWriting);
    uchar* base = m.data();
    writeU32(base, OffCallback, msg->callType != 0 ? 1 : 0);
    const QByteArray data = msg->data.left(MaxDataBytes);
    writeU32(base, OffStatus, 2);
    std::memcpy(base + OffClientId, d->clientId.constData(), size_t(qMin(d->clientId.size(), IdBytes)));
    writeU32(base, OffClientLen, quint32(qMin(d->clientId.size(), IdBytes)));
    std::memset(base + OffRequestId, 0, IdBytes);
    std::memcpy(base + OffRequestId, msg->guid.constData(), size_t(qMin(msg->guid.size(), IdBytes)));
    writeU32(base, OffRequestLen, quint32(qMin(msg->guid.size(), IdBytes)));
    std::memcpy(base + OffData, data.constData(), size_t(data.size()));
    writeU32(base, OffDataLen, quint32(data.size()));
    m.storeWord(OffState, StateWritten);
    os::wakeWord(m.data() + OffState);
    d->writer.unlock();
    return true;
}

bool zAzeUtil::SendQueue()
{
    quint64 window = d->serviceWindow.load();
    if (!d->windowFound.load() || window == 0) {
        const quint64 found = os::findWindow(lpszClassName);
        if (found == 0) {
            bool goOn = false;
            Prepar::zAzeStartInit();
            const bool running = Prepar::isStartZaze();
            if (window != 0 && running) {
                qCDebug(lcZAze) << "未找到zAze服务窗,但是zAze服务存在";
                goOn = true;
            }
            if (!goOn) {
                // The segments of a service that is gone are stale: drop them
                // so that the next write opens the new service's segments, or
                // fails and has the service started.
                if (!running)
                    onRelease();
                serviceLostRule();
                QMutexLocker lock(&d->errorMutex);
                d->lastError = QStringLiteral("zAze服务窗口未找到: ") + lpszClassName;
                return false;
            }
        } else {
            window = found;
            d->serviceWindow = found;
            d->windowFound = true;
            d->lostReported = false;
            d->everSeen = true;
            Prepar::serviceSeen();
        }
    }
    // The service reads the first five bytes of "zaze" in UTF-16LE.
    static const QByteArray wake("\x7a\x00\x62\x00\x61", 5);
    qint64 result = -1;
    QString error;
    bool sent = os::sendMessage(window, os::MsgCopyData, d->clientWindow.load(), 0, wake, &result, -1, &error);
    if (!sent) {
        // The handle may be that of a service that has been restarted since.
        const quint64 found = os::findWindow(lpszClassName);
        if (found != 0 && found != window) {
            window = found;
            d->serviceWindow = found;
            d->lostReported = false;
            sent = os::sendMessage(window, os::MsgCopyData, d->clientWindow.load(), 0, wake, &result, -1, &error);
        }
    }
    if (!sent) {
        d->windowFound = false;
        qCWarning(lcZAze) << "消息发送失败" << error;
        QMutexLocker lock(&d->errorMutex);
        d->lastError = QStringLiteral("消息发送失败: ") + error;
        return false;
    }
    if (result != 0) {
        qCWarning(lcZAze) << "消息发送失败" << result;
        QMutexLocker lock(&d->errorMutex);
        d->lastError = QStringLiteral("消息发送失败: %1").arg(result);
        return false;
    }
    return true;
}

void zAzeUtil::serviceLostRule()
{
    if (d->heartbeats.load() >= LostAfterBeats && !d->lostReported.exchange(true)) {
        qCWarning(lcZAze) << "zAze服务丢失";
        emit doServiceLost();
    }
}

// ---------------------------------------------------------------------------
// The accept thread: client window, answers and notifications

void zAzeUtil::accept()
{
    const QString name = QString::fromLatin1(d->clientId);
    os::MessageWindow window;
    const bool made = window.create(name, [this](const os::WindowMessage& m) -> qint64 {
        if (m.message != os::MsgCopyData)
            return 0;
        // UTF-16 text, narrowed and taken up to its first NUL.
        const QString wide =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(m.data.constData()), m.data.size() / 2);
        QByteArray text = wide.toLocal8Bit();
        const int nul = text.indexOf('\0');
        if (nul >= 0)
            text.truncate(nul);
        if (Prepar::IsServiceExit && GetInstance() == this) {
            qCDebug(lcZAze) << "监听到其他进程发送消息" << text;
            if (text == NotificationId)
                onLoopBack(text);
            else
                onLoopProc(text);
        }
        return 0;
    });
    if (!made) {
        qCWarning(lcZAze) << "消息队列窗口创建失败！" << name << window.errorString();
        return;
    }
    qCDebug(lcZAze) << "在内存创建窗口" << name;
    {
        QMutexLocker lock(&d->windowMutex);
        d->window = &window;
    }
    d->clientWindow = window.handle();
    os::WindowMessage m;
    while (Prepar::IsServiceExit && !d->exiting && window.getMessage(&m, os::MsgClose, os::MsgCopyData))
        window.dispatchMessage(m);
    QMutexLocker lock(&d->windowMutex);
    d->window = nullptr;
    window.destroy();
}

void zAzeUtil::onLoopProc(QByteArray uuid)
{
    QueueShare* match = nullptr;
    {
        QMutexLocker lock(&mutexMsgs_);
        for (int i = 0; Prepar::IsServiceExit && i < d->pending.size();) {
            QueueShare* q = d->pending.at(i);
            if (q->kind == 3) {
                d->pending.removeAt(i);
                delete q;
                continue;
            }
            if (q->guid == uuid) {
                match = q;
                break;
            }
            ++i;
        }
        if (match && (match->guid.isEmpty() || (!match->reply && match->kind != 2)))
            match = nullptr;
        if (match) {
            if (match->reply)
                match->reply->busy = true;
            match->stage = 3;
        }
    }
    if (!match)
        return;
    if (readReply(match))
        qCDebug(lcZAze) << "读取返回数据：" << uuid;
    else
        qCWarning(lcZAze) << "读取共享内存失败" << lastError();
}

bool zAzeUtil::readReply(QueueShare* msg)
{
    QMutexLocker segmentLock(&d->replyMutex);
    QString why;
    if (!openSegment(d->reply, SHAREBATNAMEW, &why)) {
        {
            QMutexLocker lock(&d->errorMutex);
            d->lastError = d->reply.isOpen() ? QStringLiteral("MapViewOfFile 内存连接失败")
                                             : QStringLiteral("hMapFilew_ 内存打开失败") + SHAREBATNAMEW;
        }
        QMutexLocker lock(&mutexMsgs_);
        if (msg->reply)
            msg->reply->busy = false;
        if (msg->kind == 0)
            emit msg->signals_->doReplyMsg();
        return false;
    }
    os::SharedMemory& m = d->reply;
    const QByteArray guid = msg->guid;
    const bool matched = pollUntil(
        [&] {
            const quint32 s = m.loadWord(OffState);
            return (s == StateIdle || s == StateReading) && segmentId(m) == guid;
        },
        ReplyPollNs, d->exiting, false);
    QByteArray data;
    int status = 0;
    if (matched) {
        if (m.loadWord(OffState) == StateIdle)
            m.storeWord(OffState, StateReading);
        data = segmentData(m);
        status = int(readU32(m.data(), OffStatus));
        m.storeWord(OffState, StateIdle);
        os::wakeWord(m.data() + OffState);
    }
    segmentLock.unlock();

    QMutexLocker lock(&mutexMsgs_);
    msg->stage = 4;
    if (msg->kind == 0 && msg->reply) {
        msg->reply->ok = matched;
        msg->reply->data = data;
        msg->reply->status = status;
        if (matched && msg->callType != 0) {
            // The call-back runs on the instance's thread (doCallback →
            // onCallbackResult) with the answer in the copy's data.
            QueueShare copy = *msg;
            copy.data = data;
            emit doCallback(copy);
        }
        emit msg->signals_->doReplyMsg();
        msg->reply->busy = false;
        msg->stage = 5;
        return matched;
    }
    if (msg->kind == 2 && !data.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(data);
        if (doc.isObject())
            emit doGotMsg(doc.object());
    }
    msg->stage = 5;
    d->pending.removeOne(msg);
    delete msg;
    return matched;
}

void zAzeUtil::onLoopBack(QByteArray uuid)
{
    Q_UNUSED(uuid)
    QByteArray data;
    {
        QMutexLocker segmentLock(&d->replyMutex);
        QString why;
        if (!openSegment(d->reply, SHAREBATNAMEW, &why)) {
            QMutexLocker lock(&d->errorMutex);
            d->lastError = QStringLiteral("MapViewOfFile 内存连接失败");
            return;
        }
        os::SharedMemory& m = d->reply;
        const bool found = pollUntil(
            [&] {
                const quint32 s = m.loadWord(OffState);
                if (s != StateIdle && s != StateReading)
                    return false;
                const QByteArray id(reinterpret_cast<const char*>(m.data() + OffRequestId), IdBytes);
                return id.left(id.indexOf('\0') < 0 ? IdBytes : id.indexOf('\0')) == NotificationId;
            },
            ReplyPollNs, d->exiting, false);
        if (!found) {
            // The segment holds another answer (or is being written): that is
            // not a notification, so nothing is delivered.
            qCWarning(lcZAze) << "通知内容不在共享内存中";
            return;
        }
        if (m.loadWord(OffState) == StateIdle)
            m.storeWord(OffState, StateReading);
        data = segmentData(m);
        m.storeWord(OffState, StateIdle);
        os::wakeWord(m.data() + OffState);
    }
    emit doNotify(data);
}

void zAzeUtil::doNotifySend(QByteArray byte)
{
    emit doNotify(byte);
}

void zAzeUtil::onCallbackResult(QueueShare msg)
{
    if (msg.callType == 1 && msg.func)
        msg.func(msg.data.data());
    else if (msg.callType == 2 && msg.funcClass)
        msg.funcClass(msg.data);
}

// ---------------------------------------------------------------------------
// Heartbeat

void zAzeUtil::heartbeatTime()
{
    int pending;
    {
        QMutexLocker lock(&mutexMsgs_);
        pending = d->pending.size();
    }
    qCDebug(lcZAze) << " 在线程中发送心跳 heartbeatTime  " << pending;
    onLoopHeart();
}

void zAzeUtil::onLoopHeart()
{
    d->lastHeartbeat = QDateTime::currentDateTime();
    if (d->heartbeat.isEmpty()) {
        QJsonObject data;
        data.insert(QStringLiteral("uuid"), QString::fromLatin1(d->clientId));
        data.insert(QStringLiteral("name"), QCoreApplication::applicationName());
        data.insert(QStringLiteral("path"), SharedInterface::GetAppPath());
        data.insert(QStringLiteral("pid"), qint64(os::currentProcessId()));
        data.insert(QStringLiteral("handle"), qint64(d->clientWindow.load()));
        d->heartbeat.insert(QStringLiteral("cmd"), QStringLiteral("heartbeat"));
        d->heartbeat.insert(QStringLiteral("data"), data);
    }
    ++d->heartbeats;
    d->windowFound = false;
    t_inHeartbeat = true;
    AsynReply(d->heartbeat, false);
    t_inHeartbeat = false;
}

// ---------------------------------------------------------------------------
// Accessors

QString zAzeUtil::lastError() const
{
    QMutexLocker lock(&d->errorMutex);
    return d->lastError;
}

QByteArray zAzeUtil::clientId() const
{
    return d->clientId;
}

QString zAzeUtil::key() const
{
    return d->key;
}

quint64 zAzeUtil::clientWindow() const
{
    return d->clientWindow.load();
}

int zAzeUtil::pendingCount() const
{
    QMutexLocker lock(&mutexMsgs_);
    return d->pending.size();
}

qint64 zAzeUtil::heartbeatCount() const
{
    return d->heartbeats.load();
}
