// sitool win: probes the message windows of the machine from a shell.
#include "SitoolCommand.h"

#include "platform/WindowProbe.h"

namespace {

// "find" needs exactly CLASS and prints what WindowProbe::find returns. "send" needs CLASS and
// TEXT, followed by options in any order. An unknown word, or a --timeout with no value after it,
// gives the usage line and exit code 2.
int runWin(const QStringList& args, sitool::Io& io)
{
    const QString usage = QStringLiteral("usage: sitool win find CLASS | sitool win send CLASS TEXT [--utf16] "
                                         "[--timeout MS]");
    if (args.size() == 2 && args.at(0) == QLatin1String("find")) {
        io.out << WindowProbe::find(args.at(1)) << '\n';
        return 0;
    }
    if (args.size() < 3 || args.at(0) != QLatin1String("send"))
        return io.usage(usage);
    bool utf16 = false;
    // -1 is what sendText receives when no --timeout is given, since any given timeout must be
    // above 0.
    int timeoutMs = -1;
    for (int i = 3; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--utf16")) {
            utf16 = true;
        } else if (args.at(i) == QLatin1String("--timeout") && i + 1 < args.size()) {
            bool ok = false;
            // The pre-increment consumes the value, so the loop resumes after it.
            timeoutMs = args.at(++i).toInt(&ok);
            if (!ok || timeoutMs <= 0)
                return io.usage(QStringLiteral("--timeout takes a positive number of milliseconds"));
        } else {
            return io.usage(usage);
        }
    }
    qint64 result = 0;
    QString error;
    if (!WindowProbe::sendText(args.at(1), args.at(2), utf16, timeoutMs, &result, &error))
        return io.fail(error);
    io.out << result << '\n';
    return 0;
}

} // namespace

SITOOL_COMMAND("win", "win find CLASS | win send CLASS TEXT", "find a message window, send it text (WM_COPYDATA)",
               runWin)
