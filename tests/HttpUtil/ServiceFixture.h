#pragma once
// The reference background service as a real separate process for the
// service-client tests, and direct access to its slots for the checks that
// must see what lies in them.

#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <cstring>

namespace svctest {

constexpr qint64 SlotSize = 0xA00094;
constexpr qint64 KeyOffset = 64, LengthOffset = 128, PayloadOffset = 132;
constexpr qint64 StateOffset = 0xA00084, KindOffset = 0xA00088;

// The service executable beside the test program (its application directory).
inline QString servicePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ZIRovorad.exe");
}

// Runs ZIRovorad.exe until stop() or destruction (which kills it).
class Service
{
public:
    ~Service() { stop(); }

    // Starts it and waits until it serves; false with the reason in error.
    bool start(const QStringList& args = {})
    {
        m_proc.setProgram(servicePath());
        m_proc.setArguments(args);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        if (!m_proc.waitForStarted(10000)) {
            error = m_proc.errorString();
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (!m_proc.canReadLine() && t.elapsed() < 15000)
            m_proc.waitForReadyRead(200);
        const QByteArray line = m_proc.readLine();
        if (!line.startsWith("ZIRovorad: serving")) {
            error = QStringLiteral("the service did not start: ") + QString::fromUtf8(line);
            return false;
        }
        return true;
    }
    // Kills it (SIGKILL) and waits for its end.
    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.kill();
        m_proc.waitForFinished(10000);
    }
    qint64 pid() const { return m_proc.processId(); }

    QString error;

private:
    QProcess m_proc;
};

// Processes events until pred() holds or timeoutMs passes.
template <typename Pred> bool waitFor(Pred pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// One slot opened from outside, as another party sees it.
struct SlotView
{
    os::SharedMemory mem;
    os::NamedMutex mutex;

    bool open(const char* mapping, const char* mutexName)
    {
        return mem.open(QString::fromLatin1(mapping)) && mutex.open(QString::fromLatin1(mutexName));
    }
    quint32 state() const { return mem.loadWord(StateOffset); }
    QByteArray key() const
    {
        const char* p = reinterpret_cast<const char*>(mem.data() + KeyOffset);
        return QByteArray(p, int(qstrnlen(p, 64)));
    }
    QByteArray id() const
    {
        const char* p = reinterpret_cast<const char*>(mem.data());
        return QByteArray(p, int(qstrnlen(p, 32)));
    }
    QByteArray payload() const
    {
        qint32 n;
        std::memcpy(&n, mem.data() + LengthOffset, 4);
        return QByteArray(reinterpret_cast<const char*>(mem.data() + PayloadOffset), n);
    }
    // Writes an entry as its writer would, under the slot's mutex.
    void put(const QByteArray& id, const QByteArray& key, const QByteArray& payload, quint32 state, qint32 kind = 0)
    {
        mutex.lock(30000);
        uchar* d = mem.data();
        std::memset(d, 0, 128);
        std::memcpy(d, id.constData(), size_t(id.size()));
        std::memcpy(d + KeyOffset, key.constData(), size_t(key.size()));
        const qint32 n = payload.size();
        std::memcpy(d + LengthOffset, &n, 4);
        std::memcpy(d + PayloadOffset, payload.constData(), size_t(n));
        std::memcpy(d + KindOffset, &kind, 4);
        mem.storeWord(StateOffset, state);
        mutex.unlock();
    }
};

inline QJsonObject parse(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace svctest
