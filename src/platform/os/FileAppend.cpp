#include "platform/os/FileAppend.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace os {

AppendResult appendToFile(const QByteArray& nativePath, const QByteArray& bytes)
{
    int fd;
    do {
        fd = ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return AppendResult::CannotOpen;
    // One write: an O_APPEND write to a regular file moves to the end and
    // writes under the file's lock, so another process's record cannot come
    // in between. A short write (disk full, a signal) is finished by further
    // writes rather than losing the rest of the bytes.
    const char* p = bytes.constData();
    size_t left = size_t(bytes.size());
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok ? AppendResult::Written : AppendResult::WriteFailed;
}

} // namespace os
