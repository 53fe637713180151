#include "logging/LogManagement.h"

#include "Communication/Communication.h"
#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/os/FileAppend.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QReadWriteLock>
#include <QTextCodec>
#include <QThread>

#include <limits>

Q_LOGGING_CATEGORY(lcLog, "logging.LogManagement")

std::atomic<bool> LogManagement::isE1{false};
std::atomic<bool> LogManagement::isE2{true};
std::atomic<bool> LogManagement::isE3{false};
std::atomic<bool> LogManagement::isE4{false};
std::atomic<bool> LogManagement::isE5{false};
std::atomic<bool> LogManagement::isE6{false};
std::atomic<bool> LogManagement::isE7{false};

namespace {

constexpr int kKinds = 7;

// File name part of each kind, in kind order.
const char* const kParts[kKinds] = {"/info_", "/err_", "/panic_", "/e4_", "/e5_", "/e6_", "/debug_"};

// One lock per kind (information, error, panic, e4, e5, e6, debug): every
// record of a kind is built, opened, written and closed under it.
QMutex& kindLock(int kind)
{
    static QMutex locks[kKinds];
    return locks[kind];
}

std::atomic<bool>& kindSwitch(int kind)
{
    static std::atomic<bool>* const switches[kKinds] = {
        &LogManagement::isE1, &LogManagement::isE2, &LogManagement::isE3, &LogManagement::isE4,
        &LogManagement::isE5, &LogManagement::isE6, &LogManagement::isE7};
    return *switches[kind];
}

bool validKind(int kind)
{
    return kind >= 0 && kind < kKinds;
}

struct VersionState
{
    QReadWriteLock lock;
    QString version;
    std::atomic<int> generation{0}; // counts SetVer calls, for the cached paths
};

VersionState& versionState()
{
    static VersionState state;
    return state;
}

// The local time at which the library was loaded, "yyMMddhhmmss" (24-hour).
const QString& stampAtLoad()
{
    static const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss"));
    return stamp;
}

// Taken while the library is loaded, before anything else can log.
const bool s_stampTaken = (stampAtLoad(), true);

// The application directory; empty without an application object (asked
// without one, Qt would warn on every record).
QString appDir()
{
    return QCoreApplication::instance() ? SharedInterface::GetAppPath() : QString();
}

QString logFolder()
{
    return appDir() + QStringLiteral("/log");
}

// Creates the log folder (one level) when it is missing; false when there is
// no application directory or the folder cannot be made.
bool ensureLogFolder()
{
    const QString app = appDir();
    if (app.isEmpty())
        return false;
    QDir dir(app);
    // Another thread or process may make it at the same moment: then mkdir
    // fails but the folder is there.
    return dir.exists(QStringLiteral("log")) || dir.mkdir(QStringLiteral("log")) || dir.exists(QStringLiteral("log"));
}

// What a kind's records reuse, kept under the kind's lock: the encoded path
// of its file (until SetVer or a new application object) and the local date
// and time of day of the current second (converting to local time makes the
// C library look at the time zone files every time).
struct KindCache
{
    int generation = -1;
    const QCoreApplication* app = nullptr;
    QByteArray path;
    qint64 second = std::numeric_limits<qint64>::min();
    QString secondText;
};

KindCache& kindCache(int kind)
{
    static KindCache caches[kKinds];
    return caches[kind];
}

// Appends "yyyy-MM-dd HH:mm:ss.zzz", the local time now.
void appendRecordTime(KindCache& c, QString& line)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now / 1000;
    if (second != c.second) {
        c.second = second;
        c.secondText = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    const int ms = int(now % 1000);
    line += c.secondText;
    line += QLatin1Char('.');
    line += QLatin1Char(char('0' + ms / 100));
    line += QLatin1Char(char('0' + ms / 10 % 10));
    line += QLatin1Char(char('0' + ms % 10));
}

} // namespace

/*!
  An object for one record of \a kind: the file is opened for appending (it is
  not open when the kind is not 0 to 6 or the file cannot be opened; items are
  then lost). Does not create the log folder; getObject() does.
*/
LogManagement::LogManagement(int kind)
{
    initLog(kind);
}

LogManagement::LogManagement(LogManagement&& other) noexcept = default;
LogManagement& LogManagement::operator=(LogManagement&& other) noexcept = default;

/*!
  Releases the stream, then the file, which closes it if it is still open.
*/
LogManagement::~LogManagement()
{
    stream.reset();
    file.reset();
}

/*!
  Makes sure the folder "log" of the application directory exists (creating
  that one level) and returns an object for one record of \a kind.
*/
LogManagement LogManagement::getObject(int kind)
{
    ensureLogFolder();
    return LogManagement(kind);
}

/*!
  Sets fileName for kinds 0 to 6 (any other kind leaves it empty), creates the
  file and a text stream over it and opens the file write-only for appending.
  The file stays closed when it cannot be opened.
*/
void LogManagement::initLog(int kind)
{
    if (validKind(kind))
        fileName = logFilePath(kind);
    stream.reset();
    file.reset(new QFile(fileName));
    stream.reset(new QTextStream(file.get()));
    if (!fileName.isEmpty() && !appDir().isEmpty())
        file->open(QIODevice::WriteOnly | QIODevice::Append);
}

/*!
  Ends the current record: writes the line end (which flushes) and closes the
  file.
*/
void LogManagement::writeStream()
{
    recordStart = true;
    if (stream && file && file->isOpen())
        *stream << Qt::endl;
    if (file)
        file->close();
}

/*!
  Stores \a ver as the version part of the file names, then asks the service
  library for the switches "e7", "e1", "e4", "e5" and "e6"
  (TranMiUtilAction::JudageValue(key, "")). A non-empty answer switches the
  matching kind on; SetVer never switches a kind off. Without the service
  library every answer is empty and only errors are written.

  Meant for start-up, before other threads log.
*/
void LogManagement::SetVer(const QString& ver)
{
    {
        QWriteLocker lock(&versionState().lock);
        versionState().version = ver;
        ++versionState().generation;
    }
    struct Key
    {
        const char* key;
        std::atomic<bool>* flag;
    };
    const Key keys[] = {{"e7", &isE7}, {"e1", &isE1}, {"e4", &isE4}, {"e5", &isE5}, {"e6", &isE6}};
    TranMiUtilAction* bridge = TranMiUtilAction::Instance();
    for (const Key& k : keys) {
        if (!bridge->JudageValue(QString::fromLatin1(k.key), QString()).isEmpty())
            *k.flag = true;
    }
}

/*!
  The version part of the file names: empty until SetVer().
*/
QString LogManagement::version()
{
    QReadLocker lock(&versionState().lock);
    return versionState().version;
}

/*!
  The local time at which the library was loaded, as "yyMMddhhmmss".
*/
QString LogManagement::loadStamp()
{
    return stampAtLoad();
}

/*!
  The path of the log file of \a kind right now; empty when \a kind is not 0
  to 6.
*/
QString LogManagement::logFilePath(int kind)
{
    if (!validKind(kind))
        return QString();
    return logFolder() + QLatin1String(kParts[kind]) + version() + QLatin1Char('_') + stampAtLoad() +
           QStringLiteral(".log");
}

/*!
  True when records of \a kind are written: \a kind is 0 to 6 and its switch
  is on. Reads the switch without a lock.
*/
bool LogManagement::isEnabled(int kind)
{
    return validKind(kind) && kindSwitch(kind).load(std::memory_order_relaxed);
}

// The line is made whole in memory and appended with one write(2) on a
// descriptor opened for appending for this record alone (os::appendToFile),
// so no reader ever sees half a record and processes sharing the file (two
// runs in one second) cannot split a line, however long it is. (A buffered C
// stream would write a record longer than its 4 KiB buffer in two pieces.)
void LogManagement::appendRecord(int kind, const QString& items)
{
    if (!validKind(kind))
        return;
    QMutexLocker lock(&kindLock(kind));

    KindCache& cache = kindCache(kind);

    QString line;
    line.reserve(items.size() + 28);
    line += QLatin1String(" [");
    appendRecordTime(cache, line);
    line += QLatin1Char(']');
    line += items;
    line += QLatin1Char('\n');
    const QByteArray bytes = QTextCodec::codecForLocale()->fromUnicode(line);

    const QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no application directory: nowhere to write
    const int generation = versionState().generation.load();
    if (cache.generation != generation || cache.app != app) {
        cache.path = QFile::encodeName(logFilePath(kind));
        cache.generation = generation;
        cache.app = app;
    }
    const QByteArray& path = cache.path;
    if (os::appendToFile(path, bytes) == os::AppendResult::CannotOpen && ensureLogFolder())
        os::appendToFile(path, bytes);
}

namespace {

// The main window registered with the message bus when the bus exists (it
// is not created here), else the focus widget.
QWidget* boxParent()
{
    if (Communication* bus = Communication::existingInstance())
        return bus->GetMainWindow();
    return QApplication::focusWidget();
}

void showExceptionBox(const QString& text)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        qCWarning(lcLog) << "no QApplication, exception box not shown:" << text;
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        // Widgets live on the application's thread; show the box there.
        QMetaObject::invokeMethod(
            app, [text] { showExceptionBox(text); }, Qt::QueuedConnection);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("警告"), text, QMessageBox::NoButton, boxParent());
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

/*!
  Writes an error record "<time> >> file:<file> >> line:<line> >> func:<func>",
  "\r\n信息:<e.what()>\r\n" (the 8-bit texts taken as UTF-8) and shows the modal
  box "警告" with the place, whether or not the record was written.
*/
void ProcExceptionNew(const std::exception& e, const char* file, int line, const char* func)
{
    const QString fileText = QString::fromUtf8(file);
    const QString funcText = QString::fromUtf8(func);
    // One multi-argument arg(): a "%2" inside a file name or message is kept
    // as it is instead of being substituted again.
    const QString message = QStringLiteral("%1 >> file:%2 >> line:%3 >> func:%4\r\n信息:%5\r\n")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd HH:mm:ss")),
                                     fileText, QString::number(line), funcText, QString::fromUtf8(e.what()));
    LogManagement::logRecord(1, message);

    const QString text =
        QStringLiteral("程序执行失败，请将详细操作步骤告知开发商协助解决问题\n文件名: %1\n行: %2\n函数名: %3\n")
            .arg(fileText, QString::number(line), funcText);
    showExceptionBox(text);
}
