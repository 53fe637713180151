#pragma once
// One event log of the soak: lines "<ms since the epoch> <text>", each
// written and flushed at once, from any thread.

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace soak {

class Log
{
public:
    explicit Log(const QString& path)
        : m_file(path)
    {
        m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    }

    void line(const QString& text)
    {
        const QByteArray bytes = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + text.toUtf8() + '\n';
        QMutexLocker lock(&m_mutex);
        m_file.write(bytes);
        m_file.flush();
    }

private:
    QMutex m_mutex;
    QFile m_file;
};

// The client roles (soak_roles.cpp): soak ROLE INDEX LOGDIR [SOCKET].
int runRole(const QStringList& args);
// The driver (soak.cpp): soak drive SECONDS LOGDIR.
int runDrive(const QStringList& args);

} // namespace soak
