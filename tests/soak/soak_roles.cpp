// The client roles of the soak (see soak.cpp). Each writes one line per event
// to its own log, flushed at once, so that a process killed at any moment
// leaves a readable account up to its death:
//
//   <ms> S <chan> <seq>                 request sent
//   <ms> A <chan> <seq> <elapsed>       its own answer came back
//   <ms> F <chan> <seq> <elapsed>       an empty answer (the documented failure)
//   <ms> M <chan> <seq> <elapsed>       an answer that belongs to someone else
//   <ms> G <chan> <seq>                 a late answer of a failed request
//   <ms> D <chan> <seq>                 an answer or delivery seen twice
//   <ms> N <chan> <seq> <index>         a notification or call-back of one request
//   <ms> W set <seq> <value>            a settings save of this process's own field
//   <ms> V set <seq> <value>            the field read back from the document
//   <ms> T set <seq>                    a document that was not whole JSON
//   <ms> H sent                         a heartbeat of the service channel
//   <ms> H seen <beats>                 at the end: the heartbeats the service counted
//   <ms> E                              the role ended normally
//
// Channels: svc (ServicesUtil), ntf and cbk (its notifications and
// call-backs), bat (zAzeUtil), win (zAzeMessage, main mode), rel (zAzeMessage
// relayed by a page process through the main program).
#include "SoakLog.h"

#include "../HttpUtil/BusBridge.h"
#include "HttpUtil/ServicesUtil.h"
#include "HttpUtil/zAzeMessage.h"
#include "HttpUtil/zAzeUtil.h"
#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/zudera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace soak {

namespace {

QString g_stopFile;

bool stopRequested()
{
    return QFile::exists(g_stopFile);
}

// A payload of its own: who asks, which request, and a padding of random
// length so that answers of different sizes cross.
QJsonObject payload(const QString& who, int seq)
{
    const int pad = int(QRandomGenerator::global()->bounded(4000));
    return QJsonObject{{"who", who}, {"seq", seq}, {"pad", QString(pad, QChar(u'a' + seq % 26))}};
}

// Classifies one answer to payload p into the log.
void judge(Log& log, const QString& chan, int seq, const QJsonObject& p, const QByteArray& answer, qint64 elapsed)
{
    if (answer.isEmpty()) {
        log.line(QStringLiteral("F %1 %2 %3").arg(chan).arg(seq).arg(elapsed));
        return;
    }
    const QJsonObject got = QJsonDocument::fromJson(answer).object().value(QStringLiteral("data")).toObject();
    log.line(QStringLiteral("%1 %2 %3 %4").arg(got == p ? "A" : "M", chan).arg(seq).arg(elapsed));
}

// Runs body(thread index) on n threads until the stop file appears, then
// quits the application.
void runWorkers(int n, const std::function<void(int)>& body, std::vector<std::unique_ptr<QThread>>& workers)
{
    auto left = std::make_shared<std::atomic<int>>(n);
    for (int t = 0; t < n; ++t) {
        workers.emplace_back(QThread::create([body, t, left] {
            body(t);
            if (--*left == 0)
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }));
        workers.back()->start();
    }
}

// ServicesUtil in shared-memory mode: echo requests (synchronous and
// asynchronous), notifications and call-backs, heartbeats on their own.
int runSvc(Log& log, const QString& who)
{
    ServicesUtil::InitServices();
    ServicesUtil* su = ServicesUtil::instance();
    QMutex mutex;
    QSet<int> answered, failed;
    QHash<QString, int> deliveries;
    auto deliver = [&](const char* chan, const QByteArray& bytes) {
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        const QJsonObject d = o.value(QStringLiteral("data")).toObject();
        const int seq = d.value(QStringLiteral("seq")).toInt();
        const int index = o.value(QStringLiteral("index")).toInt();
        if (d.value(QStringLiteral("who")).toString() != who) {
            log.line(QStringLiteral("M %1 %2 0").arg(chan).arg(seq));
            return;
        }
        QMutexLocker lock(&mutex);
        if (++deliveries[QStringLiteral("%1/%2/%3").arg(chan).arg(seq).arg(index)] > 1)
            log.line(QStringLiteral("D %1 %2").arg(chan).arg(seq));
        else
            log.line(QStringLiteral("N %1 %2 %3").arg(chan).arg(seq).arg(index));
    };
    QObject::connect(su, &ServicesUtil::doNotify, su, [&](const QByteArray& b) { deliver("ntf", b); });
    QObject::connect(su, &ServicesUtil::doHeartBeatSent, [&] { log.line(QStringLiteral("H sent")); });

    // A late answer of a request whose caller gave up comes as doGotMsg.
    QObject::connect(su, &ServicesUtil::doGotMsg, su, [&](const QJsonObject& o) {
        const QJsonObject d = o.value(QStringLiteral("data")).toObject();
        // The answer of a notify or call-back command carries no payload of
        // ours ({"queued": n}): late, for a request that already failed.
        if (!d.contains(QStringLiteral("who")))
            return log.line(QStringLiteral("G svc -1"));
        if (d.value(QStringLiteral("who")).toString() != who)
            return log.line(QStringLiteral("M svc %1 0").arg(d.value(QStringLiteral("seq")).toInt()));
        const int seq = d.value(QStringLiteral("seq")).toInt();
        QMutexLocker lock(&mutex);
        log.line(QStringLiteral("%1 svc %2").arg(failed.remove(seq) ? "G" : "D").arg(seq));
    });
    std::atomic<int> next{0};
    std::vector<std::unique_ptr<QThread>> workers;
    runWorkers(
        2,
        [&](int) {
            while (!stopRequested()) {
                const int seq = next++;
                const QJsonObject p = payload(who, seq);
                QJsonObject cmd{{"cmd", "echo"}, {"data", p}};
                QString chan = QStringLiteral("svc");
                std::function<QByteArray()> call = [&] { return ServicesUtil::MsgReplyLoop(cmd); };
                if (seq % 5 == 1) {
                    call = [&] { return ServicesUtil::AsyncReplyLoop(cmd); };
                } else if (seq % 5 == 2) {
                    cmd = QJsonObject{{"cmd", "notify"},
                                      {"data", QJsonObject{{"text", "soak"}, {"data", p}, {"count", 2}}}};
                    chan = QStringLiteral("svn");
                } else if (seq % 5 == 3) {
                    cmd = QJsonObject{{"cmd", "callback"}, {"data", QJsonObject{{"count", 2}, {"data", p}}}};
                    chan = QStringLiteral("svb");
                    call = [&] {
                        return ServicesUtil::MsgReplyObjCallLoop(cmd, [&](const QByteArray& b) { deliver("cbk", b); });
                    };
                }
                log.line(QStringLiteral("S %1 %2").arg(chan).arg(seq));
                QElapsedTimer t;
                t.start();
                const QByteArray answer = call();
                const qint64 ms = t.elapsed();
                if (chan == QLatin1String("svc")) {
                    judge(log, chan, seq, p, answer, ms);
                    QMutexLocker lock(&mutex);
                    (answer.isEmpty() ? failed : answered).insert(seq);
                } else if (answer.isEmpty()) {
                    log.line(QStringLiteral("F %1 %2 %3").arg(chan).arg(seq).arg(ms));
                } else {
                    const bool ok = QJsonDocument::fromJson(answer).object().value(QStringLiteral("code")).toInt() == 0;
                    log.line(QStringLiteral("%1 %2 %3 %4").arg(ok ? "A" : "M", chan).arg(seq).arg(ms));
                }
            }
        },
        workers);
    QCoreApplication::exec();
    for (auto& w : workers)
        w->wait();
    workers.clear();
    // What the service knows of this client: its heartbeats arrived.
    QJsonObject stats{{"cmd", "stats"}};
    const QJsonArray clients = QJsonDocument::fromJson(ServicesUtil::MsgReplyLoop(stats))
                                   .object()
                                   .value(QStringLiteral("data"))
                                   .toObject()
                                   .value(QStringLiteral("clients"))
                                   .toArray();
    for (const QJsonValue& c : clients) {
        if (c.toObject().value(QStringLiteral("pid")).toDouble() == double(QCoreApplication::applicationPid()))
            log.line(QStringLiteral("H seen %1").arg(c.toObject().value(QStringLiteral("beats")).toInt()));
    }
    ServicesUtil::ReleaseServices();
    return 0;
}

// zAzeUtil: echo requests from two threads.
int runBat(Log& log, const QString& who)
{
    zAzeUtil::InitServices();
    std::atomic<int> next{0};
    std::vector<std::unique_ptr<QThread>> workers;
    runWorkers(
        2,
        [&](int t) {
            while (!stopRequested()) {
                const int seq = next++;
                const QJsonObject p = payload(who, seq);
                QJsonObject cmd{{"cmd", "echo"}, {"data", p}};
                log.line(QStringLiteral("S bat %1").arg(seq));
                QElapsedTimer timer;
                timer.start();
                const QByteArray answer = t == 0 ? zAzeUtil::SyncReplyLoop(cmd) : zAzeUtil::AsynReplyLoop(cmd);
                judge(log, QStringLiteral("bat"), seq, p, answer, timer.elapsed());
            }
        },
        workers);
    QCoreApplication::exec();
    for (auto& w : workers)
        w->wait();
    workers.clear();
    zAzeUtil::ReleaseServices();
    return 0;
}

// zAzeMessage in main mode: its own echo requests, and the bus of one page
// process at a time carried over the local socket.
int runWinMain(Log& log, const QString& who, const QString& socketPath)
{
    zAzeMessage* channel = zAzeMessage::Instance();
    channel->VerificationService();
    QLocalServer::removeServer(socketPath);
    QLocalServer server;
    if (!server.listen(socketPath)) {
        log.line(QStringLiteral("X listen %1").arg(server.errorString()));
        return 1;
    }
    std::unique_ptr<BusBridge> bridge;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket* s = server.nextPendingConnection();
        bridge = std::make_unique<BusBridge>(BusBridge::MainSide, s);
        // The bridge writes to its socket: it goes before the socket does.
        BusBridge* b = bridge.get();
        QObject::connect(s, &QLocalSocket::disconnected, s, [&bridge, s, b] {
            if (bridge.get() == b)
                bridge.reset();
            s->deleteLater();
        });
    });
    std::atomic<int> next{0};
    std::vector<std::unique_ptr<QThread>> workers;
    bool workersDone = false;
    runWorkers(
        1,
        [&](int) {
            while (!stopRequested()) {
                const int seq = next++;
                const QJsonObject p = payload(who, seq);
                QJsonObject cmd{{"cmd", "echo"}, {"data", p}};
                log.line(QStringLiteral("S win %1").arg(seq));
                QElapsedTimer timer;
                timer.start();
                const QByteArray answer = channel->Send(cmd);
                judge(log, QStringLiteral("win"), seq, p, answer, timer.elapsed());
            }
        },
        workers);
    // Ends once its own sender is done and no page is connected (the page
    // ends on the stop file too), or 40 s after the stop file at the latest.
    QTimer check;
    QElapsedTimer sinceStop;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!stopRequested())
            return;
        if (!sinceStop.isValid())
            sinceStop.start();
        if (workersDone && (!bridge || sinceStop.elapsed() > 40000))
            QCoreApplication::quit();
    });
    check.start(100);
    QCoreApplication::exec();
    workersDone = true;
    QCoreApplication::exec();
    for (auto& w : workers)
        w->wait();
    workers.clear();
    bridge.reset();
    channel->CloseService();
    return 0;
}

// A page process: zAzeMessage in relay mode, its bus carried to the main
// program (runWinMain) over the local socket.
int runPage(Log& log, const QString& who, const QString& socketPath)
{
    zAzeMessage::Subroutine();
    zAzeMessage* channel = zAzeMessage::Instance();
    QLocalSocket socket;
    // The main program may be starting (or restarting): try for a while.
    QElapsedTimer connecting;
    connecting.start();
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000))
            break;
        if (connecting.elapsed() > 20000 || stopRequested()) {
            log.line(QStringLiteral("E"));
            return 0;
        }
        QThread::msleep(200);
    }
    BusBridge bridge(BusBridge::PluginSide, &socket);
    std::atomic<bool> mainGone{false};
    QObject::connect(&socket, &QLocalSocket::disconnected, [&] { mainGone = true; });
    std::atomic<int> next{0};
    std::vector<std::unique_ptr<QThread>> workers;
    runWorkers(
        1,
        [&](int) {
            while (!stopRequested() && !mainGone) {
                const int seq = next++;
                const QJsonObject p = payload(who, seq);
                QJsonObject cmd{{"cmd", "echo"}, {"data", p}};
                log.line(QStringLiteral("S rel %1").arg(seq));
                QElapsedTimer timer;
                timer.start();
                const QByteArray answer = channel->Send(cmd);
                // The relayed answer is the service's whole message: its
                // "data" is the echo.
                judge(log, QStringLiteral("rel"), seq, p, answer, timer.elapsed());
            }
        },
        workers);
    QCoreApplication::exec();
    for (auto& w : workers)
        w->wait();
    workers.clear();
    return 0;
}

// The settings store: this process owns one field of the user basic
// settings (by its index), saves a new value of it again and again, and
// reads the user option document back after each save.
int runSet(Log& log, int index)
{
    ProjectSettingHelper* store = ProjectSettingHelper::GetProjectSettingHelper();
    const QString path = SharedInterface::GetAppPath() + QString::fromUtf8(UserOptionConfigFilePath);
    const QString key = index == 0 ? QStringLiteral("FreeTime") : QStringLiteral("TimeInterval");
    int seq = 0;
    while (!stopRequested()) {
        ++seq;
        const int value = int(QCoreApplication::applicationPid() % 100000) * 1000 + seq % 1000;
        ProjectSettingSpace::BasicSettingsInfo basic = store->GetUserBasicSettingsInfo();
        (index == 0 ? basic.FreeTime : basic.TimeInterval) = value;
        store->SetUserBasicSettingsInfo(basic);
        log.line(QStringLiteral("S set %1").arg(seq));
        store->SaveUserSetting();
        log.line(QStringLiteral("W set %1 %2").arg(seq).arg(value));
        QFile f(path);
        QJsonParseError error{};
        const QJsonDocument doc =
            f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll(), &error) : QJsonDocument();
        if (!doc.isObject()) {
            log.line(QStringLiteral("T set %1").arg(seq));
            continue;
        }
        const QJsonValue v = doc.object().value(QStringLiteral("BasicSettings")).toObject().value(key);
        log.line(QStringLiteral("V set %1 %2").arg(seq).arg(v.isDouble() ? QString::number(v.toInt()) : "none"));
    }
    return 0;
}

} // namespace

int runRole(const QStringList& args)
{
    // soak ROLE INDEX LOGDIR [SOCKET]
    const QString role = args.value(1);
    const int index = args.value(2).toInt();
    const QString logDir = args.value(3);
    g_stopFile = logDir + QStringLiteral("/stop");
    const QString who = QStringLiteral("%1%2-%3").arg(role).arg(index).arg(QCoreApplication::applicationPid());
    Log log(logDir + QLatin1Char('/') + who + QStringLiteral(".log"));
    int rc = 2;
    if (role == QLatin1String("svc"))
        rc = runSvc(log, who);
    else if (role == QLatin1String("bat"))
        rc = runBat(log, who);
    else if (role == QLatin1String("win"))
        rc = runWinMain(log, who, args.value(4));
    else if (role == QLatin1String("page"))
        rc = runPage(log, who, args.value(4));
    else if (role == QLatin1String("set"))
        rc = runSet(log, index);
    if (rc == 0)
        log.line(QStringLiteral("E"));
    return rc;
}

} // namespace soak
