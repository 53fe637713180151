// sitool batch: the batch service of sitool's application directory (its own
// folder): start it once, show it, stop it, and send it one request through
// the batch channel.
#include "SitoolCommand.h"

#include "HttpUtil/Prepar.h"
#include "HttpUtil/zAzeMessage.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/WindowProbe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace {

// Upper bound in milliseconds for ensureRunning's wait on the service window. The wait applies
// both after a fresh start and when the service already runs, and the same number appears in the
// failure message.
constexpr int StartWaitMs = 15000;

// The window class is the fixed prefix followed by the channel key that zAzeUtil derives from
// SharedInterface::GetAppPath(). The class searched for therefore depends on the application
// folder.
QString serviceWindowClass()
{
    return QStringLiteral("zAze") + zAzeUtil::ChannelKey(SharedInterface::GetAppPath());
}

// Waits until the service answers on its window.
bool waitForWindow(int timeoutMs)
{
    // Polls every 20 ms while WindowProbe::find returns 0. The clock is checked only after a
    // failed probe, so the last probe can come up to about 20 ms past timeoutMs before false is
    // returned.
    QElapsedTimer t;
    t.start();
    while (WindowProbe::find(serviceWindowClass()) == 0) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Reads the value of the --timeout at args[i] into timeoutMs and steps i
// past it. 0, or the usage exit code when it is not a positive number
// (reported).
int readTimeout(sitool::Io& io, const QStringList& args, int& i, int& timeoutMs)
{
    // Example: with "--timeout 500" at args[i], timeoutMs becomes 500 and i moves onto "500", so
    // the caller's ++i goes on to the next argument. A missing value (args.value gives an empty
    // string), "abc", "0" or "-5" fail with the usage code and leave i unchanged.
    bool ok = false;
    timeoutMs = args.value(i + 1).toInt(&ok);
    if (!ok || timeoutMs <= 0)
        return io.usage(QStringLiteral("--timeout takes a positive number of milliseconds"));
    ++i;
    return 0;
}

// Reads the JSON argument into obj. 0, or the usage exit code when it is not
// a JSON object (reported).
int parseObject(sitool::Io& io, const QString& json, QJsonObject& obj)
{
    QJsonParseError error;
    // On a syntax error the document is null, so the isObject test rejects both bad syntax and
    // valid JSON that is an array or a scalar. The parser's own message is used only in the first
    // case.
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (!doc.isObject())
        return io.usage(QStringLiteral("JSON must be an object: ") + (error.error != QJsonParseError::NoError
                                                                          ? error.errorString()
                                                                          : QStringLiteral("not an object")));
    obj = doc.object();
    return 0;
}

// Starts the service unless it runs, and waits for its window. 0, or the
// exit code of a failure (reported).
int ensureRunning(sitool::Io& io, bool* started)
{
    // ensureRunning always calls zAzeStartInit, then isStartZaze, then BeginzBat only when needed.
    // The flag *started tells the caller whether this call launched the service, which "start"
    // uses to print "started" or "running".
    Prepar::zAzeStartInit();
    *started = false;
    if (!Prepar::isStartZaze()) {
        if (!Prepar::BeginzBat())
            return io.fail(QStringLiteral("cannot start the batch service: ") + Prepar::GetError());
        *started = true;
    }
    // The window wait also runs when the service was already running, so a service that is still
    // coming up is waited for in both cases.
    if (!waitForWindow(StartWaitMs))
        return io.fail(QStringLiteral("the batch service did not open its window within %1 ms").arg(StartWaitMs));
    return 0;
}

int runCall(const QStringList& args, sitool::Io& io)
{
    // Default wait for the reply when --timeout is absent.
    int timeoutMs = 10000;
    QString json;
    // args[0] is "call", so the scan starts at 1. The first non-option argument is the JSON and a
    // second one is a usage error. isNull, not isEmpty, marks "not seen yet", so an empty argument
    // still counts as the JSON and then fails in parseObject.
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--timeout")) {
            if (const int rc = readTimeout(io, args, i, timeoutMs))
                return rc;
        } else if (json.isNull()) {
            json = args.at(i);
        } else {
            return io.usage(QStringLiteral("usage: sitool batch call JSON [--timeout MS]"));
        }
    }
    if (json.isNull())
        return io.usage(QStringLiteral("usage: sitool batch call JSON [--timeout MS]"));
    // The JSON is checked before ensureRunning, so a malformed request never starts the service.
    QJsonObject obj;
    if (const int rc = parseObject(io, json, obj))
        return rc;
    bool started = false;
    if (const int rc = ensureRunning(io, &started))
        return rc;

    // Paired with ReleaseServices below, which runs on both the written and the unwritten path
    // before either result is reported.
    zAzeUtil::InitServices();
    zAzeUtil* channel = zAzeUtil::GetInstance();
    if (!channel)
        return io.fail(QStringLiteral("the batch channel could not be opened"));
    QueueShare* q = zAzeUtil::createQueue();
    // signal and reply are held as shared_ptr copies of the queue's members, so this function
    // keeps its own references to both for the wait and the read.
    std::shared_ptr<zAzeSignals> signal = q->signals_;
    QEventLoop loop;
    // The queued connection posts the quit through this thread's event loop. A doReplyMsg emitted
    // after the stage check but before exec starts is therefore still handled once the loop runs.
    QObject::connect(signal.get(), &zAzeSignals::doReplyMsg, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // The timer also quits the loop, so exec returns after at most timeoutMs either way. The two
    // outcomes are told apart afterwards only by whether the reply data is empty.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    const bool written = channel->writeSyncReply(obj, q);
    std::shared_ptr<ServiceReply> reply = q->reply;
    QByteArray answer;
    if (written) {
        bool done;
        {
            QMutexLocker lock(&zAzeUtil::mutexMsgs_);
            // The stage is read under zAzeUtil::mutexMsgs_, the lock also taken below for the
            // reply. A stage of 4 or more skips the wait; otherwise exec blocks until doReplyMsg
            // or the timer quits it.
            done = q->stage >= 4;
        }
        if (!done)
            loop.exec();
    }
    // lastError is read before ReleaseServices, after which the channel is not used again.
    const QString lastError = channel->lastError();
    {
        // The reply bytes are copied and q->kind is set inside one locked section.
        QMutexLocker lock(&zAzeUtil::mutexMsgs_);
        answer = reply->data;
        q->kind = 3;
    }
    zAzeUtil::ReleaseServices();
    if (!written)
        return io.fail(QStringLiteral("the request could not be written: ") + lastError);
    // An empty answer covers the timer firing first. Otherwise the raw reply is printed as UTF-8
    // text with a newline.
    if (answer.isEmpty())
        return io.fail(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
    io.out << QString::fromUtf8(answer) << '\n';
    return 0;
}

// Waits until the window channel's client window exists.
bool waitForClientWindow(zAzeMessage* channel)
{
    // Polls every 5 ms for up to 5 s until GetHandle is positive. The final call decides the
    // result, so a handle that appears right at the deadline still counts.
    QElapsedTimer t;
    t.start();
    while (channel->GetHandle() <= 0 && t.elapsed() < 5000)
        QThread::msleep(5);
    return channel->GetHandle() > 0;
}

int runSend(const QStringList& args, sitool::Io& io)
{
    const QString usage = QStringLiteral("usage: sitool batch send JSON [--async] [--timeout MS]");
    // send waits longer by default than call's 10 s.
    int timeoutMs = 30000;
    bool async = false;
    QString json;
    // The same scan as runCall, plus --async, which may appear anywhere among the arguments.
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--timeout")) {
            if (const int rc = readTimeout(io, args, i, timeoutMs))
                return rc;
        } else if (args.at(i) == QLatin1String("--async")) {
            async = true;
        } else if (json.isNull()) {
            json = args.at(i);
        } else {
            return io.usage(usage);
        }
    }
    if (json.isNull())
        return io.usage(usage);
    QJsonObject obj;
    if (const int rc = parseObject(io, json, obj))
        return rc;
    bool started = false;
    if (const int rc = ensureRunning(io, &started))
        return rc;
    // The channel from zAzeMessage::Instance is deleted by this function once sending is done.
    zAzeMessage* channel = zAzeMessage::Instance();
    if (!waitForClientWindow(channel))
        return io.fail(QStringLiteral("the client window could not be made"));
    if (async) {
        // With --async only SendAsyn's boolean is checked: no answer is read and timeoutMs goes
        // unused.
        const bool ok = channel->SendAsyn(obj);
        delete channel; // waits until the message has gone out
        if (!ok)
            return io.fail(QStringLiteral("the message could not be sent"));
        io.out << "sent\n";
        return 0;
    }
    // SendWait returns the answer bytes, and an empty result is reported as a timeout. The channel
    // is deleted before anything is printed.
    const QByteArray answer = channel->SendWait(obj, timeoutMs);
    delete channel;
    if (answer.isEmpty())
        return io.fail(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
    io.out << QString::fromUtf8(answer) << '\n';
    return 0;
}

// The verification's steps are info messages of the channel's category.
QTextStream* g_verifyOut = nullptr;
// Passes through only info messages of the "HttpUtil.zAzeMessage" category, and only while
// g_verifyOut is set. Every other message is dropped, because it does not forward to the previous
// handler. Each line is flushed so the steps appear as they happen.
void printSteps(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtInfoMsg && g_verifyOut && qstrcmp(context.category, "HttpUtil.zAzeMessage") == 0) {
        *g_verifyOut << message << '\n';
        g_verifyOut->flush();
    }
}

int runVerify(sitool::Io& io)
{
    zAzeMessage* channel = zAzeMessage::Instance();
    QEventLoop loop;
    bool completed = false;
    // completed is set only by doCompletion. doServiceLost and the 120 s timer end the loop
    // without it, which gives the failure exit.
    QObject::connect(channel, &zAzeMessage::doCompletion, &loop, [&] {
        completed = true;
        loop.quit();
    });
    QObject::connect(channel, &zAzeMessage::doServiceLost, &loop, &QEventLoop::quit);
    // Replaces runBatch's filter rules with ones that also let the channel category's info
    // messages through, since a filtered message never reaches printSteps.
    QLoggingCategory::setFilterRules(QStringLiteral("HttpUtil.*.debug=false\nkal.os.debug=false\n"
                                                    "HttpUtil.zAzeMessage.info=true"));
    g_verifyOut = &io.out;
    // The previous handler is restored and g_verifyOut cleared right after the loop, before the
    // channel is deleted, so messages from the deletion are not printed.
    const QtMessageHandler previous = qInstallMessageHandler(printSteps);
    channel->VerificationService();
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    qInstallMessageHandler(previous);
    g_verifyOut = nullptr;
    delete channel;
    if (!completed)
        return io.fail(QStringLiteral("the batch service does not answer"));
    io.out << "completed\n";
    return 0;
}

int runBatch(const QStringList& args, sitool::Io& io)
{
    // The channel's and the OS layer's debug lines are for logs, not for the
    // terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("HttpUtil.*.debug=false\nkal.os.debug=false"));
    const QString usage =
        QStringLiteral("usage: sitool batch start|status|stop|verify | sitool batch call JSON [--timeout MS] | "
                       "sitool batch send JSON [--async] [--timeout MS]");
    // With no arguments sub is empty and falls through to the final usage message. call and send
    // parse their own arguments; verify, start, status and stop take none, so extra arguments fail
    // the size check.
    const QString sub = args.value(0);
    if (sub == QLatin1String("call"))
        return runCall(args, io);
    if (sub == QLatin1String("send"))
        return runSend(args, io);
    if (sub == QLatin1String("verify") && args.size() == 1)
        return runVerify(io);
    if (args.size() != 1)
        return io.usage(usage);
    if (sub == QLatin1String("start")) {
        bool started = false;
        if (const int rc = ensureRunning(io, &started))
            return rc;
        // The pid is read after the window wait, so it belongs to the service whose window was
        // found.
        io.out << (started ? "started " : "running ") << Prepar::GetZAzePid() << '\n';
        return 0;
    }
    if (sub == QLatin1String("status")) {
        const int pid = Prepar::GetZAzePid();
        // status exits 1 when no service runs, so a script can test it; stop treats the same case
        // as success.
        if (pid == 0) {
            io.out << "not running\n";
            return 1;
        }
        io.out << pid << ' ' << Prepar::wmiclist(pid) << '\n';
        return 0;
    }
    if (sub == QLatin1String("stop")) {
        const int pid = Prepar::GetZAzePid();
        if (pid == 0) {
            io.out << "not running\n";
            return 0;
        }
        // closeService takes the pid as a string; on failure Prepar::GetError supplies the reason.
        if (!Prepar::closeService(QString::number(pid)))
            return io.fail(QStringLiteral("cannot stop %1: %2").arg(pid).arg(Prepar::GetError()));
        io.out << "stopped " << pid << '\n';
        return 0;
    }
    return io.usage(usage);
}

} // namespace

SITOOL_COMMAND("batch", "batch start|status|stop|verify|call|send",
               "the batch service of this directory; requests to it", runBatch)
