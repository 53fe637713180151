/*
 * Loads the service library once, looks up every entry named in one list into a table indexed by a
 * matching enum, and wraps each entry so that callers pass and get Qt types. Text arguments go in
 * as a UTF-8 pointer plus byte count, and texts the library returns are copied and then handed
 * back to its GoStringFree entry. The first call to Instance() loads the library and starts its
 * work with the edition's AreaVer and the application path. The destructor ends that work, clears
 * the table and unloads the library. Host call-backs are only stored in the Private record.
 */
#include "HttpUtil/TranMiUtil.h"

#include "SharedInterface/SharedInterface.h"
#include "SharedInterface/normalise_p.h"
#include "platform/VevMain.h"
#include "zTranKal.h"

#include <QLibrary>
#include <QLoggingCategory>

#include <algorithm>
#include <iterator>

// Used only to report a failed load, at debug level.
Q_LOGGING_CATEGORY(lcBridge, "HttpUtil.TranMiUtil")

namespace {

// A text argument as the library wants it: UTF-8 bytes and their count. The
// bytes live as long as this object, i.e. for the duration of the call.
struct Utf8Arg
{
    // The text is converted once, so p() and n() describe the same buffer; n() counts bytes, not
    // characters, e.g. "é" gives 2.
    explicit Utf8Arg(const QString& text)
        : bytes(text.toUtf8())
    {
    }
    const char* p() const { return bytes.constData(); }
    ptrdiff_t n() const { return bytes.size(); }
    QByteArray bytes;
};

// low and high split a 64-bit lock handle into the two 32-bit halves the lock entries take, e.g.
// 0x0000000100000002 gives low 2 and high 1.
quint32 low(quint64 handle)
{
    return quint32(handle & 0xffffffffu);
}
quint32 high(quint64 handle)
{
    return quint32(handle >> 32);
}

// The library's entries. They are looked up by name once, when the library
// is loaded: a symbol lookup costs about as much as the rounding itself.
// clang-format off
#define ZTK_ENTRIES(X) \
    X(TranWorkBegin) X(TranWorkEnd) X(GoStringFree) \
    X(RoundFloat) X(RoundAsStr) X(Exponent) X(Exponent0) \
    X(ZIRovoradInit) X(ZIRovoradData) X(ZIRovoradDataCall) X(ZIRovoradHeart) \
    X(SignalLock) X(SignalStart) X(SignalClose) \
    X(CallMethod) X(UseFuncStart) X(GetIpsetUrl) X(TranUnzipSingle) X(CallType) \
    X(TranLogError) X(TranLogInfo) X(getVersion)

// Each listed name becomes an enumerator E_name in list order, so EntryCount equals the number of
// names (22).
#define ZTK_ENUM(name) E_##name,
enum Entry { ZTK_ENTRIES(ZTK_ENUM) EntryCount };
#undef ZTK_ENUM

#define ZTK_NAME(name) #name,
// Built from the same list in the same order, so kEntryNames[E_x] is always the text "x" and the
// enum and the names cannot drift apart.
const char* const kEntryNames[EntryCount] = { ZTK_ENTRIES(ZTK_NAME) };
#undef ZTK_NAME
// clang-format on

} // namespace

// The entry of the loaded library with the C type of its declaration in
// zTranKal.h; null when the library is not loaded or lacks the entry.
#define ZTK_ENTRY(name) reinterpret_cast<decltype(&::name)>(d->entries[E_##name])

struct TranMiUtilAction::Private
{
    QLibrary library;
    // Zero-initialised, so every entry is null until a load succeeds; resolve() also leaves null
    // for a name the library lacks, which ZTK_ENTRY callers test.
    QFunctionPointer entries[EntryCount] = {};
    // Reported by AppType(); stays 0 until SetAppType() is called.
    int appType = 0;
    // These four call-backs are stored here and are not called anywhere in this file.
    std::function<void(const QString&)> callByPosition;
    std::function<void(const QString&)> callSend;
    std::function<void(const QString&)> callToBo;
    std::function<void(int)> endStep;

    // Copies a text the library returned and gives it back with GoStringFree.
    QByteArray take(char* out, int count)
    {
        // A null result means nothing to copy or release, so GoStringFree is not called.
        if (!out)
            return QByteArray();
        // The copy is made before the release because the release frees out; a negative count
        // becomes 0, giving empty bytes while the buffer is still released.
        QByteArray copy(out, qMax(0, count));
        // The table is read directly because this helper lives in Private, where the ZTK_ENTRY
        // macro's d-> does not apply.
        if (auto release = reinterpret_cast<decltype(&::GoStringFree)>(entries[E_GoStringFree]))
            release(out);
        return copy;
    }
};

/*!
  Returns the process-wide bridge. The first call loads the library; it must
  be made before other threads use the bridge (normally at start-up).
*/
TranMiUtilAction* TranMiUtilAction::Instance()
{
    // A function-local static is initialised once, even with concurrent first calls; the object is
    // allocated on the heap and this function never deletes it.
    static TranMiUtilAction* instance = new TranMiUtilAction;
    return instance;
}

TranMiUtilAction::TranMiUtilAction()
    : d(new Private)
{
    d->library.setFileName(
        SharedInterface::GetAppDirPathByDll(SharedInterface::GetAppPath() + QStringLiteral("/zTranKal")));
    // Entries are resolved only after a successful load, and WorkBegin runs after the table is
    // filled because it reads TranWorkBegin from it.
    if (d->library.load()) {
        for (int i = 0; i < EntryCount; ++i)
            d->entries[i] = d->library.resolve(kEntryNames[i]);
        WorkBegin();
    } else
        qCDebug(lcBridge) << "service library not loaded:" << d->library.errorString();
}

TranMiUtilAction::~TranMiUtilAction()
{
    // TranWorkEnd is called before the table is cleared and the library unloaded; clearing first
    // makes later members fall back to their neutral results instead of calling into unloaded
    // code.
    if (d->library.isLoaded()) {
        if (auto end = ZTK_ENTRY(TranWorkEnd))
            end();
        std::fill(std::begin(d->entries), std::end(d->entries), nullptr);
        d->library.unload();
    }
}

void TranMiUtilAction::WorkBegin()
{
    // Without TranWorkBegin nothing is started; the two UTF-8 arguments stay alive until the call
    // returns.
    auto begin = ZTK_ENTRY(TranWorkBegin);
    if (!begin)
        return;
    const Utf8Arg area(VevMain::GetInstance()->GetAreaConfigValue(QStringLiteral("AreaVer")));
    const Utf8Arg dir(SharedInterface::GetAppPath());
    begin(area.p(), area.n(), dir.p(), dir.n());
}

QLibrary* TranMiUtilAction::GetLibrary() const
{
    // The pointer refers to the bridge's own QLibrary, so it is valid only as long as the bridge.
    return d->library.isLoaded() ? &d->library : nullptr;
}

bool TranMiUtilAction::TranIsSucess()
{
    // A loaded library with an empty version text, or without getVersion, counts as failure.
    return d->library.isLoaded() && !GetVersion().isEmpty();
}

double TranMiUtilAction::RoundFloat(double value, int decimals)
{
    auto fn = ZTK_ENTRY(RoundFloat);
    // A missing entry gives 0.0, which callers cannot tell apart from a real result of 0.0.
    return fn ? fn(value, decimals) : 0.0;
}

/*!
  Normalises \a value (15 significant digits) and asks the library for its
  rounded text. Empty text when the library or the entry is missing, or when
  the library answers nothing.
*/
QString TranMiUtilAction::RoundAsStr(double value, bool flag, int decimals)
{
    auto fn = ZTK_ENTRY(RoundAsStr);
    if (!fn)
        return QString();
    const double v = si::normalise(value);
    char* out = nullptr;
    // The library allocates out and returns its byte count; take() copies it and releases it.
    const int count = fn(v, flag ? 1 : 0, decimals, &out);
    return QString::fromUtf8(d->take(out, count));
}

int TranMiUtilAction::Exponent(double value)
{
    auto fn = ZTK_ENTRY(Exponent);
    return fn ? fn(value) : 0;
}

int TranMiUtilAction::Exponent0(const QString& text)
{
    auto fn = ZTK_ENTRY(Exponent0);
    if (!fn)
        return 0;
    const Utf8Arg t(text);
    return fn(t.p(), t.n());
}

bool TranMiUtilAction::ZIRovoradInit(NotifyFunc notify)
{
    auto fn = ZTK_ENTRY(ZIRovoradInit);
    // The && skips the call when the entry is missing; only a return of 0 counts as success.
    return fn && fn(notify) == 0;
}

bool TranMiUtilAction::ZIRovoradData(const QString& cmd, QByteArray& reply)
{
    // Cleared first so that every failure, including a missing entry, leaves reply empty.
    reply.clear();
    auto fn = ZTK_ENTRY(ZIRovoradData);
    if (!fn)
        return false;
    const Utf8Arg c(cmd);
    char* out = nullptr;
    const int count = fn(c.p(), c.n(), &out);
    reply = d->take(out, count);
    // Success means a non-empty answer: a call that returns 0 bytes reports false although the
    // service was reached.
    return count > 0;
}

bool TranMiUtilAction::ZIRovoradDataCall(const QString& cmd, const QString& cookie, NotifyFunc callback,
                                         QByteArray& reply)
{
    reply.clear();
    auto fn = ZTK_ENTRY(ZIRovoradDataCall);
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
    auto fn = ZTK_ENTRY(ZIRovoradHeart);
    if (!fn)
        return false;
    const Utf8Arg t(text);
    char* out = nullptr;
    const int rc = fn(t.p(), t.n(), &out);
    // The entry's returned text is not used; take() with count 0 only releases it.
    d->take(out, 0);
    return rc == 0;
}

quint64 TranMiUtilAction::SignalLock(const QString& key)
{
    auto fn = ZTK_ENTRY(SignalLock);
    if (!fn)
        return 0;
    const Utf8Arg k(key);
    return fn(k.p(), k.n());
}

void TranMiUtilAction::SignalStart(quint64 handle)
{
    // Nothing happens when the entry is missing, so a zero handle from SignalLock is passed on as
    // halves 0 and 0.
    if (auto fn = ZTK_ENTRY(SignalStart))
        fn(low(handle), high(handle));
}

void TranMiUtilAction::SignalClose(quint64 handle)
{
    if (auto fn = ZTK_ENTRY(SignalClose))
        fn(low(handle), high(handle));
}

QString TranMiUtilAction::CallMethod(const QString& name, const QString& arg)
{
    auto fn = ZTK_ENTRY(CallMethod);
    if (!fn)
        return QString();
    const Utf8Arg area(VevMain::GetInstance()->GetAreaConfigValue(QStringLiteral("AreaVer")));
    const Utf8Arg n(name);
    const Utf8Arg a(arg);
    char* out = nullptr;
    const int count = fn(area.p(), area.n(), n.p(), n.n(), a.p(), a.n(), &out);
    // Unlike RoundAsStr and GetVersion, the answer is decoded as Latin-1, byte for byte.
    return QString::fromLatin1(d->take(out, count));
}

QString TranMiUtilAction::JudageValue(const QString& key, const QString& value)
{
    // Key and value travel as one argument joined by a newline, e.g. key "a" and value "b" give
    // "a\nb".
    return CallMethod(QStringLiteral("JudageValue"), key + QLatin1Char('\n') + value);
}

void TranMiUtilAction::UseFunc(int, const QString&) {}

void TranMiUtilAction::UseFuncStart(const QString& text)
{
    if (auto fn = ZTK_ENTRY(UseFuncStart)) {
        const Utf8Arg t(text);
        fn(t.p(), t.n());
    }
}

QString TranMiUtilAction::GetIpsetUrl(const QString& a, const QString& b, const QString& c)
{
    auto fn = ZTK_ENTRY(GetIpsetUrl);
    if (!fn)
        return QString();
    const Utf8Arg x(a), y(b), z(c);
    char* out = nullptr;
    const int count = fn(x.p(), x.n(), y.p(), y.n(), z.p(), z.n(), &out);
    return QString::fromLatin1(d->take(out, count));
}

bool TranMiUtilAction::UnzipSingleFile(const QString& zipPath, const QString& entry, const QString& destDir)
{
    auto fn = ZTK_ENTRY(TranUnzipSingle);
    if (!fn)
        return false;
    const Utf8Arg z(zipPath), e(entry), t(destDir);
    char* out = nullptr;
    const int rc = fn(z.p(), z.n(), e.p(), e.n(), t.p(), t.n(), &out);
    // Success is a return code of 0; any text the entry returned is only released.
    d->take(out, 0);
    return rc == 0;
}

void TranMiUtilAction::SetAppType(int type)
{
    // The type is stored even when CallType is missing, so AppType() reports it in either case.
    d->appType = type;
    if (auto fn = ZTK_ENTRY(CallType))
        fn(type);
}

int TranMiUtilAction::AppType() const
{
    return d->appType;
}

void TranMiUtilAction::LogError(const QString& text)
{
    if (auto fn = ZTK_ENTRY(TranLogError)) {
        const Utf8Arg t(text);
        fn(t.p(), t.n());
    }
}

void TranMiUtilAction::LogInfo(const QString& text)
{
    if (auto fn = ZTK_ENTRY(TranLogInfo)) {
        const Utf8Arg t(text);
        fn(t.p(), t.n());
    }
}

QString TranMiUtilAction::GetVersion()
{
    auto fn = ZTK_ENTRY(getVersion);
    if (!fn)
        return QString();
    char* out = nullptr;
    const int count = fn(&out);
    return QString::fromUtf8(d->take(out, count));
}

void TranMiUtilAction::SetCallBackByPostion(std::function<void(const QString&)> fn)
{
    // Moved into Private, so the function object lives until the bridge is destroyed.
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
