#include "SitoolCommand.h"

#include <QApplication>
#include <QFile>
#include <QMap>

#include <cstdio>

namespace sitool {

namespace {

QMap<QString, Command>& registry()
{
    static QMap<QString, Command> commands;
    return commands;
}

void printHelp(QTextStream& out)
{
    out << "usage: sitool COMMAND [ARGS...]\n\n"
           "The command line of the SharedInterface library. The application directory\n"
           "is the folder of this program.\n\ncommands:\n";
    for (const Command& c : registry())
        out << "  " << c.synopsis.leftJustified(44) << ' ' << c.summary << '\n';
    out << "\n  --help     this text\n  --version  the version\n";
}

} // namespace

int Io::usage(const QString& message)
{
    err << "sitool: " << message << '\n';
    err.flush();
    return 2;
}

int Io::fail(const QString& message)
{
    err << "sitool: " << message << '\n';
    err.flush();
    return 1;
}

bool registerCommand(const Command& command)
{
    registry().insert(command.name, command);
    return true;
}

int forEachValue(const QString& value, Io& io, const std::function<QString(const QString&)>& fn)
{
    if (value != QLatin1String("-")) {
        io.out << fn(value) << '\n';
        return 0;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return io.fail(QStringLiteral("cannot read standard input"));
    for (;;) {
        QByteArray line = in.readLine();
        // A pipe reports its end only after a read came back empty.
        if (line.isEmpty() && in.atEnd())
            break;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        io.out << fn(QString::fromUtf8(line)) << '\n';
    }
    return 0;
}

} // namespace sitool

namespace {

QtMessageHandler previousHandler = nullptr;

// Qt's note that XDG_RUNTIME_DIR is unset says nothing about sitool's work and
// would break the rule of one line on standard error for bad arguments.
void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    previousHandler = qInstallMessageHandler(filterMessages);
    // Some commands use widgets or fonts; none opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    sitool::Io io{out, err};

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return io.usage(QStringLiteral("no command given; try sitool --help"));
    const QString name = args.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        sitool::printHelp(out);
        return 0;
    }
    if (name == QLatin1String("--version")) {
        out << "sitool " << SITOOL_VERSION << '\n';
        return 0;
    }
    const auto it = sitool::registry().constFind(name);
    if (it == sitool::registry().constEnd())
        return io.usage(QStringLiteral("unknown command '%1'; try sitool --help").arg(name));
    const int rc = it->run(args, io);
    out.flush();
    err.flush();
    return rc;
}
