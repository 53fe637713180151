// sitool commands of the request builder: send a GET or POST through the
// common-parameter path (or unchanged with --custom), and download a file.
#include "SitoolCommand.h"

#include "HttpUtil/zHttpUtil.h"
#include "platform/os/Terminal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Usage line printed by runHttp and runSend when the subcommand is missing or unknown, or when no
// URL was given.
const QString usageText =
    QStringLiteral("usage: sitool http get|post URL [key=value...] [--custom] [--token T] [--sync] | "
                   "sitool http download URL FILE");

// Divides by 1048576 (1024 × 1024) and keeps one decimal, so 1572864 bytes prints as "1.5 MB" and
// 0 prints as "0.0 MB".
QString megabytes(qint64 bytes)
{
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// Why no answer came, from the builder's warning ("... network error NAME").
QString noAnswerReason(const QStringList& warnings)
{
    // The builder names QNetworkReply::NetworkError by its enumerator.
    static const QRegularExpression named(QStringLiteral("network error (\\w+)"));
    // Keyed by the enumerator name captured from a warning. A name that is not listed here falls
    // back to "network error NAME" below.
    static const QMap<QString, QString> reasons{
        {QStringLiteral("ConnectionRefusedError"), QStringLiteral("connection refused")},
        {QStringLiteral("RemoteHostClosedError"), QStringLiteral("the server closed the connection")},
        {QStringLiteral("HostNotFoundError"), QStringLiteral("host not found")},
        {QStringLiteral("TimeoutError"), QStringLiteral("timed out")},
        {QStringLiteral("OperationCanceledError"), QStringLiteral("cancelled")},
        {QStringLiteral("SslHandshakeFailedError"), QStringLiteral("the TLS handshake failed")},
    };
    // Walks the warnings from newest to oldest, so the latest warning that names a network error
    // decides the reason.
    for (auto it = warnings.crbegin(); it != warnings.crend(); ++it) {
        const QRegularExpressionMatch m = named.match(*it);
        if (m.hasMatch())
            return reasons.value(m.captured(1), QStringLiteral("network error %1").arg(m.captured(1)));
    }
    // When no warning names an error, the newest warning is shown as it stands. A fixed phrase is
    // used only when there were no warnings at all.
    return warnings.isEmpty() ? QStringLiteral("no reason given") : warnings.last();
}

// Parses the words, configures the builder chain (start object, method, parameters, sync), then
// builds the request and blocks in a local event loop until the callback fires. The exit code is 0
// only for HTTP 200 with a JSON object whose "code" is 0.
int runSend(const QString& method, const QStringList& args, sitool::Io& io)
{
    QString url;
    QStringList params;
    bool custom = false, sync = false, haveToken = false;
    QString token;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--custom")) {
            custom = true;
        } else if (a == QLatin1String("--sync")) {
            sync = true;
        } else if (a == QLatin1String("--token")) {
            // --token consumes the next word. At the end of the list it is a usage error, never an
            // empty token.
            if (i + 1 >= args.size())
                return io.usage(QStringLiteral("--token needs a value"));
            token = args.at(++i);
            haveToken = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return io.usage(QStringLiteral("unknown option %1").arg(a));
        } else if (url.isEmpty()) {
            url = a;
        } else if (a.indexOf(QLatin1Char('=')) <= 0) {
            return io.usage(QStringLiteral("parameter %1 is not key=value").arg(a));
        } else {
            params << a;
        }
    }
    if (url.isEmpty())
        return io.usage(usageText);
    // The token goes into the builder's static member before the request object is made, so it is
    // already set when Build runs.
    if (haveToken)
        zHttpUtil::mToken = token;

    // Each builder call returns the object to keep chaining on, which is why o is reassigned after
    // Get or Post.
    zHttpUtil* o = custom ? zHttpUtil::Custom(url) : zHttpUtil::Def(url);
    o = method == QLatin1String("get") ? o->Get() : o->Post();
    for (const QString& p : qAsConst(params)) {
        // Splits at the first '=', so "q=a=b" sends key "q" with value "a=b".
        const int eq = p.indexOf(QLatin1Char('='));
        o->Param(p.left(eq), p.mid(eq + 1));
    }
    if (sync)
        o->SetSynchro();

    // answered guards the wait: if Build calls the callback before it returns, exec() is skipped.
    // A quit() made before exec() would not end a loop started afterwards.
    bool answered = false;
    int status = 0;
    QByteArray body;
    QEventLoop wait;
    // The builder's warnings say why a request failed; sitool says it in its own line.
    const sitool::WarningCapture warnings("HttpUtil.");
    // The callback's bool is ignored; the status is read back from the builder. A status still 0
    // after the wait means no HTTP answer came.
    o->Build([&](bool, QByteArray bytes) {
        status = o->HttpStatus();
        body = bytes;
        answered = true;
        wait.quit();
    });
    if (!answered)
        wait.exec();

    // The address as the user gave it, without a query that may hold keys.
    const QString where = QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString();
    // Nothing goes to standard output in this case. The reason is taken from the warnings captured
    // while the request ran.
    if (status == 0)
        return io.fail(QStringLiteral("no answer from %1: %2").arg(where, noAnswerReason(warnings.messages())));
    // Status and body are printed for every answered request before any check, so a non-200 status
    // or a rejected body is still shown.
    io.out << status << '\n' << QString::fromUtf8(body) << '\n';
    io.out.flush();
    if (status != 200)
        return io.fail(QStringLiteral("%1 answered with HTTP status %2").arg(where).arg(status));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A body that fails to parse gives a null document, which is not an object. A broken body and
    // a top-level JSON array therefore both end here.
    if (!doc.isObject())
        return io.fail(QStringLiteral("%1 answered with a body that is not a JSON object").arg(where));
    // A missing "code" is undefined, fails isDouble and is reported as "(none)". Any other value
    // is serialised inside a one-element array with the brackets cut off. For example, the string
    // x shows as "x" with its quotes, and true shows as true.
    const QJsonValue code = doc.object().value(QLatin1String("code"));
    // Only an exact 0 is success (toInt would read 0.5 or 2^32 as 0).
    if (!code.isDouble() || code.toDouble() != 0)
        return io.fail(
            QStringLiteral("%1 answered with code %2")
                .arg(where,
                     code.isUndefined()
                         ? QStringLiteral("(none)")
                         : QString::fromUtf8(
                               QJsonDocument(QJsonArray{code}).toJson(QJsonDocument::Compact).mid(1).chopped(1))));
    return 0;
}

// The progress bar of a terminal: a message (a warning of the builder) first
// ends the bar's line, so the two never share one.
QTextStream* barStream = nullptr;
// True while a bar has been drawn without its closing newline; only then does endBarLine write
// one.
bool barOpen = false;
// The handler that was active before runDownload installed messageAfterBar. Messages are passed on
// to it, and it is put back once the download ends.
QtMessageHandler handlerBeforeBar = nullptr;

// Safe to call twice in a row: barOpen is cleared either way, so a second call writes nothing.
void endBarLine()
{
    if (barOpen && barStream) {
        *barStream << '\n';
        barStream->flush();
    }
    barOpen = false;
}

// Active as Qt's message handler only during a download. It closes an open bar line first, then
// forwards the message to the earlier handler when there is one.
void messageAfterBar(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    endBarLine();
    if (handlerBeforeBar)
        handlerBeforeBar(type, context, message);
}

// Takes exactly URL and FILE and routes Qt messages through messageAfterBar while BuildDown
// reports progress to the callback. Afterwards the handler is restored and the result comes from
// the values left by the last callback.
int runDownload(const QStringList& args, sitool::Io& io)
{
    QStringList words;
    for (const QString& a : args) {
        if (a == QLatin1String("--sync"))
            continue; // downloads always wait for their end
        // --sync is skipped before this check, so it is tolerated while every other "--" word is
        // rejected.
        if (a.startsWith(QLatin1String("--")))
            return io.usage(QStringLiteral("unknown option %1").arg(a));
        words << a;
    }
    if (words.size() != 2)
        return io.usage(QStringLiteral("usage: sitool http download URL FILE"));
    // Made absolute so every message names the full path. For example, "out.bin" run from /tmp
    // becomes "/tmp/out.bin".
    const QString target = QFileInfo(words.at(1)).absoluteFilePath();
    // Checked before downloading; it only chooses which of the two failure notes is printed.
    const bool existed = QFileInfo::exists(target);

    // On a terminal one line is redrawn in place with '\r'; otherwise progress is written as plain
    // lines.
    const bool terminal = os::isTerminal(os::StandardOutput);
    // -2 equals no possible step (-1 for an unknown percent, 0 to 10 otherwise), so the first
    // plain report always prints.
    int lastShown = -2;
    int status = 0;
    bool ok = false;
    qint64 received = 0;
    QString error;
    barStream = &io.out;
    handlerBeforeBar = qInstallMessageHandler(messageAfterBar);
    zHttpUtil* o = zHttpUtil::Instance()->DownFile(words.at(0))->FileName(target);
    // The first callback is empty. Everything is recorded in the second, which is called for
    // progress and for the end.
    o->BuildDown([] {},
                 [&](bool good, int got, int total, int percent) {
                     received = got;
                     status = o->HttpStatus();
                     ok = good;
                     error = o->ErrorString();
                     if (!good)
                         return; // the end of a failed download: reported below, no bar
                     if (terminal) {
                         const int width = 30;
                         // The bar is 30 characters wide. At 45%, 45 × 30 / 100 = 13 '#' and 17
                         // spaces are drawn. A negative percent (unknown total) draws an empty bar
                         // and "  ?".
                         const int filled = percent < 0 ? 0 : percent * width / 100;
                         io.out << '\r' << '[' << QString(filled, QLatin1Char('#'))
                                << QString(width - filled, QLatin1Char(' ')) << "] "
                                << (percent < 0 ? QStringLiteral("  ?") : QStringLiteral("%1").arg(percent, 3)) << "% "
                                << megabytes(got) << (total > 0 ? QStringLiteral(" / ") + megabytes(total) : QString());
                         io.out.flush();
                         barOpen = true;
                         return;
                     }
                     // Plain lines: one per tenth of the way, and the end (the
                     // last bytes are shown once, with 100%).
                     const int step = percent < 0 ? -1 : percent / 10;
                     // For example, 37% gives step 3, so a line prints only when the tenth
                     // changes. A report with every byte received but below 100% is skipped, so
                     // the full size is printed once, alongside 100%.
                     const bool last = percent == 100;
                     if (!last && total > 0 && got >= total)
                         return;
                     if (step != lastShown || last) {
                         lastShown = step;
                         io.out << got << " of " << (total > 0 ? QString::number(total) : QStringLiteral("?"))
                                << " bytes" << (percent >= 0 ? QStringLiteral(" (%1%)").arg(percent) : QString())
                                << '\n';
                     }
                 });
    // Closes an open bar before the summary, and only then restores the previous handler. Clearing
    // barStream makes any later endBarLine harmless.
    endBarLine();
    qInstallMessageHandler(handlerBeforeBar);
    barStream = nullptr;
    // ok comes from the last callback. If no callback ran, it stays false and the download is
    // reported as failed.
    if (!ok) {
        // When the builder gives no error text, the HTTP status is used instead, for example
        // "status 404", or "status 0" when none was read.
        if (error.isEmpty())
            error = QStringLiteral("status %1").arg(status);
        const QString kept = existed ? QStringLiteral("%1 left as it was").arg(target)
                                     : QStringLiteral("no file written to %1").arg(target);
        return io.fail(
            QStringLiteral("download failed: %1 (%2 bytes received); %3").arg(error).arg(received).arg(kept));
    }
    io.out << "saved " << target << " (" << received << " bytes)\n";
    return 0;
}

// The filter rules are set before dispatch, so they apply to get, post and download alike.
int runHttp(const QStringList& args, sitool::Io& io)
{
    // The builder's warnings say why a request failed; its debug lines only repeat the request.
    QLoggingCategory::setFilterRules(QStringLiteral("HttpUtil.*.debug=false"));
    if (args.isEmpty())
        return io.usage(usageText);
    const QString sub = args.first();
    if (sub == QLatin1String("get") || sub == QLatin1String("post"))
        return runSend(sub, args.mid(1), io);
    if (sub == QLatin1String("download"))
        return runDownload(args.mid(1), io);
    return io.usage(usageText);
}

} // namespace

SITOOL_COMMAND("http", "http get|post URL [key=value...] [--custom] [--token T] [--sync] | http download URL FILE",
               "a request through the HTTP builder (status and body), or a download with progress", runHttp)
