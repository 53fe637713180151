/*
 * Maps a fixed-size regular file shared and read-write under an exclusive flock that lasts while
 * the descriptor stays open. open runs create, lock, type check, resize and map in that order and
 * closes the descriptor on any failure. close flushes with MS_SYNC, unmaps and then closes, which
 * releases the lock.
 */
#include "platform/os/MappedFile.h"

#include "platform/os/ErrnoText.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

MappedFile::~MappedFile()
{
    close();
}

bool MappedFile::open(const QString& path, qint64 size)
{
    close();
    m_error.clear();
    if (size <= 0) {
        m_error = QStringLiteral("a mapped file needs a size above 0");
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        // O_NOFOLLOW makes the open fail when the last component of path is a symbolic link.
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = errnoText("open");
        return false;
    }
    int locked;
    do {
        // With LOCK_NB a lock held through another open of the file fails at once with EWOULDBLOCK
        // instead of waiting.
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        m_error = errno == EWOULDBLOCK ? QStringLiteral("the file is in use by another process") : errnoText("flock");
        ::close(fd);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        m_error = errnoText("fstat");
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = QStringLiteral("not a regular file");
        ::close(fd);
        return false;
    }
    // The size is recorded before resizing: a 100-byte file opened at 4096 reports previousSize
    // 100 and reads bytes 100 to 4095 as zero.
    m_previousSize = qint64(st.st_size);
    if (m_previousSize != size && ::ftruncate(fd, off_t(size)) != 0) {
        m_error = errnoText("ftruncate");
        ::close(fd);
        return false;
    }
    void* p = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        m_error = errnoText("mmap");
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_data = static_cast<uchar*>(p);
    m_size = size;
    return true;
}

bool MappedFile::sync()
{
    // Returns false without setting errorString when nothing is mapped.
    if (!m_data)
        return false;
    if (::msync(m_data, size_t(m_size), MS_ASYNC) != 0) {
        m_error = errnoText("msync");
        return false;
    }
    return true;
}

void MappedFile::close()
{
    if (m_data) {
        ::msync(m_data, size_t(m_size), MS_SYNC);
        ::munmap(m_data, size_t(m_size));
        m_data = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock
        m_fd = -1;
    }
    m_size = 0;
}

} // namespace os
