#include "platform/os/SharedMemory.h"

#include "platform/os/ErrnoText.h"
#include "platform/os/OsLog.h"
#include "platform/os/RuntimeDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// Every step that creates, opens, sizes or removes a file in R/shm runs under
// an exclusive flock on the folder R/shm itself, so that "is anybody holding
// this file?" and the step that follows from the answer are one step.
class FolderGuard
{
public:
    explicit FolderGuard(const QString& dir)
    {
        m_fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        QElapsedTimer timer;
        timer.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || timer.elapsed() > 5000) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            QThread::usleep(100);
        }
    }
    ~FolderGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the flock
    }
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

SharedMemory::~SharedMemory()
{
    close();
}

/*
 * Creates the shared memory called name with size bytes, all zero, and maps
 * it. When a live mapping of that name exists already (some handle holds it
 * open), this object joins it instead: alreadyExisted() turns true and size()
 * is the existing size. Returns false with errorString() set on failure.
 */
bool SharedMemory::create(const QString& name, qint64 size)
{
    return attach(name, size, true);
}

/*
 * Opens and maps the shared memory called name, which a live party must have
 * created. Returns false with errorString() set when there is none (never
 * created, or left behind by an owner that has gone) or it cannot be mapped.
 */
bool SharedMemory::open(const QString& name)
{
    return attach(name, 0, false);
}

bool SharedMemory::attach(const QString& name, qint64 size, bool create)
{
    close();
    m_existed = false;
    m_name = name;
    if (name.isEmpty() || (create && size <= 0)) {
        m_error = QStringLiteral("invalid name or size");
        return false;
    }
    const QString dir = runtimeSubDir(QStringLiteral("shm"), &m_error);
    if (dir.isEmpty())
        return false;
    m_path = dir + QLatin1Char('/') + objectFileName(name);
    const QByteArray path = QFile::encodeName(m_path);

    FolderGuard guard(dir);
    if (!guard.isHeld()) {
        m_error = errnoText("lock of the shared-memory folder");
        return false;
    }
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        m_error = errno == ENOENT ? QStringLiteral("no shared memory named %1").arg(name) : errnoText("open");
        return false;
    }
    auto fail = [&](const QString& error) {
        m_error = error;
        ::close(fd);
        return false;
    };
    // Every handle holds a shared flock for as long as it is open; getting an
    // exclusive one therefore means that nobody holds the file.
    const bool nobody = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!nobody && errno != EWOULDBLOCK)
        return fail(errnoText("flock"));
    if (nobody && !create) {
        ::unlink(path.constData()); // left behind by an owner that has gone
        return fail(QStringLiteral("no shared memory named %1").arg(name));
    }
    if (nobody) {
        ::fchmod(fd, 0600);
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, size) != 0) {
            const QString error = errnoText("ftruncate");
            ::unlink(path.constData());
            return fail(error);
        }
    }
    if (::flock(fd, LOCK_SH) != 0)
        return fail(errnoText("flock"));
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fail(errnoText("fstat"));
    if (st.st_size <= 0)
        return fail(QStringLiteral("shared memory %1 has no size").arg(name));
    void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return fail(errnoText("mmap"));
    m_fd = fd;
    m_data = static_cast<uchar*>(map);
    m_size = st.st_size;
    m_existed = !nobody;
    m_error.clear();
    return true;
}

/*
 * Unmaps and closes. The last handle of the machine to close removes the file.
 */
void SharedMemory::close()
{
    if (m_data)
        ::munmap(m_data, size_t(m_size));
    m_data = nullptr;
    m_size = 0;
    if (m_fd < 0)
        return;
    FolderGuard guard(QFileInfo(m_path).path()); // the folder it was opened in, whatever R is now
    // Under the guard nobody else can start or end holding the file, so a
    // failed conversion (which drops our shared lock) harms nobody either.
    if (guard.isHeld() && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

quint32 SharedMemory::loadWord(qint64 offset) const
{
    Q_ASSERT(m_data && offset >= 0 && offset + 4 <= m_size && offset % 4 == 0);
    return __atomic_load_n(reinterpret_cast<const quint32*>(m_data + offset), __ATOMIC_ACQUIRE);
}

void SharedMemory::storeWord(qint64 offset, quint32 value)
{
    Q_ASSERT(m_data && offset >= 0 && offset + 4 <= m_size && offset % 4 == 0);
    __atomic_store_n(reinterpret_cast<quint32*>(m_data + offset), value, __ATOMIC_RELEASE);
}

} // namespace os
