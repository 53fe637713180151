/*
 * Reads this process's memory figures and any process's processor time from /proc. processMemory
 * takes VmRSS and VmHWM from the status file and turns them into bytes through kilobytes.
 * processCpuNs sums the first schedstat field over the thread folders of the process.
 */
#include "platform/os/ProcessMemory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

namespace os {

namespace {

// "VmRSS:\t   1234 kB" -> 1234 * 1024; -1 when the line is not a figure in kB.
qint64 kilobytes(const QByteArray& rest)
{
    // simplified collapses the tab and spaces, so "\t   1234 kB" becomes "1234 kB" and splits into
    // ["1234","kB"].
    const QList<QByteArray> parts = rest.simplified().split(' ');
    if (parts.size() != 2 || parts[1] != "kB")
        return -1;
    bool ok = false;
    const qint64 kb = parts[0].toLongLong(&ok);
    return ok && kb >= 0 ? kb * 1024 : -1;
}

} // namespace

bool processMemory(ProcessMemory& memory)
{
    memory = ProcessMemory();
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // /proc files report size 0; readAll() then reads until the end.
    const QList<QByteArray> lines = status.readAll().split('\n');
    qint64 rss = -1;
    qint64 hwm = -1;
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmRSS:"))
            rss = kilobytes(line.mid(6));
        else if (line.startsWith("VmHWM:"))
            hwm = kilobytes(line.mid(6));
    }
    if (rss < 0 || hwm < 0)
        return false;
    memory.currentBytes = rss;
    // qMax keeps the peak from ever being reported below the current figure.
    memory.peakBytes = qMax(hwm, rss);
    return true;
}

qint64 processCpuNs(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // No thread folders means no such process, or one that cannot be listed.
    if (pid <= 0 || threads.isEmpty())
        return -1;
    qint64 total = 0;
    for (const QString& t : threads) {
        QFile f(tasks + QLatin1Char('/') + t + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

} // namespace os
