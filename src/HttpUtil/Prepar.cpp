/*
 * Launches and watches a companion service process that runs beside the application: its
 * executable name depends on the product area, running processes come from the OS layer, and only
 * those whose command line starts a program directly in the application folder are kept. A process
 * counts as the service when that program is ZAzeName() + ".exe" and its first argument is "zAze".
 * BeginzBat refreshes the cached process list with zAzeStartInit and starts the service detached
 * only when none is found; startUnderWay and serviceSeen track the window after a start request.
 * Every piece of class-wide state (error text, cached list, flags) is read and written under one
 * mutex. Update files listed in TempData/fileList.txt are copied into the application folder, each
 * target replaced atomically, and closing a service tries its window before terminating the
 * process.
 */
#include "HttpUtil/Prepar.h"

#include "HttpUtil/TranMiUtil.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/VevMain.h"
#include "platform/os/MessageWindow.h"
#include "platform/os/Process.h"
#include "platform/os/SingleInstanceMutex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSaveFile>

// The batch service launcher. On Windows the original looked processes up with
// TASKLIST and WMIC and ended them with TASKKILL; here the OS layer reads the
// process table itself, so TaskList/TaskList2 and wmiclist/wmiclist2 are the
// same code, and nothing ever goes through a shell.

Q_LOGGING_CATEGORY(lcPrepar, "HttpUtil.Prepar")

bool Prepar::IsServiceExit = false;
QFile* Prepar::_file = nullptr;
// Service processes found by the last zAzeStartInit; isStartZaze reads only this cache.
QList<tasklist> Prepar::_zAzeData;
QString Prepar::_error;
// Set by startzBat before launching; cleared when the launch fails or by serviceSeen.
bool Prepar::isStartService = false;
// Outcome of the last fileListCopy; false while a copy is running.
bool Prepar::isCopy = false;

namespace {

// Guards the class-wide state: the batch channel's threads refresh and read
// it while callers do the same.
QMutex& stateMutex()
{
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe.
    static QMutex m;
    return m;
}

// The start-up mutex (prMutex).
os::SingleInstanceMutex& prMutex()
{
    static os::SingleInstanceMutex m;
    return m;
}

// Milliseconds since the epoch of the last startzBat call; written and read under stateMutex.
qint64 g_startRequestedMs = 0;
constexpr qint64 StartUnderWayMs = 15000;

// A path as compared here: "\" read as "/", lower case, no trailing "/".
QString comparable(QString path)
{
    // Example: "C:\App\" becomes "C:/App/", the loop chops it to "C:/App", and lower-casing gives
    // "c:/app"; the size check keeps a lone "/" intact.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.toLower();
}

// The arguments of a command line written with Windows quoting (the form
// os::joinCommandLine makes): blanks separate arguments outside quotes, a
// backslash run before a quote is halved and an odd one escapes the quote.
QStringList splitCommandLine(const QString& line)
{
    QStringList args;
    QString cur;
    bool inQuotes = false;
    bool have = false;
    // Example: "C:\Program Files\a.exe" zAze 5 (first argument quoted) gives three arguments:
    // C:\Program Files\a.exe, zAze and 5.
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\')) {
            int n = 0;
            while (i < line.size() && line.at(i) == QLatin1Char('\\')) {
                ++n;
                ++i;
            }
            // Example: three backslashes then a quote add one backslash and a literal quote; two
            // backslashes then a quote add one backslash and toggle quoting.
            if (i < line.size() && line.at(i) == QLatin1Char('"')) {
                cur += QString(n / 2, QLatin1Char('\\'));
                if (n % 2) {
                    cur += QLatin1Char('"');
                } else {
                    inQuotes = !inQuotes;
                }
            } else {
                cur += QString(n, QLatin1Char('\\'));
                // The inner loop stopped on the first non-backslash character; stepping back lets
                // the for loop's increment land on it.
                --i;
            }
            have = true;
        } else if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            // Setting have here makes an empty pair of quotes yield an empty argument.
            have = true;
        } else if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            // Runs of blanks outside quotes produce no empty arguments, because have is false
            // after the first.
            if (have)
                args << cur;
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have)
        args << cur;
    return args;
}

// Whether the first argument of cmdLine starts a program directly inside the
// folder dir (already comparable()).
bool startsProgramIn(const QString& cmdLine, const QString& dir)
{
    const QStringList args = splitCommandLine(cmdLine);
    if (args.isEmpty())
        return false;
    const QString program = comparable(args.first());
    const int slash = program.lastIndexOf(QLatin1Char('/'));
    // The folder must match exactly, so programs in subfolders do not count; slash > 0 rejects a
    // program at the root, and the last test requires a file name after the slash.
    return slash > 0 && program.left(slash) == dir && slash + 1 < program.size();
}

// Whether cmdLine is the service of the application directory dir: its
// program is ZAzeName() + ".exe" in that folder and its first argument "zAze".
bool isServiceLine(const QString& cmdLine, const QString& dir)
{
    const QStringList args = splitCommandLine(cmdLine);
    // The "zAze" argument is compared case-sensitively, while the program path is compared
    // lower-cased.
    if (args.size() < 2 || args.at(1) != QLatin1String("zAze"))
        return false;
    return comparable(args.first()) == dir + QLatin1Char('/') + (Prepar::ZAzeName() + QStringLiteral(".exe")).toLower();
}

QList<tasklist> serviceProcesses()
{
    // The OS layer filters by image name; filterTask then keeps only processes started from the
    // application folder.
    QList<tasklist> list = Prepar::TaskList(Prepar::ZAzeName() + QStringLiteral(".exe"));
    Prepar::filterTask(&list, SharedInterface::GetAppPath());
    return list;
}

int runningServicePid(const QList<tasklist>& list)
{
    const QString dir = comparable(SharedInterface::GetAppPath());
    for (const tasklist& t : list) {
        if (isServiceLine(t.cmdLine, dir))
            return t.pid.toInt();
    }
    return 0;
}

bool isSafeRelativeName(const QString& name)
{
    // Rejects empty, absolute or rooted names, anything containing a colon (such as a drive
    // letter), and any ".." component, so names from fileList.txt stay under the source and target
    // folders.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& p : parts) {
        if (p == QLatin1String(".."))
            return false;
    }
    return true;
}

// Copies one file, replacing the target atomically.
bool copyFileAtomically(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The target's folder is created first so QSaveFile can create its temporary file there.
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        // Copies in 1 MiB chunks instead of reading the whole file at once.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
    }
    // Returning before commit discards QSaveFile's temporary file, leaving any existing target
    // untouched.
    if (!out.commit())
        return false;
    // Permissions are copied after the commit, and their result does not affect the return value.
    QFile::setPermissions(to, in.permissions());
    return true;
}

} // namespace

QString Prepar::ZAzeName()
{
    const QString area = VevMain::GetInstance()->GetProdArea();
    // Areas JL, SC and YN add a suffix, e.g. "vuradorarSC"; any other area, including an empty
    // one, gives the plain name.
    if (area == QLatin1String("JL") || area == QLatin1String("SC") || area == QLatin1String("YN"))
        return QStringLiteral("vuradorar") + area;
    return QStringLiteral("vuradorar");
}

QString Prepar::KalName()
{
    const QString area = VevMain::GetInstance()->GetProdArea();
    if (area == QLatin1String("JL") || area == QLatin1String("SC") || area == QLatin1String("YN"))
        return QStringLiteral("Kal") + area;
    return QStringLiteral("Kal");
}

QString Prepar::ZAzePath()
{
    return SharedInterface::GetAppPath() + QLatin1Char('/') + ZAzeName() + QStringLiteral(".exe");
}

bool Prepar::StartMutex()
{
    const QString name = QCoreApplication::applicationName();
    // The mutex is named after the application; the already-exists code is reported as a start in
    // progress, and any other non-zero code reports the mutex's own error text.
    const int code = prMutex().acquire(name);
    qCDebug(lcPrepar) << "Prepar::BeginzBat" << name << (prMutex().isHeld() ? 1 : 0) << code;
    if (code == os::ErrorAlreadyExists) {
        setError(QStringLiteral("当前程序正在启动中，请稍后重试！"));
        return false;
    }
    if (code != 0) {
        setError(prMutex().errorString());
        return false;
    }
    return true;
}

void Prepar::ColseMutex()
{
    prMutex().release();
}

QList<tasklist> Prepar::TaskList(QString image)
{
    return TaskList2(image);
}

QList<tasklist> Prepar::TaskList2(QString image)
{
    QList<tasklist> result;
    // An empty image name returns an empty list without asking the OS.
    if (image.isEmpty())
        return result;
    const QList<os::ProcessInfo> processes = os::listProcesses(image);
    for (const os::ProcessInfo& p : processes) {
        tasklist t;
        t.imageName = p.imageName;
        t.pid = QString::number(p.pid);
        t.cmdLine = p.commandLine;
        result << t;
    }
    return result;
}

QString Prepar::wmiclist(int pid)
{
    return wmiclist2(pid);
}

QString Prepar::wmiclist2(int pid)
{
    // A non-positive pid returns an empty string without asking the OS.
    return pid > 0 ? os::processCommandLine(pid) : QString();
}

void Prepar::filterTask(QList<tasklist>* list, QString path)
{
    if (!list)
        return;
    const QString dir = comparable(path);
    // Walks backwards so removeAt does not shift entries still to be visited; an empty path
    // empties the whole list.
    for (int i = list->size() - 1; i >= 0; --i) {
        if (dir.isEmpty() || !startsProgramIn(list->at(i).cmdLine, dir))
            list->removeAt(i);
    }
}

void Prepar::zAzeStartInit()
{
    // With the executable missing, the cache is cleared so isStartZaze reports no service.
    if (!QFileInfo::exists(ZAzePath())) {
        qCDebug(lcPrepar) << "服务名称：" << ZAzeName();
        setError(QStringLiteral("对不起，因为配套服务程序丢失，软件无法运行！"));
        QMutexLocker lock(&stateMutex());
        _zAzeData.clear();
        return;
    }
    // The OS is queried outside the lock; only the assignment holds the mutex.
    const QList<tasklist> found = serviceProcesses();
    QMutexLocker lock(&stateMutex());
    _zAzeData = found;
}

bool Prepar::isStartZaze()
{
    QList<tasklist> cached;
    {
        QMutexLocker lock(&stateMutex());
        cached = _zAzeData;
    }
    return runningServicePid(cached) != 0;
}

bool Prepar::IsStartCurrent()
{
    // Unlike isStartZaze, this queries the live process table each time.
    return runningServicePid(serviceProcesses()) != 0;
}

int Prepar::GetZAzePid()
{
    return runningServicePid(serviceProcesses());
}

bool Prepar::startzBat()
{
    {
        QMutexLocker lock(&stateMutex());
        isStartService = true;
        g_startRequestedMs = QDateTime::currentMSecsSinceEpoch();
    }
    // The first argument "zAze" is what isServiceLine later looks for to recognise the service.
    QStringList args{QStringLiteral("zAze"), VevMain::GetInstance()->GetAreaConfigValue(QStringLiteral("AreaVer"))};
    const QString further = VevMain::GetInstance()->GetAreaConfigValue(QStringLiteral("zAzeArg"));
    if (!further.isEmpty())
        args << further;
    // Read for its log line only: the service has no window to show here.
    const QString show = TranMiUtilAction::Instance()->JudageValue(QStringLiteral("showBat"), QString());
    os::DetachedStart start;
    start.program = ZAzePath();
    start.arguments = args;
    start.workingDirectory = SharedInterface::GetAppPath();
    qint64 pid = 0;
    QString error;
    const bool ok = os::startDetached(start, &pid, &error);
    qCDebug(lcPrepar) << "startzBat" << os::joinCommandLine(QStringList(start.program) + args) << "showBat" << show
                      << (ok ? pid : -1);
    if (!ok) {
        setError(error);
        QMutexLocker lock(&stateMutex());
        isStartService = false;
    }
    return ok;
}

bool Prepar::BeginzBat()
{
    zAzeStartInit();
    if (isStartZaze())
        return true;
    // No new error is set here: zAzeStartInit already recorded the missing executable.
    if (!QFileInfo::exists(ZAzePath()))
        return false;
    return startzBat();
}

bool Prepar::shutDownProcess(const QString& pid)
{
    if (!shutDownProcess2(pid))
        return false;
    // The terminate request is followed by a wait of up to 30 seconds for the process to go away.
    if (!os::waitForProcessEnd(pid.toLongLong(), 30000)) {
        setError(QStringLiteral("进程 %1 未能结束").arg(pid));
        return false;
    }
    return true;
}

bool Prepar::closeService(const QString& pid, int waitMs)
{
    const qint64 id = pid.trimmed().toLongLong();
    // The close message is posted only when the window of this class belongs to pid; otherwise, or
    // if the process has not ended within waitMs, the process is terminated.
    const QString windowClass = QStringLiteral("zAze") + zAzeUtil::ChannelKey(SharedInterface::GetAppPath());
    const quint64 window = os::findWindow(windowClass);
    if (id > 0 && window != 0 && os::windowProcessId(window) == id && os::postMessage(window, os::MsgClose) &&
        os::waitForProcessEnd(id, waitMs))
        return true;
    return shutDownProcess(pid);
}

bool Prepar::shutDownProcess2(const QString& pid)
{
    bool ok = false;
    // Trimmed text must parse as a positive number, so "abc" and "0" are rejected with an error.
    const qint64 id = pid.trimmed().toLongLong(&ok);
    if (!ok || id <= 0) {
        setError(QStringLiteral("不是进程号: %1").arg(pid));
        return false;
    }
    // A process that has ended but was not yet reaped still takes signals.
    if (!os::processExists(id)) {
        setError(QStringLiteral("进程 %1 不存在").arg(id));
        return false;
    }
    QString error;
    if (!os::terminateProcess(id, &error)) {
        setError(error);
        return false;
    }
    return true;
}

bool Prepar::getStartService()
{
    QMutexLocker lock(&stateMutex());
    return isStartService;
}

bool Prepar::GetisCopy()
{
    QMutexLocker lock(&stateMutex());
    return isCopy;
}

QString Prepar::GetError()
{
    QMutexLocker lock(&stateMutex());
    return _error;
}

void Prepar::setError(QString error)
{
    QMutexLocker lock(&stateMutex());
    _error = error;
}

bool Prepar::startUnderWay()
{
    QMutexLocker lock(&stateMutex());
    // Example: a start requested at time t makes this true until t+15000 ms; at t+16000 it is
    // false even if serviceSeen was never called.
    return isStartService && QDateTime::currentMSecsSinceEpoch() - g_startRequestedMs < StartUnderWayMs;
}

void Prepar::serviceSeen()
{
    QMutexLocker lock(&stateMutex());
    isStartService = false;
}

bool Prepar::checkFile()
{
    return QFileInfo::exists(SharedInterface::GetAppPath() + QStringLiteral("/TempData/end.txt"));
}

bool Prepar::deleteCheckFile()
{
    const QString dir = SharedInterface::GetAppPath() + QStringLiteral("/TempData");
    // Removes the end marker and the service's exe and dll copies from TempData; missing files
    // count as success, and one failed removal still lets the others be tried.
    const QStringList names{QStringLiteral("/end.txt"), QLatin1Char('/') + ZAzeName() + QStringLiteral(".exe"),
                            QLatin1Char('/') + ZAzeName() + QStringLiteral(".dll")};
    bool ok = true;
    for (const QString& n : names) {
        const QString path = dir + n;
        if (QFileInfo::exists(path) && !QFile::remove(path))
            ok = false;
    }
    return ok;
}

bool Prepar::fileCopy()
{
    const QString app = SharedInterface::GetAppPath();
    return fileListCopy(app + QStringLiteral("/TempData"), app);
}

bool Prepar::fileListCopy(const QString& from, const QString& to)
{
    {
        QMutexLocker lock(&stateMutex());
        // Reset first so GetisCopy reads false until a copy finishes without any failure.
        isCopy = false;
    }
    QFile list(from + QStringLiteral("/fileList.txt"));
    if (!list.open(QIODevice::ReadOnly)) {
        qCWarning(lcPrepar) << "文件执行失败" << list.fileName() << list.errorString();
        setError(QStringLiteral("文件执行失败: %1").arg(list.fileName()));
        return false;
    }
    bool ok = true;
    // One relative name per line; trimming also drops the carriage return of CRLF lines.
    const QList<QByteArray> lines = list.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QString name = QString::fromUtf8(raw).trimmed();
        if (name.isEmpty())
            continue;
        // A bad line is logged and skipped while later lines are still copied; the error text
        // keeps the last failing name.
        if (!isSafeRelativeName(name) ||
            !copyFileAtomically(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name)) {
            qCWarning(lcPrepar) << "文件执行失败" << name;
            setError(QStringLiteral("文件执行失败: %1").arg(name));
            ok = false;
        }
    }
    QMutexLocker lock(&stateMutex());
    isCopy = ok;
    return ok;
}

bool Prepar::dirCopy(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    // A symlinked source folder is refused, and symlinks inside it are skipped below.
    if (!source.isDir() || source.isSymLink())
        return false;
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        if (e.isSymLink())
            continue;
        if (e.isDir())
            ok = dirCopy(e.filePath(), target) && ok;
        else
            ok = copyFileAtomically(e.filePath(), target) && ok;
    }
    return ok;
}

bool Prepar::deleDir(const QString& path)
{
    // A blank path is refused because QDir with an empty path means the current folder, which
    // would then be removed.
    if (path.trimmed().isEmpty())
        return false;
    QDir dir(path);
    if (!dir.exists())
        return false;
    return dir.removeRecursively();
}
