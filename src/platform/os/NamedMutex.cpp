#include "platform/os/NamedMutex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace os {

bool NamedMutex::open(const QString& name)
{
    close();
    const QString dir = runtimeSubDir(QStringLiteral("mutex"));
    if (dir.isEmpty() || name.isEmpty())
        return false;
    m_path = dir + QLatin1Char('/') + objectFileName(name);
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return m_fd >= 0;
}

bool NamedMutex::lock(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    if (m_locked)
        return true;
    if (timeoutMs < 0) {
        int rc;
        do {
            rc = ::flock(m_fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        m_locked = rc == 0;
        return m_locked;
    }
    // flock has no timeout of its own: try, then back off briefly.
    QElapsedTimer timer;
    timer.start();
    unsigned long pauseUs = 50;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::usleep(pauseUs);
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
