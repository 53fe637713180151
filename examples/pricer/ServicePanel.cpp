/*
 * Starts, watches and ends two helper processes of the installation: a background service reached
 * through ServicesUtil and a batch service reached through zAzeUtil. start() launches what is not
 * already running, then a 50 ms timer waits for the batch service's window before its client is
 * set up. sendCommand() talks to whichever clients are ready, and every state text or reply leaves
 * as a signal. stop(), which the destructor also calls, asks only the processes this program
 * started to quit and ends any that outlive a short wait.
 */
#include "ServicePanel.h"

#include "HttpUtil/Prepar.h"
#include "HttpUtil/ServicesUtil.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/WindowProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

namespace {

// The process ids of the background services of this installation.
QStringList backgroundServices()
{
    // Every process of that image name is listed, then the list is narrowed with the application
    // path, so the pids gathered here belong to this installation's check.
    QList<tasklist> list = Prepar::TaskList(QStringLiteral("ZIRovorad.exe"));
    Prepar::filterTask(&list, SharedInterface::GetAppPath());
    QStringList pids;
    for (const tasklist& t : qAsConst(list))
        pids << t.pid;
    return pids;
}

// The window name whose appearance waitForBatchWindow() takes as the batch service being ready;
// its key is derived from the application path.
QString batchWindow()
{
    return QStringLiteral("zAze") + zAzeUtil::ChannelKey(SharedInterface::GetAppPath());
}

} // namespace

ServicePanel::ServicePanel(QObject* parent)
    : QObject(parent)
    , m_backgroundState(QStringLiteral("未启动"))
    , m_batchState(QStringLiteral("未启动"))
    , m_batchPoll(new QTimer(this))
{
    // Checked every 50 ms; with the 15000 ms limit in waitForBatchWindow() that is about 300
    // checks before it gives up.
    m_batchPoll->setInterval(50);
    connect(m_batchPoll, &QTimer::timeout, this, &ServicePanel::waitForBatchWindow);
}

ServicePanel::~ServicePanel()
{
    stop();
}

void ServicePanel::start()
{
    // Taken before anything is started so that stop() can tell the added pids from those already
    // running; e.g. {100} before and {100, 204} at stop ends only 204.
    m_servicesBefore = backgroundServices();
    if (ServicesUtil::StartUpService()) {
        ServicesUtil::InitServices();
        if (ServicesUtil* client = ServicesUtil::instance()) {
            connect(client, &ServicesUtil::doNotify, this, [this](const QByteArray& bytes) {
                emit notification(QStringLiteral("后台服务通知: ") + QString::fromUtf8(bytes));
            });
        }
        const QStringList now = backgroundServices();
        setBackground(QStringLiteral("运行 (%1)").arg(now.join(QLatin1Char(','))));
    } else {
        setBackground(QStringLiteral("无法启动"));
    }

    Prepar::zAzeStartInit();
    // A nonzero pid means the batch service already runs: it is not launched and stop() leaves it
    // alone, but its window is still awaited below.
    m_batchRanBefore = Prepar::GetZAzePid() != 0;
    if (!m_batchRanBefore && !Prepar::BeginzBat()) {
        setBatch(QStringLiteral("无法启动: ") + Prepar::GetError());
        // Returning here leaves the poll off and m_batchReady false, so sendCommand() and stop()
        // never use the batch client.
        return;
    }
    // The service takes requests once its window is open.
    setBatch(QStringLiteral("启动中"));
    // Started just before the poll so every elapsed() read in waitForBatchWindow() counts from
    // this launch.
    m_batchWait.start();
    m_batchPoll->start();
}

void ServicePanel::waitForBatchWindow()
{
    // The client is set up only once the window exists, since the service takes requests only
    // then.
    if (WindowProbe::find(batchWindow()) != 0) {
        m_batchPoll->stop();
        zAzeUtil::InitServices();
        m_batchReady = true;
        // The process table is read again because the pid may still have been zero when start()
        // launched the service.
        Prepar::zAzeStartInit();
        setBatch(QStringLiteral("运行 (%1)").arg(Prepar::GetZAzePid()));
    } else if (m_batchWait.elapsed() > 15000) {
        m_batchPoll->stop();
        setBatch(QStringLiteral("没有响应"));
    }
}

void ServicePanel::sendCommand()
{
    QJsonObject notify{
        {QStringLiteral("cmd"), QStringLiteral("notify")},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("text"), QStringLiteral("计算进度")},
                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("step"), QStringLiteral("汇总")}}},
                     {QStringLiteral("count"), 3}}}};
    // Sent even when the background service could not be started; an empty reply shows as a
    // placeholder.
    const QByteArray reply = ServicesUtil::MsgReplyLoop(notify);
    emit notification(QStringLiteral("后台服务回复: ") +
                      (reply.isEmpty() ? QStringLiteral("(无)") : QString::fromUtf8(reply)));
    if (m_batchReady) {
        QJsonObject status{
            {QStringLiteral("cmd"), QStringLiteral("echo")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("task"), QStringLiteral("recalculate")}}}};
        const QByteArray answer = zAzeUtil::SyncReplyLoop(status);
        emit notification(QStringLiteral("批处理服务回复: ") +
                          (answer.isEmpty() ? QStringLiteral("(无)") : QString::fromUtf8(answer)));
    }
}

void ServicePanel::stop()
{
    // The destructor calls stop() as well, so a second call must not send quit or end processes
    // again.
    if (m_stopped)
        return;
    m_stopped = true;
    m_batchPoll->stop();
    // A service this program started is asked to quit, so that it closes its
    // window and shared memory itself; one that ran before is left running.
    Prepar::zAzeStartInit(); // a fresh look at the process table
    const int batch = Prepar::GetZAzePid();
    QStringList started;
    for (const QString& pid : backgroundServices()) {
        if (!m_servicesBefore.contains(pid))
            started << pid;
    }
    QJsonObject quit{{QStringLiteral("cmd"), QStringLiteral("quit")}};
    // The background service is asked to quit only when this program added at least one of its
    // processes.
    if (!started.isEmpty())
        ServicesUtil::MsgReplyLoop(quit);
    if (m_batchReady && !m_batchRanBefore && batch != 0)
        zAzeUtil::SyncReplyLoop(quit);
    ServicesUtil::ReleaseServices();
    zAzeUtil::ReleaseServices();

    // Ended at once when they have not quit within a few seconds.
    if (batch != 0 && !m_batchRanBefore)
        started << QString::number(batch);
    QElapsedTimer waited;
    waited.start();
    const auto running = [&started] {
        QStringList alive;
        for (const QString& pid : qAsConst(started)) {
            if (Prepar::wmiclist(pid.toInt()).size() > 0)
                alive << pid;
        }
        return alive;
    };
    QStringList alive = running();
    // Checks every 20 ms for up to 5000 ms; a pid counts as alive while wmiclist reports any entry
    // for it.
    while (!alive.isEmpty() && waited.elapsed() < 5000) {
        QThread::msleep(20);
        alive = running();
    }
    // Whatever still runs after the wait is ended at once.
    for (const QString& pid : qAsConst(alive))
        Prepar::shutDownProcess(pid);
}

// Both setters emit stateChanged() even when the text does not change.
void ServicePanel::setBackground(const QString& state)
{
    m_backgroundState = state;
    emit stateChanged();
}

void ServicePanel::setBatch(const QString& state)
{
    m_batchState = state;
    emit stateChanged();
}
