// The client of the background service.
//
// Shared-memory mode: four slots of 10,485,908 bytes (docs/platform.md), each
// guarded by a named mutex. The processing tick writes queued requests into
// the request slot and takes replies whose key is one of ours from the reply
// slot; the notify tick takes notifications and call-backs addressed to this
// client from the notify slot; the heartbeat thread writes a heartbeat into
// the heartbeat slot at most every 5 s and takes its answer.
//
// Who owns what: the send list owns its messages and only the processing tick
// removes them. A waiting caller keeps its own references to the message's
// reply record and signals object and, once it has waited, touches nothing
// else, so a message it gave up stays listed and a late reply is handed to
// doGotMsg. The call-back list owns copies of the messages that expect
// call-backs. One lock (replyLock) orders "the reply arrived" against "the
// caller gave up".
#include "HttpUtil/ServicesUtil.h"

#include "HttpUtil/ServiceSlot_p.h"

#include "Communication/Communication.h"
#include "HttpUtil/TranMiUtil.h"
#include "PipesManager/PipeDataHelper.h"
#include "SharedInterface/SharedInterface.h"
#include "logging/LogManagement.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/Process.h"
#include "platform/os/ProgramProcesses.h"
#include "platform/os/RuntimeDir.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/WordWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcServices, "HttpUtil.ServicesUtil")

namespace {

using namespace svcslot;

// A slot's mutex is held only while an entry is copied (milliseconds for the
// largest). The wait runs on the client's thread, inside a caller's reply
// time-out, so it gives up after 1 s (the attempt is retried at the next
// tick) rather than blocking that thread for 30 s behind a hung holder.
constexpr int MutexWaitMs = 1000;
// Limits of the spins and of the waits on a state word, in units of 10 µs
// (elapsed 100-ns units divided by 100).
constexpr qint64 WriteSyncLimit = 5, ReadSyncLimit = 100, ReadAsyncLimit = 5, NotifyLimit = 2, HeartAnswerLimit = 100;
constexpr int HeartIntervalMs = 5000, HeartAbandonMs = 1000, HeartTickMs = 200;
// The longest a tick sleeps waiting for the request slot to be freed.
constexpr int SlotQueueMs = 5;
// How long a watcher sleeps on a state word that nobody wakes before it looks
// again (peers that never wake anybody), and how often the processing tick
// comes round while replies are awaited.
constexpr int WatchPollMs = 50, AwaitTickMs = 50;
constexpr qint64 CallbackLifeMs = 1200000; // 20 minutes
// A sent synchronous message without a reply stops holding up the ones
// behind it after the reply time-out, and is forgotten after LateLifeMs.
constexpr qint64 LateLifeMs = 30000;

const char* const PropertyName = "ServicesUtil";
const QString ExecutableName = QStringLiteral("ZIRovorad") + QStringLiteral(".exe");

std::atomic<int> g_replyTimeoutMs{5000};

// Orders the storing of a reply against a waiting caller giving up.
QMutex& replyLock()
{
    static QMutex m;
    return m;
}

QByteArray newIdentifier()
{
    return QUuid::createUuid().toRfc4122().toHex();
}

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray fieldText(const os::SharedMemory& m, qint64 offset, int max)
{
    return text(m.data(), offset, max);
}

qint32 word(const os::SharedMemory& m, qint64 offset)
{
    return svcslot::word(m.data(), offset);
}

void setWord(os::SharedMemory& m, qint64 offset, qint32 v)
{
    svcslot::setWord(m.data(), offset, v);
}

QByteArray payload(const os::SharedMemory& m)
{
    return svcslot::payload(m.data());
}

// Stores a final state word; the writer wakes the word (wake) once it has let
// go of the slot's mutex, so that the woken side finds the mutex free.
void setState(os::SharedMemory& m, quint32 state)
{
    m.storeWord(StateOffset, state);
}

void wake(const os::SharedMemory& m)
{
    os::wakeWord(m.data() + StateOffset);
}

// Spins until ready() or until the elapsed time in 10-µs units exceeds limit
// or stop is set.
template <typename Ready> bool spin(qint64 limit, const std::atomic<bool>& stop, Ready ready)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (ready())
            return true;
        if (stop.load(std::memory_order_relaxed) || t.nsecsElapsed() / 100 / 100 > limit)
            return false;
    }
}

// Like spin, for a side that peers wake: sleeps on the state word at word
// until it changes (os::waitWord), and looks again after each return. A
// spin here would take a core from the peer that is to answer (two cores are
// common), and makes the reply later, not sooner. A limit below 0 is a
// single look.
template <typename Ready> bool await(qint64 limit, const std::atomic<bool>& stop, const uchar* word, Ready ready)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const quint32 st = __atomic_load_n(reinterpret_cast<const quint32*>(word), __ATOMIC_ACQUIRE);
        if (ready())
            return true;
        const qint64 ns = t.nsecsElapsed();
        if (stop.load(std::memory_order_relaxed) || ns / 100 / 100 > limit)
            return false;
        os::waitWordUs(word, st, (limit * 10000 - ns) / 1000 + 1);
    }
}

struct Slot
{
    const char* mapping;
    const char* mutexName;
    os::SharedMemory mem;
    os::NamedMutex mutex;

    // Opens the mapping when it is not open; false when the service has not
    // made it (or it is too small to be a service slot).
    bool ensure()
    {
        if (mem.isOpen())
            return true;
        if (!mem.open(QString::fromLatin1(mapping)))
            return false;
        if (mem.size() < SlotSize) {
            mem.close();
            return false;
        }
        return true;
    }
    // Takes the slot's mutex. A side that saw the state word change often
    // comes before the writer has let go of the mutex; writers wake the word
    // once they have, so the first millisecond is spent asleep on the word
    // rather than in the mutex's back-off (which sleeps 50 us and more).
    bool lock()
    {
        if (!mutex.isOpen() && !mutex.open(QString::fromLatin1(mutexName)))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < 1000000) {
            if (mutex.tryLock())
                return true;
            os::waitWord(mem.data() + StateOffset, state(), 1);
        }
        return mutex.lock(MutexWaitMs);
    }
    quint32 state() const { return mem.loadWord(StateOffset); }
};

// Sleeps on the state word of one slot (its own handle of the mapping) and
// calls kick() when the word holds one of the wanted states; then waits for
// the word to change from that state before it kicks again. Every sleep is
// bounded by WatchPollMs, so a peer that never wakes anybody is still seen.
// While inactive it sleeps on a condition variable and costs nothing.
class SlotWatcher
{
public:
    ~SlotWatcher() { stop(); }

    void start(const QString& mapping, QList<quint32> wanted, bool active, std::function<void()> kick)
    {
        m_mapping = mapping;
        m_wanted = std::move(wanted);
        m_kick = std::move(kick);
        m_active = active;
        m_thread = std::thread([this] { run(); });
    }
    void setActive(bool active)
    {
        if (m_active.exchange(active) == active)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cv.notify_all();
    }
    void stop()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_cv.notify_all();
        }
        m_thread.join();
    }

private:
    void run()
    {
        os::SharedMemory mem;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_stop)
                    return;
                if (!m_active.load() || !mem.isOpen()) {
                    // Inactive: sleep until activated; no mapping yet: look
                    // for it now and then.
                    if (!m_active.load())
                        m_cv.wait(lock, [this] { return m_stop || m_active.load(); });
                    else
                        m_cv.wait_for(lock, std::chrono::milliseconds(200));
                    if (m_stop)
                        return;
                }
            }
            if (!mem.isOpen()) {
                if (!mem.open(m_mapping) || mem.size() < SlotSize)
                    mem.close();
                continue;
            }
            const quint32 st = mem.loadWord(StateOffset);
            if (m_wanted.contains(st))
                m_kick();
            // Woken when the word changes; after the bound it looks again (and
            // kicks again for an entry that nobody has taken, or one that a
            // peer put there without waking anybody).
            os::waitWord(mem.data() + StateOffset, st, WatchPollMs);
        }
    }

    QString m_mapping;
    QList<quint32> m_wanted;
    std::function<void()> m_kick;
    std::atomic<bool> m_active{false};
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
};

} // namespace

struct ServicesUtil::Private
{
    Slot request{"Global\\golang_qt_sharer", "golang_qt_mutexr", {}, {}};
    Slot reply{"Global\\golang_qt_sharew", "golang_qt_mutexw", {}, {}};
    Slot heart{"Global\\golang_qt_shareh", "golang_qt_mutexh", {}, {}};
    Slot notify{"Global\\golang_qt_sharen", "golang_qt_mutexn", {}, {}};
    QTimer procTimer;
    QTimer backTimer;
    bool started = false; // onInit ran: the ticks may run
    int tickDepth = 0;    // onLoopProc is running (a caller may wait inside it)
    SlotWatcher notifyWatch;
    SlotWatcher replyWatch;
    QElapsedTimer pruned;
    QDateTime created;

    // Heartbeat state, used on the heartbeat thread only.
    QSharedPointer<ServiceReply> heartReply;
    QueuedMsg heartMsg;
    bool heartBuilt = false;
    bool heartOutstanding = false;
    QElapsedTimer lastHeart;
    QElapsedTimer heartSentAt;
    QJsonObject heartObject;

    QMetaObject::Connection mainConnection;
    QMetaObject::Connection subConnection;
};

/*!
  Lets the heartbeat thread reach the private members it runs on.
*/
struct ServicesUtilAccess
{
    static ServicesUtil::Private* d(ServicesUtil* s) { return s->d.get(); }
    static void callbackArrived(ServicesUtil* s, const QByteArray& key, const QByteArray& bytes)
    {
        s->callbackArrived(key, bytes);
    }
};

namespace {

// The notification function handed to the service library: it runs on the
// library's thread and re-emits on the instance.
void libraryNotify(const char* text, const char* data)
{
    ServicesUtil* s = ServicesUtil::instance();
    if (!s)
        return;
    QJsonParseError error;
    QJsonDocument::fromJson(QByteArray(data ? data : ""), &error);
    if (error.error != QJsonParseError::NoError)
        qCDebug(lcServices) << "notification data is not JSON";
    emit s->doNotify(QByteArray(text ? text : ""));
}

void libraryCallback(const char* cookie, const char* data);

} // namespace

ServicesSignals::ServicesSignals(QObject* parent)
    : QObject(parent)
{
}

MyThread::MyThread(ServicesUtil* owner, QObject* parent)
    : QThread(parent)
    , m_owner(owner)
{
}

/*!
  Starts the heartbeat of the instance on this thread: the shared-memory
  heartbeat every 200 ms in mode 0, one library heartbeat otherwise; then runs
  the event loop until quit(). The heartbeat slot is opened and closed here.
*/
void MyThread::run()
{
    ServicesUtil* s = m_owner;
    if (!s)
        return;
    QTimer timer;
    if (s->mode() == 0) {
        QObject::connect(&timer, &QTimer::timeout, [s] { s->onLoopHeart(); });
        timer.start(HeartTickMs);
        s->onLoopHeart();
    } else {
        s->onLoopHearts();
    }
    exec();
    timer.stop();
    ServicesUtilAccess::d(s)->heart.mem.close();
    ServicesUtilAccess::d(s)->heart.mutex.close();
    emit isDone();
}

/*!
  Makes a client in \a mode. Modes 0 and 2 queue onInit (opening the slots and
  starting the ticks on this object's thread); modes 1 and 2 register the
  notification function with the service library.
*/
ServicesUtil::ServicesUtil(int mode, int arg, QObject* parent)
    : QObject(parent)
    , d(new Private)
    , m_mode(mode)
    , m_arg(arg)
    , m_clientId(newIdentifier())
{
    d->created = QDateTime::currentDateTime();
    d->procTimer.setSingleShot(true);
    d->procTimer.setTimerType(Qt::PreciseTimer);
    d->backTimer.setSingleShot(true);
    d->backTimer.setTimerType(Qt::PreciseTimer);
    connect(&d->procTimer, &QTimer::timeout, this, &ServicesUtil::onLoopProc);
    connect(&d->backTimer, &QTimer::timeout, this, &ServicesUtil::onLoopBack);
    qRegisterMetaType<funcBack>("funcBack");
    qRegisterMetaType<ServiceReply>("ServiceReply");
    qRegisterMetaType<QueuedMsg>("QueuedMsg");
    // Call-backs of the library arrive on its thread; they run here.
    connect(this, &ServicesUtil::doCallback, this, &ServicesUtil::onCallbackResult, Qt::QueuedConnection);
    if (mode == 0 || mode == 2) {
        d->heartReply.reset(new ServiceReply);
        QMetaObject::invokeMethod(this, &ServicesUtil::onInit, Qt::QueuedConnection);
    }
    if (mode == 1 || mode == 2)
        TranMiUtilAction::Instance()->ZIRovoradInit(&libraryNotify);
}

ServicesUtil::~ServicesUtil()
{
    m_stop = true;
    if (m_heartThread) {
        m_heartThread->quit();
        m_heartThread->wait();
        delete m_heartThread;
        m_heartThread = nullptr;
    }
    if (m_mode == 1 || m_mode == 2)
        TranMiUtilAction::Instance()->ZIRovoradInit(nullptr);
    d->notifyWatch.stop();
    d->replyWatch.stop();
    d->procTimer.stop();
    d->backTimer.stop();
    onRelease();
    {
        QMutexLocker queue(&m_queueMutex);
        QMutexLocker lock(&replyLock());
        for (QueuedMsg* m : qAsConst(m_sendList)) {
            if (m->reply && !m->reply->ok)
                m->reply->abandoned = true;
            if (m->replySignals)
                emit m->replySignals->doReplyMsg();
            delete m;
        }
        m_sendList.clear();
    }
    QMutexLocker cb(&m_callbackMutex);
    qDeleteAll(m_callbackList);
    m_callbackList.clear();
}

/*!
  The instance kept in the application property "ServicesUtil"; null when
  there is none (or no application object).
*/
ServicesUtil* ServicesUtil::instance()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    return reinterpret_cast<ServicesUtil*>(app->property(PropertyName).toLongLong());
}

namespace {

void storeInstance(ServicesUtil* s)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    app->setProperty(PropertyName, qint64(reinterpret_cast<quintptr>(s)));
    // An instance still there when the application object goes is released
    // with it, so its heartbeat thread never outlives the application.
    static bool registered = false;
    if (s && !registered) {
        registered = true;
        qAddPostRoutine(&ServicesUtil::ReleaseServices);
    }
}

// The process serving the slots of this user's runtime folder: a process of
// the service's image name that holds the request slot open (clients hold it
// too, and other runtime folders have slots of their own). 0 when none.
qint64 servingProcess()
{
    QString error;
    const QString shm = os::runtimeSubDir(QStringLiteral("shm"), &error);
    if (shm.isEmpty())
        return 0;
    const QString slot = shm + QLatin1Char('/') + os::objectFileName(QStringLiteral("Global\\golang_qt_sharer"));
    for (const os::ProcessInfo& p : os::listProcesses(ExecutableName)) {
        if (os::processHoldsFile(p.pid, slot))
            return p.pid;
    }
    return 0;
}

} // namespace

/*!
  Makes sure a service serves this runtime folder's slots and makes the
  instance. A "ZIRovorad.exe" that holds the request slot open (whichever
  installation it belongs to: the slots' names are the same for all) is used
  as it is; otherwise the executable of the application directory is started
  detached, with an empty argument list and no shell, an information record
  "StartUpService启动:" is logged, and the instance is made once the service
  serves (at most 5 s). False, without an instance, when the executable
  cannot be started or ends without serving.
*/
bool ServicesUtil::StartUpService()
{
    // A service counts when it serves this runtime folder's slots: the process
    // list is machine-wide (other users and runtime folders run their own), and
    // a second installation in the same runtime folder shares the one service
    // (the slots' names are fixed), whichever directory it was started from.
    if (servingProcess() != 0) {
        InitServices();
        return true;
    }
    const QString program = SharedInterface::GetAppPath() + QLatin1Char('/') + ExecutableName;
    QString error;
    qint64 pid = 0;
    bool started = os::startDetached(program, QStringList(), &pid, &error);
    // Started is not serving: a program that ends at once has started nothing.
    QElapsedTimer t;
    t.start();
    while (started && servingProcess() == 0) {
        if (!os::processExists(pid)) {
            error = QStringLiteral("%1 (pid %2) ended without serving").arg(program).arg(pid);
            started = false;
        } else if (t.elapsed() > 5000) {
            qCWarning(lcServices) << "the service made no slots within 5 s";
            break;
        }
        QThread::msleep(20);
    }
    LogManagement::logRecord(0, "StartUpService启动:", program, started ? "ok" : error);
    if (!started) {
        qCWarning(lcServices) << "cannot start" << program << error;
        return false;
    }
    InitServices();
    return true;
}

/*!
  The id of the process that serves the service slots of this runtime folder
  (a "ZIRovorad.exe" holding the request slot open), or 0 when none does.
*/
qint64 ServicesUtil::ServicePid()
{
    return servingProcess();
}

/*!
  Makes the instance in mode 0 when there is none, keeps it in the property
  and, when its second argument is 0, starts its heartbeat thread.
*/
void ServicesUtil::InitServices()
{
    if (instance())
        return;
    if (!QCoreApplication::instance()) {
        qCWarning(lcServices) << "no application object: the service client needs one";
        return;
    }
    auto* s = new ServicesUtil(0, 0);
    storeInstance(s);
    if (s->m_arg == 0) {
        s->m_heartThread = new MyThread(s);
        s->m_heartThread->start(QThread::InheritPriority);
    }
}

/*!
  Makes the instance in mode 1 with \a arg when there is none, sends one
  library heartbeat when \a arg is 0, and wires the message bus
  (mainProgramInit when \a isSubProgram is 0, else subProgramInit). True; also
  true at once when an instance exists.
*/
bool ServicesUtil::InitServicesDll(int arg, int isSubProgram)
{
    if (instance())
        return true;
    if (!QCoreApplication::instance()) {
        qCWarning(lcServices) << "no application object: the service client needs one";
        return false;
    }
    auto* s = new ServicesUtil(1, arg);
    storeInstance(s);
    if (arg == 0)
        s->onLoopHearts();
    if (isSubProgram == 0)
        s->mainProgramInit();
    else
        s->subProgramInit();
    return true;
}

/*!
  Whether "<application directory>/qxservicedll.ini" exists (its content is
  not read).
*/
bool ServicesUtil::IsFileExist()
{
    const bool exists = QFileInfo(SharedInterface::GetAppPath() + QStringLiteral("/qxservicedll.ini")).isFile();
    qCDebug(lcServices) << "temp-----temp:" << exists;
    return exists;
}

/*!
  Deletes the instance and sets the property to 0. Called on another thread
  than the instance's, the deletion is left to the instance's thread.
*/
void ServicesUtil::ReleaseServices()
{
    ServicesUtil* s = instance();
    storeInstance(nullptr);
    if (!s)
        return;
    if (s->thread() == QThread::currentThread()) {
        delete s;
    } else {
        s->m_stop = true;
        s->deleteLater();
    }
}

QByteArray ServicesUtil::MsgReplyLoop(QJsonObject& cmd)
{
    ServicesUtil* s = instance();
    return s ? s->replyLoop(cmd, true, 0, nullptr, nullptr) : QByteArray();
}

QByteArray ServicesUtil::AsyncReplyLoop(QJsonObject& cmd)
{
    ServicesUtil* s = instance();
    return s ? s->replyLoop(cmd, false, 0, nullptr, nullptr) : QByteArray();
}

QJsonObject ServicesUtil::MsgReplyLoopCJZ(QJsonObject& cmd)
{
    QJsonObject o = QJsonDocument::fromJson(MsgReplyLoop(cmd)).object();
    o.insert(QStringLiteral("cmd"), cmd.value(QStringLiteral("cmd")));
    return o;
}

QByteArray ServicesUtil::MsgReplyCallLoop(QJsonObject& cmd, funcBack callback)
{
    ServicesUtil* s = instance();
    return s ? s->replyLoop(cmd, true, 1, callback, nullptr) : QByteArray();
}

QByteArray ServicesUtil::AsyncCallLoop(QJsonObject& cmd, funcBack callback)
{
    ServicesUtil* s = instance();
    return s ? s->replyLoop(cmd, false, 1, callback, nullptr) : QByteArray();
}

QByteArray ServicesUtil::MsgReplyObjCallLoop(QJsonObject& cmd, funcObjBack callback)
{
    ServicesUtil* s = instance();
    return s ? s->replyLoop(cmd, true, 1, nullptr, std::move(callback)) : QByteArray();
}

int ServicesUtil::ReplyTimeout()
{
    return g_replyTimeoutMs.load();
}

void ServicesUtil::SetReplyTimeout(int ms)
{
    g_replyTimeoutMs = ms > 0 ? ms : 5000;
}

int ServicesUtil::pendingCount() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_sendList.size();
}

int ServicesUtil::callbackCount() const
{
    QMutexLocker lock(&m_callbackMutex);
    return m_callbackList.size();
}

// ---- Sending ----------------------------------------------------------------

QueuedMsg* ServicesUtil::createQueue(bool isLoop)
{
    auto* msg = new QueuedMsg;
    msg->reply.reset(new ServiceReply);
    if (isLoop) // deleted on the thread it belongs to, whoever drops it last
        msg->replySignals = QSharedPointer<ServicesSignals>(new ServicesSignals, [](ServicesSignals* o) {
            // At once on its own thread (a caller answered within the
            // direct tick never turns the event loop that a deleteLater
            // would need), else by that thread's event loop.
            if (o->thread() == QThread::currentThread())
                delete o;
            else
                o->deleteLater();
        });
    return msg;
}

void ServicesUtil::deleteQueue(QueuedMsg* msg)
{
    if (!msg)
        return;
    msg->replySignals.reset();
    msg->reply.reset();
    delete msg;
}

void ServicesUtil::doWrite(QueuedMsg* msg, const QJsonObject& cmd, bool isSync)
{
    enqueue(msg, cmd, isSync, true);
}

void ServicesUtil::enqueue(QueuedMsg* msg, const QJsonObject& cmd, bool isSync, bool kick)
{
    msg->payload = compact(cmd);
    msg->cmd = cmd.value(QStringLiteral("cmd")).toString();
    if (msg->key.isEmpty())
        msg->key = newIdentifier();
    msg->time = QDateTime::currentDateTimeUtc();
    msg->isSync = isSync;
    {
        QMutexLocker lock(&m_queueMutex);
        m_sendList.append(msg);
    }
    emit doStatusStart();
    // Write it at the next turn of the client's event loop rather than at
    // the next 1 ms tick.
    if (kick && !m_stop && IsLoop())
        QMetaObject::invokeMethod(
            this, [this] { kickProcessing(); }, Qt::QueuedConnection);
}

void ServicesUtil::kickProcessing()
{
    if (!m_stop && d->started && (!d->procTimer.isActive() || d->procTimer.remainingTime() > 0))
        d->procTimer.start(0);
}

bool ServicesUtil::IsLoop() const
{
    return m_mode == 0;
}

void ServicesUtil::addCallback(const QueuedMsg& msg)
{
    auto* copy = new QueuedMsg(msg);
    copy->reply.reset();
    copy->replySignals.reset();
    QMutexLocker lock(&m_callbackMutex);
    m_callbackList.append(copy);
}

/*!
  Sends \a cmd through the service library (modes 1 and 2): "ZIRovoradData",
  or "ZIRovoradDataCall" with the cookie {"guid": key, "back": 1 for a plain
  function, 2 for a function object} when the message expects call-backs.
  The reply bytes (reply code 2), or empty bytes.
*/
QByteArray ServicesUtil::libraryCall(QueuedMsg* msg)
{
    TranMiUtilAction* lib = TranMiUtilAction::Instance();
    QByteArray bytes;
    emit doStatusStart();
    bool ok;
    if (msg->callbackFlag) {
        addCallback(*msg); // call-backs may come before the call returns
        const QJsonObject cookie{{QStringLiteral("guid"), QString::fromLatin1(msg->key)},
                                 {QStringLiteral("back"), msg->objCallback ? 2 : 1}};
        ok = lib->ZIRovoradDataCall(QString::fromUtf8(msg->payload), QString::fromUtf8(compact(cookie)),
                                    &libraryCallback, bytes);
    } else {
        ok = lib->ZIRovoradData(QString::fromUtf8(msg->payload), bytes);
    }
    emit doStatusEnd();
    if (!ok)
        bytes.clear();
    if (ok && msg->reply) {
        QMutexLocker lock(&replyLock());
        msg->reply->data = bytes;
        msg->reply->status = 2;
        msg->reply->ok = true;
    }
    if (ok && msg->replySignals)
        emit msg->replySignals->doReplyMsg();
    return bytes;
}

QByteArray ServicesUtil::replyLoop(const QJsonObject& cmd, bool isSync, int callbackFlag, funcBack fn, funcObjBack obj)
{
    QueuedMsg* msg = createQueue(m_mode == 0);
    msg->callbackFlag = callbackFlag;
    msg->callback = fn;
    msg->objCallback = std::move(obj);
    if (m_mode != 0) {
        msg->payload = compact(cmd);
        msg->cmd = cmd.value(QStringLiteral("cmd")).toString();
        msg->key = newIdentifier();
        msg->time = QDateTime::currentDateTimeUtc();
        msg->isSync = isSync;
        const QByteArray bytes = libraryCall(msg);
        deleteQueue(msg);
        return bytes;
    }
    const QueuedMsg shared = *msg; // the caller's references to the reply and signals
    // A synchronous call on the client's own thread (outside a tick) runs the
    // tick at once: the request is written and a reply that comes within
    // about 1 ms is taken without a turn of the event loop.
    const bool direct = isSync && d->started && d->tickDepth == 0 && thread() == QThread::currentThread();
    enqueue(msg, cmd, isSync, !direct); // the send list owns msg from here on
    if (direct)
        onLoopProc();
    return sleepLoop(shared);
}

QByteArray ServicesUtil::sleepLoop(const QueuedMsg& msg)
{
    if (!msg.reply)
        return QByteArray();
    {
        QMutexLocker lock(&replyLock());
        if (msg.reply->ok || msg.reply->abandoned)
            return msg.reply->data;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (msg.replySignals)
        QObject::connect(msg.replySignals.data(), &ServicesSignals::doReplyMsg, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
    {
        QMutexLocker lock(&replyLock());
        if (msg.reply->ok || msg.reply->abandoned)
            return msg.reply->data;
    }
    timer.start(ReplyTimeout());
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QMutexLocker lock(&replyLock());
    if (!msg.reply->ok)
        msg.reply->abandoned = true;
    return msg.reply->data;
}

QByteArray ServicesUtil::queueOnly(const QJsonObject& cmd, bool isSync, int callbackFlag, funcBack fn, funcObjBack obj)
{
    QueuedMsg* msg = createQueue(false);
    msg->reply.reset(); // no reply record: the reply goes to doGotMsg
    msg->callbackFlag = callbackFlag;
    msg->callback = fn;
    msg->objCallback = std::move(obj);
    if (m_mode != 0) {
        msg->payload = compact(cmd);
        msg->cmd = cmd.value(QStringLiteral("cmd")).toString();
        msg->key = newIdentifier();
        msg->time = QDateTime::currentDateTimeUtc();
        msg->isSync = isSync;
        const QByteArray bytes = libraryCall(msg);
        gotMessage(msg->cmd, bytes);
        deleteQueue(msg);
        return QByteArray();
    }
    const QByteArray key = newIdentifier();
    msg->key = key; // the tick may take msg as soon as it is listed
    doWrite(msg, cmd, isSync);
    return key;
}

void ServicesUtil::metaMsgSync(const QJsonObject& cmd)
{
    queueOnly(cmd, true, 0, nullptr, nullptr);
}

void ServicesUtil::metaMsgAsync(const QJsonObject& cmd)
{
    queueOnly(cmd, false, 0, nullptr, nullptr);
}

QByteArray ServicesUtil::writeMsgSync(const QJsonObject& cmd)
{
    return queueOnly(cmd, true, 0, nullptr, nullptr);
}

QByteArray ServicesUtil::writeMsgAsync(const QJsonObject& cmd)
{
    return queueOnly(cmd, false, 0, nullptr, nullptr);
}

QByteArray ServicesUtil::writeMsgCallback(const QJsonObject& cmd, funcBack callback)
{
    return queueOnly(cmd, true, 1, callback, nullptr);
}

QByteArray ServicesUtil::writeMsgCallback(const QJsonObject& cmd, funcObjBack callback)
{
    return queueOnly(cmd, true, 1, nullptr, std::move(callback));
}

QByteArray ServicesUtil::writeMsgAsyncCallback(const QJsonObject& cmd, funcBack callback)
{
    return queueOnly(cmd, false, 1, callback, nullptr);
}

QByteArray ServicesUtil::writeMsgReply(const QJsonObject& cmd)
{
    return replyLoop(cmd, true, 0, nullptr, nullptr);
}

QByteArray ServicesUtil::writeAsyncReply(const QJsonObject& cmd)
{
    return replyLoop(cmd, false, 0, nullptr, nullptr);
}

QByteArray ServicesUtil::writeMsgReplyCallback(const QJsonObject& cmd, funcBack callback)
{
    return replyLoop(cmd, true, 1, callback, nullptr);
}

QByteArray ServicesUtil::writeMsgReplyCallback(const QJsonObject& cmd, funcObjBack callback)
{
    return replyLoop(cmd, true, 1, nullptr, std::move(callback));
}

QByteArray ServicesUtil::writeAsyncReplyCallback(const QJsonObject& cmd, funcBack callback)
{
    return replyLoop(cmd, false, 1, callback, nullptr);
}

QByteArray ServicesUtil::writeAsyncReplyCallback(const QJsonObject& cmd, funcObjBack callback)
{
    return replyLoop(cmd, false, 1, nullptr, std::move(callback));
}

void ServicesUtil::doNotifySend(const QByteArray& bytes)
{
    emit doNotify(bytes);
}

// ---- Call-backs --------------------------------------------------------------

void ServicesUtil::backObjCall(const QueuedMsg& msg, const QByteArray& bytes)
{
    if (msg.objCallback) {
        msg.objCallback(bytes);
    } else if (msg.callback) {
        QByteArray copy = bytes;
        msg.callback(&copy);
    }
}

void ServicesUtil::onCallbackResult(QueuedMsg msg)
{
    backObjCall(msg, msg.reply ? msg.reply->data : QByteArray());
}

namespace {

// The call-back function handed to the service library with a cookie
// {"guid": message key, ...}; it runs on the library's thread.
void libraryCallback(const char* cookie, const char* data)
{
    ServicesUtil* s = ServicesUtil::instance();
    if (!s)
        return;
    const QJsonObject c = QJsonDocument::fromJson(QByteArray(cookie ? cookie : "")).object();
    ServicesUtilAccess::callbackArrived(s, c.value(QStringLiteral("guid")).toString().toLatin1(),
                                        QByteArray(data ? data : ""));
}

} // namespace

/*!
  A call-back for the message of \a key arrived: emits doCallback with a copy
  of its call-back list entry carrying \a bytes, and drops the entry when it
  expects no more call-backs or is older than 20 minutes. False when no entry
  has that key.
*/
bool ServicesUtil::callbackArrived(const QByteArray& key, const QByteArray& bytes)
{
    QueuedMsg copy;
    {
        QMutexLocker lock(&m_callbackMutex);
        int i = 0;
        while (i < m_callbackList.size() && m_callbackList.at(i)->key != key)
            ++i;
        if (i == m_callbackList.size())
            return false;
        QueuedMsg* m = m_callbackList.at(i);
        copy = *m;
        if (m->callbackFlag == 0 || m->time.msecsTo(QDateTime::currentDateTimeUtc()) > CallbackLifeMs)
            delete m_callbackList.takeAt(i);
    }
    copy.reply.reset(new ServiceReply);
    copy.reply->data = bytes;
    copy.reply->ok = true;
    emit doCallback(copy);
    return true;
}

// ---- Shared-memory processing --------------------------------------------------

/*!
  Opens the four slots (a missing one is reported and tried again at its next
  use), and starts the processing and notify ticks.
*/
void ServicesUtil::onInit()
{
    if (m_stop)
        return;
    if (!d->request.ensure())
        qCWarning(lcServices).noquote() << "open file mapping for read failed:" << d->request.mem.errorString()
                                        << "administrator required.";
    for (Slot* s : {&d->reply, &d->notify}) {
        if (!s->ensure())
            qCWarning(lcServices).noquote()
                << "open file mapping for write failed:" << s->mem.errorString() << "administrator required.";
    }
    d->pruned.start();
    d->started = true;
    d->procTimer.start(0);
    d->backTimer.start(0);
    // Notifications and call-backs: the notify watcher kicks onLoopBack when
    // the notify slot holds one (8 or 9).
    d->notifyWatch.start(QStringLiteral("Global\\golang_qt_sharen"), {StateNotify, StateCallback}, true,
                         [this] { QMetaObject::invokeMethod(this, &ServicesUtil::onLoopBack, Qt::QueuedConnection); });
    d->replyWatch.start(QStringLiteral("Global\\golang_qt_sharew"), {StateReply}, false, [this] {
        QMetaObject::invokeMethod(
            this, [this] { kickProcessing(); }, Qt::QueuedConnection);
    });
}

void ServicesUtil::onRelease()
{
    for (Slot* s : {&d->request, &d->reply, &d->notify}) {
        s->mem.close();
        s->mutex.close();
    }
}

bool ServicesUtil::onStartMapp()
{
    bool all = true;
    for (Slot* s : {&d->request, &d->reply, &d->notify})
        all = s->ensure() && all;
    return all;
}

/*!
  One attempt to write \a msg into the request slot: wait briefly for the slot
  to be free, take its mutex, check again that it is free, and write the
  request (a payload over 10,485,760 bytes is cut). False when the slot is
  missing, busy or its mutex cannot be had.
*/
bool ServicesUtil::writeMessage(QueuedMsg* msg)
{
    Slot& slot = d->request;
    if (!slot.ensure())
        return false;
    // Queue for the slot: sleep until its state changes (the service and the
    // other clients wake the word when they free it), a few milliseconds at
    // most, then let the tick come round again.
    // (No spin first: it would take a core from the side that frees the slot.)
    QElapsedTimer waited;
    waited.start();
    for (quint32 st; (st = slot.state()) != StateFree;) {
        const int left = SlotQueueMs - int(waited.elapsed());
        if (left <= 0 || m_stop)
            return false;
        os::waitWord(slot.mem.data() + StateOffset, st, left);
    }
    if (!slot.lock())
        return false;
    if (slot.state() != StateFree) { // another client was quicker
        slot.mutex.unlock();
        return false;
    }
    os::SharedMemory& m = slot.mem;
    uchar* p = m.data();
    m.storeWord(StateOffset, StateWriting);
    setWord(m, CallbackOffset, msg->callbackFlag ? 1 : 0);
    setWord(m, KindOffset, 2);
    std::memcpy(p + IdOffset, m_clientId.constData(), size_t(m_clientId.size()));
    std::memset(p + KeyOffset, 0, 64);
    std::memcpy(p + KeyOffset, msg->key.constData(), size_t(qMin(msg->key.size(), 63)));
    const int n = qMin(msg->payload.size(), MaxPayload);
    setWord(m, LengthOffset, n);
    std::memcpy(p + PayloadOffset, msg->payload.constData(), size_t(n));
    setState(m, msg->isSync ? StateSync : StateAsync);
    slot.mutex.unlock();
    wake(slot.mem);
    return true;
}

/*!
  Stores a reply for \a msg (which the send list still holds): into its reply
  record, waking its caller, unless the caller gave up or there is no record;
  then the reply goes to doGotMsg.
*/
void ServicesUtil::delivered(QueuedMsg* msg, const QByteArray& bytes, int code)
{
    bool toCaller = false;
    if (msg->reply) {
        QMutexLocker lock(&replyLock());
        if (!msg->reply->abandoned) {
            msg->reply->data = bytes;
            msg->reply->status = code;
            msg->reply->ok = true;
            toCaller = true;
            if (msg->replySignals)
                emit msg->replySignals->doReplyMsg();
        }
    }
    if (toCaller)
        emit doStatusEnd();
    else
        gotMessage(msg->cmd, bytes);
}

void ServicesUtil::gotMessage(const QString& cmd, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    const QJsonObject o = replyObject(bytes, cmd);
    emit doStatusEnd();
    emit doGotMsg(o);
}

/*!
  Takes replies addressed to sent messages of ours from the reply slot: spins
  at most \a limit (10-µs units) for a reply with one of our keys (\a
  preferKey first), takes it under the slot's mutex and stores it. Replies of
  other keys stay in the slot for their owners. Returns how many were taken.
*/
int ServicesUtil::readReplies(int limit, const QByteArray& preferKey)
{
    Slot& slot = d->reply;
    if (!slot.ensure())
        return 0;
    auto ours = [this](const QByteArray& key) {
        QMutexLocker lock(&m_queueMutex);
        for (QueuedMsg* m : qAsConst(m_sendList))
            if (m->isSent && m->key == key)
                return true;
        return false;
    };
    int taken = 0;
    qint64 spinLimit = limit;
    for (int round = 0; round < 64; ++round) {
        QByteArray key;
        const bool ready = await(spinLimit, m_stop, slot.mem.data() + StateOffset, [&] {
            if (slot.state() != StateReply)
                return false;
            key = fieldText(slot.mem, KeyOffset, 64);
            return (!preferKey.isEmpty() && key == preferKey) || ours(key);
        });
        if (!ready)
            break;
        if (!slot.lock())
            break;
        QByteArray bytes;
        int code = 0;
        const bool still = slot.state() == StateReply && fieldText(slot.mem, KeyOffset, 64) == key;
        if (still) {
            bytes = payload(slot.mem);
            code = word(slot.mem, KindOffset);
            setState(slot.mem, StateFree);
        }
        slot.mutex.unlock();
        wake(slot.mem);
        if (!still)
            continue;
        ++taken;
        QueuedMsg* msg = nullptr;
        {
            QMutexLocker lock(&m_queueMutex);
            for (int i = 0; i < m_sendList.size(); ++i) {
                if (m_sendList.at(i)->key == key) {
                    msg = m_sendList.takeAt(i);
                    break;
                }
            }
        }
        if (msg) {
            delivered(msg, bytes, code);
            deleteQueue(msg);
        }
        spinLimit = -1; // more replies only when they are there already: one look
    }
    return taken;
}

/*!
  The processing tick. Writes the first synchronous message that is due (one
  not yet sent, or sent less than the reply time-out ago) and waits about
  1 ms for its reply; writes every unsent asynchronous message in order,
  stopping at the first that cannot be written; takes the replies that are
  there for any sent message. Messages whose caller gave up before they were
  written are dropped; sent ones without a reply are forgotten after 30 s.
*/
void ServicesUtil::onLoopProc()
{
    if (m_stop)
        return;
    struct Depth
    {
        int& n;
        explicit Depth(int& v)
            : n(++v)
        {
        }
        ~Depth() { --n; }
    } depth(d->tickDepth);
    const qint64 timeoutMs = ReplyTimeout();
    QElapsedTimer now;
    QueuedMsg* head = nullptr;
    QList<QueuedMsg*> asyncToWrite;
    bool anySent = false;
    {
        QMutexLocker lock(&m_queueMutex);
        QMutexLocker rl(&replyLock());
        const QDateTime t = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < m_sendList.size();) {
            QueuedMsg* m = m_sendList.at(i);
            const bool givenUp = m->reply && m->reply->abandoned;
            if ((givenUp && !m->isSent) || (m->isSent && m->time.msecsTo(t) > LateLifeMs)) {
                m_sendList.removeAt(i);
                deleteQueue(m);
                continue;
            }
            if (m->isSent)
                anySent = true;
            if (m->isSync && !head && !givenUp && (!m->isSent || m->time.msecsTo(t) < timeoutMs))
                head = m;
            if (!m->isSync && !m->isSent)
                asyncToWrite.append(m);
            ++i;
        }
    }
    // Only this tick removes messages, so the pointers stay valid here.
    QByteArray headKey;
    bool wrote = false;
    if (head) {
        if (!head->isSent && writeMessage(head)) {
            wrote = true;
            if (head->callbackFlag)
                addCallback(*head);
            QMutexLocker lock(&m_queueMutex);
            head->isSent = true;
            head->time = QDateTime::currentDateTimeUtc();
            anySent = true;
        }
        if (head->isSent)
            headKey = head->key;
    }
    for (QueuedMsg* m : qAsConst(asyncToWrite)) {
        if (!writeMessage(m))
            break;
        wrote = true;
        if (m->callbackFlag)
            addCallback(*m);
        QMutexLocker lock(&m_queueMutex);
        m->isSent = true;
        m->time = QDateTime::currentDateTimeUtc();
        anySent = true;
    }
    int read = 0;
    if (anySent)
        read = readReplies(headKey.isEmpty() ? ReadAsyncLimit : ReadSyncLimit, headKey);
    // While the tick gets work done it comes round again at once. With
    // nothing queued it stops until doWrite kicks it; while replies are
    // awaited the reply watcher kicks it when the reply slot fills, and it
    // comes round every AwaitTickMs anyway (time-outs, peers that never wake).
    if (m_stop)
        return;
    bool queued, waiting = false, unsent = false;
    {
        QMutexLocker lock(&m_queueMutex);
        queued = !m_sendList.isEmpty();
        for (QueuedMsg* m : qAsConst(m_sendList)) {
            waiting = waiting || m->isSent;
            unsent = unsent || !m->isSent;
        }
    }
    d->replyWatch.setActive(waiting);
    if (wrote || read > 0 || (unsent && d->request.mem.isOpen()))
        d->procTimer.start(0);
    else if (queued)
        d->procTimer.start(AwaitTickMs);
}

/*!
  The notify tick: takes a notification (state 8) or call-back (state 9)
  addressed to this client (its identifier at offset 0, or no identifier)
  from the notify slot; a call-back only when its key is in the call-back list
  or the entry is addressed to us by identifier. Emits doNotify or doCallback.
*/
void ServicesUtil::onLoopBack()
{
    if (m_stop)
        return;
    Slot& slot = d->notify;
    if (slot.ensure()) {
        auto knownKey = [this](const QByteArray& key) {
            QMutexLocker lock(&m_callbackMutex);
            for (QueuedMsg* m : qAsConst(m_callbackList))
                if (m->key == key)
                    return true;
            return false;
        };
        auto mine = [&] {
            const quint32 st = slot.state();
            if (st != StateNotify && st != StateCallback)
                return false;
            const QByteArray id = fieldText(slot.mem, IdOffset, 32);
            if (id == m_clientId)
                return true;
            return id.isEmpty() && (st == StateNotify || knownKey(fieldText(slot.mem, KeyOffset, 64)));
        };
        if (spin(NotifyLimit, m_stop, mine) && slot.lock()) {
            quint32 st = StateFree;
            QByteArray key, bytes;
            if (mine()) {
                st = slot.state();
                key = fieldText(slot.mem, KeyOffset, 64);
                bytes = payload(slot.mem);
                setState(slot.mem, StateFree);
            }
            slot.mutex.unlock();
            wake(slot.mem);
            if (st == StateNotify) {
                emit doNotify(bytes);
            } else if (st == StateCallback) {
                callbackArrived(key, bytes);
            }
        }
    }
    if (d->pruned.elapsed() > 1000) {
        d->pruned.restart();
        const QDateTime t = QDateTime::currentDateTimeUtc();
        QMutexLocker lock(&m_callbackMutex);
        for (int i = m_callbackList.size() - 1; i >= 0; --i)
            if (m_callbackList.at(i)->time.msecsTo(t) > CallbackLifeMs)
                delete m_callbackList.takeAt(i);
    }
}

// ---- Heartbeat ----------------------------------------------------------------

namespace {

QJsonObject heartbeatObject(const QByteArray& clientId)
{
    return QJsonObject{
        {QStringLiteral("cmd"), QStringLiteral("heartbeat")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("uuid"), QString::fromLatin1(clientId)},
                                             {QStringLiteral("name"), QCoreApplication::applicationName()},
                                             {QStringLiteral("path"), SharedInterface::GetAppPath()},
                                             {QStringLiteral("pid"), double(os::currentProcessId())}}}};
}

} // namespace

/*!
  Writes the heartbeat into the heartbeat slot: waits briefly for the slot to
  be free but writes even when it is not (an answer nobody took must not stop
  every heartbeat). False when the slot is missing or its mutex cannot be had;
  a failed mutex wait is reported.
*/
bool ServicesUtil::writeHeartSync()
{
    Slot& slot = d->heart;
    if (!slot.ensure())
        return false;
    spin(WriteSyncLimit, m_stop, [&] { return slot.state() == StateFree; });
    if (!slot.lock()) {
        qCWarning(lcServices).noquote() << "wait for single object failed, last error" << slot.mutex.errorString();
        return false;
    }
    os::SharedMemory& m = slot.mem;
    const QueuedMsg& h = d->heartMsg;
    m.storeWord(StateOffset, StateWriting);
    setWord(m, KindOffset, 2);
    setWord(m, CallbackOffset, 0);
    std::memcpy(m.data() + IdOffset, m_clientId.constData(), size_t(m_clientId.size()));
    std::memset(m.data() + KeyOffset, 0, 64);
    std::memcpy(m.data() + KeyOffset, h.key.constData(), size_t(qMin(h.key.size(), 63)));
    const int n = qMin(h.payload.size(), MaxPayload);
    setWord(m, LengthOffset, n);
    std::memcpy(m.data() + PayloadOffset, h.payload.constData(), size_t(n));
    setState(m, StateSync);
    slot.mutex.unlock();
    wake(slot.mem);
    return true;
}

/*!
  Takes the service's answer to our heartbeat: state 1 with our identifier at
  offset 0, waited for about 1 ms. False when it is not there.
*/
bool ServicesUtil::readHeartAsync()
{
    Slot& slot = d->heart;
    if (!slot.ensure())
        return false;
    auto answered = [&] { return slot.state() == StateReply && fieldText(slot.mem, IdOffset, 32) == m_clientId; };
    if (!await(HeartAnswerLimit, m_stop, slot.mem.data() + StateOffset, answered))
        return false;
    if (!slot.lock())
        return false;
    const bool still = answered();
    if (still)
        setState(slot.mem, StateFree);
    slot.mutex.unlock();
    wake(slot.mem);
    return still;
}

void ServicesUtil::onLoopHeart()
{
    if (m_stop)
        return;
    Private& p = *d;
    if (!p.heartBuilt) {
        p.heartObject = heartbeatObject(m_clientId);
        p.heartMsg.key = m_clientId;
        p.heartMsg.payload = compact(p.heartObject);
        p.heartMsg.cmd = QStringLiteral("heartbeat");
        p.heartMsg.reply = p.heartReply;
        p.heartBuilt = true;
    }
    if (!p.heartOutstanding && (!p.lastHeart.isValid() || p.lastHeart.elapsed() > HeartIntervalMs)) {
        p.lastHeart.start();
        if (writeHeartSync()) {
            p.heartOutstanding = true;
            p.heartSentAt.start();
            emit doHeartBeatSent();
        }
    }
    if (p.heartOutstanding) {
        if (readHeartAsync()) {
            ++m_heartReceived;
            p.heartOutstanding = false;
        } else if (p.heartSentAt.elapsed() > HeartAbandonMs) {
            p.heartOutstanding = false;
        }
    }
}

void ServicesUtil::onLoopHearts()
{
    if (m_stop)
        return;
    if (!d->heartBuilt) {
        d->heartObject = heartbeatObject(m_clientId);
        d->heartBuilt = true;
    }
    if (TranMiUtilAction::Instance()->ZIRovoradHeart(QString::fromUtf8(compact(d->heartObject))))
        ++m_heartReceived;
    emit doHeartBeatSent();
}

// ---- Message bus ----------------------------------------------------------------

void ServicesUtil::mainProgramInit()
{
    Communication* bus = Communication::GetInstance();
    disconnect(d->mainConnection);
    d->mainConnection = connect(bus, &Communication::MainAcceptMsg, this, [bus](int, int code, QJsonObject msg) {
        if (code != PipeDataHelper::Client_ZTran_Msg)
            return;
        QJsonObject cmd = msg.value(QStringLiteral("msg")).toObject();
        const QJsonObject reply = QJsonDocument::fromJson(AsyncReplyLoop(cmd)).object();
        bus->SendMsgToPlugin(msg.value(QStringLiteral("pid")).toInt(0), PipeDataHelper::Server_ZTran_Msg, reply);
    });
}

void ServicesUtil::subProgramInit()
{
    Communication* bus = Communication::GetInstance();
    disconnect(d->subConnection);
    d->subConnection = connect(bus, &Communication::PluginAcceptMsg, this, [](int, int code, QJsonObject msg) {
        if (code != PipeDataHelper::Server_ZTran_Msg)
            return;
        qCDebug(lcServices) << "ServicesUtil::subProgramInit " << code;
        QJsonObject cmd = msg.value(QStringLiteral("data")).toObject();
        AsyncReplyLoop(cmd);
        qCDebug(lcServices) << "ServicesUtil::subProgramInit " << code;
    });
}
