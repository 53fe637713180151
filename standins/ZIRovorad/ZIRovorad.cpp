// The reference background service "ZIRovorad.exe": the peer of the service
// client (ServicesUtil) in shared-memory mode.
//
// It creates the four service slots of docs/platform.md and serves any number
// of clients at once. One thread takes requests from the request slot, one
// answers heartbeats, one writes replies and one writes notifications and
// call-backs; a scheduler holds what is to be sent later. A reply with nothing
// ahead of it, to a free reply slot, is written by the request thread itself. A reply or
// notification is addressed by the client identifier at offset 0 (and the
// message key at 64). A slot still holding an entry that nobody took is
// overwritten once its client is known to be gone or after StaleMs, so a
// client that died cannot block the others; a client whose entry went stale
// counts as gone until it is heard from again. Commands: docs/standins.md.
//
//   ZIRovorad.exe [--no-heartbeat-answer] [--stale-ms MS] [--no-wake]
//
// It sleeps on the slots' state words and wakes those who wait on them
// (os::waitWord / os::wakeWord), looking again every 100 ms for peers that
// never wake anybody; --no-wake makes it such a peer itself (tests).
#include "ServiceReplies.h"

#include "platform/os/NamedMutex.h"
#include "platform/os/Process.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/SingleInstanceMutex.h"
#include "platform/os/WordWait.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The slot layout (docs/platform.md).
constexpr qint64 SlotSize = 0xA00094;
constexpr qint64 IdOffset = 0, KeyOffset = 64, LengthOffset = 128, PayloadOffset = 132;
constexpr qint64 StateOffset = 0xA00084, KindOffset = 0xA00088, CallbackOffset = 0xA0008C, ExtraOffset = 0xA00090;
constexpr quint32 StateFree = 0, StateReply = 1, StateWriting = 2, StateAsync = 4, StateSync = 5, StateNotify = 8,
                  StateCallback = 9;

const char* const Version = "ZIRovorad reference service 1.0";

std::atomic<bool> g_quit{false};
bool g_wake = true; // false with --no-wake: store states without waking anybody
int g_staleMs = 3000;

struct Slot
{
    os::SharedMemory mem;
    os::NamedMutex mutex;
    const char* label = "";

    quint32 state() const { return mem.loadWord(StateOffset); }
    QByteArray text(qint64 offset, int max) const
    {
        const char* p = reinterpret_cast<const char*>(mem.data() + offset);
        return QByteArray(p, int(qstrnlen(p, uint(max))));
    }
    qint32 word(qint64 offset) const
    {
        qint32 v;
        std::memcpy(&v, mem.data() + offset, 4);
        return v;
    }
    void setWord(qint64 offset, qint32 v) { std::memcpy(mem.data() + offset, &v, 4); }
};

Slot g_request, g_reply, g_heart, g_notify;

// Waits for the state word of slot to change from state: woken by a peer
// that wakes (os::wakeWord), else after PollMs, for peers that never wake
// anybody. An idle service thus wakes 1000 / PollMs times a second.
constexpr int PollMs = 100;

void waitForChange(const Slot& slot, quint32 state, int ms = PollMs)
{
    os::waitWord(slot.mem.data() + StateOffset, state, ms);
}

// Takes the slot's mutex within ms. A side that saw the state word change
// often comes before the writer has let go of the mutex; writers that wake do
// so once they have, so the first millisecond is spent asleep on the word
// rather than in the mutex's back-off (which sleeps 50 us and more).
bool lockSlot(Slot& slot, int ms)
{
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(1)) {
        if (slot.mutex.tryLock())
            return true;
        os::waitWord(slot.mem.data() + StateOffset, slot.state(), 1);
    }
    return slot.mutex.lock(ms);
}

// Stores a state word; wake() tells whoever waits for it, once the slot's
// mutex has been let go (the woken side then finds it free).
void setState(Slot& slot, quint32 state)
{
    slot.mem.storeWord(StateOffset, state);
}

void wake(const Slot& slot)
{
    if (g_wake)
        os::wakeWord(slot.mem.data() + StateOffset);
}

// Something to write into the reply or notify slot.
struct Outgoing
{
    QByteArray id;  // the client identifier it is addressed to
    QByteArray key; // the message key
    QByteArray payload;
    quint32 state = StateReply;
    qint32 kind = 0;  // the reply code
    qint32 extra = 0; // notify slot: the index of the delivery
    bool quitAfter = false;
};

// The clients known from their heartbeats.
struct Client
{
    qint64 pid = 0;
    QString name;
    int beats = 0;
    Clock::time_point last;
};

struct State
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Outgoing> replies;
    std::deque<Outgoing> notes;
    std::multimap<Clock::time_point, Outgoing> later; // due replies and notes
    std::map<QByteArray, Client> clients;
    // Clients that left an entry untaken for StaleMs, until they are heard
    // from again (a request or a heartbeat). A restarted service cannot tell
    // an ended client from a live one before its heartbeat arrives; without
    // this each entry still queued for an ended client would hold the slot
    // for StaleMs, and every other client's entries would wait behind them.
    std::set<QByteArray> untaken;
    long long requests = 0;
    long long heartbeats = 0;
    long long funcRecords = 0; // records of "putFuncCode" batches
    bool answerHeartbeats = true;
    // A reply or note is being written into its slot (by the writer thread,
    // or a reply by the request thread itself): the other waits, so that
    // entries keep their order.
    bool replyWriting = false;
    bool noteWriting = false;
};

State g_state;

void deliver(Slot& slot, const Outgoing& o);

void queue(Outgoing o, int delayMs)
{
    std::unique_lock<std::mutex> lock(g_state.mutex);
    if (delayMs > 0) {
        g_state.later.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(o));
    } else if (o.state == StateReply && g_state.replies.empty() && !g_state.replyWriting && !o.quitAfter &&
               g_reply.state() == StateFree) {
        // Nothing ahead of it and the slot free: written at once by this
        // thread, which saves the hand-over to the writer thread.
        g_state.replyWriting = true;
        lock.unlock();
        deliver(g_reply, o);
        lock.lock();
        g_state.replyWriting = false;
        // The other threads share one condition: wake them only when a
        // reply came in meanwhile for the writer (a herd of three woken
        // threads costs more than the reply itself).
        if (!g_state.replies.empty())
            g_state.wake.notify_all();
        return;
    } else if (o.state == StateReply) {
        g_state.replies.push_back(std::move(o));
    } else {
        g_state.notes.push_back(std::move(o));
    }
    g_state.wake.notify_all();
}

// Whether the client of identifier id is known to have ended, or left an
// entry untaken and has not been heard from since.
bool clientGone(const QByteArray& id)
{
    std::lock_guard<std::mutex> lock(g_state.mutex);
    if (g_state.untaken.count(id))
        return true;
    const auto it = g_state.clients.find(id);
    return it != g_state.clients.end() && !os::processExists(it->second.pid);
}

void heardFrom(const QByteArray& id)
{
    std::lock_guard<std::mutex> lock(g_state.mutex);
    g_state.untaken.erase(id);
}

// Writes o into slot once the slot is free, or once the entry still in it is
// stale (its client gone, or untouched for StaleMs: that client is then
// presumed gone until it is heard from). An entry for a client presumed gone
// is dropped.
void deliver(Slot& slot, const Outgoing& o)
{
    if (clientGone(o.id))
        return;
    const auto start = Clock::now();
    auto checked = start - std::chrono::seconds(1);
    while (!g_quit) {
        if (slot.state() == StateFree)
            break;
        const auto now = Clock::now();
        if (now - start > std::chrono::milliseconds(g_staleMs)) {
            std::lock_guard<std::mutex> lock(g_state.mutex);
            g_state.untaken.insert(slot.text(IdOffset, 64).left(32));
            break;
        }
        if (now - checked > std::chrono::milliseconds(100)) {
            checked = now;
            if (clientGone(slot.text(IdOffset, 64).left(32)))
                break;
        }
        const quint32 state = slot.state();
        if (state != StateFree)
            waitForChange(slot, state, 20);
    }
    if (!lockSlot(slot, 30000))
        return;
    uchar* d = slot.mem.data();
    slot.mem.storeWord(StateOffset, StateWriting);
    std::memset(d + IdOffset, 0, 128);
    std::memcpy(d + IdOffset, o.id.constData(), size_t(qMin(o.id.size(), 64)));
    std::memcpy(d + KeyOffset, o.key.constData(), size_t(qMin(o.key.size(), 63)));
    const int n = qMin(o.payload.size(), svc::MaxPayload);
    slot.setWord(LengthOffset, n);
    std::memcpy(d + PayloadOffset, o.payload.constData(), size_t(n));
    slot.setWord(KindOffset, o.kind);
    slot.setWord(CallbackOffset, 0);
    slot.setWord(ExtraOffset, o.extra);
    setState(slot, o.state);
    slot.mutex.unlock();
    wake(slot);
}

void writerLoop(Slot& slot, std::deque<Outgoing> State::*queue, bool State::*writing)
{
    for (;;) {
        Outgoing o;
        {
            std::unique_lock<std::mutex> lock(g_state.mutex);
            g_state.wake.wait_for(lock, std::chrono::seconds(1),
                                  [&] { return g_quit || (!(g_state.*queue).empty() && !(g_state.*writing)); });
            if (g_quit)
                return;
            if ((g_state.*queue).empty() || g_state.*writing)
                continue;
            o = std::move((g_state.*queue).front());
            (g_state.*queue).pop_front();
            g_state.*writing = true;
        }
        deliver(slot, o);
        {
            std::lock_guard<std::mutex> lock(g_state.mutex);
            g_state.*writing = false;
        }
        if (o.quitAfter) {
            // Give the client a moment to take the last reply.
            const auto start = Clock::now();
            for (quint32 st; (st = slot.state()) != StateFree && Clock::now() - start < std::chrono::seconds(2);)
                waitForChange(slot, st, 1);
            g_quit = true;
            g_state.wake.notify_all();
        }
    }
}

void schedulerLoop()
{
    std::unique_lock<std::mutex> lock(g_state.mutex);
    while (!g_quit) {
        const auto now = Clock::now();
        while (!g_state.later.empty() && g_state.later.begin()->first <= now) {
            Outgoing o = std::move(g_state.later.begin()->second);
            g_state.later.erase(g_state.later.begin());
            (o.state == StateReply ? g_state.replies : g_state.notes).push_back(std::move(o));
            g_state.wake.notify_all();
        }
        const auto until = g_state.later.empty() ? now + std::chrono::seconds(1) : g_state.later.begin()->first;
        g_state.wake.wait_until(lock, until);
    }
}

QJsonObject statsObject()
{
    std::lock_guard<std::mutex> lock(g_state.mutex);
    QJsonArray clients;
    for (const auto& c : g_state.clients)
        clients.append(QJsonObject{{QStringLiteral("uuid"), QString::fromLatin1(c.first)},
                                   {QStringLiteral("pid"), double(c.second.pid)},
                                   {QStringLiteral("name"), c.second.name},
                                   {QStringLiteral("beats"), c.second.beats}});
    return QJsonObject{{QStringLiteral("requests"), double(g_state.requests)},
                       {QStringLiteral("heartbeats"), double(g_state.heartbeats)},
                       {QStringLiteral("answering"), g_state.answerHeartbeats},
                       {QStringLiteral("funcRecords"), double(g_state.funcRecords)},
                       {QStringLiteral("clients"), clients}};
}

// The clients to address a notification "to all": those whose last heartbeat
// is at most 15 s old and whose process still runs, plus the asker.
QList<QByteArray> everyClient(const QByteArray& asker)
{
    QList<QByteArray> ids{asker};
    std::lock_guard<std::mutex> lock(g_state.mutex);
    for (const auto& c : g_state.clients) {
        if (c.first != asker && Clock::now() - c.second.last < std::chrono::seconds(15) &&
            os::processExists(c.second.pid))
            ids.append(c.first);
    }
    return ids;
}

// Runs one request of client id with key key.
void serve(const QByteArray& id, const QByteArray& key, const QByteArray& text)
{
    {
        std::lock_guard<std::mutex> lock(g_state.mutex);
        ++g_state.requests;
    }
    Outgoing r;
    r.id = id;
    r.key = key;
    int delayMs = 0;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    const QJsonObject obj = doc.object();
    const QString cmd = obj.value(QStringLiteral("cmd")).toString();
    const QJsonValue data = obj.value(QStringLiteral("data"));
    const QJsonObject args = data.toObject();
    if (error.error != QJsonParseError::NoError || !doc.isObject() || cmd.isEmpty()) {
        QJsonObject bad{{QStringLiteral("code"), 400},
                        {QStringLiteral("data"), QStringLiteral("not a command object")},
                        {QStringLiteral("bytes"), text.size()}};
        r.kind = 400;
        r.payload = QJsonDocument(bad).toJson(QJsonDocument::Compact);
    } else if (cmd == QLatin1String("echo")) {
        r.payload = svc::reply(0, data);
    } else if (cmd == QLatin1String("version")) {
        r.payload = svc::reply(0, QString::fromLatin1(Version));
    } else if (cmd == QLatin1String("delay")) {
        delayMs = svc::boundedInt(args.value(QStringLiteral("ms")), 0, 0, 60000);
        r.payload = svc::reply(0, args.value(QStringLiteral("data")));
    } else if (cmd == QLatin1String("payload")) {
        r.payload = svc::sizedReply(args.value(QStringLiteral("bytes")));
        r.kind = r.payload.startsWith("{\"code\":0") ? 0 : 1;
    } else if (cmd == QLatin1String("measure")) {
        r.payload = svc::reply(0, QJsonObject{{QStringLiteral("bytes"), text.size()}});
    } else if (cmd == QLatin1String("code")) {
        r.kind = svc::boundedInt(args.value(QStringLiteral("code")), 0, -1000000, 1000000);
        r.payload = svc::reply(r.kind, QJsonValue::Null);
    } else if (cmd == QLatin1String("silent")) {
        return;
    } else if (cmd == QLatin1String("stats")) {
        r.payload = svc::reply(0, statsObject());
    } else if (cmd == QLatin1String("heartbeats")) {
        std::lock_guard<std::mutex> lock(g_state.mutex);
        g_state.answerHeartbeats = args.value(QStringLiteral("answer")).toBool(true);
        r.payload = svc::reply(0, QJsonObject{{QStringLiteral("answering"), g_state.answerHeartbeats}});
    } else if (cmd == QLatin1String("notify") || cmd == QLatin1String("callback")) {
        const bool isNotify = cmd == QLatin1String("notify");
        const int count = svc::boundedInt(args.value(QStringLiteral("count")), 1, 0, 1000);
        const int noteDelay = svc::boundedInt(args.value(QStringLiteral("delayMs")), 0, 0, 5000);
        const QList<QByteArray> to =
            isNotify && args.value(QStringLiteral("all")).toBool() ? everyClient(id) : QList<QByteArray>{id};
        for (int i = 0; i < count; ++i) {
            for (const QByteArray& target : to) {
                Outgoing n;
                n.id = target;
                n.key = key;
                n.state = isNotify ? StateNotify : StateCallback;
                n.extra = i;
                QJsonObject body{{QStringLiteral("index"), i},
                                 {QStringLiteral("data"), args.value(QStringLiteral("data"))}};
                if (isNotify)
                    body.insert(QStringLiteral("text"), args.value(QStringLiteral("text")));
                else
                    body.insert(QStringLiteral("code"), 0);
                n.payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
                queue(std::move(n), noteDelay * (i + 1));
            }
        }
        r.payload = svc::reply(0, QJsonObject{{QStringLiteral("queued"), count * to.size()}});
    } else if (cmd == QLatin1String("putFuncCode")) {
        std::lock_guard<std::mutex> lock(g_state.mutex);
        g_state.funcRecords += data.toArray().size();
        r.payload = svc::reply(0, QJsonObject{{QStringLiteral("records"), double(g_state.funcRecords)}});
    } else if (cmd == QLatin1String("quit")) {
        r.payload = svc::reply(0, QStringLiteral("bye"));
        r.quitAfter = true;
    } else {
        r.kind = 404;
        r.payload = svc::reply(404, QStringLiteral("unknown command: ") + cmd);
    }
    queue(std::move(r), delayMs);
}

void requestLoop()
{
    while (!g_quit) {
        const quint32 state = g_request.state();
        if (state != StateSync && state != StateAsync && state != StateWriting) {
            waitForChange(g_request, state);
            continue;
        }
        if (state == StateWriting) {
            // A writer holds the mutex while the state is 2; holding it
            // ourselves with the state still 2 means the writer died halfway.
            if (g_request.mutex.tryLock()) {
                if (g_request.state() == StateWriting)
                    setState(g_request, StateFree);
                g_request.mutex.unlock();
                wake(g_request);
            }
            waitForChange(g_request, StateWriting);
            continue;
        }
        if (!lockSlot(g_request, 1000))
            continue;
        QByteArray id, key, text;
        const quint32 now = g_request.state();
        if (now == StateSync || now == StateAsync) {
            id = g_request.text(IdOffset, 64).left(32);
            key = g_request.text(KeyOffset, 64);
            const int n = qBound(0, g_request.word(LengthOffset), svc::MaxPayload);
            text = QByteArray(reinterpret_cast<const char*>(g_request.mem.data() + PayloadOffset), n);
            setState(g_request, StateFree);
        }
        g_request.mutex.unlock();
        wake(g_request);
        if (!key.isNull()) {
            heardFrom(id);
            serve(id, key, text);
        }
    }
}

void heartbeatLoop()
{
    while (!g_quit) {
        const quint32 state = g_heart.state();
        if (state != StateSync) {
            waitForChange(g_heart, state);
            continue;
        }
        if (!lockSlot(g_heart, 1000))
            continue;
        if (g_heart.state() == StateSync) {
            const QByteArray id = g_heart.text(IdOffset, 64).left(32);
            const int n = qBound(0, g_heart.word(LengthOffset), svc::MaxPayload);
            const QJsonObject beat =
                QJsonDocument::fromJson(
                    QByteArray(reinterpret_cast<const char*>(g_heart.mem.data() + PayloadOffset), n))
                    .object()
                    .value(QStringLiteral("data"))
                    .toObject();
            bool answer;
            {
                std::lock_guard<std::mutex> lock(g_state.mutex);
                // Clients silent for a minute are forgotten.
                for (auto it = g_state.clients.begin(); it != g_state.clients.end();)
                    it = Clock::now() - it->second.last > std::chrono::minutes(1) ? g_state.clients.erase(it) : ++it;
                ++g_state.heartbeats;
                g_state.untaken.erase(id);
                Client& c = g_state.clients[id];
                c.pid = qint64(beat.value(QStringLiteral("pid")).toDouble());
                c.name = beat.value(QStringLiteral("name")).toString();
                ++c.beats;
                c.last = Clock::now();
                answer = g_state.answerHeartbeats;
            }
            // The answer: state 1 with the client's identifier still at 0.
            setState(g_heart, answer ? StateReply : StateFree);
        }
        g_heart.mutex.unlock();
        wake(g_heart);
    }
}

bool openSlot(Slot& slot, const char* mapping, const char* mutex)
{
    slot.label = mapping;
    if (!slot.mem.create(QString::fromLatin1(mapping), SlotSize) || slot.mem.size() < SlotSize) {
        std::fprintf(stderr, "ZIRovorad: cannot create %s: %s\n", mapping, qPrintable(slot.mem.errorString()));
        return false;
    }
    if (!slot.mutex.open(QString::fromLatin1(mutex))) {
        std::fprintf(stderr, "ZIRovorad: cannot open %s: %s\n", mutex, qPrintable(slot.mutex.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--no-heartbeat-answer")) {
            g_state.answerHeartbeats = false;
        } else if (args.at(i) == QLatin1String("--no-wake")) {
            g_wake = false;
        } else if (args.at(i) == QLatin1String("--stale-ms") && i + 1 < args.size()) {
            g_staleMs = qBound(10, args.at(++i).toInt(), 600000);
        } else {
            std::fprintf(stderr, "usage: ZIRovorad.exe [--no-heartbeat-answer] [--stale-ms MS] [--no-wake]\n");
            return 2;
        }
    }
    os::SingleInstanceMutex single;
    if (single.acquire(QStringLiteral("ZIRovorad.exe")) != 0) {
        std::fprintf(stderr, "ZIRovorad: the service runs already\n");
        return 3;
    }
    // Slots that clients kept open across a restart are joined as they are.
    if (!openSlot(g_request, "Global\\golang_qt_sharer", "golang_qt_mutexr") ||
        !openSlot(g_reply, "Global\\golang_qt_sharew", "golang_qt_mutexw") ||
        !openSlot(g_heart, "Global\\golang_qt_shareh", "golang_qt_mutexh") ||
        !openSlot(g_notify, "Global\\golang_qt_sharen", "golang_qt_mutexn"))
        return 1;
    std::thread requests(requestLoop);
    std::thread heartbeats(heartbeatLoop);
    std::thread replies(writerLoop, std::ref(g_reply), &State::replies, &State::replyWriting);
    std::thread notes(writerLoop, std::ref(g_notify), &State::notes, &State::noteWriting);
    std::thread scheduler(schedulerLoop);
    std::printf("ZIRovorad: serving, pid %lld\n", os::currentProcessId());
    std::fflush(stdout);
    requests.join();
    heartbeats.join();
    {
        std::lock_guard<std::mutex> lock(g_state.mutex);
        g_state.wake.notify_all();
    }
    replies.join();
    notes.join();
    scheduler.join();
    return 0;
}
