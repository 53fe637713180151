#pragma once
// Registration of sitool commands. A unit adds its commands in a file
// cmd_<unit>.cpp of its own:
//
//   static int runRound(const QStringList& args, sitool::Io& io) { ... }
//   SITOOL_COMMAND("round", "round VALUE N [--keep-zeros]", "display rounding", runRound)
//
// args holds the words after the command name. A command returns the exit
// code: 0 on success, 1 when the work failed, 2 for bad arguments (use
// io.usage(...) for that: one line on standard error). Each failure is one
// line on standard error that says what failed and why.
//
// "sitool NAME --help" (or -h, also after a sub-command word) never reaches
// the command: sitool prints its usage, from the synopsis and summary, and
// from a longer text where one is registered:
//
//   SITOOL_COMMAND_HELP("round", "VALUE may be - to read one value a line ...")

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace sitool {

struct Io
{
    QTextStream& out;
    QTextStream& err;
    // Reports bad arguments: one line on standard error; returns 2.
    int usage(const QString& message);
    // Reports a failure of the work: one line on standard error; returns 1.
    int fail(const QString& message);
};

using Handler = std::function<int(const QStringList& args, Io& io)>;

struct Command
{
    QString name;
    QString synopsis;
    QString summary;
    Handler run;
};

// Adds a command; used through SITOOL_COMMAND at namespace scope.
bool registerCommand(const Command& command);

// Adds the longer usage text of the command called name (lines of plain
// text, shown below its synopsis by "sitool NAME --help"); used through
// SITOOL_COMMAND_HELP at namespace scope.
bool registerHelp(const QString& name, const QString& text);

// Holds back, while it lives, the library's warnings of the categories whose
// names begin with prefix (e.g. "HttpUtil."), so that a command that fails
// reports the failure in its one line of its own, with the reason taken from
// them. With --verbose they are shown as well. One at a time.
class WarningCapture
{
public:
    explicit WarningCapture(const char* prefix);
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;
    // The warnings held back so far, oldest first.
    QStringList messages() const;
};

// Values of "-" are read from standard input, one per line: runs fn for each
// line (or for value itself when it is not "-") and prints one result a line.
int forEachValue(const QString& value, Io& io, const std::function<QString(const QString&)>& fn);

} // namespace sitool

#define SITOOL_CONCAT_(a, b) a##b
#define SITOOL_CONCAT(a, b) SITOOL_CONCAT_(a, b)
#define SITOOL_COMMAND(name, synopsis, summary, fn)                                                                    \
    static const bool SITOOL_CONCAT(sitool_registered_, __LINE__) = sitool::registerCommand(                           \
        sitool::Command{QStringLiteral(name), QStringLiteral(synopsis), QStringLiteral(summary), fn});
#define SITOOL_COMMAND_HELP(name, text)                                                                                \
    static const bool SITOOL_CONCAT(sitool_help_, __LINE__) =                                                          \
        sitool::registerHelp(QStringLiteral(name), QStringLiteral(text));
