#pragma once
// The local HTTP(S) server of the request-builder tests and benchmark
// (http_server.py, started with Python on 127.0.0.1 at a free port): it
// records every request it receives and answers what the test stores.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class LocalHttpServer
{
public:
    // Starts the server with its record file and answers in folder dir;
    // extra arguments such as {"--cert", c, "--key", k}. False when it does
    // not report its port within 20 s (error() says why).
    bool start(const QString& dir, const QStringList& extra = QStringList())
    {
        m_dir = dir;
        QDir().mkpath(dir + QStringLiteral("/answers"));
        m_process.reset(new QProcess);
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start(QStringLiteral("python3"),
                         QStringList{QStringLiteral(SI_HTTP_SERVER_SCRIPT), QStringLiteral("--record"), recordPath(),
                                     QStringLiteral("--answers"), dir + QStringLiteral("/answers")} +
                             extra);
        if (!m_process->waitForStarted(20000)) {
            m_error = m_process->errorString();
            return false;
        }
        QByteArray line;
        while (!line.contains('\n')) {
            if (!m_process->waitForReadyRead(20000)) {
                m_error = QStringLiteral("no port: ") + QString::fromUtf8(m_process->readAllStandardError());
                return false;
            }
            line += m_process->readAllStandardOutput();
        }
        const QList<QByteArray> words = line.trimmed().split(' ');
        m_port = words.size() == 2 && words.at(0) == "PORT" ? words.at(1).toUShort() : 0;
        return m_port != 0;
    }

    ~LocalHttpServer()
    {
        if (m_process) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    // "http://127.0.0.1:<port>" (or https).
    QString base(bool tls = false) const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_port);
    }
    QString recordPath() const { return m_dir + QStringLiteral("/requests.jsonl"); }

    // The answer of /answer/<name>: status and body text.
    void answer(const QString& name, int status, const QString& body) const
    {
        QFile f(m_dir + QStringLiteral("/answers/") + name);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QJsonDocument(QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), body}})
                        .toJson(QJsonDocument::Compact));
    }

    // Every request recorded so far, oldest first.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> list;
        QFile f(recordPath());
        if (!f.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                list << QJsonDocument::fromJson(line).object();
        return list;
    }

    // Forgets the recorded requests.
    void clearRequests() const { QFile::remove(recordPath()); }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_dir;
    QString m_error;
    quint16 m_port = 0;
};
