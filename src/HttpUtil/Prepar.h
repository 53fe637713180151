#pragma once

#include "sharedinterface_export.h"

#include <QList>
#include <QString>

class QFile;

/**
 * One process found by the task list: its image name, its process id as text
 * and its command line (filled in separately, empty when it cannot be read).
 */
struct SHAREDINTERFACE_EXPORT tasklist
{
    QString imageName; ///< file name of the executable, such as "vuradorar.exe"
    QString pid;       ///< process id as decimal text
    QString cmdLine;   ///< the command line, arguments quoted as on Windows
};

/**
 * Starts and watches the batch service of this installation: the program
 * ZAzeName() + ".exe" in the application directory, one per application
 * directory.
 *
 * Processes are found in the process table of the OS layer (no TASKLIST,
 * WMIC or TASKKILL is run), the service is started with an argument list
 * (never through a shell), and processes are ended at once.
 *
 * A running process is "the service of this installation" when its command
 * line's first argument, with "\" read as "/", is the file ZAzeName() +
 * ".exe" directly inside the application directory, and its second argument
 * is exactly "zAze". Paths are compared ignoring letter case and a trailing
 * "/", as the channel key of the batch channel does, so every program that
 * shares a channel key counts the same service as its own.
 *
 * Failures are reported by results and through GetError().
 *
 * \code
 * if (!Prepar::StartMutex())
 *     QMessageBox::information(nullptr, title, Prepar::GetError());
 * Prepar::BeginzBat();   // starts the service unless it runs already
 * \endcode
 */
class SHAREDINTERFACE_EXPORT Prepar
{
public:
    /// True from the creation of the batch channel (zAzeUtil) until its
    /// release; every loop of the channel runs only while it is true.
    static bool IsServiceExit;
    /// A file that the batch channel closes and deletes on release (nullptr
    /// when there is none).
    static QFile* _file;

    /// The service's executable name without ".exe": "vuradorar" for the
    /// default edition, "vuradorarJL", "vuradorarSC" or "vuradorarYN" for the
    /// region codes "JL", "SC" and "YN" (VevMain::GetProdArea).
    static QString ZAzeName();
    /// The main program's name by region in the same way: "Kal", "KalJL",
    /// "KalSC" or "KalYN".
    static QString KalName();
    /// The full path of the service executable: application directory + "/" +
    /// ZAzeName() + ".exe".
    static QString ZAzePath();

    /// Takes the start-up mutex named QCoreApplication::applicationName(),
    /// which one process holds for its life. False when another process (or
    /// an earlier call) holds it, with GetError() = "当前程序正在启动中，请稍后重试！",
    /// or when the mutex cannot be made.
    static bool StartMutex();
    /// Releases the start-up mutex (nothing when it is not held).
    static void ColseMutex();

    /// The processes whose image name is image (letter case ignored), with
    /// their command lines, in increasing id order; empty when there are none.
    static QList<tasklist> TaskList(QString image);
    /// The same list; on this platform both read the process table.
    static QList<tasklist> TaskList2(QString image);
    /// The command line of process pid; empty when there is no such process
    /// or it cannot be read.
    static QString wmiclist(int pid);
    /// The same; on this platform both read the process table.
    static QString wmiclist2(int pid);
    /// Keeps in *list only the processes whose command line starts a program
    /// directly inside the folder path ("/" and "\" both accepted, letter case
    /// and a trailing separator ignored). Nothing happens for a null list.
    static void filterTask(QList<tasklist>* list, QString path);

    /// Refreshes the cached list of service processes of this installation.
    /// When the service executable is missing the list is emptied and
    /// GetError() is "对不起，因为配套服务程序丢失，软件无法运行！".
    static void zAzeStartInit();
    /// Whether the cached list holds a service process of this installation
    /// started with the argument "zAze".
    static bool isStartZaze();
    /// The same, decided on a fresh look at the process table (the cache is
    /// not used or changed).
    static bool IsStartCurrent();
    /// The process id of the running service of this installation, or 0.
    static int GetZAzePid();

    /// Starts the service: the executable with the arguments "zAze", the
    /// edition's "AreaVer" and, when the edition's configuration has one, its
    /// value "zAzeArg". The switch "showBat" of the service library is read
    /// but has no effect here (the service has no window to show). True when
    /// the program was started; false with GetError() set when it could not be.
    static bool startzBat();
    /// Refreshes the cached list and starts the service when it does not run.
    /// True when it runs or its start was accepted.
    static bool BeginzBat();

    /// Ends process pid at once and waits (at most 30 s) for it to be gone.
    /// False for text that is not a process id, a process that does not exist
    /// or is not ours to end (GetError() says why).
    static bool shutDownProcess(const QString& pid);
    /// Only the ending step of shutDownProcess, without the wait.
    static bool shutDownProcess2(const QString& pid);
    /// Stops the batch service process pid politely: posts a close message to
    /// this installation's service window when that window belongs to pid,
    /// waits at most waitMs for the process to end, and only then ends it as
    /// shutDownProcess does. False as shutDownProcess.
    static bool closeService(const QString& pid, int waitMs = 3000);

    /// Whether a start of the service has been requested and the service has
    /// not been seen running since.
    static bool getStartService();
    /// Whether the last fileCopy() or fileListCopy() copied every listed file.
    static bool GetisCopy();
    /// The last error text.
    static QString GetError();
    /// Replaces the last error text.
    static void setError(QString error);

    /// Whether the marker file "/TempData/end.txt" of the application
    /// directory exists (a complete update of the service's files waits there).
    static bool checkFile();
    /// Removes that marker together with the service's companion files in
    /// "/TempData" (ZAzeName() + ".exe" and ".dll"). True when none is left.
    static bool deleteCheckFile();
    /// fileListCopy from "<application directory>/TempData" to the
    /// application directory.
    static bool fileCopy();
    /// Copies every file named in from + "/fileList.txt" (UTF-8, one relative
    /// path a line, blank lines skipped) from the folder from to the folder to,
    /// replacing each target atomically. Names that are absolute or contain
    /// ".." are refused. False when the list cannot be read or any file fails
    /// (logged as "文件执行失败"); the others are still copied.
    static bool fileListCopy(const QString& from, const QString& to);
    /// Copies the folder tree from into to (folders made as needed, files
    /// replaced, symbolic links not followed). False when from is not a
    /// folder or anything fails.
    static bool dirCopy(const QString& from, const QString& to);
    /// Removes the folder path and everything in it. False for empty text or
    /// when something cannot be removed.
    static bool deleDir(const QString& path);

private:
    friend class zAzeUtil;
    // Whether a requested start may still be coming up (requested less than
    // 15 s ago and the service not yet seen).
    static bool startUnderWay();
    // The service window has been seen: a requested start is complete.
    static void serviceSeen();

    static QList<tasklist> _zAzeData;
    static QString _error;
    static bool isStartService;
    static bool isCopy;
};
