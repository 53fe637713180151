/*
 * Drives two outside services and ends only the processes this step started. sendServiceCommand
 * starts the background service and sends an echo command through ServicesUtil. sendBatchRequest
 * starts the batch service when none runs, waits for its window and sends an echo request through
 * zAzeUtil. Each step fails when no reply came or a started process could not be ended.
 */
#include "HostSteps.h"

#include "HttpUtil/Prepar.h"
#include "HttpUtil/ServicesUtil.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/WindowProbe.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>

namespace host {

namespace {

// The process ids of the reference background service of this installation.
QStringList backgroundServices()
{
    // filterTask narrows the ZIRovorad.exe processes to those tied to this application path, so a
    // copy from elsewhere is neither counted nor ended.
    QList<tasklist> list = Prepar::TaskList(QStringLiteral("ZIRovorad.exe"));
    Prepar::filterTask(&list, SharedInterface::GetAppPath());
    QStringList pids;
    for (const tasklist& t : qAsConst(list))
        pids << t.pid;
    return pids;
}

// Ends the processes of after that are not in before: those this program
// started. A service that ran already is left running.
bool endStarted(const QStringList& before, const QStringList& after, const char* what)
{
    bool ok = true;
    for (const QString& pid : after) {
        if (before.contains(pid))
            continue;
        if (!Prepar::shutDownProcess(pid)) {
            std::fprintf(stderr, "sihost: cannot end the %s (%s): %s\n", what, qPrintable(pid),
                         qPrintable(Prepar::GetError()));
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool sendServiceCommand(QTextStream& out)
{
    // This list is taken before the start, so a service that already ran is known to endStarted
    // and left running.
    const QStringList before = backgroundServices();
    // Starts ZIRovorad.exe of the application directory unless it runs.
    if (!ServicesUtil::StartUpService()) {
        std::fprintf(stderr, "sihost: the background service could not be started\n");
        return false;
    }
    ServicesUtil::InitServices();
    QJsonObject cmd{{QStringLiteral("cmd"), QStringLiteral("echo")},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("bill"), QStringLiteral("010101001")}}}};
    const QByteArray reply = ServicesUtil::MsgReplyLoop(cmd);
    // The services are released and the started process is ended before the reply is checked. An
    // empty reply therefore still cleans up.
    ServicesUtil::ReleaseServices();
    const bool ended = endStarted(before, backgroundServices(), "background service");
    if (reply.isEmpty()) {
        std::fprintf(stderr, "sihost: no reply from the background service\n");
        return false;
    }
    out << "service reply: " << QString::fromUtf8(reply) << '\n';
    // A reply whose cleanup failed still fails the step.
    return ended;
}

bool sendBatchRequest(QTextStream& out)
{
    Prepar::zAzeStartInit();
    const int running = Prepar::GetZAzePid();
    // A pid of 0 is taken as no batch service running, and only then is one started. running keeps
    // whether a service was already there.
    if (running == 0 && !Prepar::BeginzBat()) {
        std::fprintf(stderr, "sihost: the batch service could not be started: %s\n", qPrintable(Prepar::GetError()));
        return false;
    }
    // The service takes requests once its window is open.
    const QString window = QStringLiteral("zAze") + zAzeUtil::ChannelKey(SharedInterface::GetAppPath());
    QElapsedTimer waited;
    waited.start();
    // The loop polls every 20 ms. After 15000 ms it gives up, the request is skipped and answer
    // stays empty.
    while (WindowProbe::find(window) == 0 && waited.elapsed() < 15000)
        QThread::msleep(20);

    QByteArray answer;
    if (WindowProbe::find(window) != 0) {
        zAzeUtil::InitServices();
        QJsonObject request{
            {QStringLiteral("cmd"), QStringLiteral("echo")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("task"), QStringLiteral("recalculate")}}}};
        answer = zAzeUtil::SyncReplyLoop(request);
        zAzeUtil::ReleaseServices();
    }
    const int pid = Prepar::GetZAzePid();
    // The batch service is ended only when this step started it (running was 0) and a pid is still
    // found. Passing an empty before list makes endStarted end that one pid.
    const bool ended = running != 0 || pid == 0 || endStarted({}, {QString::number(pid)}, "batch service");
    if (answer.isEmpty()) {
        std::fprintf(stderr, "sihost: no answer from the batch service\n");
        return false;
    }
    out << "batch answer: " << QString::fromUtf8(answer) << '\n';
    return ended;
}

} // namespace host
