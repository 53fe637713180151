/*
 * Provides a mutex shared between processes of this user, built on an exclusive flock of a private
 * file. The open method must come first: it builds the path from runtimeSubDir("mutex") plus
 * objectFileName(name) and keeps the descriptor. The lock method flocks that descriptor, either
 * blocking or polling until a time-out, while unlock and close release it. Lock returns false on
 * an object that is not open.
 */
#include "platform/os/NamedMutex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

bool NamedMutex::open(const QString& name)
{
    // Closing first drops any lock and descriptor this object already holds, before m_path is
    // replaced.
    close();
    m_error.clear();
    if (name.isEmpty()) {
        m_error = QStringLiteral("empty mutex name");
        return false;
    }
    const QString dir = runtimeSubDir(QStringLiteral("mutex"), &m_error);
    if (dir.isEmpty())
        return false;
    m_path = dir + QLatin1Char('/') + objectFileName(name);
    // O_NOFOLLOW makes open fail when the last path component is a symbolic link, and O_CLOEXEC
    // keeps the descriptor, and with it the lock, out of programs this process execs.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_error = QStringLiteral("open %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fchmod(m_fd, 0600);
    return true;
}

bool NamedMutex::lock(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    if (m_locked)
        return true;
    m_error.clear();
    // A negative time-out blocks in flock, which is restarted each time a signal interrupts the
    // wait.
    if (timeoutMs < 0) {
        int rc;
        do {
            rc = ::flock(m_fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        m_locked = rc == 0;
        if (!m_locked)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
        return m_locked;
    }
    // flock has no time-out of its own: try, then back off briefly (at most
    // 1 ms between tries, so a released mutex is taken within about 1 ms).
    QElapsedTimer timer;
    timer.start();
    unsigned long pauseUs = 50;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const qint64 elapsed = timer.elapsed();
        if (elapsed >= timeoutMs)
            return false;
        // The pauses grow 50, 100, 200, 400, 800, then 1000 µs. Each pause is cut to the time
        // left, converted from ms to µs: with 0 ms elapsed of a 0 ms time-out the loop has already
        // returned.
        QThread::usleep(qMin<unsigned long>(pauseUs, (timeoutMs - elapsed) * 1000));
        pauseUs = qMin<unsigned long>(pauseUs * 2, 1000);
    }
}

void NamedMutex::unlock()
{
    if (m_fd >= 0 && m_locked)
        ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

void NamedMutex::close()
{
    if (m_fd >= 0) {
        unlock();
        ::close(m_fd);
    }
    m_fd = -1;
}

} // namespace os
