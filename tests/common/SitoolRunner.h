#pragma once
// Runs a program to its end as a test sees it from outside: its exit code and
// what it printed. Most often the real sitool; tests built with
// si_add_test(... SITOOL) have its path as SITOOL_BIN and may call sitool().

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace sitooltest {

struct Run
{
    int exitCode = -1; // -1 when the program did not start, crashed or ran too long
    QString out;
    QString err; // what went wrong when exitCode is -1 for one of those reasons
};

// Starts program with args in workingDirectory (the current one when empty),
// hands it input on standard input and closes it, and waits for its end for
// at most timeoutMs; a program still running then is killed.
inline Run run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
               const QString& workingDirectory = QString(), int timeoutMs = 30000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.start(program, args);
    if (!p.waitForStarted(5000)) {
        Run failed;
        failed.err = QStringLiteral("cannot start %1: %2").arg(program, p.errorString());
        return failed;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        Run failed;
        failed.err = QStringLiteral("%1 ran longer than %2 ms").arg(program).arg(timeoutMs);
        return failed;
    }
    Run r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

#ifdef SITOOL_BIN
// The sitool of the build tree.
inline Run sitool(const QStringList& args, const QByteArray& input = QByteArray())
{
    return run(QStringLiteral(SITOOL_BIN), args, input);
}
#endif

} // namespace sitooltest
