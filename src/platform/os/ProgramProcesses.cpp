// The processes of one program file: the image name narrows the list
// (os::listProcesses), the executable's path decides.
#include "platform/os/ProgramProcesses.h"

#include "platform/os/Process.h"

#include <QFile>
#include <QFileInfo>

namespace os {

namespace {

const QLatin1String deletedSuffix(" (deleted)");

QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

} // namespace

QString processExecutablePath(qint64 pid)
{
    if (pid <= 0)
        return QString();
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (exe.endsWith(deletedSuffix))
        exe.chop(deletedSuffix.size());
    return exe;
}

QList<qint64> listProgramProcesses(const QString& programPath)
{
    QList<qint64> pids;
    if (programPath.isEmpty())
        return pids;
    const QString target = canonical(programPath);
    const QString imageName = QFileInfo(target).fileName();
    for (const ProcessInfo& p : listProcesses(imageName)) {
        const QString exe = processExecutablePath(p.pid);
        // The kernel reports the resolved path; a program file reached
        // through a link of its folder is compared after resolving too.
        if (!exe.isEmpty() && (exe == target || canonical(exe) == target))
            pids << p.pid;
    }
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

} // namespace os
