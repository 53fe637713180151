#include "platform/os/LocalStream.h"

#include "platform/os/ErrnoText.h"
#include "platform/os/OsLog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace os {

namespace {

// A socket address for a path. A path longer than sun_path can hold is
// reached through the open folder: /proc/self/fd/<folder>/<name>.
class SocketAddress
{
public:
    explicit SocketAddress(const QString& path)
    {
        std::memset(&m_addr, 0, sizeof m_addr);
        m_addr.sun_family = AF_UNIX;
        QByteArray native = QFile::encodeName(path);
        if (native.size() >= int(sizeof m_addr.sun_path)) {
            const QFileInfo info(path);
            m_dirFd = ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_dirFd < 0)
                return;
            native = "/proc/self/fd/" + QByteArray::number(m_dirFd) + '/' + QFile::encodeName(info.fileName());
            if (native.size() >= int(sizeof m_addr.sun_path))
                return;
        }
        std::memcpy(m_addr.sun_path, native.constData(), size_t(native.size()));
        m_valid = true;
    }
    ~SocketAddress()
    {
        if (m_dirFd >= 0)
            ::close(m_dirFd);
    }
    bool isValid() const { return m_valid; }
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
    socklen_t length() const { return socklen_t(sizeof m_addr); }

private:
    sockaddr_un m_addr;
    int m_dirFd = -1;
    bool m_valid = false;
};

// Waits for events on fd until the deadline; false on time-out (errno ETIMEDOUT).
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const qint64 left = deadline.remainingTime(); // -1 = forever
        const int rc = ::poll(&p, 1, left < 0 ? -1 : int(qMin<qint64>(left, 1 << 30)));
        if (rc > 0)
            return true;
        if (rc == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR)
            return false;
    }
}

QDeadlineTimer deadlineFor(int timeoutMs)
{
    return timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
}

} // namespace

LocalStream::~LocalStream()
{
    close();
}

LocalStream::LocalStream(LocalStream&& other) noexcept
    : m_fd(other.m_fd)
    , m_error(std::move(other.m_error))
{
    other.m_fd = -1;
}

LocalStream& LocalStream::operator=(LocalStream&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_error = std::move(other.m_error);
        other.m_fd = -1;
    }
    return *this;
}

/*
 * Connects to the listening socket at path. timeoutMs bounds the wait for a
 * listener whose queue of pending connections is full (-1 = no limit).
 * Returns false, with errorString() set, when nothing listens there (no such
 * file, or a socket whose owner is gone) or the wait ran out.
 */
bool LocalStream::connectTo(const QString& path, int timeoutMs)
{
    close();
    const SocketAddress addr(path);
    if (!addr.isValid()) {
        m_error = QStringLiteral("socket path cannot be used: %1").arg(path);
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (timeoutMs == 0 ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) {
        m_error = errnoText("socket");
        return false;
    }
    if (timeoutMs > 0) {
        // A Unix-socket connect waits for room in a full queue for at most the send time-out.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    int rc;
    do {
        rc = ::connect(fd, addr.address(), addr.length());
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_error = errno == EAGAIN ? QStringLiteral("connect: the window does not take connections (time-out)")
                                  : errnoText("connect");
        ::close(fd);
        return false;
    }
    timeval none{0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_fd = fd;
    m_error.clear();
    return true;
}

/*
 * Makes this object a listener on a new socket file at path (mode 0600). The
 * path must not exist: the caller removes a stale socket first. Returns false
 * with errorString() set when the socket cannot be made there.
 */
bool LocalStream::listen(const QString& path)
{
    close();
    const SocketAddress addr(path);
    if (!addr.isValid()) {
        m_error = QStringLiteral("socket path cannot be used: %1").arg(path);
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = errnoText("socket");
        return false;
    }
    if (::bind(fd, addr.address(), addr.length()) != 0) {
        m_error = errnoText("bind");
        ::close(fd);
        return false;
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
    if (::listen(fd, 128) != 0) {
        m_error = errnoText("listen");
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_error.clear();
    return true;
}

/*
 * Takes the next pending connection of a listener into *connection, waiting
 * at most timeoutMs (-1 = no limit, 0 = only what is pending now). Peers that
 * run under another user are refused and closed. Returns false on time-out or
 * failure.
 */
bool LocalStream::accept(LocalStream* connection, int timeoutMs)
{
    if (m_fd < 0 || !connection) {
        m_error = QStringLiteral("accept: not listening");
        return false;
    }
    const QDeadlineTimer deadline = deadlineFor(timeoutMs);
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            ucred cred{};
            socklen_t len = sizeof cred;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
                qCWarning(lcOs) << "refused a local connection from user" << cred.uid;
                ::close(fd);
                continue;
            }
            connection->adopt(fd);
            m_errno = 0;
            return true;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_errno = errno; // EMFILE and the like: the caller decides how long to wait
            m_error = errnoText("accept");
            return false;
        }
        if (timeoutMs == 0 || !waitFor(m_fd, POLLIN, deadline)) {
            m_errno = errno == ETIMEDOUT || errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
            m_error = errnoText("accept");
            return false;
        }
    }
}

/*
 * Writes size bytes, waiting at most timeoutMs in all for the peer to take
 * them. Returns false when the peer has gone or the time ran out.
 */
bool LocalStream::writeAll(const void* data, qint64 size, int timeoutMs)
{
    const char* p = static_cast<const char*>(data);
    const QDeadlineTimer deadline = deadlineFor(timeoutMs);
    while (size > 0) {
        if (m_fd < 0) {
            m_error = QStringLiteral("write: not connected");
            return false;
        }
        const ssize_t n = ::send(m_fd, p, size_t(size), MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(m_fd, POLLOUT, deadline))
            continue;
        m_error = errno == ETIMEDOUT ? QStringLiteral("write: time-out") : errnoText("write");
        return false;
    }
    return true;
}

/*
 * Reads exactly size bytes, waiting at most timeoutMs in all. Returns false
 * when the peer closed the connection first or the time ran out.
 */
bool LocalStream::readExact(void* data, qint64 size, int timeoutMs)
{
    char* p = static_cast<char*>(data);
    const QDeadlineTimer deadline = deadlineFor(timeoutMs);
    while (size > 0) {
        if (m_fd < 0) {
            m_error = QStringLiteral("read: not connected");
            return false;
        }
        const ssize_t n = ::recv(m_fd, p, size_t(size), 0);
        if (n > 0) {
            p += n;
            size -= n;
            continue;
        }
        if (n == 0) {
            m_error = QStringLiteral("read: the peer closed the connection");
            return false;
        }
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(m_fd, POLLIN, deadline))
            continue;
        m_error = errno == ETIMEDOUT ? QStringLiteral("read: time-out") : errnoText("read");
        return false;
    }
    return true;
}

void LocalStream::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

qint64 LocalStream::peerProcessId() const
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (m_fd < 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return 0;
    return cred.pid;
}

void LocalStream::adopt(int fd)
{
    close();
    m_fd = fd;
    m_error.clear();
}

} // namespace os
