/*
 * Queries and controls processes on Linux through /proc and signals. Reads go through
 * readProcFile, and processArguments splits cmdline on NUL bytes. processImageName uses the exe
 * link, falling back to the first argument. listProcesses filters the numeric /proc entries by
 * image name. The terminate, suspend and resume functions wrap kill through signalProcess.
 * startDetached double-forks and uses two pipes to report the new id or the failing stage.
 * joinCommandLine applies Windows quoting.
 */
#include "platform/os/Process.h"

#include "platform/os/ErrnoText.h"
#include "platform/os/OsLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace os {

namespace {

// An empty result stands for a missing process or an unreadable file alike.
QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    return f.readAll();
}

// Reads exactly size bytes, retrying on EINTR. It returns false on end of file, which is how a
// pipe whose writers all closed says there is nothing more.
bool readAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n > 0) {
            p += n;
            size -= size_t(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Only async-signal-safe calls between fork and exec.
void writeFailure(int fd, int stage)
{
    // The two ints are the stage (1 chdir, 2 exec) and errno, read back together by startDetached.
    const int report[2] = {stage, errno};
    (void)!::write(fd, report, sizeof report);
}

} // namespace

qint64 currentProcessId()
{
    return ::getpid();
}

QStringList processArguments(qint64 pid)
{
    if (pid <= 0)
        return QStringList();
    QByteArray raw = readProcFile(pid, "cmdline");
    // cmdline ends every argument with NUL; dropping the last one keeps split from adding an empty
    // argument, so "a\0b\0" gives ["a","b"].
    if (raw.endsWith('\0'))
        raw.chop(1);
    if (raw.isEmpty())
        return QStringList();
    QStringList args;
    for (const QByteArray& part : raw.split('\0'))
        args << QFile::decodeName(part);
    return args;
}

QString processCommandLine(qint64 pid)
{
    return joinCommandLine(processArguments(pid));
}

/*
 * The file name of the executable that the process runs; when that cannot be
 * read (a process of another user), the file name of its first argument.
 * Empty when there is no such process.
 */
QString processImageName(qint64 pid)
{
    if (pid <= 0)
        return QString();
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!exe.isEmpty()) {
        QString name = QFileInfo(exe).fileName();
        // The link of an executable that was removed or replaced ends in " (deleted)", and
        // chop(10) removes those ten characters.
        if (name.endsWith(QLatin1String(" (deleted)")))
            name.chop(10);
        return name;
    }
    const QStringList args = processArguments(pid);
    return args.isEmpty() ? QString() : QFileInfo(args.first()).fileName();
}

bool processExists(qint64 pid)
{
    // Ids above INT_MAX cannot be a pid_t.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    const QByteArray stat = readProcFile(pid, "stat");
    // The last ')' is used because the command name in parentheses may itself hold ')' or spaces.
    // The state letter follows ") ", so "42 (a) b) S 1" gives 'S'.
    const int close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return false;
    const char state = stat.at(close + 2);
    return state != 'Z' && state != 'X' && state != 'x';
}

QList<ProcessInfo> listProcesses(const QString& imageName)
{
    QList<ProcessInfo> found;
    std::vector<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    // entryList orders names as text, putting "10" before "9", so the ids are sorted as numbers.
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        const QString image = processImageName(pid);
        // processExists is checked last, after the cheaper name test, to drop processes that ended
        // but are not yet reaped.
        if (image.isEmpty() || image.compare(imageName, Qt::CaseInsensitive) != 0 || !processExists(pid))
            continue;
        ProcessInfo info;
        info.pid = pid;
        info.imageName = image;
        info.arguments = processArguments(pid);
        info.commandLine = joinCommandLine(info.arguments);
        found << info;
    }
    return found;
}

namespace {

bool signalProcess(qint64 pid, int signal, const char* what, QString* error)
{
    if (pid <= 0 || pid > INT_MAX) {
        if (error)
            *error = QStringLiteral("invalid process id %1").arg(pid);
        return false;
    }
    if (::kill(pid_t(pid), signal) != 0) {
        if (error)
            *error = errno == ESRCH ? QStringLiteral("no process with id %1").arg(pid)
                                    : QStringLiteral("process %1 cannot be %2: %3")
                                          .arg(pid)
                                          .arg(QLatin1String(what))
                                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace

bool terminateProcess(qint64 pid, QString* error)
{
    // SIGKILL cannot be caught or ignored, and "ended" fills the message "process N cannot be
    // ended: ...".
    return signalProcess(pid, SIGKILL, "ended", error);
}

bool suspendProcess(qint64 pid, QString* error)
{
    return signalProcess(pid, SIGSTOP, "suspended", error);
}

bool resumeProcess(qint64 pid, QString* error)
{
    return signalProcess(pid, SIGCONT, "resumed", error);
}

// Polls every 5 ms. A zombie, or an id of 0 or below, counts as ended at once.
bool waitForProcessEnd(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (processExists(pid)) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

/*
 * Double fork: the intermediate child starts a new session, forks the program
 * and exits at once, so that the program is adopted by init and never becomes
 * our zombie. A close-on-exec pipe carries the program's id and, when exec
 * fails, the reason back.
 */
bool startDetached(const DetachedStart& start, qint64* pid, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QString path = start.program;
    if (path.isEmpty())
        return fail(QStringLiteral("no program given"));
    // A name without a slash is looked up in PATH. A path is made absolute before fork because the
    // grandchild may chdir before execv.
    if (!path.contains(QLatin1Char('/')))
        path = QStandardPaths::findExecutable(path);
    else
        path = QFileInfo(path).absoluteFilePath();
    if (path.isEmpty() || !QFileInfo(path).isFile() || !QFileInfo(path).isExecutable())
        return fail(QStringLiteral("program not found or not executable: %1").arg(start.program));

    // Everything the children need is made before fork.
    const QByteArray nativePath = QFile::encodeName(path);
    std::vector<QByteArray> args;
    // argv[0] is the program as given, not the resolved path.
    args.push_back(QFile::encodeName(start.program));
    for (const QString& a : start.arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray workDir = QFile::encodeName(start.workingDirectory);
    const bool showOutput = start.showOutput;

    int pipeFds[2];
    // The parent reads from pipeFds[0] until both children have written or exited.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail(errnoText("pipe"));
    sigset_t all, old;
    // All signals stay blocked across fork so no handler of this process runs in the children
    // before their dispositions are reset; the parent restores its old mask right after.
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        // The program reports a failed start to this process on a pipe of
        // its own, which closes when exec succeeds. Only this process writes
        // to the caller: the id, then the program's failure if any, so the
        // two can never arrive in the wrong order.
        int startFds[2];
        if (::pipe2(startFds, O_CLOEXEC) != 0) {
            // A negative id carries errno, so the reader tells a failure from a process id by its
            // sign.
            const qint64 id = -qint64(errno);
            (void)!::write(pipeFds[1], &id, sizeof id);
            ::_exit(0);
        }
        const pid_t grandChild = ::fork();
        if (grandChild != 0) {
            const qint64 id = grandChild > 0 ? qint64(grandChild) : -qint64(errno);
            ::close(startFds[1]);
            // startFds[1] was closed just above so that only the grandchild holds it. The read
            // below then ends at exec, when the close-on-exec pipe closes and no report follows,
            // or when a failure report of two ints arrives and is appended after the id.
            char report[sizeof(qint64) + 2 * sizeof(int)];
            std::memcpy(report, &id, sizeof id);
            size_t size = sizeof id;
            if (grandChild > 0 && readAll(startFds[0], report + sizeof id, 2 * sizeof(int)))
                size += 2 * sizeof(int);
            (void)!::write(pipeFds[1], report, size);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        ::close(startFds[0]);
        if (!workDir.isEmpty() && ::chdir(workDir.constData()) != 0) {
            writeFailure(startFds[1], 1);
            ::_exit(127);
        }
        // Standard input always becomes /dev/null, and output and error also do unless showOutput
        // is set.
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            if (!showOutput) {
                ::dup2(devNull, 1);
                ::dup2(devNull, 2);
            }
            // A devNull of 2 or below is itself one of the standard descriptors just set, so it
            // must stay open.
            if (devNull > 2)
                ::close(devNull);
        }
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        // exec keeps ignored dispositions and the signal mask, so every handler is reset to
        // default and the fully blocked mask is cleared. The sigaction calls that fail, such as
        // for SIGKILL, change nothing.
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(nativePath.constData(), argv.data());
        writeFailure(startFds[1], 2);
        ::_exit(127);
    }
    // errno is saved before pthread_sigmask and close can overwrite it.
    const int forkErrno = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        return fail(QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(forkErrno))));
    }
    int status = 0;
    // Reaps the intermediate child, which exits right after writing, so it leaves no zombie here.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    qint64 id = 0;
    int report[2] = {0, 0};
    const bool gotId = readAll(pipeFds[0], &id, sizeof id);
    // The second read succeeds only when the program reported a failed chdir or exec.
    const bool failed = gotId && readAll(pipeFds[0], report, sizeof report);
    ::close(pipeFds[0]);
    if (!gotId || id <= 0)
        return fail(QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(gotId ? int(-id) : EAGAIN))));
    if (failed) {
        // Stage 1 is the chdir and anything else is the exec.
        const QString what = report[0] == 1 ? QStringLiteral("working folder %1").arg(start.workingDirectory)
                                            : QStringLiteral("exec %1").arg(path);
        return fail(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(report[1]))));
    }
    if (pid)
        *pid = id;
    qCDebug(lcOs) << "started" << path << start.arguments << "as process" << id;
    return true;
}

bool startDetached(const QString& program, const QStringList& arguments, qint64* pid, QString* error)
{
    DetachedStart start;
    start.program = program;
    start.arguments = arguments;
    return startDetached(start, pid, error);
}

// Worked example: `x\"y` has one backslash before a quote, so it becomes `"x\\\"y"`. A trailing
// backslash in `a b\` is doubled because the closing quote follows, giving `"a b\\"`.
QString joinCommandLine(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& arg : arguments) {
        if (!arg.isEmpty() && !arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')) &&
            !arg.contains(QLatin1Char('"'))) {
            parts << arg;
            continue;
        }
        QString quoted = QStringLiteral("\"");
        int backslashes = 0;
        // Backslashes are counted and only emitted once the next character is known: doubled plus
        // one before a quote, unchanged before anything else.
        for (const QChar c : arg) {
            if (c == QLatin1Char('\\')) {
                ++backslashes;
                continue;
            }
            if (c == QLatin1Char('"')) {
                quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            } else {
                quoted += QString(backslashes, QLatin1Char('\\'));
            }
            backslashes = 0;
            quoted += c;
        }
        quoted += QString(backslashes * 2, QLatin1Char('\\'));
        quoted += QLatin1Char('"');
        parts << quoted;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace os
