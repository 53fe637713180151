#include "HttpUtil/TranMiUtil.h"

#include "SharedInterface/SharedInterface.h"
#include "platform/VevMain.h"
#include "zTranKal.h"

#include <QLibrary>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBridge, "HttpUtil.TranMiUtil")

namespace {

// A text argument as the library wants it: UTF-8 bytes and their count. The
// bytes live as long as this object, i.e. for the duration of the call.
struct Utf8Arg
{
    explicit Utf8Arg(const QString& text) : bytes(text.toUtf8()) {}
    const char* p() const { return bytes.constData(); }
    ptrdiff_t n() const { return bytes.size(); }
    QByteArray bytes;
};

quint32 low(quint64 handle) { return quint32(handle & 0xffffffffu); }
quint32 high(quint64 handle) { return quint32(handle >> 32); }

} // namespace

struct TranMiUtilAction::Private
{
    QLibrary library;
    int appType = 0;
    std::function<void(const QString&)> callByPosition;
    std::function<void(const QString&)> callSend;
    std::function<void(const QString&)> callToBo;
    std::function<void(int)> endStep;

    // Copies a text the library returned and gives it back with GoStringFree.
    QByteArray take(char* out, int count)
    {
        if (!out)
            return QByteArray();
        QByteArray copy(out, qMax(0, count));
        if (library.isLoaded()) {
            if (auto release = reinterpret_cast<decltype(&::GoStringFree)>(library.resolve("GoStringFree")))
                release(out);
        }
        return copy;
    }
};

/*!
  Returns the process-wide bridge. The first call loads the library; it must
  be made before other threads use the bridge (normally at start-up).
*/
TranMiUtilAction* TranMiUtilAction::Instance()
{
    static TranMiUtilAction* instance = new TranMiUtilAction;
    return instance;
}

TranMiUtilAction::TranMiUtilAction() : d(new Private)
{
    d->library.setFileName(SharedInterface::GetAppDirPathByDll(SharedInterface::GetAppPath() + QStringLiteral("/zTranKal")));
    if (d->library.load())
        WorkBegin();
    else
        qCDebug(lcBridge) << "service library not loaded:" << d->library.errorString();
}

TranMiUtilAction::~TranMiUtilAction()
{
    if (d->library.isLoaded()) {
        if (auto end = reinterpret_cast<decltype(&::TranWorkEnd)>(Resolve("TranWorkEnd")))
            end();
        d->library.unload();
    }
}

void TranMiUtilAction::WorkBegin()
{
    auto begin = reinterpret_cast<decltype(&::TranWorkBegin)>(Resolve("TranWorkBegin"));
    if (!begin)
        return;
    const Utf8Arg area(VevMain::GetInstance()->GetAreaConfigValue(QStringLiteral("AreaVer")));
    const Utf8Arg dir(SharedInterface::GetAppPath());
    begin(area.p(), area.n(), dir.p(), dir.n());
}

void* TranMiUtilAction::Resolve(const char* entry) const
{
    if (!d->library.isLoaded())
        return nullptr;
    return reinterpret_cast<void*>(d->library.resolve(entry));
}

QLibrary* TranMiUtilAction::GetLibrary() const
{
    return d->library.isLoaded() ? &d->library : nullptr;
}

bool TranMiUtilAction::TranIsSucess()
{
    return d->library.isLoaded() && !GetVersion().isEmpty();
}

double TranMiUtilAction::RoundFloat(double value, int decimals)
{
    auto fn = reinterpret_cast<decltype(&::RoundFloat)>(Resolve("RoundFloat"));
    return fn ? fn(value, decimals) : 0.0;
}

/*!
  Normalises \a value (15 significant digits) and asks the library for its
  rounded text. Empty text when the library or the entry is missing, or when
  the library answers nothing.
*/
QString TranMiUtilAction::RoundAsStr(double value, bool flag, int decimals)
{
    auto fn = reinterpret_cast<decltype(&::RoundAsStr)>(Resolve("RoundAsStr"));
    if (!fn)
        return QString();
    const double v = QString::number(value, 'g', 15).toDouble();
    char* out = nullptr;
    const int count = fn(v, flag ? 1 : 0, decimals, &out);
    return QString::fromUtf8(d->take(out, count));
}

int TranMiUtilAction::Exponent(double value)
{
    auto fn = reinterpret_cast<decltype(&::Exponent)>(Resolve("Exponent"));
    return fn ? fn(value) : 0;
}

int TranMiUtilAction::Exponent0(const QString& text)
{
    auto fn = reinterpret_cast<decltype(&::Exponent0)>(Resolve("Exponent0"));
    if (!fn)
        return 0;
    const Utf8Arg t(text);
    return fn(t.p(), t.n());
}

bool TranMiUtilAction::ZIRovoradInit(NotifyFunc notify)
{
    auto fn = reinterpret_cast<decltype(&::ZIRovoradInit)>(Resolve("ZIRovoradInit"));
    return fn && fn(notify) == 0;
}

bool TranMiUtilAction::ZIRovoradData(const QString& cmd, QByteArray& reply)
{
    reply.clear();
    auto fn = reinterpret_cast<decltype(&::ZIRovoradData)>(Resolve("ZIRovoradData"));
    if (!fn)
        return false;
    const Utf8Arg c(cmd);
    char* out = nullptr;
    const int count = fn(c.p(), c.n(), &out);
    reply = d->take(out, count);
    return count > 0;
}

bool TranMiUtilAction::ZIRovoradDataCall(const QString& cmd, const QString& cookie, NotifyFunc callback,
                                         QByteArray& reply)
{
    reply.clear();
    auto fn = reinterpret_cast<decltype(&::ZIRovoradDataCall)>(Resolve("ZIRovoradDataCall"));
    if (!fn)
        return false;
    const Utf8Arg c(cmd);
    const Utf8Arg k(cookie);
    char* out = nullptr;
    const int count = fn(c.p(), c.n(), k.p(), k.n(), callback, &out);
    reply = d->take(out, count);
    return count > 0;
}

bool TranMiUtilAction::ZIRovoradHeart(const QString& text)
{
    auto fn = reinterpret_cast<decltype(&::ZIRovoradHeart)>(Resolve("ZIRovoradHeart"));
    if (!fn)
        return false;
    const Utf8Arg t(text);
    char* out = nullptr;
    const int rc = fn(t.p(), t.n(), &out);
    d->take(out, 0);
    return rc == 0;
}

quint64 TranMiUtilAction::SignalLock(const QString& key)
{
    auto fn = reinterpret_cast<decltype(&::SignalLock)>(Resolve("SignalLock"));
    if (!fn)
        return 0;
    const Utf8Arg k(key);
    return fn(k.p(), k.n());
}

void TranMiUtilAction::SignalStart(quint64 handle)
{
    if (auto fn = reinterpret_cast<decltype(&::SignalStart)>(Resolve("SignalStart")))
        fn(low(handle), high(handle));
}

void TranMiUtilAction::SignalClose(quint64 handle)
{
    if (auto fn = reinterpret_cast<decltype(&::SignalClose)>(Resolve("SignalClose")))
        fn(low(handle), high(handle));
}

QString TranMiUtilAction::CallMethod(const QString& name, const QString& arg)
{
    auto fn = reinterpret_cast<decltype(&::CallMethod)>(Resolve("CallMethod"));
    if (!fn)
        return QString();
    const Utf8Arg area(VevMain::GetInstance()->GetAreaConfigValue(QStringLiteral("AreaVer")));
    const Utf8Arg n(name);
    const Utf8Arg a(arg);
    char* out = nullptr;
    const int count = fn(area.p(), area.n(), n.p(), n.n(), a.p(), a.n(), &out);
    return QString::fromLatin1(d->take(out, count));
}

QString TranMiUtilAction::JudageValue(const QString& key, const QString& value)
{
    return CallMethod(QStringLiteral("JudageValue"), key + QLatin1Char('\n') + value);
}

void TranMiUtilAction::UseFunc(int, const QString&)
{
}

void TranMiUtilAction::UseFuncStart(const QString& text)
{
    if (auto fn = reinterpret_cast<decltype(&::UseFuncStart)>(Resolve("UseFuncStart"))) {
        const Utf8Arg t(text);
        fn(t.p(), t.n());
    }
}

QString TranMiUtilAction::GetIpsetUrl(const QString& a, const QString& b, const QString& c)
{
    auto fn = reinterpret_cast<decltype(&::GetIpsetUrl)>(Resolve("GetIpsetUrl"));
    if (!fn)
        return QString();
    const Utf8Arg x(a), y(b), z(c);
    char* out = nullptr;
    const int count = fn(x.p(), x.n(), y.p(), y.n(), z.p(), z.n(), &out);
    return QString::fromLatin1(d->take(out, count));
}

bool TranMiUtilAction::UnzipSingleFile(const QString& zipPath, const QString& entry, const QString& destDir)
{
    auto fn = reinterpret_cast<decltype(&::TranUnzipSingle)>(Resolve("TranUnzipSingle"));
    if (!fn)
        return false;
    const Utf8Arg z(zipPath), e(entry), t(destDir);
    char* out = nullptr;
    const int rc = fn(z.p(), z.n(), e.p(), e.n(), t.p(), t.n(), &out);
    d->take(out, 0);
    return rc == 0;
}

void TranMiUtilAction::SetAppType(int type)
{
    d->appType = type;
    if (auto fn = reinterpret_cast<decltype(&::CallType)>(Resolve("CallType")))
        fn(type);
}

int TranMiUtilAction::AppType() const
{
    return d->appType;
}

void TranMiUtilAction::LogError(const QString& text)
{
    if (auto fn = reinterpret_cast<decltype(&::TranLogError)>(Resolve("TranLogError"))) {
        const Utf8Arg t(text);
        fn(t.p(), t.n());
    }
}

void TranMiUtilAction::LogInfo(const QString& text)
{
    if (auto fn = reinterpret_cast<decltype(&::TranLogInfo)>(Resolve("TranLogInfo"))) {
        const Utf8Arg t(text);
        fn(t.p(), t.n());
    }
}

QString TranMiUtilAction::GetVersion()
{
    auto fn = reinterpret_cast<decltype(&::getVersion)>(Resolve("getVersion"));
    if (!fn)
        return QString();
    char* out = nullptr;
    const int count = fn(&out);
    return QString::fromUtf8(d->take(out, count));
}

void TranMiUtilAction::SetCallBackByPostion(std::function<void(const QString&)> fn)
{
    d->callByPosition = std::move(fn);
}

void TranMiUtilAction::SetCallSend(std::function<void(const QString&)> fn)
{
    d->callSend = std::move(fn);
}

void TranMiUtilAction::SetCallToBo(std::function<void(const QString&)> fn)
{
    d->callToBo = std::move(fn);
}

void TranMiUtilAction::SetEndStep(std::function<void(int)> fn)
{
    d->endStep = std::move(fn);
}
