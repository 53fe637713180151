// sitool service: talks to the background service through the service client.
#include "SitoolCommand.h"

#include "HttpUtil/ServicesUtil.h"
#include "platform/os/ProgramProcesses.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

namespace {

const char* const Usage = "usage: sitool service call JSON [--async] [--library] [--timeout MS] | sitool service "
                          "start | sitool service watch [--seconds N]";

// The parsed value is written even when rejected. "0", "-5" and "abc" all return false.
bool positive(const QString& text, int* value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value > 0;
}

int runCall(const QStringList& args, sitool::Io& io)
{
    if (args.isEmpty())
        return io.usage(QString::fromLatin1(Usage));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(args.at(0).toUtf8(), &error);
    // A valid JSON array is refused just like broken JSON.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return io.usage(QStringLiteral("JSON must be a command object such as {\"cmd\":\"echo\",\"data\":1}"));
    bool async = false, library = false;
    int timeoutMs = 5000;
    // The JSON is the first word and options follow it. A valid --timeout is passed to
    // SetReplyTimeout and also kept for the no-reply message.
    for (int i = 1; i < args.size(); ++i) {
        int ms = 0;
        if (args.at(i) == QLatin1String("--async"))
            async = true;
        else if (args.at(i) == QLatin1String("--library"))
            library = true;
        else if (args.at(i) == QLatin1String("--timeout") && i + 1 < args.size() && positive(args.at(i + 1), &ms))
            ServicesUtil::SetReplyTimeout(ms), timeoutMs = ms, ++i;
        else if (args.at(i) == QLatin1String("--timeout"))
            return io.usage(QStringLiteral("--timeout takes a positive number of milliseconds"));
        else
            return io.usage(QString::fromLatin1(Usage));
    }
    // The client's warnings say why no reply came; sitool says it in its own line.
    const sitool::WarningCapture warnings("HttpUtil.");
    if (library)
        ServicesUtil::InitServicesDll(1, 0);
    else
        ServicesUtil::InitServices();
    QJsonObject cmd = doc.object();
    // --async chooses AsyncReplyLoop, otherwise MsgReplyLoop. ReleaseServices runs whether or not
    // a reply came.
    const QByteArray reply = async ? ServicesUtil::AsyncReplyLoop(cmd) : ServicesUtil::MsgReplyLoop(cmd);
    ServicesUtil::ReleaseServices();
    // An empty reply counts as none. A warning containing "no shared memory" replaces the timeout
    // reason.
    if (reply.isEmpty()) {
        QString why = QStringLiteral("none within %1 ms").arg(timeoutMs);
        for (const QString& w : warnings.messages()) {
            if (w.contains(QLatin1String("no shared memory"))) {
                why =
                    QStringLiteral("the service does not run here (no service slots; sitool service start starts it)");
                break;
            }
        }
        return io.fail(QStringLiteral("no reply from the service: ") + why);
    }
    io.out << QString::fromUtf8(reply) << '\n';
    return 0;
}

int runStart(const QStringList& args, sitool::Io& io)
{
    if (!args.isEmpty())
        return io.usage(QString::fromLatin1(Usage));
    const QString name = QStringLiteral("ZIRovorad.exe");
    // The service program in sitool's own folder, used in the messages and for the path comparison
    // below.
    const QString own = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    // Only a service that serves this runtime folder's slots counts.
    const qint64 before = ServicesUtil::ServicePid();
    if (!ServicesUtil::StartUpService())
        return io.fail(QStringLiteral("cannot start %1").arg(own));
    ServicesUtil::ReleaseServices();
    // The pid is read again only when none was found before starting, so an already running
    // service is reported as "was running".
    const qint64 pid = before != 0 ? before : ServicesUtil::ServicePid();
    if (pid == 0)
        return io.fail(QStringLiteral("%1 started but does not serve yet").arg(own));
    io.out << name << (before != 0 ? " was running" : " started") << ", pid " << pid;
    // A service of another installation serves the same slots.
    const QString program = os::processExecutablePath(pid);
    // Paths are compared in canonical form. An empty path, when the executable could not be found,
    // adds nothing.
    if (!program.isEmpty() && QFileInfo(program).canonicalFilePath() != QFileInfo(own).canonicalFilePath())
        io.out << " (" << program << ")";
    io.out << '\n';
    return 0;
}

int runWatch(const QStringList& args, sitool::Io& io)
{
    int seconds = 0;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--seconds") && i + 1 < args.size() && positive(args.at(i + 1), &seconds))
            ++i;
        else if (args.at(i) == QLatin1String("--seconds"))
            return io.usage(QStringLiteral("--seconds takes a positive number"));
        else
            return io.usage(QString::fromLatin1(Usage));
    }
    // Without --seconds the loop runs until the application is quit some other way.
    ServicesUtil::InitServices();
    ServicesUtil* services = ServicesUtil::instance();
    if (!services)
        return io.fail(QStringLiteral("no service client"));
    // Each notification is flushed at once so it appears while the loop runs.
    QObject::connect(services, &ServicesUtil::doNotify, [&io](const QByteArray& bytes) {
        io.out << QString::fromUtf8(bytes) << '\n';
        io.out.flush();
    });
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    ServicesUtil::ReleaseServices();
    return 0;
}

int runService(const QStringList& args, sitool::Io& io)
{
    // value(0) gives an empty string when there are no words, which falls through to the usage
    // text.
    const QString sub = args.value(0);
    if (sub == QLatin1String("call"))
        return runCall(args.mid(1), io);
    if (sub == QLatin1String("start"))
        return runStart(args.mid(1), io);
    if (sub == QLatin1String("watch"))
        return runWatch(args.mid(1), io);
    return io.usage(QString::fromLatin1(Usage));
}

} // namespace

SITOOL_COMMAND("service", "service call JSON | service start | service watch",
               "send a command to the background service, start it, print its notifications", runService)
