#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace os {

// One running process.
struct ProcessInfo
{
    qint64 pid = 0;
    QString imageName;     // the file name of its executable, such as "vuradorar.exe"
    QStringList arguments; // its argument vector; arguments[0] is the program as started
    QString commandLine;   // the arguments as one line, quoted as a Windows command line
};

// How a detached program is started.
struct DetachedStart
{
    QString program; // a path, or a name looked up in PATH
    QStringList arguments;
    QString workingDirectory; // empty: this process's current folder
    bool showOutput = false;  // keep this process's standard output and error (else /dev/null)
};

// The running processes whose image name equals imageName (letter case
// ignored), with their ids and command lines, in increasing id order.
QList<ProcessInfo> listProcesses(const QString& imageName);
// The command line of a process ("" when there is no such process or it
// cannot be read).
QString processCommandLine(qint64 pid);
QStringList processArguments(qint64 pid);
QString processImageName(qint64 pid);
// Whether the process runs (a process that has ended but was not yet reaped
// by its parent does not).
bool processExists(qint64 pid);
// Ends the process at once. false, with *error set, for an id that does not
// name a process of ours (0 and negative ids never do).
bool terminateProcess(qint64 pid, QString* error = nullptr);
// Stops every thread of the process until resumeProcess (SIGSTOP, SIGCONT;
// NtSuspendProcess, NtResumeProcess). Same ids as terminateProcess.
bool suspendProcess(qint64 pid, QString* error = nullptr);
bool resumeProcess(qint64 pid, QString* error = nullptr);
// Waits at most timeoutMs for the process to end; true when it has.
bool waitForProcessEnd(qint64 pid, int timeoutMs);
// Starts a program detached from this process (it outlives it and is nobody's
// child here), with an argument list that reaches it unchanged: no shell is
// involved. Returns false, with *error set, when the program cannot be run.
bool startDetached(const DetachedStart& start, qint64* pid = nullptr, QString* error = nullptr);
bool startDetached(const QString& program, const QStringList& arguments, qint64* pid = nullptr,
                   QString* error = nullptr);
qint64 currentProcessId();
// Arguments joined into one command line with Windows quoting: an argument
// that is empty or holds a space, tab or double quote is put in double
// quotes, with backslashes before a quote doubled and the quote escaped.
QString joinCommandLine(const QStringList& arguments);

} // namespace os
