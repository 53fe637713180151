#pragma once
// The scratch folder of a fuzz target: in memory where there is a memory file
// system (the writers sync to disk on every commit), one per process.
//
// It is an object with static storage, so the normal end of a run (libFuzzer
// ends with exit()) removes it. A run that ends abnormally (a finding, a
// time-out, a kill) cannot; its folder carries its process id, and the next
// run of the same target removes the folders of processes that no longer run.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

namespace fuzztmp {

inline QString base()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

// Removes base()/prefix-PID-* of processes that have ended.
inline void sweepStale(const QString& prefix)
{
    const QRegularExpression re(QStringLiteral("^%1-(\\d+)-").arg(QRegularExpression::escape(prefix)));
    const QFileInfoList entries =
        QDir(base()).entryInfoList({prefix + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QRegularExpressionMatch m = re.match(e.fileName());
        if (m.hasMatch() && !QFileInfo::exists(QStringLiteral("/proc/") + m.captured(1)))
            QDir(e.absoluteFilePath()).removeRecursively();
    }
}

// The process's folder base()/prefix-PID-XXXXXX, made on the first call.
inline QTemporaryDir& dir(const QString& prefix)
{
    static QTemporaryDir d = [&prefix] {
        sweepStale(prefix);
        return QTemporaryDir(
            QStringLiteral("%1/%2-%3-XXXXXX").arg(base(), prefix).arg(QCoreApplication::applicationPid()));
    }();
    return d;
}

} // namespace fuzztmp
