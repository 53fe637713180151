#include "platform/os/RuntimeDir.h"

#include "platform/os/OsLog.h"

#include <QByteArray>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace os {

Q_LOGGING_CATEGORY(lcOs, "kal.os")

namespace {

bool makePrivateDir(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::stat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // A folder that another user made for us is not ours to trust.
    if (st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0777) != 0700)
        ::chmod(p.constData(), 0700);
    return true;
}

} // namespace

QString runtimeDir()
{
    QString dir;
    const QByteArray explicitDir = qgetenv("KAL_RUNTIME_DIR");
    if (!explicitDir.isEmpty()) {
        dir = QFile::decodeName(explicitDir);
    } else {
        const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
        if (!xdg.isEmpty())
            dir = QFile::decodeName(xdg) + QStringLiteral("/kal");
        else
            dir = QStringLiteral("/tmp/kal-%1").arg(::getuid());
    }
    return makePrivateDir(dir) ? dir : QString();
}

QString runtimeSubDir(const QString& name)
{
    const QString root = runtimeDir();
    if (root.isEmpty())
        return QString();
    const QString dir = root + QLatin1Char('/') + name;
    return makePrivateDir(dir) ? dir : QString();
}

QString objectFileName(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return out;
}

} // namespace os
