#include "platform/os/RuntimeDir.h"

#include "platform/os/OsLog.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace os {

Q_LOGGING_CATEGORY(lcOs, "kal.os")

namespace {

// Makes the folder at path with mode 0700 when it is missing. An existing
// folder is used only when it belongs to this user and is private (no bit
// for group or others): a shared folder such as /tmp, or one that another
// user made for us, is refused rather than changed.
bool makePrivateDir(const QString& path, QString* error)
{
    auto refuse = [&](const QString& why) {
        const QString text = QStringLiteral("runtime folder %1: %2").arg(path, why);
        qCWarning(lcOs).noquote() << text;
        if (error)
            *error = text;
        return false;
    };
    const QByteArray p = QFile::encodeName(path);
    bool made = ::mkdir(p.constData(), 0700) == 0;
    if (!made && errno != EEXIST)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st;
    if (::stat(p.constData(), &st) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("not a folder"));
    if (st.st_uid != ::getuid())
        return refuse(QStringLiteral("belongs to user %1, not to this user (%2)").arg(st.st_uid).arg(::getuid()));
    if (made && (st.st_mode & 07777) != 0700) {
        // Our own new folder, narrowed or widened by the umask.
        ::chmod(p.constData(), 0700);
    } else if (!made && (st.st_mode & 077) != 0) {
        return refuse(QStringLiteral("mode %1 lets others in (it must grant nothing to group and others)")
                          .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    return true;
}

} // namespace

QString runtimeDir(QString* error)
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
    return makePrivateDir(dir, error) ? dir : QString();
}

QString runtimeSubDir(const QString& name, QString* error)
{
    const QString root = runtimeDir(error);
    if (root.isEmpty())
        return QString();
    const QString dir = root + QLatin1Char('/') + name;
    return makePrivateDir(dir, error) ? dir : QString();
}

QString objectFileName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const ushort u = name.at(i).unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        out += keep ? QChar(u) : QLatin1Char('_');
        // A character beyond U+FFFF is a surrogate pair: one character, one "_".
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && QChar::isLowSurrogate(name.at(i + 1).unicode()))
            ++i;
    }
    return out;
}

} // namespace os
