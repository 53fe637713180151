/*
 * Moves a file or folder into a trash on its own file system. trashFor picks the home trash when
 * the file shares its device, otherwise a trash at the mount point, creating its files and info
 * folders. moveToTrash then reserves a free name by creating the info file exclusively, writes it,
 * and renames the file into files. Nothing is copied; when the rename fails, the info file is
 * removed again.
 */
#include "platform/os/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// lstat examines a link itself, not what it points to.
bool lstatPath(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The device of path, or of its nearest existing ancestor; -1 when none.
qint64 deviceOf(QString path)
{
    struct stat st;
    while (!path.isEmpty()) {
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            return qint64(st.st_dev);
        // Walks up one component at a time: "/a/b" becomes "/a", then "/"; a relative name without
        // "/" ends empty and gives -1.
        const int cut = path.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0)
            path = cut == 0 && path.size() > 1 ? QStringLiteral("/") : QString();
        else
            path.truncate(cut);
    }
    return -1;
}

// A folder of ours for trash (created with mode 0700): it must be a real
// folder, not a link, and belong to this user.
bool ownFolder(const QString& path)
{
    struct stat st;
    if (!lstatPath(path, st)) {
        // EEXIST is accepted because another process may create the folder between the lstat and
        // the mkdir; the second lstat then reads what is there.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!lstatPath(path, st))
            return false;
    }
    // Because the result comes from lstat, a link to a folder fails S_ISDIR and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool prepareTrash(const QString& trash)
{
    // The trash folder is made first so that files and info can be made inside it; the first
    // failure stops the rest.
    return ownFolder(trash) && ownFolder(trash + QStringLiteral("/files")) &&
           ownFolder(trash + QStringLiteral("/info"));
}

QString dataHome()
{
    const QString value = qEnvironmentVariable("XDG_DATA_HOME");
    return value.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : value;
}

// The trash that takes a file of device on the file system mounted at top.
QString trashFor(qint64 device, const QString& absolute)
{
    const QString home = dataHome();
    // The device is looked up through the nearest existing ancestor because the data folder may
    // not exist yet. When it matches but cannot be prepared, no mount-point trash is tried.
    if (deviceOf(home) == device) {
        if (QDir().mkpath(home) && prepareTrash(home + QStringLiteral("/Trash")))
            return home + QStringLiteral("/Trash");
        return QString();
    }
    QString top = QStorageInfo(QFileInfo(absolute).absolutePath()).rootPath();
    if (top.isEmpty())
        return QString();
    if (!top.endsWith(QLatin1Char('/')))
        top += QLatin1Char('/');
    const QString uid = QString::number(::getuid());
    struct stat st;
    const QString shared = top + QStringLiteral(".Trash");
    // The shared .Trash counts only as a real folder with the sticky bit. Otherwise, or when the
    // per-user folder inside it fails, .Trash-<uid> is used.
    if (lstatPath(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString mine = shared + QLatin1Char('/') + uid;
        if (prepareTrash(mine))
            return mine;
    }
    const QString mine = top + QStringLiteral(".Trash-") + uid;
    return prepareTrash(mine) ? mine : QString();
}

} // namespace

bool moveToTrash(const QString& path, QString* trashedPath)
{
    if (path.isEmpty())
        return false;
    // cleanPath drops "." and ".." and a trailing "/", so "/tmp/x/" yields the name "x".
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat st;
    if (absolute == QLatin1String("/") || !lstatPath(absolute, st))
        return false;
    const QString trash = trashFor(qint64(st.st_dev), absolute);
    if (trash.isEmpty())
        return false;
    // A path inside the chosen trash is refused rather than trashed again.
    if (absolute == trash || absolute.startsWith(trash + QLatin1Char('/')))
        return false; // already in the trash

    const QString name = QFileInfo(absolute).fileName();
    const QByteArray info = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/") + "\nDeletionDate=" +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
                            "\n";
    // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on, up to "a.txt.9999".
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? name : name + QLatin1Char('.') + QString::number(n);
        const QString target = trash + QStringLiteral("/files/") + candidate;
        QFile infoFile(trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo"));
        // The info file, made exclusively, reserves the name.
        if (!infoFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        struct stat taken;
        // A file already at the target without this info file still blocks the name, so the
        // reservation is dropped.
        if (lstatPath(target, taken)) {
            infoFile.close();
            infoFile.remove();
            continue;
        }
        const bool written = infoFile.write(info) == info.size() && infoFile.flush();
        infoFile.close();
        if (!written ||
            std::rename(QFile::encodeName(absolute).constData(), QFile::encodeName(target).constData()) != 0) {
            // Removing the info file leaves no record that points at a file that never moved.
            infoFile.remove();
            return false;
        }
        if (trashedPath)
            *trashedPath = target;
        return true;
    }
    return false;
}

} // namespace os
