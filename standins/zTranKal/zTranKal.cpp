// Stand-in for the service library: library life, text hand-over, switches,
// logs and the small entries. Numbers, the lock service, the in-process
// service and the zip reader have files of their own.
#include "zTranKal.h"

#include "ZtkCommon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ztk {

namespace {

struct WorkContext
{
    std::mutex mutex;
    QByteArray areaVer;
    QString appDir;
};

WorkContext& context()
{
    static WorkContext c;
    return c;
}

std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}

// One line appended to <application directory>/log/zTranKal.log. The line is
// written with one write on a file opened for appending, so processes that
// share the folder do not cut into each other's lines.
void appendLog(const char* level, const QString& text)
{
    const QString dir = appDir();
    if (dir.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(logMutex());
    if (!QDir().mkpath(dir + QStringLiteral("/log")))
        return;
    QFile file(dir + QStringLiteral("/log/zTranKal.log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8() +
                            ' ' + level + ' ' + oneLine.toUtf8() + '\n';
    file.write(line);
}

} // namespace

int giveText(const QByteArray& text, char** out)
{
    if (!out || text.isEmpty())
        return 0;
    char* copy = static_cast<char*>(std::malloc(size_t(text.size()) + 1));
    if (!copy)
        return 0;
    std::memcpy(copy, text.constData(), size_t(text.size()) + 1);
    *out = copy;
    counters().textsGiven.fetch_add(1, std::memory_order_relaxed);
    return text.size();
}

QByteArray bytesArg(const char* p, std::ptrdiff_t n)
{
    if (!p || n <= 0)
        return QByteArray();
    return QByteArray(p, int(n));
}

QString textArg(const char* p, std::ptrdiff_t n)
{
    if (!p || n <= 0)
        return QString();
    return QString::fromUtf8(p, int(n));
}

QString appDir()
{
    {
        WorkContext& c = context();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (!c.appDir.isEmpty())
            return c.appDir;
    }
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QByteArray areaVer()
{
    WorkContext& c = context();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.areaVer;
}

void setWorkContext(const QByteArray& area, const QString& dir)
{
    WorkContext& c = context();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.areaVer = area;
    c.appDir = dir;
}

Counters& counters()
{
    static Counters c;
    return c;
}

} // namespace ztk

using namespace ztk;

extern "C" {

int TranWorkBegin(const char* areaVer, ptrdiff_t areaVerLen, const char* appDir, ptrdiff_t appDirLen)
{
    setWorkContext(bytesArg(areaVer, areaVerLen), textArg(appDir, appDirLen));
    return 0;
}

void TranWorkEnd(void)
{
    stopService();
}

void GoStringFree(char* text)
{
    if (!text) {
        counters().nullFrees.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    counters().textsFreed.fetch_add(1, std::memory_order_relaxed);
    std::free(text);
}

int getVersion(char** out)
{
    return giveText(QByteArray(versionText()), out);
}

/* Answers the methods the stand-in knows:
 *   "JudageValue" with arg = key "\n" value: the value of key in section
 *   [switches] of <application directory>/cfg/switches.ini (the value part
 *   of arg is not used); empty when the file or the key is missing.
 * Any other name answers empty text. */
int CallMethod(const char* areaVer, ptrdiff_t areaVerLen, const char* name, ptrdiff_t nameLen, const char* arg,
               ptrdiff_t argLen, char** out)
{
    Q_UNUSED(areaVer)
    Q_UNUSED(areaVerLen)
    if (bytesArg(name, nameLen) != "JudageValue")
        return 0;
    const QString text = textArg(arg, argLen);
    const QString key = text.section(QLatin1Char('\n'), 0, 0);
    if (key.isEmpty())
        return 0;
    const QString dir = ztk::appDir();
    if (dir.isEmpty())
        return 0;
    const QString path = dir + QStringLiteral("/cfg/switches.ini");
    if (!QFile::exists(path))
        return 0;
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    const QVariant value = ini.value(QStringLiteral("switches/") + key);
    // A list such as "a, b" comes back from QSettings split; give it as written.
    const QString answer =
        value.type() == QVariant::StringList ? value.toStringList().join(QStringLiteral(", ")) : value.toString();
    return giveText(answer.toUtf8(), out);
}

/* Counts the call; the count is reported by the service command "stats". */
void UseFuncStart(const char* text, ptrdiff_t len)
{
    Q_UNUSED(text)
    Q_UNUSED(len)
    counters().useFuncStart.fetch_add(1, std::memory_order_relaxed);
}

/* The address of a data service: "http://" host [":" port] "/" path, from
 * host a, port b (may be empty) and path c (a leading "/" is optional).
 * Empty text when the host is empty or the parts do not make a valid URL.
 * The answer is encoded (ASCII only). */
int GetIpsetUrl(const char* a, ptrdiff_t aLen, const char* b, ptrdiff_t bLen, const char* c, ptrdiff_t cLen, char** out)
{
    const QString host = textArg(a, aLen).trimmed();
    const QString port = textArg(b, bLen).trimmed();
    QString path = textArg(c, cLen).trimmed();
    if (host.isEmpty())
        return 0;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    if (!port.isEmpty()) {
        bool ok = false;
        const int p = port.toInt(&ok);
        if (!ok || p <= 0 || p > 65535)
            return 0;
        url.setPort(p);
    }
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    url.setPath(path);
    if (!url.isValid() || url.host().isEmpty())
        return 0;
    return giveText(url.toEncoded(), out);
}

void CallType(int appType)
{
    counters().appType.store(appType);
}

void TranLogError(const char* text, ptrdiff_t len)
{
    appendLog("ERROR", textArg(text, len));
}

void TranLogInfo(const char* text, ptrdiff_t len)
{
    appendLog("INFO", textArg(text, len));
}

} // extern "C"
