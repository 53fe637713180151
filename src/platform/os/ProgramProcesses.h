#pragma once
// Finding and ending the processes that run one program file, as opposed to
// every process whose image has a given name (os::listProcesses): two
// installations of the application each have their own copy of a helper
// program, and one must never end the other's.

#include <QList>
#include <QString>

namespace os {

// The executable file that process pid runs: the target of /proc/<pid>/exe
// without a trailing " (deleted)". "" when there is no such process or its
// executable cannot be read (a process of another user).
QString processExecutablePath(qint64 pid);

// The running processes whose executable is the file programPath (both
// compared after resolving symbolic links), in increasing id order.
QList<qint64> listProgramProcesses(const QString& programPath);

// Ends every running process whose executable is the file programPath and
// waits at most timeoutMs for each to end. Processes of other program files,
// even with the same file name, are left alone. Returns the number of
// processes ended; *error (when given) names the ones that could not be.
int terminateProgram(const QString& programPath, int timeoutMs = 5000, QString* error = nullptr);

// Whether process pid has the file path open (one of its descriptors is that
// file). Only processes of this user can be looked into.
bool processHoldsFile(qint64 pid, const QString& path);

} // namespace os
