/*
 * Writes one log record through LogManagement, then reads the log file back to check it. The
 * record is expected as the file's last line, after whatever prefix ends in ']'.
 */
#include "HostSteps.h"

#include "logging/LogManagement.h"

#include <QFile>

#include <cstdio>

namespace host {

bool writeLogRecord(QTextStream& out)
{
    LogManagement::SetVer(QStringLiteral("host1.0"));
    const QString text = QStringLiteral("sihost started");
    LogManagement::logRecord(1, text, 42);

    // Errors (kind 1) are always on: the record is the file's last line.
    const QString path = LogManagement::logFilePath(1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "sihost: no log file %s\n", qPrintable(path));
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    // split('\n') leaves an empty element after the final newline, so the record is the
    // second-to-last element. With fewer than two elements there is no record and last stays
    // empty.
    const QString last = lines.size() >= 2 ? QString::fromUtf8(lines.at(lines.size() - 2)) : QString();
    out << "log file: " << path.mid(path.lastIndexOf(QLatin1String("/log/")) + 1) << '\n';
    out << "log record:" << last.mid(last.indexOf(QLatin1Char(']')) + 1) << '\n';
    return last.endsWith(text + QStringLiteral(" 42"));
}

} // namespace host
