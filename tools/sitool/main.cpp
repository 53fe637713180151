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

QMap<QString, QString>& helpTexts()
{
    static QMap<QString, QString> texts;
    return texts;
}

// The forms of a command: its synopsis split at " | ", each beginning with
// the command's name.
QStringList forms(const Command& c)
{
    QStringList parts = c.synopsis.split(QStringLiteral(" | "));
    for (QString& p : parts) {
        if (p != c.name && !p.startsWith(c.name + QLatin1Char(' ')))
            p = c.name + QLatin1Char(' ') + p;
    }
    return parts;
}

constexpr int SynopsisWidth = 44;

void printHelp(QTextStream& out)
{
    out << "usage: sitool [--verbose] COMMAND [ARGS...]\n\n"
           "The command line of the SharedInterface library. The application directory\n"
           "is the folder of this program.\n\ncommands:\n";
    const QString indent(2 + SynopsisWidth + 1, QLatin1Char(' '));
    for (const Command& c : registry()) {
        if (c.synopsis.size() <= SynopsisWidth) {
            out << "  " << c.synopsis.leftJustified(SynopsisWidth) << ' ' << c.summary << '\n';
            continue;
        }
        // A long synopsis: one form a line, the summary in its column below.
        for (const QString& f : forms(c))
            out << "  " << f << '\n';
        out << indent << c.summary << '\n';
    }
    out << "\n  COMMAND --help  the usage of one command\n"
           "  --verbose       also the library's debug lines and Qt's notes (as do QT_LOGGING_RULES)\n"
           "  --help          this text\n"
           "  --version       the version\n";
}

void printCommandHelp(const Command& c, QTextStream& out)
{
    const QStringList f = forms(c);
    out << "usage: sitool " << f.first() << '\n';
    for (int i = 1; i < f.size(); ++i)
        out << "       sitool " << f.at(i) << '\n';
    out << '\n' << c.summary << '\n';
    const QString text = helpTexts().value(c.name);
    if (!text.isEmpty())
        out << '\n' << text << (text.endsWith(QLatin1Char('\n')) ? "" : "\n");
}

bool isHelp(const QString& word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h");
}

// "CMD --help" and "CMD SUB --help" (SUB a word, not an option or value of one).
bool asksForHelp(const QStringList& args)
{
    if (!args.isEmpty() && isHelp(args.first()))
        return true;
    return args.size() >= 2 && isHelp(args.at(1)) && !args.first().startsWith(QLatin1Char('-'));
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

bool registerHelp(const QString& name, const QString& text)
{
    helpTexts().insert(name, text);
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
bool verbose = false;

// The one capture that runs (WarningCapture).
const char* capturePrefix = nullptr;
QStringList captured;

// Standard error carries sitool's own message of a failure. The library's
// debug and information lines, and Qt's notes about itself (its plug-ins,
// its platform, XDG_RUNTIME_DIR), only show when asked for: --verbose, or
// logging rules of the user's (QT_LOGGING_RULES, QT_LOGGING_CONF), which Qt
// has then applied already. Warnings of the library stay: they say why.
void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (capturePrefix && type == QtWarningMsg && context.category &&
        qstrncmp(context.category, capturePrefix, qstrlen(capturePrefix)) == 0) {
        captured << message;
        if (!verbose)
            return;
    }
    if (!verbose) {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        if (context.category && qstrncmp(context.category, "qt.", 3) == 0)
            return;
        if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
            message.startsWith(QLatin1String("This plugin does not support")))
            return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

namespace sitool {

WarningCapture::WarningCapture(const char* prefix)
{
    captured.clear();
    capturePrefix = prefix;
}

WarningCapture::~WarningCapture()
{
    capturePrefix = nullptr;
}

QStringList WarningCapture::messages() const
{
    return captured;
}

} // namespace sitool

int main(int argc, char** argv)
{
    verbose = !qEnvironmentVariableIsEmpty("QT_LOGGING_RULES") || !qEnvironmentVariableIsEmpty("QT_LOGGING_CONF");
    for (int i = 1; i < argc; ++i)
        verbose = verbose || qstrcmp(argv[i], "--verbose") == 0;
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
    args.removeAll(QStringLiteral("--verbose"));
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
    if (sitool::asksForHelp(args)) {
        sitool::printCommandHelp(*it, out);
        return 0;
    }
    const int rc = it->run(args, io);
    out.flush();
    err.flush();
    return rc;
}
