// sitool frame / cmdtype: pipe frames between the main process and page processes.
#include "SitoolCommand.h"

#include "PipesManager/PipeDataHelper.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>

namespace {

// A command given by name (exact) or by its number; false when it names none.
bool parseCmd(const QString& text, PipeDataHelper::PipeCmd& cmd)
{
    // A number is accepted only when cmdName gives it a non-empty name. Other text is looked up
    // through cmdType on the one-key object {"cmd": text}.
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber) {
        if (PipeDataHelper::cmdName(number).isEmpty())
            return false;
        cmd = static_cast<PipeDataHelper::PipeCmd>(number);
        return true;
    }
    cmd = PipeDataHelper::cmdType(QJsonObject{{QStringLiteral("cmd"), text}});
    // cmdType gives Unknow for names it does not know, so Unknow is accepted only when the text is
    // literally "Unknow".
    return cmd != PipeDataHelper::Unknow || text == QLatin1String("Unknow");
}

int runFrame(const QStringList& argsIn, sitool::Io& io)
{
    QStringList args = argsIn;
    bool client = false;
    unsigned int winId = 0;
    // --winid may appear anywhere. It and its value are removed, leaving CMD and the optional JSON
    // in order.
    const int at = args.indexOf(QStringLiteral("--winid"));
    if (at >= 0) {
        if (at + 1 >= args.size())
            return io.usage(QStringLiteral("--winid needs a window identifier"));
        bool ok = false;
        const quint64 id = args.at(at + 1).toULongLong(&ok);
        if (!ok)
            return io.usage(QStringLiteral("bad window identifier '%1'").arg(args.at(at + 1)));
        // The 64-bit identifier is passed through tranInt64WinId to get the unsigned int that the
        // client frame takes.
        winId = PipeDataHelper::tranInt64WinId(id);
        client = true;
        args.erase(args.begin() + at, args.begin() + at + 2);
    }
    if (args.isEmpty() || args.size() > 2)
        return io.usage(QStringLiteral("usage: sitool frame CMD [JSON] [--winid ID]"));

    PipeDataHelper::PipeCmd cmd = PipeDataHelper::Unknow;
    if (!parseCmd(args.at(0), cmd))
        return io.usage(QStringLiteral("unknown command '%1'").arg(args.at(0)));

    QJsonObject msg;
    if (args.size() == 2) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(args.at(1).toUtf8(), &error);
        // The message carries Qt's parse error text and its byte offset.
        if (error.error != QJsonParseError::NoError)
            return io.usage(
                QStringLiteral("payload is not JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
        // Valid JSON that is an array or a scalar is still refused.
        if (!doc.isObject())
            return io.usage(QStringLiteral("payload must be a JSON object"));
        msg = doc.object();
    }
    // With --winid the client frame is built, otherwise the plain one. Without JSON the payload is
    // an empty object.
    io.out << (client ? PipeDataHelper::combineClientCmd(cmd, winId, msg) : PipeDataHelper::combineCmd(cmd, msg))
           << '\n';
    return 0;
}

int runCmdType(const QStringList& args, sitool::Io& io)
{
    if (args.size() != 1)
        return io.usage(QStringLiteral("usage: sitool cmdtype TEXT   (- reads one frame a line)"));
    return sitool::forEachValue(args.at(0), io, [](const QString& text) {
        // Each text, or each line under "-", goes to cmdType as UTF-8 and prints as "NAME NUMBER".
        const PipeDataHelper::PipeCmd cmd = PipeDataHelper::cmdType(text.toUtf8());
        return QStringLiteral("%1 %2").arg(PipeDataHelper::cmdName(cmd)).arg(int(cmd));
    });
}

} // namespace

SITOOL_COMMAND("frame", "frame CMD [JSON] [--winid ID]", "a pipe frame for command CMD (name or number)", runFrame)
SITOOL_COMMAND("cmdtype", "cmdtype TEXT", "the command of a pipe frame: its name and value", runCmdType)
