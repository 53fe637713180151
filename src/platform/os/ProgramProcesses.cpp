// The processes of one program file. Only the link /proc/<pid>/exe of each
// process is read (one readlink a process): a synchronous HTTP answer asks
// this every time, so it must stay cheap.
#include "platform/os/ProgramProcesses.h"

#include "platform/os/Process.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

const char deletedSuffix[] = " (deleted)";

// The target of /proc/<pid>/exe as bytes; empty when it cannot be read.
QByteArray exeLink(const char* pidText)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%s/exe", pidText);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target))
        return QByteArray();
    QByteArray path(target, static_cast<int>(n));
    if (path.endsWith(deletedSuffix))
        path.chop(static_cast<int>(sizeof deletedSuffix) - 1);
    return path;
}

bool allDigits(const char* s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

} // namespace

QString processExecutablePath(qint64 pid)
{
    if (pid <= 0)
        return QString();
    return QFile::decodeName(exeLink(QByteArray::number(pid).constData()));
}

QList<qint64> listProgramProcesses(const QString& programPath)
{
    QList<qint64> pids;
    if (programPath.isEmpty())
        return pids;
    // The kernel shows the resolved path of the executable.
    QString resolved = QFileInfo(programPath).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = QFileInfo(programPath).absoluteFilePath(); // a program file removed while it runs
    const QByteArray target = QFile::encodeName(resolved);

    DIR* proc = ::opendir("/proc");
    if (!proc)
        return pids;
    while (dirent* e = ::readdir(proc)) {
        if (!allDigits(e->d_name))
            continue;
        if (exeLink(e->d_name) == target)
            pids << QByteArray(e->d_name).toLongLong();
    }
    ::closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

int terminateProgram(const QString& programPath, int timeoutMs, QString* error)
{
    int ended = 0;
    QStringList failures;
    for (qint64 pid : listProgramProcesses(programPath)) {
        QString why;
        if (terminateProcess(pid, &why) && waitForProcessEnd(pid, timeoutMs))
            ++ended;
        else
            failures << QStringLiteral("%1: %2").arg(pid).arg(why.isEmpty() ? QStringLiteral("still running") : why);
    }
    if (error)
        *error = failures.join(QStringLiteral("; "));
    return ended;
}

bool processHoldsFile(qint64 pid, const QString& path)
{
    struct stat wanted;
    if (pid <= 0 || ::stat(QFile::encodeName(path).constData(), &wanted) != 0)
        return false;
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool held = false;
    while (const dirent* e = ::readdir(dir)) {
        if (!allDigits(e->d_name))
            continue;
        struct stat st;
        const QByteArray fd = folder + '/' + e->d_name;
        if (::stat(fd.constData(), &st) == 0 && st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino) {
            held = true;
            break;
        }
    }
    ::closedir(dir);
    return held;
}

} // namespace os
