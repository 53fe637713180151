#pragma once
// Starts the test's peer program (ospeer, built beside the test) and reads
// the lines it prints.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

class PeerProcess
{
public:
    ~PeerProcess() { stop(); }

    static QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/ospeer"); }

    // maxDescriptors > 0 starts the peer with that limit of open descriptors
    // (through the shell's ulimit, which then runs the peer in its place).
    bool start(const QStringList& args, int maxDescriptors = 0)
    {
        if (maxDescriptors > 0) {
            m_process.setProgram(QStringLiteral("/bin/sh"));
            m_process.setArguments(QStringList{QStringLiteral("-c"),
                                               QStringLiteral("ulimit -n %1 && exec \"$0\" \"$@\"").arg(maxDescriptors),
                                               program()} +
                                   args);
        } else {
            m_process.setProgram(program());
            m_process.setArguments(args);
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(5000);
    }

    // The next line printed, or "" after timeoutMs.
    QByteArray nextLine(int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine()) {
            const int left = timeoutMs - int(timer.elapsed());
            if (left <= 0 || (!m_process.waitForReadyRead(left) && m_process.state() != QProcess::Running))
                break;
        }
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }

    qint64 pid() const { return m_process.processId(); }

    // SIGKILL, then reap.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Closes its standard input (which ends it) and waits.
    bool finish(int timeoutMs = 5000)
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(timeoutMs);
    }

    int exitCode() const { return m_process.exitCode(); }
    QProcess& process() { return m_process; }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(2000))
                kill();
        }
    }

private:
    QProcess m_process;
};
