// Stand-in for the service library: the in-process service.
//
// Commands are JSON objects {"cmd": name, "data": payload}; replies are
// {"code": integer, "data": ...}, code 0 meaning success. Notifications and
// call-backs are delivered in order on a delivery thread of the service's
// own, never on the caller's thread. docs/standins.md lists the commands.
#include "zTranKal.h"

#include "ServiceReplies.h"
#include "ZtkCommon.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Passed as the upper bound to boundedInt for the "count" of a notify or callback command, so one
// command queues at most this many deliveries.
constexpr int kMaxDeliveries = 100; // per command
constexpr int kMaxDelayMs = 5000;   // per delivery

// One queued call fn(text, data). The strings are owned here, so the c_str pointers stay valid for
// the whole call even after the command that queued them has returned.
struct Delivery
{
    ZtkNotifyFunc fn = nullptr;
    std::string text;
    std::string data;
    int delayMs = 0;
};

// A single ordered queue drained by one lazily started worker thread. m_mutex guards the queue,
// m_stopping, m_notify and m_worker; only m_beats is atomic and lock-free.
class Service
{
public:
    // service() keeps the Service in a function-local static, so this runs at program exit and
    // stops the thread before the members it uses through this are destroyed.
    ~Service() { stop(); }

    void setNotify(ZtkNotifyFunc fn)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notify = fn;
    }

    ZtkNotifyFunc notify()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notify;
    }

    // Clearing m_stopping lets a post after stop() start delivering again. The thread is started
    // on the first post, or after stop() moved the old one out. Starting it under the lock is
    // harmless: run() first blocks on m_mutex until post returns.
    void post(Delivery d)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
        m_queue.push_back(std::move(d));
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
        m_wake.notify_all();
    }

    // Ends the delivery thread; undelivered notifications are dropped and the
    // registered notification function is forgotten.
    void stop()
    {
        // The thread is taken out under the lock but joined outside it, because run() needs
        // m_mutex to wake and see m_stopping. When stop() runs on the delivery thread itself, as
        // from inside a delivered function, a join would wait on itself, so the thread is detached
        // instead.
        std::thread worker;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_queue.clear();
            m_notify = nullptr;
            worker = std::move(m_worker);
            m_wake.notify_all();
        }
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
            worker.join();
        else if (worker.joinable())
            worker.detach();
    }

    // The first call answers 1; the count is never reset, not even by stop().
    int beat() { return ++m_beats; }
    int beats() const { return m_beats; }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // The predicate also covers spurious wake-ups and deliveries posted before the thread
            // began waiting.
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            Delivery d = std::move(m_queue.front());
            m_queue.pop_front();
            // The delay starts when a delivery is taken from the queue. With count 3, delayMs 100
            // and quick functions, the calls come about 100, 200 and 300 ms after the first is
            // taken. The wait ends early only on stop, and then the delivery is dropped.
            if (d.delayMs > 0 &&
                m_wake.wait_for(lock, std::chrono::milliseconds(d.delayMs), [this] { return m_stopping; }))
                return;
            // The function runs without the lock, so it may post, register or read the
            // notification function without deadlocking.
            lock.unlock();
            d.fn(d.text.c_str(), d.data.c_str());
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Delivery> m_queue;
    std::thread m_worker;
    bool m_stopping = false;
    ZtkNotifyFunc m_notify = nullptr;
    std::atomic<int> m_beats{0};
};

Service& service()
{
    static Service s;
    return s;
}

using svc::boundedInt;
using svc::reply;

// Objects and arrays become compact JSON text. Any other value, including a missing "data",
// becomes "{}".
std::string compact(const QJsonValue& v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    return "{}";
}

// Runs one command. silent is set for a command that answers nothing at all.
QByteArray runCommand(const QByteArray& text, const QByteArray& cookie, ZtkNotifyFunc callback, bool* silent)
{
    *silent = false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // For a document that is not an object this gives an empty object, so cmd is empty and the 400
    // reply follows.
    const QJsonObject obj = doc.object();
    const QString cmd = obj.value(QStringLiteral("cmd")).toString();
    if (error.error != QJsonParseError::NoError || !doc.isObject() || cmd.isEmpty())
        return reply(400, QStringLiteral("not a command object"));
    const QJsonValue data = obj.value(QStringLiteral("data"));

    if (cmd == QLatin1String("echo"))
        return reply(0, data);
    if (cmd == QLatin1String("version"))
        return reply(0, QString::fromLatin1(ztk::versionText()));
    if (cmd == QLatin1String("delay")) {
        // The in-process service answers on the caller's thread: the caller waits.
        const int ms = boundedInt(data.toObject().value(QStringLiteral("ms")), 0, 0, 60000);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return reply(0, data.toObject().value(QStringLiteral("data")));
    }
    if (cmd == QLatin1String("payload"))
        return svc::sizedReply(data.toObject().value(QStringLiteral("bytes")));
    // Counts the raw command bytes as received: {"cmd":"measure"} answers 17.
    if (cmd == QLatin1String("measure"))
        return reply(0, QJsonObject{{QStringLiteral("bytes"), text.size()}});
    if (cmd == QLatin1String("code")) {
        const int code = boundedInt(data.toObject().value(QStringLiteral("code")), 0, -1000000, 1000000);
        return reply(code, QJsonValue::Null);
    }
    // answer() skips giveText for this command, so out is left untouched and the byte count is 0.
    if (cmd == QLatin1String("silent")) {
        *silent = true;
        return QByteArray();
    }
    if (cmd == QLatin1String("stats")) {
        const ztk::Counters& c = ztk::counters();
        // The 64-bit counters go into JSON as doubles, exact only up to 2^53.
        return reply(0, QJsonObject{
                            {QStringLiteral("textsGiven"), double(c.textsGiven.load())},
                            {QStringLiteral("textsFreed"), double(c.textsFreed.load())},
                            {QStringLiteral("nullFrees"), double(c.nullFrees.load())},
                            {QStringLiteral("useFuncStart"), double(c.useFuncStart.load())},
                            {QStringLiteral("appType"), c.appType.load()},
                            {QStringLiteral("beats"), service().beats()},
                            {QStringLiteral("areaVer"), QString::fromUtf8(ztk::areaVer())},
                            {QStringLiteral("appDir"), ztk::appDir()},
                        });
    }
    if (cmd == QLatin1String("notify") || cmd == QLatin1String("callback")) {
        const bool isNotify = cmd == QLatin1String("notify");
        // The function is captured into each delivery now, so registering another one later does
        // not redirect deliveries already queued.
        const ZtkNotifyFunc fn = isNotify ? service().notify() : callback;
        if (!fn)
            return reply(1, isNotify ? QStringLiteral("no notification function registered")
                                     : QStringLiteral("no call-back function given"));
        const QJsonObject args = data.toObject();
        // count defaults to 1. A count of 0 queues nothing yet still answers {"queued":0}.
        const int count = boundedInt(args.value(QStringLiteral("count")), 1, 0, kMaxDeliveries);
        const int delayMs = boundedInt(args.value(QStringLiteral("delayMs")), 0, 0, kMaxDelayMs);
        for (int i = 0; i < count; ++i) {
            Delivery d;
            d.fn = fn;
            d.delayMs = delayMs;
            if (isNotify) {
                d.text = args.value(QStringLiteral("text")).toString().toStdString();
                d.data = compact(args.value(QStringLiteral("data")));
            } else {
                // Call-backs get the cookie as text. Their data carries an index, so count 2
                // delivers index 0 and then index 1.
                d.text = cookie.toStdString();
                d.data = QJsonDocument(QJsonObject{{QStringLiteral("code"), 0},
                                                   {QStringLiteral("index"), i},
                                                   {QStringLiteral("data"), args.value(QStringLiteral("data"))}})
                             .toJson(QJsonDocument::Compact)
                             .toStdString();
            }
            service().post(std::move(d));
        }
        // The reply usually comes back before any delivery has run, since deliveries happen on the
        // service's thread.
        return reply(0, QJsonObject{{QStringLiteral("queued"), count}});
    }
    return reply(404, QStringLiteral("unknown command: ") + cmd);
}

int answer(const QByteArray& cmd, const QByteArray& cookie, ZtkNotifyFunc callback, char** out)
{
    bool silent = false;
    const QByteArray r = runCommand(cmd, cookie, callback, &silent);
    return silent ? 0 : ztk::giveText(r, out);
}

} // namespace

namespace ztk {

void stopService()
{
    service().stop();
}

} // namespace ztk

extern "C" {

/* Registers the notification function (null forgets it). Returns 0. */
int ZIRovoradInit(ZtkNotifyFunc notify)
{
    service().setNotify(notify);
    return 0;
}

/* Runs a command; the reply's byte count (0 for "silent"). */
int ZIRovoradData(const char* cmd, ptrdiff_t cmdLen, char** out)
{
    // No callback is given, so a "callback" command sent this way answers code 1.
    return answer(ztk::bytesArg(cmd, cmdLen), QByteArray(), nullptr, out);
}

/* Runs a command that may call back: call-backs of the "callback" command go
 * to callback(cookie, data). The reply's byte count. */
int ZIRovoradDataCall(const char* cmd, ptrdiff_t cmdLen, const char* cookie, ptrdiff_t cookieLen,
                      ZtkNotifyFunc callback, char** out)
{
    return answer(ztk::bytesArg(cmd, cmdLen), ztk::bytesArg(cookie, cookieLen), callback, out);
}

/* Counts a heartbeat and answers {"code":0,"data":{"beats":n}}. Returns 0. */
int ZIRovoradHeart(const char* text, ptrdiff_t len, char** out)
{
    // The text is not read. Unlike ZIRovoradData, this returns 0 rather than the reply's byte
    // count.
    Q_UNUSED(text)
    Q_UNUSED(len)
    const int n = service().beat();
    ztk::giveText(reply(0, QJsonObject{{QStringLiteral("beats"), n}}), out);
    return 0;
}

} // extern "C"
