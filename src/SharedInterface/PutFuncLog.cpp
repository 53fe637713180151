#include "SharedInterface/PutFuncLog.h"

#include "HttpUtil/ServicesUtil.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcFuncLog, "SharedInterface.PutFuncLog")

namespace {

// Passes of 100 ms between two unprompted flushes (about 100 s).
constexpr int kPassesBetweenFlushes = 1000;
constexpr auto kPass = std::chrono::milliseconds(100);

std::mutex s_instanceLock;
PutFuncLog* s_instance = nullptr;
std::atomic<int> s_exitState{0};
thread_local bool t_inRun = false;

void closeAtAppExit()
{
    PutFuncLog::closeFuncLog();
}

// Stops a flush thread that is still running when the library is unloaded
// (the application never closed the log). It only joins the thread: at this
// point logging categories may already be gone.
struct StopAtUnload
{
    ~StopAtUnload()
    {
        std::lock_guard<std::mutex> lock(s_instanceLock);
        if (s_instance)
            s_instance->stop();
    }
} s_stopAtUnload;

} // namespace

struct PutFuncLog::Private
{
    mutable std::mutex lock; // guards pending, stopping and loops
    std::condition_variable wake;
    QStringList pending;
    bool stopping = false;
    int loops = 0; // run() loops in progress, on any thread
    std::thread thread;
};

PutFuncLog::PutFuncLog()
    : d(new Private)
{
}

/*!
  The process-wide batch, created on first use together with its flush thread.
  Within an application it is closed, and its thread joined, when the
  application object is destroyed.
*/
PutFuncLog* PutFuncLog::getInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceLock);
    if (!s_instance) {
        s_instance = new PutFuncLog;
        s_instance->startThread();
        if (QCoreApplication::instance())
            qAddPostRoutine(closeAtAppExit);
    }
    return s_instance;
}

void PutFuncLog::startThread()
{
    d->thread = std::thread([this] { run(); });
}

/*!
  Queues \a record and sends one group of at most 7,000 characters. False, and
  nothing queued, for a record longer than 7,000 characters.
*/
bool PutFuncLog::addFuncLog(const QString& record)
{
    if (!queueFuncLog(record))
        return false;
    getInstance()->send(true);
    return true;
}

/*!
  Queues \a record without sending; the flush thread or the next addFuncLog()
  sends it. False, and nothing queued, for a record longer than 7,000
  characters.
*/
bool PutFuncLog::queueFuncLog(const QString& record)
{
    if (record.size() > MaxGroupChars) {
        qCDebug(lcFuncLog) << "function record dropped, characters:" << record.size();
        return false;
    }
    PutFuncLog* self = getInstance();
    std::lock_guard<std::mutex> lock(self->d->lock);
    self->d->pending.append(record);
    return true;
}

/*!
  Sets the exit state sent with the closing record, unless one is set already.
*/
void PutFuncLog::setExitState(const int& state)
{
    int expected = 0;
    s_exitState.compare_exchange_strong(expected, state);
}

/*!
  The exit state: 0 until set.
*/
int PutFuncLog::exitState()
{
    return s_exitState.load();
}

/*!
  Sets the exit state to 1 unless one is set already, then closes the batch:
  its flush thread is stopped and joined, the closing record added and every
  record sent. A later getInstance() starts a new batch.
*/
void PutFuncLog::closeFuncLog()
{
    setExitState(1);
    PutFuncLog* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceLock);
        instance = s_instance;
        s_instance = nullptr;
    }
    delete instance;
}

/*!
  The flush loop: every 100 ms it counts a pass; after 1,000 passes it sends
  one limited group a pass until nothing is pending, then counts again.
  Returns as soon as the batch is stopped. The instance runs it on its own
  thread; another worker may run it too.
*/
void PutFuncLog::run()
{
    std::unique_lock<std::mutex> lock(d->lock);
    ++d->loops;
    t_inRun = true;
    int passes = 0;
    while (!d->stopping) {
        d->wake.wait_for(lock, kPass, [this] { return d->stopping; });
        if (d->stopping)
            break;
        if (passes < kPassesBetweenFlushes) {
            ++passes;
            continue;
        }
        if (d->pending.isEmpty()) {
            passes = 0;
            continue;
        }
        lock.unlock();
        send(true);
        lock.lock();
    }
    t_inRun = false;
    --d->loops;
    d->wake.notify_all();
}

/*!
  Stops every flush loop and waits for them to return, joining the instance's
  own thread. Records stay queued. Called from within run() it only asks that
  loop to end.
*/
void PutFuncLog::stop()
{
    std::unique_lock<std::mutex> lock(d->lock);
    d->stopping = true;
    d->wake.notify_all();
    if (t_inRun)
        return;
    if (d->thread.joinable()) {
        lock.unlock();
        d->thread.join();
        lock.lock();
    }
    d->wake.wait(lock, [this] { return d->loops == 0; });
}

/*!
  Sends pending records: with \a limited the front records whose lengths add
  up to at most 7,000 characters, otherwise all. Records that are not JSON
  objects are dropped. Returns the number of records taken (0 when nothing
  was pending).
*/
int PutFuncLog::send(bool limited)
{
    QStringList taken;
    {
        std::lock_guard<std::mutex> lock(d->lock);
        if (!limited) {
            taken.swap(d->pending);
        } else {
            int total = 0;
            while (!d->pending.isEmpty() && total + d->pending.first().size() <= MaxGroupChars) {
                total += d->pending.first().size();
                taken.append(d->pending.takeFirst());
            }
        }
    }
    if (taken.isEmpty())
        return 0;
    QJsonArray data;
    for (const QString& text : qAsConst(taken)) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (doc.isObject())
            data.append(doc.object());
        else
            qCDebug(lcFuncLog) << "function record is not a JSON object, dropped:" << text.left(80);
    }
    const QJsonObject batch{{QStringLiteral("cmd"), QStringLiteral("putFuncCode")}, {QStringLiteral("data"), data}};
    qCDebug(lcFuncLog).noquote() << "putFuncCode send" << QJsonDocument(batch).toJson(QJsonDocument::Compact);
    // With a service client in the process the batch goes to the service as
    // an asynchronous command (queuing it is safe from any thread); without
    // one it stays in the debug log.
    if (ServicesUtil* services = ServicesUtil::instance())
        services->metaMsgAsync(batch);
    return taken.size();
}

/*!
  The number of queued records.
*/
int PutFuncLog::pendingCount() const
{
    std::lock_guard<std::mutex> lock(d->lock);
    return d->pending.size();
}

/*!
  Stops and joins the flush thread, adds the closing record
  {"funcCode":"999999","funcData":"<exit state>"} and sends everything.
*/
PutFuncLog::~PutFuncLog()
{
    stop();
    qCDebug(lcFuncLog) << "发送剩余操作日志 PutFuncLog :" << exitState();
    const QJsonObject closing{{QStringLiteral("funcCode"), QStringLiteral("999999")},
                              {QStringLiteral("funcData"), QString::number(exitState())}};
    {
        std::lock_guard<std::mutex> lock(d->lock);
        d->pending.append(QString::fromUtf8(QJsonDocument(closing).toJson(QJsonDocument::Compact)));
    }
    qCDebug(lcFuncLog) << "发送剩余操作日志 dddddd :";
    send(false);
}
