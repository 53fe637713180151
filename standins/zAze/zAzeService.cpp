// The reference batch service: what the library's batch channel talks to.
//
//   vuradorar.exe zAze AREAVER [FURTHER]
//
// One per application directory (the folder of this program): a second start
// finds the single-instance mutex "zAzeService" + key taken and exits with 3
// at once. It creates the request segment key + "read" and the reply segment
// key + "wirt" (10,485,912 bytes each) and then the window "zAze" + key, whose
// procedure takes each request out of the request segment as soon as it is
// woken (so the next writer may go on) and queues it for the main thread. The
// main thread answers in order: it writes the reply segment, sends the
// request id (UTF-16LE) to the client window named by the request's client id
// and waits for that window to answer before it writes the next one. Commands
// are listed in docs/standins.md. It ends after ten minutes without a message.
#include "platform/os/MessageWindow.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/Process.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/SingleInstanceMutex.h"
#include "platform/os/WordWait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 SegmentBytes = 0xA00098;
constexpr qint64 OffClientId = 0, OffClientLen = 64, OffRequestId = 68, OffRequestLen = 132, OffDataLen = 136,
                 OffData = 140, OffState = 0xA0008C, OffStatus = 0xA00090, OffCallback = 0xA00094;
constexpr int MaxData = 0xA00000;
constexpr int IdBytes = 64;
constexpr int IdleExitMs = 10 * 60 * 1000;
constexpr int ClientSendMs = 10000;

QString channelKey(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QString::fromLatin1(
        QCryptographicHash::hash(path.toLower().toUtf8(), QCryptographicHash::Md5).toHex().left(16));
}

quint32 readU32(const uchar* base, qint64 offset)
{
    quint32 v;
    std::memcpy(&v, base + offset, 4);
    return qFromLittleEndian(v);
}

void writeU32(uchar* base, qint64 offset, quint32 v)
{
    v = qToLittleEndian(v);
    std::memcpy(base + offset, &v, 4);
}

QByteArray readField(const uchar* base, qint64 offset, qint64 lengthOffset, int max)
{
    const int n = int(qMin<quint32>(readU32(base, lengthOffset), quint32(max)));
    return QByteArray(reinterpret_cast<const char*>(base + offset), n);
}

struct Request
{
    QByteArray client; // the client id: the class name of the client window
    QByteArray id;
    QByteArray data;
    bool callback = false;
    // Set for an envelope of the window channel: the answer goes by window
    // message to handle, with these keys.
    bool window = false;
    quint64 handle = 0;
    qint64 pid = 0;
    qint64 cpid = 0;
    bool sync = false;
    QString cmd;
};

class Service : public QObject
{
public:
    Service(const QString& key, const QStringList& args)
        : m_key(key)
        , m_args(args)
    {
    }

    bool start()
    {
        if (!m_request.create(m_key + QStringLiteral("read"), SegmentBytes) ||
            !m_reply.create(m_key + QStringLiteral("wirt"), SegmentBytes)) {
            std::fprintf(stderr, "vuradorar: %s%s\n", qPrintable(m_request.errorString()),
                         qPrintable(m_reply.errorString()));
            return false;
        }
        if (!m_writer.open(m_key + QStringLiteral("writer"))) {
            std::fprintf(stderr, "vuradorar: %s\n", qPrintable(m_writer.errorString()));
            return false;
        }
        // Segments joined from a service that died: only the service reads
        // the request segment and writes the reply segment, so a request
        // being read (1) or an answer being written (2) was left halfway.
        if (m_request.loadWord(OffState) == 1)
            m_request.storeWord(OffState, 0);
        if (m_reply.loadWord(OffState) == 2)
            m_reply.storeWord(OffState, 0);
        m_windowThread = QThread::create([this] { runWindow(); });
        m_windowThread->start();
        // Requests written before the window existed wait for a look.
        m_poll.setInterval(200);
        connect(&m_poll, &QTimer::timeout, this, [this] { takeRequest(); });
        m_poll.start();
        m_idle.setSingleShot(true);
        m_idle.setInterval(IdleExitMs);
        connect(&m_idle, &QTimer::timeout, qApp, &QCoreApplication::quit);
        m_idle.start();
        return true;
    }

    void stop()
    {
        m_window.destroy();
        if (m_windowThread) {
            m_windowThread->wait();
            delete m_windowThread;
            m_windowThread = nullptr;
        }
    }

private:
    void runWindow()
    {
        const bool made = m_window.create(QStringLiteral("zAze") + m_key, [this](const os::WindowMessage& m) {
            if (m.message == os::MsgClose) {
                // Asked to close (sitool batch stop, the verification's restart).
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
                return qint64(0);
            }
            if (m.message == os::MsgCopyData) {
                if (m.data.startsWith('{'))
                    takeEnvelope(m.data);
                else
                    takeRequest();
            }
            return qint64(0);
        });
        if (!made) {
            std::fprintf(stderr, "vuradorar: %s\n", qPrintable(m_window.errorString()));
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
            return;
        }
        os::WindowMessage m;
        while (m_window.getMessage(&m))
            m_window.dispatchMessage(m);
    }

    // Takes the request out of the request segment when one is there and
    // frees the segment for the next writer.
    void takeRequest()
    {
        QMutexLocker lock(&m_takeMutex);
        const quint32 state = m_request.loadWord(OffState);
        if (state == 2) {
            freeAbandonedWrite();
            return;
        }
        if (state != 4 && state != 5)
            return;
        m_request.storeWord(OffState, 1);
        const uchar* base = m_request.data();
        Request r;
        r.client = readField(base, OffClientId, OffClientLen, IdBytes);
        r.id = readField(base, OffRequestId, OffRequestLen, IdBytes);
        r.data = readField(base, OffData, OffDataLen, MaxData);
        r.callback = readU32(base, OffCallback) != 0;
        m_request.storeWord(OffState, 0);
        os::wakeWord(m_request.data() + OffState); // writers queued for the segment
        QMetaObject::invokeMethod(
            this, [this, r] { handle(r); }, Qt::QueuedConnection);
    }

    // A writer holds key + "writer" from its wait until it has stored 5: a
    // request segment in state 2 whose writer mutex is free was left halfway
    // by a writer that died, and nobody else would ever free it.
    void freeAbandonedWrite()
    {
        if (!m_writer.tryLock())
            return;
        if (m_request.loadWord(OffState) == 2) {
            std::fprintf(stderr, "vuradorar: request segment left in state 2 by a writer that ended; freed\n");
            m_request.storeWord(OffState, 0);
            os::wakeWord(m_request.data() + OffState);
        }
        m_writer.unlock();
    }

    // An envelope of the window channel: {"handle","guid","cookie","pid","sync","data"[,"cpid"]}.
    void takeEnvelope(const QByteArray& bytes)
    {
        const QJsonObject e = QJsonDocument::fromJson(bytes).object();
        Request r;
        r.window = true;
        r.handle = quint64(e.value(QStringLiteral("handle")).toVariant().toLongLong());
        r.pid = e.value(QStringLiteral("pid")).toVariant().toLongLong();
        r.cpid = e.value(QStringLiteral("cpid")).toVariant().toLongLong();
        r.sync = e.value(QStringLiteral("sync")).toBool();
        r.id = e.value(QStringLiteral("guid")).toString().toLatin1();
        r.client = e.value(QStringLiteral("cookie")).toString().toLatin1();
        const QJsonObject payload = e.value(QStringLiteral("data")).toObject();
        r.cmd = payload.value(QStringLiteral("cmd")).toString();
        r.data = QJsonDocument(payload).toJson(QJsonDocument::Compact);
        QMetaObject::invokeMethod(
            this, [this, r] { handle(r); }, Qt::QueuedConnection);
    }

    void handle(const Request& r)
    {
        if (r.window && m_hung)
            return;
        m_idle.start();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.data, &error);
        if (!doc.isObject()) {
            // Not a command object (for instance cut at the channel's limit):
            // say what arrived.
            answer(r, 400,
                   QJsonObject{{"bytes", r.data.size()},
                               {"md5", QString::fromLatin1(
                                           QCryptographicHash::hash(r.data, QCryptographicHash::Md5).toHex())}});
            return;
        }
        const QJsonObject obj = doc.object();
        const QString cmd = obj.value(QStringLiteral("cmd")).toString();
        const QJsonValue data = obj.value(QStringLiteral("data"));
        const QJsonObject in = data.toObject();
        if (cmd == QLatin1String("heartbeat")) {
            ++m_beats;
            m_clients.insert(in.value(QStringLiteral("uuid")).toString(),
                             in.value(QStringLiteral("pid")).toVariant().toLongLong());
            answer(r, 0, QJsonObject{{"beats", m_beats}});
            return;
        }
        ++m_requests;
        if (cmd == QLatin1String("echo")) {
            answer(r, 0, data);
        } else if (cmd == QLatin1String("delay")) {
            const int ms = qBound(0, in.value(QStringLiteral("ms")).toInt(), 60000);
            const QJsonValue payload = in.value(QStringLiteral("data"));
            QTimer::singleShot(ms, this, [this, r, payload] { answer(r, 0, payload); });
        } else if (cmd == QLatin1String("payload")) {
            const int size = qBound(0, in.value(QStringLiteral("size")).toInt(), MaxData);
            answer(r, 0, QString(size, QLatin1Char('x')));
        } else if (cmd == QLatin1String("status")) {
            const int status = in.contains(QStringLiteral("status")) ? in.value(QStringLiteral("status")).toInt() : 0;
            answer(r, status, statusObject(r));
        } else if (cmd == QLatin1String("notify")) {
            const int count = qBound(1, in.value(QStringLiteral("count")).toInt(1), 100);
            answer(r, 0, QJsonObject{{"queued", count}});
            const QJsonValue v = in.value(QStringLiteral("data"));
            QByteArray payload;
            if (v.isObject())
                payload = QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
            else if (v.isArray())
                payload = QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
            else
                payload = v.toString().toUtf8();
            for (int i = 0; i < count; ++i) {
                if (r.window)
                    message(r, QStringLiteral("notify"), 0, v);
                else
                    deliver(r.client, QByteArray("servicenotification"), payload, 0);
            }
        } else if (cmd == QLatin1String("broadcast") && r.window) {
            answer(r, 0, QJsonObject{{"queued", 1}});
            message(r, QStringLiteral("broadcast"), 1, in.value(QStringLiteral("data")));
        } else if (cmd == QLatin1String("hang")) {
            // From now on envelopes go unanswered; the window stays.
            answer(r, 0, QJsonValue(true));
            m_hung = true;
        } else if (cmd == QLatin1String("wrongid")) {
            Request other = r;
            other.id = QUuid::createUuid().toRfc4122().toHex();
            answer(other, 0, data);
        } else if (cmd == QLatin1String("silent")) {
            // No answer at all.
        } else if (cmd == QLatin1String("quit")) {
            answer(r, 0, QJsonValue(true));
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        } else {
            answer(r, 404, QStringLiteral("unknown command: ") + cmd);
        }
    }

    QJsonObject statusObject(const Request& r) const
    {
        return QJsonObject{{"pid", qint64(os::currentProcessId())},
                           {"args", QJsonArray::fromStringList(m_args)},
                           {"areaVer", m_args.value(2)},
                           {"further", m_args.value(3)},
                           {"key", m_key},
                           {"appDir", QCoreApplication::applicationDirPath()},
                           {"requests", m_requests},
                           {"beats", m_beats},
                           {"clients", m_clients.size()},
                           {"callback", r.callback}};
    }

    void answer(const Request& r, int code, const QJsonValue& data)
    {
        if (r.window) {
            sendEnvelope(r, QJsonObject{{"cmd", r.cmd},
                                        {"cpid", r.cpid},
                                        {"sync", r.sync},
                                        {"guid", QString::fromLatin1(r.id)},
                                        {"isbroad", 0},
                                        {"code", code},
                                        {"data", data}});
            return;
        }
        const QByteArray bytes =
            QJsonDocument(QJsonObject{{"code", code}, {"data", data}}).toJson(QJsonDocument::Compact);
        deliver(r.client, r.id, bytes, code);
    }

    // A message of the service's own to the window channel's client.
    void message(const Request& r, const QString& cmd, int isbroad, const QJsonValue& data)
    {
        sendEnvelope(r, QJsonObject{{"cmd", cmd},
                                    {"cpid", r.cpid},
                                    {"sync", false},
                                    {"guid", QString()},
                                    {"isbroad", isbroad},
                                    {"data", data}});
    }

    // Sends a JSON message to the client window named in the envelope, when
    // that window belongs to the process that sent the envelope.
    void sendEnvelope(const Request& r, const QJsonObject& obj)
    {
        if (r.handle == 0 || os::windowProcessId(r.handle) != r.pid)
            return;
        qint64 result = 0;
        os::sendMessage(r.handle, os::MsgCopyData, 0, 0, QJsonDocument(obj).toJson(QJsonDocument::Compact), &result,
                        ClientSendMs);
    }

    // Writes the reply segment and tells the client window; returns once the
    // client has read it (or did not answer within 10 s).
    void deliver(const QByteArray& client, const QByteArray& id, const QByteArray& bytes, int status)
    {
        QElapsedTimer t;
        t.start();
        for (quint32 st; (st = m_reply.loadWord(OffState)) != 0 && t.elapsed() < 5000;)
            os::waitWord(m_reply.data() + OffState, st, 20);
        m_reply.storeWord(OffState, 2);
        uchar* base = m_reply.data();
        const QByteArray data = bytes.left(MaxData);
        std::memcpy(base + OffClientId, client.constData(), size_t(qMin(client.size(), IdBytes)));
        writeU32(base, OffClientLen, quint32(qMin(client.size(), IdBytes)));
        std::memset(base + OffRequestId, 0, IdBytes);
        std::memcpy(base + OffRequestId, id.constData(), size_t(qMin(id.size(), IdBytes)));
        writeU32(base, OffRequestLen, quint32(qMin(id.size(), IdBytes)));
        std::memcpy(base + OffData, data.constData(), size_t(data.size()));
        writeU32(base, OffDataLen, quint32(data.size()));
        writeU32(base, OffStatus, quint32(status));
        writeU32(base, OffCallback, 0);
        m_reply.storeWord(OffState, 0);
        os::wakeWord(m_reply.data() + OffState);
        const quint64 window = os::findWindow(QString::fromLatin1(client));
        if (window == 0)
            return;
        const QString text = QString::fromLatin1(id);
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        qint64 result = 0;
        if (!os::sendMessage(window, os::MsgCopyData, 0, 0, utf16, &result, ClientSendMs)) {
            // Clients read the reply segment only while their window answers
            // this message: a send that failed (the client died while
            // reading) leaves nobody who would set the state back.
            if (m_reply.loadWord(OffState) == 1)
                m_reply.storeWord(OffState, 0);
        }
    }

    QString m_key;
    QStringList m_args;
    os::SharedMemory m_request;
    os::SharedMemory m_reply;
    os::NamedMutex m_writer; // key + "writer", taken by the clients' writers
    os::MessageWindow m_window;
    QThread* m_windowThread = nullptr;
    QMutex m_takeMutex;
    QTimer m_poll;
    QTimer m_idle;
    bool m_hung = false;
    qint64 m_requests = 0;
    qint64 m_beats = 0;
    QHash<QString, qint64> m_clients;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1) != QLatin1String("zAze")) {
        std::fprintf(stderr, "usage: vuradorar.exe zAze AREAVER [FURTHER]\n");
        return 2;
    }
    const QString key = channelKey(QCoreApplication::applicationDirPath());
    os::SingleInstanceMutex single;
    if (single.acquire(QStringLiteral("zAzeService") + key) != 0)
        return 3;
    Service service(key, args);
    if (!service.start())
        return 1;
    const int rc = app.exec();
    service.stop();
    return rc;
}
