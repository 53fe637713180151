#include "platform/os/MessageWindow.h"

#include "platform/os/ErrnoText.h"
#include "platform/os/LocalStream.h"
#include "platform/os/OsLog.h"
#include "platform/os/Process.h"
#include "platform/os/RuntimeDir.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

constexpr int HeaderSize = 24; // u32 message, u64 wParam, u64 dwData, u32 byte count
constexpr int HandleCounterBits = 20;
constexpr size_t MaxPendingConnections = 1024;
// The longest socket file name: with "/proc/self/fd/<folder>/" in front it
// still fits the 108 bytes of a socket address.
constexpr int MaxSocketNameBytes = 80;

std::atomic<int> g_timeoutMs{DefaultMessageTimeoutMs};
std::atomic<quint32> g_handleCounter{0};

QByteArray encodeFrame(quint32 message, quint64 wParam, quint64 dwData, const QByteArray& data)
{
    QByteArray frame(HeaderSize + data.size(), Qt::Uninitialized);
    uchar* p = reinterpret_cast<uchar*>(frame.data());
    qToLittleEndian<quint32>(message, p);
    qToLittleEndian<quint64>(wParam, p + 4);
    qToLittleEndian<quint64>(dwData, p + 12);
    qToLittleEndian<quint32>(quint32(data.size()), p + 20);
    if (!data.isEmpty())
        std::memcpy(p + HeaderSize, data.constData(), size_t(data.size()));
    return frame;
}

QString readLinkText(const QString& path)
{
    char buf[512];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

// The name of the socket of a class in R/wnd: the class's file name, or for a
// file name longer than 80 bytes "+" and the SHA-256 of that name in
// lower-case hexadecimal (65 bytes; no file name of a class starts with "+").
QString socketName(const QString& fileName)
{
    const QByteArray name = fileName.toLatin1(); // only A-Z, a-z, 0-9, ".", "_" and "-"
    if (name.size() <= MaxSocketNameBytes)
        return fileName;
    return QLatin1Char('+') + QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex());
}

QString linkTarget(const QString& fileName)
{
    return QStringLiteral("../wnd/") + socketName(fileName);
}

// The handle recorded in R/wndclass/<class>: "<decimal>\n", else 0.
quint64 recordedHandle(const QString& classPath)
{
    QFile f(classPath);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.read(32);
    if (text.size() < 2 || !text.endsWith('\n'))
        return 0;
    bool ok = false;
    const quint64 n = text.left(text.size() - 1).toULongLong(&ok);
    return ok ? n : 0;
}

} // namespace

class MessageWindowPrivate
{
public:
    struct Incoming
    {
        LocalStream stream;
        QByteArray buffer;
        QDeadlineTimer idle; // when the connection is dropped unless more bytes arrive
    };
    struct Ready
    {
        WindowMessage message;
        LocalStream stream;
    };

    bool readFrom(Incoming& in); // false: drop the connection
    void acceptConnections();
    int pollTimeout() const;
    void dropIdleConnections();
    void answer(LocalStream& stream, qint64 result);
    void closeLoopSide();
    void cleanUpNames();

    QMutex mutex; // guards the names and the class lock against destroy() from other threads
    bool created = false;
    std::atomic<bool> destroyed{false};
    std::atomic<int> quitRequests{0};
    std::atomic<Qt::HANDLE> ownerThread{nullptr};
    QString className;
    QString fileName;
    QString classPath;
    QString socketPath;
    QString linkPath;
    quint64 handle = 0;
    int classFd = -1;
    int wakeFd = -1;
    LocalStream listener;
    WindowProcedure procedure;
    std::list<Incoming> incoming;
    std::list<Ready> ready;
    std::map<quint64, LocalStream> awaiting;
    quint64 nextKey = 1;
    QDeadlineTimer acceptPause{0}; // out of descriptors: accept again when it expires
    bool acceptPaused = false;
    bool outOfDescriptors = false; // warned about it; until a connection is taken again
    bool crowded = false;          // warned about dropping unfinished connections
    QString error;
};

namespace {

// Windows of this process by handle, for sends from a window's own thread,
// which call the procedure directly instead of waiting for themselves.
QMutex g_registryMutex;
QHash<quint64, MessageWindowPrivate*>& registry()
{
    static QHash<quint64, MessageWindowPrivate*> windows;
    return windows;
}

} // namespace

bool MessageWindowPrivate::readFrom(Incoming& in)
{
    char chunk[65536];
    for (;;) {
        qint64 want = qint64(sizeof chunk);
        if (in.buffer.size() >= HeaderSize) {
            const quint32 count = qFromLittleEndian<quint32>(in.buffer.constData() + 20);
            if (count > MaxMessageBytes) {
                qCWarning(lcOs) << "window" << className << "dropped a message of" << count << "bytes";
                return false;
            }
            want = qMin<qint64>(want, HeaderSize + qint64(count) - in.buffer.size());
            if (want == 0)
                return true; // complete
        } else {
            want = HeaderSize - in.buffer.size();
        }
        const ssize_t n = ::recv(in.stream.descriptor(), chunk, size_t(want), 0);
        if (n > 0) {
            in.buffer.append(chunk, int(n));
            in.idle.setRemainingTime(FrameIdleLimitMs);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true; // more later
        return false;    // closed before the frame was complete (a finder's probe), or failed
    }
}

void MessageWindowPrivate::answer(LocalStream& stream, qint64 result)
{
    uchar bytes[8];
    qToLittleEndian<qint64>(result, bytes);
    stream.writeAll(bytes, 8, 0); // a poster has gone already: nothing to do
    stream.close();
}

// Takes the pending connections. When all places are taken, the unfinished
// connection that has been idle longest makes room: connections that never
// send a whole frame cannot shut out senders. When descriptors run out, the
// window stops taking connections for AcceptBackoffMs instead of waking up
// at once again for the connection that it cannot take.
void MessageWindowPrivate::acceptConnections()
{
    LocalStream connection;
    while (listener.accept(&connection, 0)) {
        outOfDescriptors = false;
        if (incoming.size() + ready.size() >= MaxPendingConnections) {
            if (incoming.empty()) {
                qCWarning(lcOs) << "window" << className << "has too many pending messages";
                connection.close();
                continue;
            }
            auto oldest = incoming.begin();
            for (auto it = incoming.begin(); it != incoming.end(); ++it) {
                if (it->idle.deadlineNSecs() < oldest->idle.deadlineNSecs())
                    oldest = it;
            }
            if (!crowded)
                qCWarning(lcOs) << "window" << className << "has too many unfinished connections: drops the oldest";
            crowded = true;
            incoming.erase(oldest);
        }
        incoming.push_back({std::move(connection), QByteArray(), QDeadlineTimer(FrameIdleLimitMs)});
        if (incoming.size() + ready.size() < MaxPendingConnections / 2)
            crowded = false;
    }
    const int code = listener.errorCode();
    if (code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM) {
        if (!outOfDescriptors)
            qCWarning(lcOs) << "window" << className << "cannot take connections:" << listener.errorString();
        outOfDescriptors = true;
        acceptPaused = true;
        acceptPause.setRemainingTime(AcceptBackoffMs);
    }
}

// How long poll may wait: until the next unfinished connection runs out of
// time, or the pause of accepting ends; -1 when nothing waits.
int MessageWindowPrivate::pollTimeout() const
{
    qint64 wait = -1;
    auto consider = [&wait](const QDeadlineTimer& t) {
        const qint64 left = qMax<qint64>(0, t.remainingTime());
        if (wait < 0 || left < wait)
            wait = left;
    };
    for (const Incoming& in : incoming)
        consider(in.idle);
    if (acceptPaused)
        consider(acceptPause);
    return int(wait);
}

// Drops the connections that sent nothing for FrameIdleLimitMs before their
// frame was whole. Runs after what arrived has been read.
void MessageWindowPrivate::dropIdleConnections()
{
    for (auto it = incoming.begin(); it != incoming.end();) {
        if (it->idle.hasExpired()) {
            qCDebug(lcOs) << "window" << className << "dropped a connection idle before a whole frame";
            it = incoming.erase(it);
        } else {
            ++it;
        }
    }
}

// Closes what only the loop's thread touches; pending senders see the
// connection close and fail.
void MessageWindowPrivate::closeLoopSide()
{
    listener.close();
    incoming.clear();
    ready.clear();
    awaiting.clear();
}

// Removes the window's names. Runs under mutex.
void MessageWindowPrivate::cleanUpNames()
{
    {
        QMutexLocker lock(&g_registryMutex);
        registry().remove(handle);
    }
    // The class file goes first, so that finders stop answering this handle,
    // and while its lock is held, so that a new window of the class cannot
    // have taken it yet.
    if (!classPath.isEmpty())
        ::unlink(QFile::encodeName(classPath).constData());
    if (!linkPath.isEmpty())
        ::unlink(QFile::encodeName(linkPath).constData());
    if (!socketPath.isEmpty() && listener.isOpen())
        ::unlink(QFile::encodeName(socketPath).constData());
    if (classFd >= 0)
        ::close(classFd);
    classFd = -1;
}

namespace {

// Sweeps at most once a second per process: making and destroying windows
// stays cheap however many there are.
bool sweepDue()
{
    static QMutex mutex;
    static QElapsedTimer last;
    QMutexLocker lock(&mutex);
    if (last.isValid() && last.elapsed() < 1000)
        return false;
    last.start();
    return true;
}

} // namespace

/*
 * Removes what windows whose owner process has ended left in R: the class
 * file, socket and handle link of every class whose class lock nobody holds
 * (taking that lock first, as a window's own destroy does), and every handle
 * link whose owner (handle >> 20) no longer runs. Live windows are never
 * touched: their class lock is held and their owner runs.
 */
int sweepDeadWindows()
{
    const QString root = runtimeDir();
    if (root.isEmpty())
        return 0;
    int removed = 0;
    const QString classDir = root + QStringLiteral("/wndclass");
    const QStringList classes = QDir(classDir).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& fileName : classes) {
        const QString classPath = classDir + QLatin1Char('/') + fileName;
        const quint64 n = recordedHandle(classPath);
        if (n != 0 && processExists(qint64(n >> HandleCounterBits)))
            continue; // a live window (or one being replaced by its owner)
        const QByteArray native = QFile::encodeName(classPath);
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat held, named;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(native.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            // Nobody holds the class: its window is gone. Same order as destroy.
            const quint64 handle = recordedHandle(classPath);
            ::unlink(native.constData());
            const QString linkPath = root + QStringLiteral("/hwnd/") + QString::number(handle);
            if (handle != 0 && readLinkText(linkPath) == linkTarget(fileName))
                ::unlink(QFile::encodeName(linkPath).constData());
            ::unlink(QFile::encodeName(root + QStringLiteral("/wnd/") + socketName(fileName)).constData());
            ++removed;
        }
        ::close(fd);
    }
    const QString handleDir = root + QStringLiteral("/hwnd");
    const QStringList links = QDir(handleDir).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : links) {
        bool ok = false;
        const quint64 n = name.toULongLong(&ok);
        if (!ok || n == 0 || processExists(qint64(n >> HandleCounterBits)))
            continue;
        if (::unlink(QFile::encodeName(handleDir + QLatin1Char('/') + name).constData()) == 0)
            ++removed;
    }
    return removed;
}

MessageWindow::MessageWindow()
    : d(new MessageWindowPrivate)
{
}

MessageWindow::~MessageWindow()
{
    destroy();
    d->closeLoopSide();
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
}

/*
 * Creates the window of className, whose messages procedure handles, and
 * makes it findable on the machine. Fails, with errorString() set, when a live
 * window of that class exists already (in any process) or the runtime folder
 * cannot be used. The creating thread owns the window until another thread
 * runs its message loop.
 */
bool MessageWindow::create(const QString& className, WindowProcedure procedure)
{
    QMutexLocker lock(&d->mutex);
    if (d->created) {
        d->error = QStringLiteral("the window exists already");
        return false;
    }
    const QString fileName = objectFileName(className);
    if (fileName.isEmpty()) {
        d->error = QStringLiteral("empty class name");
        return false;
    }
    const QString classDir = runtimeSubDir(QStringLiteral("wndclass"), &d->error);
    const QString socketDir = classDir.isEmpty() ? QString() : runtimeSubDir(QStringLiteral("wnd"), &d->error);
    const QString handleDir = socketDir.isEmpty() ? QString() : runtimeSubDir(QStringLiteral("hwnd"), &d->error);
    if (handleDir.isEmpty())
        return false;
    if (fileName.size() > MaxClassFileNameBytes) {
        d->error = QStringLiteral("class name too long: %1 characters, at most %2")
                       .arg(fileName.size())
                       .arg(MaxClassFileNameBytes);
        return false;
    }
    const QString classPath = classDir + QLatin1Char('/') + fileName;
    const QByteArray classNative = QFile::encodeName(classPath);
    if (sweepDue())
        sweepDeadWindows();

    // 1. The class lock: held for the window's life; its holder alone may
    //    replace the socket file of the class.
    int fd = -1;
    for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
        fd = ::open(classNative.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            d->error = errnoText("open class file");
            return false;
        }
        // A sweeper holds the lock of a dead window's class for a moment only.
        for (int wait = 0; wait < 5 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; ++wait)
            QThread::msleep(2);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            d->error = errno == EWOULDBLOCK ? QStringLiteral("a window of class %1 exists already").arg(className)
                                            : errnoText("flock");
            ::close(fd);
            return false;
        }
        // The file may have been removed by the window that held it just now.
        struct stat held, named;
        if (::fstat(fd, &held) != 0 || ::stat(classNative.constData(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        d->error = QStringLiteral("the class file keeps changing");
        return false;
    }
    ::fchmod(fd, 0600);
    d->classFd = fd;
    d->classPath = classPath;
    d->className = className;
    d->fileName = fileName;
    auto fail = [&](const QString& error) {
        d->error = error;
        d->cleanUpNames();
        d->listener.close();
        d->classPath.clear();
        d->socketPath.clear();
        d->linkPath.clear();
        return false;
    };

    // 2. The socket, replacing one left by a window whose owner has gone.
    d->socketPath = socketDir + QLatin1Char('/') + socketName(fileName);
    ::unlink(QFile::encodeName(d->socketPath).constData());
    if (!d->listener.listen(d->socketPath))
        return fail(d->listener.errorString());
    if (d->wakeFd < 0)
        d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wakeFd < 0)
        return fail(errnoText("eventfd"));

    // 3. The handle: pid * 2^20 + k. Numbers of this pid belong to this
    //    process alone, so an existing link is a leftover of an earlier
    //    process with the same id, unless it is one of our own windows.
    const quint64 pid = quint64(::getpid());
    const QByteArray target = QFile::encodeName(linkTarget(fileName));
    for (int attempt = 0; attempt < 64 && d->linkPath.isEmpty(); ++attempt) {
        quint32 k = (g_handleCounter.fetch_add(1) + 1) & ((1u << HandleCounterBits) - 1);
        if (k == 0)
            continue;
        const quint64 n = (pid << HandleCounterBits) | k;
        {
            QMutexLocker registryLock(&g_registryMutex);
            if (registry().contains(n))
                continue;
        }
        const QString path = handleDir + QLatin1Char('/') + QString::number(n);
        const QByteArray native = QFile::encodeName(path);
        if (::symlink(target.constData(), native.constData()) != 0) {
            if (errno != EEXIST)
                return fail(errnoText("symlink"));
            ::unlink(native.constData());
            if (::symlink(target.constData(), native.constData()) != 0)
                continue;
        }
        d->handle = n;
        d->linkPath = path;
    }
    if (d->linkPath.isEmpty())
        return fail(QStringLiteral("no window handle could be allocated"));

    // 4. Announce the handle: the class file says it last, so that a finder
    //    never answers a handle whose socket does not listen yet.
    const QByteArray text = QByteArray::number(d->handle) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size())
        return fail(errnoText("write class file"));

    d->procedure = std::move(procedure);
    d->ownerThread = QThread::currentThreadId();
    d->destroyed = false;
    d->created = true;
    d->error.clear();
    QMutexLocker registryLock(&g_registryMutex);
    registry().insert(d->handle, d.get());
    return true;
}

/*
 * Waits for the next message whose number lies in first..last (0, 0 = every
 * message) and stores it in *message; messages outside the range wait. Runs
 * on the thread that runs the window's message loop, which thereby owns the
 * window. Returns false when the loop must end: the window was destroyed, or
 * quit() was called, or MsgQuit arrived (whatever the range). A message taken
 * by an earlier call but never dispatched is answered with 0 first.
 */
bool MessageWindow::getMessage(WindowMessage* message, quint32 first, quint32 last)
{
    if (!d->created || !message)
        return false;
    d->ownerThread = QThread::currentThreadId();
    for (auto& entry : d->awaiting)
        d->answer(entry.second, 0);
    d->awaiting.clear();
    const bool all = first == 0 && last == 0;
    for (;;) {
        if (d->destroyed) {
            d->closeLoopSide();
            return false;
        }
        int quits = d->quitRequests.load();
        while (quits > 0 && !d->quitRequests.compare_exchange_weak(quits, quits - 1)) {
        }
        if (quits > 0)
            return false;
        for (auto it = d->ready.begin(); it != d->ready.end(); ++it) {
            const quint32 id = it->message.message;
            if (id == MsgQuit) {
                d->answer(it->stream, 0);
                d->ready.erase(it);
                return false;
            }
            if (all || (id >= first && id <= last)) {
                const quint64 key = d->nextKey++;
                *message = it->message;
                message->replyKey = key;
                d->awaiting.emplace(key, std::move(it->stream));
                d->ready.erase(it);
                return true;
            }
        }

        if (d->acceptPaused && d->acceptPause.hasExpired())
            d->acceptPaused = false;
        std::vector<pollfd> fds;
        fds.reserve(2 + d->incoming.size());
        fds.push_back({d->wakeFd, POLLIN, 0});
        // While accepting pauses, the listener is left out (poll skips a negative descriptor).
        fds.push_back({d->acceptPaused ? -1 : d->listener.descriptor(), POLLIN, 0});
        for (const auto& in : d->incoming)
            fds.push_back({in.stream.descriptor(), POLLIN, 0});
        const int rc = ::poll(fds.data(), nfds_t(fds.size()), d->pollTimeout());
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            d->error = errnoText("poll");
            return false;
        }
        if (fds[0].revents) {
            quint64 value;
            while (::read(d->wakeFd, &value, sizeof value) > 0) {
            }
        }
        size_t i = 2;
        for (auto it = d->incoming.begin(); it != d->incoming.end(); ++i) {
            if (!fds[i].revents) {
                ++it;
                continue;
            }
            if (!d->readFrom(*it)) {
                it = d->incoming.erase(it);
                continue;
            }
            const QByteArray& b = it->buffer;
            if (b.size() >= HeaderSize &&
                b.size() == HeaderSize + int(qFromLittleEndian<quint32>(b.constData() + 20))) {
                MessageWindowPrivate::Ready r;
                r.message.window = d->handle;
                r.message.message = qFromLittleEndian<quint32>(b.constData());
                r.message.wParam = qFromLittleEndian<quint64>(b.constData() + 4);
                r.message.dwData = qFromLittleEndian<quint64>(b.constData() + 12);
                r.message.data = b.mid(HeaderSize);
                r.message.senderPid = it->stream.peerProcessId();
                r.stream = std::move(it->stream);
                d->ready.push_back(std::move(r));
                it = d->incoming.erase(it);
                continue;
            }
            ++it;
        }
        d->dropIdleConnections();
        if (fds[1].revents)
            d->acceptConnections();
    }
}

/*
 * Runs the window procedure on message (on the calling thread, which must be
 * the one that took the message with getMessage), sends its result to the
 * waiting sender, and returns it. Without a procedure the result is 0.
 */
qint64 MessageWindow::dispatchMessage(const WindowMessage& message)
{
    const qint64 result = d->procedure ? d->procedure(message) : 0;
    const auto it = d->awaiting.find(message.replyKey);
    if (it != d->awaiting.end()) {
        d->answer(it->second, result);
        d->awaiting.erase(it);
    }
    return result;
}

/*
 * Makes the next getMessage of the loop return false. Any thread may call it.
 */
void MessageWindow::quit()
{
    d->quitRequests.fetch_add(1);
    if (d->wakeFd >= 0) {
        const quint64 one = 1;
        (void)!::write(d->wakeFd, &one, sizeof one);
    }
}

/*
 * Removes the window: it can no longer be found or reached, and its message
 * loop ends (getMessage returns false). Senders that wait for it fail. Any
 * thread may call it; calling it again does nothing.
 */
void MessageWindow::destroy()
{
    if (!d) // never null; the check keeps GCC's release-mode flow analysis quiet
        return;
    {
        QMutexLocker lock(&d->mutex);
        if (!d->created || d->destroyed)
            return;
        d->cleanUpNames();
        d->destroyed = true;
        if (d->wakeFd >= 0) {
            const quint64 one = 1;
            (void)!::write(d->wakeFd, &one, sizeof one);
        }
    }
    if (sweepDue())
        sweepDeadWindows();
}

bool MessageWindow::isValid() const
{
    return d->created && !d->destroyed;
}

quint64 MessageWindow::handle() const
{
    return d->created ? d->handle : 0;
}

QString MessageWindow::className() const
{
    return d->className;
}

QString MessageWindow::errorString() const
{
    return d->error;
}

/*
 * The handle of the live window of className: the number recorded in
 * R/wndclass/<class>, provided R/hwnd/<handle> links to the class's socket and
 * a connection to that socket is taken. 0 when there is no such window, for
 * instance when its owner has gone.
 */
quint64 findWindow(const QString& className)
{
    const QString root = runtimeDir();
    const QString fileName = objectFileName(className);
    if (root.isEmpty() || fileName.isEmpty())
        return 0;
    const quint64 n = recordedHandle(root + QStringLiteral("/wndclass/") + fileName);
    if (n == 0 || readLinkText(root + QStringLiteral("/hwnd/") + QString::number(n)) != linkTarget(fileName))
        return 0;
    LocalStream probe;
    return probe.connectTo(root + QStringLiteral("/wnd/") + socketName(fileName), qMin(1000, messageTimeout())) ? n : 0;
}

bool isWindow(quint64 window)
{
    const QString root = runtimeDir();
    if (window == 0 || root.isEmpty())
        return false;
    const QString path = root + QStringLiteral("/hwnd/") + QString::number(window);
    if (!readLinkText(path).startsWith(QLatin1String("../wnd/")))
        return false;
    LocalStream probe;
    return probe.connectTo(path, qMin(1000, messageTimeout()));
}

qint64 windowProcessId(quint64 window)
{
    return qint64(window >> HandleCounterBits);
}

namespace {

bool connectWindow(quint64 window, int timeoutMs, LocalStream* stream, QString* error)
{
    if (window == 0) {
        if (error)
            *error = QStringLiteral("no window");
        return false;
    }
    const QString root = runtimeDir(error);
    if (root.isEmpty())
        return false;
    if (!stream->connectTo(root + QStringLiteral("/hwnd/") + QString::number(window), timeoutMs)) {
        if (error)
            *error = QStringLiteral("window %1 cannot be reached: %2").arg(window).arg(stream->errorString());
        return false;
    }
    return true;
}

} // namespace

/*
 * Sends a message to window and waits at most timeoutMs (< 0: messageTimeout())
 * in all for the result of its window procedure, stored in *result. A send
 * from the thread that owns the window calls the procedure directly. Returns
 * false, with *error set, when the window is gone, closes the connection
 * without answering, or does not answer in time; *result is then untouched.
 */
bool sendMessage(quint64 window, quint32 message, quint64 wParam, quint64 dwData, const QByteArray& data,
                 qint64* result, int timeoutMs, QString* error)
{
    if (quint64(data.size()) > MaxMessageBytes) {
        if (error)
            *error = QStringLiteral("message too large");
        return false;
    }
    {
        QMutexLocker lock(&g_registryMutex);
        MessageWindowPrivate* own = registry().value(window);
        if (own && own->ownerThread == QThread::currentThreadId()) {
            const WindowProcedure procedure = own->procedure;
            lock.unlock();
            WindowMessage m;
            m.window = window;
            m.message = message;
            m.wParam = wParam;
            m.dwData = dwData;
            m.data = data;
            m.senderPid = ::getpid();
            const qint64 r = procedure ? procedure(m) : 0;
            if (result)
                *result = r;
            return true;
        }
    }
    const int limit = timeoutMs < 0 ? messageTimeout() : timeoutMs;
    const QDeadlineTimer deadline(limit);
    auto left = [&] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    LocalStream stream;
    if (!connectWindow(window, limit, &stream, error))
        return false;
    const QByteArray frame = encodeFrame(message, wParam, dwData, data);
    uchar answer[8];
    if (!stream.writeAll(frame.constData(), frame.size(), left()) || !stream.readExact(answer, 8, left())) {
        if (error)
            *error = QStringLiteral("window %1 did not answer: %2").arg(window).arg(stream.errorString());
        return false;
    }
    if (result)
        *result = qFromLittleEndian<qint64>(answer);
    return true;
}

/*
 * Hands a message to window and returns once the window has taken the whole
 * message (at most messageTimeout()), without waiting for it to be handled.
 * Returns false, with *error set, when the window is gone or does not take it.
 */
bool postMessage(quint64 window, quint32 message, quint64 wParam, quint64 dwData, const QByteArray& data,
                 QString* error)
{
    if (quint64(data.size()) > MaxMessageBytes) {
        if (error)
            *error = QStringLiteral("message too large");
        return false;
    }
    const QDeadlineTimer deadline(messageTimeout());
    LocalStream stream;
    if (!connectWindow(window, messageTimeout(), &stream, error))
        return false;
    const QByteArray frame = encodeFrame(message, wParam, dwData, data);
    if (!stream.writeAll(frame.constData(), frame.size(), int(qMax<qint64>(0, deadline.remainingTime())))) {
        if (error)
            *error = QStringLiteral("window %1 did not take the message: %2").arg(window).arg(stream.errorString());
        return false;
    }
    return true;
}

int messageTimeout()
{
    return g_timeoutMs.load();
}

/*
 * Sets the process-wide limit that sendMessage waits for an answer when the
 * caller names none. Values below 1 ms restore the default of 5 s.
 */
void setMessageTimeout(int timeoutMs)
{
    g_timeoutMs = timeoutMs > 0 ? timeoutMs : DefaultMessageTimeoutMs;
}

} // namespace os
