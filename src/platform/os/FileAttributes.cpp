/*
 * Reads and creates owner-only files on Linux and answers the hidden-attribute request.
 * setHiddenAttribute only reports whether stat succeeds on the path. readPrivateFile opens first
 * and checks type, owner and mode on the open descriptor, and createPrivateFile writes a complete
 * temporary file and links it to the name.
 */
#include "platform/os/FileAttributes.h"

#include "platform/os/ErrnoText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace os {

bool setHiddenAttribute(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

PrivateFile readPrivateFile(const QString& path, QByteArray* data, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps opening a FIFO from blocking before the regular-file check refuses it;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // ENOENT while lstat still finds an entry means a symbolic link whose target is missing,
        // reported as Refused rather than Missing.
        if (errno == ENOENT) {
            struct stat link;
            if (::lstat(name.constData(), &link) == 0) {
                *why = QStringLiteral("%1 is a symbolic link to %2, which does not exist")
                           .arg(path, QFileInfo(path).symLinkTarget());
                return PrivateFile::Refused;
            }
            return PrivateFile::Missing;
        }
        *why = QStringLiteral("%1 cannot be opened (%2)").arg(path, errnoText("open"));
        return PrivateFile::Refused;
    }
    struct stat st;
    PrivateFile result = PrivateFile::Refused;
    if (::fstat(fd, &st) != 0) {
        *why = QStringLiteral("%1: %2").arg(path, errnoText("fstat"));
    } else if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("%1 is not a regular file").arg(path);
    } else if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("%1 belongs to user %2, not to this user (%3)").arg(path).arg(st.st_uid).arg(::geteuid());
    } else if ((st.st_mode & 077) != 0) {
        *why = QStringLiteral("%1 can be read or written by others (mode %2); make it the owner's alone (chmod 600)")
                   .arg(path)
                   .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    } else {
        QByteArray bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, int(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                *why = QStringLiteral("%1: %2").arg(path, errnoText("read"));
            else
                result = PrivateFile::Read;
            break;
        }
        // *data is set only after reading reached end of file; a read error leaves it untouched.
        if (result == PrivateFile::Read)
            *data = bytes;
    }
    ::close(fd);
    return result;
}

bool createPrivateFile(const QString& path, const QByteArray& data, QString* why, bool* exists)
{
    *exists = false;
    const QByteArray name = QFile::encodeName(path);
    // The bytes go into a temporary file of the same folder, which is then
    // linked to the name: link(2) never follows or replaces what is there.
    QByteArray temp = name + ".XXXXXX";
    // mkostemp replaces XXXXXX with a unique suffix and creates the temporary file exclusively in
    // the same folder as path.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("%1: %2").arg(path, errnoText("mkostemp"));
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    qint64 done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure so the loop cannot spin; fsync then puts the
        // content on disk before the name appears.
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        *why = QStringLiteral("%1: %2").arg(path, errnoText("write"));
    ::close(fd);
    if (ok && ::link(temp.constData(), name.constData()) != 0) {
        *exists = errno == EEXIST;
        *why = *exists ? QStringLiteral("%1 is already there").arg(path)
                       : QStringLiteral("%1: %2").arg(path, errnoText("link"));
        ok = false;
    }
    ::unlink(temp.constData());
    return ok;
}

} // namespace os
