// The request builder of the cloud services.
//
// An object is taken from the pool, filled by the chained setters and sent by
// a Build… call; the answer comes back through the network access manager of
// the object, is decoded according to the answer form, handed to the stored
// callback, and the object returns to the pool. The parameters are one
// ordered map, so the encoded bytes are always in key order, after the
// common parameters the request lacks. Nothing here ever logs a parameter, a
// body or the query of an address: the token and passwords travel there.
#include "HttpUtil/zHttpUtil.h"

#include "HttpUtil/TranMiUtil.h"
#include "ProjectSettingHelper/SystemSettingHelper.h"
#include "SharedInterface/SharedInterface.h"
#include "SharedInterface/saveFileAtomically_p.h"
#include "platform/os/ProgramProcesses.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <climits>
#include <cmath>

Q_LOGGING_CATEGORY(lcHttp, "HttpUtil.zHttpUtil")

QString zHttpUtil::mToken;
// With mToken, these are the common parameters orgParam adds when a request lacks them: mProID as
// "pro_id", mVer as "ver" and mFromType as "from_type". CheckUpdate and IpConfig also send mProID
// as "proID".
QString zHttpUtil::mProID;
QString zHttpUtil::mVer;
int zHttpUtil::mFromType = 0;
// checkURL uses mLocalDefUrl as the fallback address of FunDef requests when neither the request
// nor the service table gives a host. When mLocalAbsUrl is set, it replaces the scheme, host and
// port of every table-based request, whatever address the request came with.
QString zHttpUtil::mLocalDefUrl;
QString zHttpUtil::mLocalAbsUrl;
// The fallback address of FunCjw requests in checkURL, used the same way as mLocalDefUrl is for
// FunDef.
QString zHttpUtil::mDefCjwUrl;
QString zHttpUtil::mDefQxyUrl;
QString zHttpUtil::mDef10003Url;
// The address CheckUpdate and IpConfig send to, as custom requests: it is used whole, without the
// table or the common parameters.
QString zHttpUtil::mIPSetUrl;
// The service table, keyed by service and guarded by tableMutex. A missing key is read through
// value(), and the code takes the resulting fun_id of FunNull to mean "no entry".
QMap<EnumFunID, IPConfig> zHttpUtil::mIPConfig;
// The table text last accepted by SetDefData, or rebuilt and saved by PrepIpConfig.
QString zHttpUtil::mIPConfigStr;
// Extra keys of "data" read by the named forms after standardDataKeys. They are set by SetMapKeys
// and read under tableMutex.
QList<QString> zHttpUtil::mMapKeys;

namespace {

// Method codes.
enum Method {
    // MethodNone is the state after PutNode; run refuses to send a request still in it and reports
    // failure at once.
    MethodNone = 0,
    MethodGet = 2,
    MethodPost = 3,
    MethodPut = 4,
    MethodDel = 5,
    // A download also forces funId to FunDown in run, so its address is taken whole from d->url.
    MethodDown = 6,
    MethodPostBody = 8,
    MethodGetBody = 9
};

// Answer forms (the Build… variants).
enum Form {
    // FormNone is set by the plain Build(): the answer is not decoded and no callback runs.
    FormNone = 0,
    FormRaw = 1,
    FormOk = 2,
    FormArray = 3,
    FormObject = 4,
    FormMapArray = 5,
    FormMapObject = 6,
    // FormDoc, FormArrayOther and FormObjectOther judge only the parsed JSON and never look at the
    // envelope's "code".
    FormDoc = 7,
    FormDownProgress = 9,
    FormDown = 10,
    FormDataText = 11,
    // FormBodyText hands over the whole body as text, but only when the body is an envelope with
    // code 0.
    FormBodyText = 12,
    FormRes = 13,
    FormResData = 14,
    FormDataNodes = 15,
    FormArrayOther = 16,
    FormObjectOther = 17
};

// The pool and the service table have a lock each: a request composes its
// address under the table's lock while another thread takes an object.
QMutex poolMutex;
// Every thread's objects are kept here, keyed by their id. Entries leave only in the destructor or
// in Free.
QMap<QString, zHttpUtil*> pool;
// tableMutex guards mIPConfig, mIPConfigStr and mMapKeys.
QMutex tableMutex;

// The keys of "data" that the named-array and named-object forms read, before
// zHttpUtil::mMapKeys.
const char* const standardDataKeys[] = {"master", "detail", "item_a", "item_b", "item_color",
                                        "dataA",  "dataB",  "dataC",  "dataD"};

struct ParsedAddress
{
    QString host; // scheme and host, "https://example.com"
    QString port; // without ":"
    QString path; // without the leading "/"
    QString query;
    // Tells an address with a '?' from one without. An empty query adds no parameters either way,
    // since UrlDisPart skips empty pieces.
    bool hasQuery = false;
};

// "scheme://host:port/path?query". Without "http://" or "https://" there is
// no host: the text is a path and a query.
ParsedAddress parseAddress(const QString& text)
{
    ParsedAddress a;
    QString rest = text.trimmed();
    // A fragment is never sent; parameters must not end up behind it.
    const int hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    QString scheme;
    for (const QLatin1String s : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (rest.startsWith(s, Qt::CaseInsensitive)) {
            scheme = rest.left(s.size()).toLower();
            rest = rest.mid(s.size());
            break;
        }
    }
    if (!scheme.isEmpty()) {
        // The host ends at the first ':', '/' or '?'. The port that may follow is taken as text
        // and is not checked for digits.
        int end = 0;
        while (end < rest.size() && rest.at(end) != QLatin1Char(':') && rest.at(end) != QLatin1Char('/') &&
               rest.at(end) != QLatin1Char('?'))
            ++end;
        a.host = scheme + rest.left(end);
        rest = rest.mid(end);
        if (rest.startsWith(QLatin1Char(':'))) {
            int e = 1;
            while (e < rest.size() && rest.at(e) != QLatin1Char('/') && rest.at(e) != QLatin1Char('?'))
                ++e;
            a.port = rest.mid(1, e - 1);
            rest = rest.mid(e);
        }
    }
    // Without a scheme the whole text is path and query: "/api/list?a=1" gives path "api/list" and
    // query "a=1".
    const int q = rest.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        a.hasQuery = true;
        a.query = rest.mid(q + 1);
        rest = rest.left(q);
    }
    // Leading slashes are stripped so that URL() can join host, '/' and uri with exactly one
    // slash.
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    a.path = rest;
    return a;
}

// Only used for the debug line in run. Downloads return before that line, so MethodDown has no
// name here.
const char* methodName(int method)
{
    switch (method) {
    case MethodGet:
    case MethodGetBody:
        return "GET";
    case MethodPost:
    case MethodPostBody:
        return "POST";
    case MethodPut:
        return "PUT";
    case MethodDel:
        return "DELETE";
    default:
        return "?";
    }
}

// toPercentEncoding keeps only A–Z, a–z, 0–9, '-', '.', '_' and '~' and encodes the rest of the
// UTF-8 bytes: "a b&c" becomes "a%20b%26c". This keeps '&' and '=' inside a value from splitting
// parameters.
QByteArray percent(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

// The address without its query and user information: what may be logged.
QString loggable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

// Turns a JSON value into the text handed to callbacks. A null or undefined value gives an empty
// string. Arrays and objects become compact JSON.
QString valueText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        // A whole number prints without a fraction (12.0 gives "12"); other numbers print with up
        // to 15 significant digits (0.1 gives "0.1").
        const double x = v.toDouble();
        if (x == static_cast<double>(static_cast<qint64>(x)))
            return QString::number(static_cast<qint64>(x));
        return QString::number(x, 'g', 15);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

// The "code" of an envelope: the number when it is an exact integer in the
// range of int, else -1. (QJsonValue::toInt gives its default, often 0, for
// 0.5, 1e-9, 1e300 or 2^32, which must never read as success.)
int envelopeCode(const QJsonValue& code)
{
    // A code sent as text, such as "0", is not a number here and gives -1.
    if (!code.isDouble())
        return -1;
    const double x = code.toDouble();
    // 7.0 gives 7; 0.5, 3e9, infinity and NaN give -1.
    if (!std::isfinite(x) || x < double(INT_MIN) || x > double(INT_MAX) || std::trunc(x) != x)
        return -1;
    return static_cast<int>(x);
}

// An envelope whose "code" is the integer 0.
bool goodEnvelope(const QJsonDocument& doc)
{
    // {"code":0} is good; {"code":"0"}, {"code":0.0001}, a missing code and a top-level array are
    // not.
    return doc.isObject() && doc.object().value(QLatin1String("code")).isDouble() &&
           envelopeCode(doc.object().value(QLatin1String("code"))) == 0;
}

// Why a request was ended before its reply finished by itself.
enum GiveUpReason { NotGivenUp = 0, GaveUpDeadline, GaveUpTooLarge, GaveUpWrite };

// The limits: a program's values (0: none set), the system settings (read
// once, again after SetDefaultTimeouts with a value of 0 or less).
std::atomic<int> programTransferMs{0};
std::atomic<int> programDeadlineMs{0};
std::atomic<qint64> programMaxAnswer{0};
QMutex settingsMutex;
// Cleared by SetDefaultTimeouts when it receives a value of 0 or less, so the next default lookup
// reads the system settings again.
bool settingsRead = false;
int settingTransferMs = 0;
int settingDeadlineMs = 0;

// Yields 0 (meaning "use the built-in default") for a missing setting, silently, and for text that
// is not a non-negative integer, with a warning.
int settingMs(SystemSetting::SystemSettingKey key)
{
    const QVariant v = SystemSettingHelper::GetXtPzValue(key);
    if (!v.isValid())
        return 0;
    bool ok = false;
    const int ms = v.toString().trimmed().toInt(&ok);
    if (!ok || ms < 0) {
        qCWarning(lcHttp).noquote() << "system setting" << SystemSettingHelper::KeyName(key)
                                    << "is not a number of milliseconds; the built-in default holds";
        return 0;
    }
    return ms;
}

// Both settings are read together on the first call and then served from the cache under
// settingsMutex, so the system settings are consulted once per reset.
void readSettings(int* transferMs, int* deadlineMs)
{
    QMutexLocker lock(&settingsMutex);
    if (!settingsRead) {
        settingsRead = true;
        settingTransferMs = settingMs(SystemSetting::HttpTransferTimeoutMs);
        settingDeadlineMs = settingMs(SystemSetting::HttpDeadlineMs);
    }
    *transferMs = settingTransferMs;
    *deadlineMs = settingDeadlineMs;
}

// The name of a network error ("ConnectionRefusedError"): Qt's error texts
// repeat the whole address, query included, so they are never shown.
QString networkErrorName(QNetworkReply::NetworkError error)
{
    // valueToKey returns null for a code that has no name in the enum; the number is shown
    // instead.
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? QString::fromLatin1(name) : QString::number(int(error));
}

// Gives the nine standard keys first, then each key of mMapKeys not already listed, in its own
// order. For mMapKeys {"dataA", "extra"} only "extra" is appended. The list is copied under the
// lock, so callers iterate it without holding tableMutex.
QList<QString> dataKeys()
{
    QList<QString> keys;
    for (const char* k : standardDataKeys)
        keys << QString::fromLatin1(k);
    QMutexLocker lock(&tableMutex);
    for (const QString& k : zHttpUtil::mMapKeys)
        if (!keys.contains(k))
            keys << k;
    return keys;
}

// What Qt's network thread may hold of a download before we read it.
constexpr qint64 DownloadBufferBytes = 1024 * 1024;

int clampInt(qint64 v)
{
    // Progress callbacks take int: a total of 5 GiB is reported as INT_MAX.
    return static_cast<int>(qBound<qint64>(INT_MIN, v, INT_MAX));
}

} // namespace

// ---- IPConfig ---------------------------------------------------------------

QJsonObject IPConfig::toJson() const
{
    // fun_id is written as a JSON number, which fromJson reads back directly.
    return QJsonObject{{QStringLiteral("fun_id"), fun_id},
                       {QStringLiteral("ip_a"), ip_a},
                       {QStringLiteral("ip_b"), ip_b},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("remark"), remark}};
}

IPConfig IPConfig::fromJson(const QJsonObject& object)
{
    // fun_id is accepted as a whole number or as numeric text ("12"). A fraction such as 1.5 gives
    // FunNull through toInt's default, and any other type keeps the default of IPConfig. The text
    // fields become empty when they are not strings.
    IPConfig c;
    const QJsonValue id = object.value(QLatin1String("fun_id"));
    if (id.isDouble())
        c.fun_id = id.toInt(FunNull);
    else if (id.isString()) {
        bool ok = false;
        const int n = id.toString().toInt(&ok);
        if (ok)
            c.fun_id = n;
    }
    c.ip_a = object.value(QLatin1String("ip_a")).toString();
    c.ip_b = object.value(QLatin1String("ip_b")).toString();
    c.name = object.value(QLatin1String("name")).toString();
    c.remark = object.value(QLatin1String("remark")).toString();
    return c;
}

bool IPConfig::operator==(const IPConfig& o) const
{
    // Two entries are equal only when all five fields match.
    return fun_id == o.fun_id && ip_a == o.ip_a && ip_b == o.ip_b && name == o.name && remark == o.remark;
}

// ---- The object ---------------------------------------------------------------

struct zHttpUtil::Private
{
    QEventLoop loop; // the synchronous wait
    // A UUID that keys this object in the pool.
    QString id;
    // Read and written only under poolMutex: Instance, PutNode and IsBusy.
    bool busy = false;
    int method = MethodNone;
    int form = FormNone;
    // An ordered map, so the encoded parameters come out sorted by key, and a repeated key keeps
    // only its last value.
    QMap<QString, QString> params;
    // The encoded parameters built by orgParam. POST and PUT send them as the body, with their
    // trailing '&'.
    QByteArray paramBytes;
    QString host, uri, port, url;
    QString body, fileName;
    // FunNode marks an idle object; Instance and the service shortcuts replace it.
    EnumFunID funId = FunNode;
    QNetworkRequest request;
    QNetworkAccessManager* manager = nullptr;
    bool sync = false;
    // The HTTP status of the last finished request, 0 when no reply came. PutNode leaves it, and
    // error, untouched, so HttpStatus and ErrorString still answer after the callback.
    int status = 0;
    // Set once a request is finished. run checks it so it never enters a wait loop for a request
    // that already ended during the call.
    bool handled = false;
    // A guarded pointer: it becomes null when the reply is deleted. Every signal handler compares
    // its reply with it, so late signals from a replaced reply are ignored.
    QPointer<QNetworkReply> reply;

    // Limits of this request (0: the defaults) and how it ended.
    int transferTimeoutMs = 0;
    int deadlineMs = 0;
    // The overall limit of a non-download request; when it fires, giveUp ends the reply.
    QTimer deadline;
    // Only the first reason is kept: giveUp returns when one is already set.
    int gaveUp = NotGivenUp;
    QString error;     // ErrorString()
    // Filled by readyRead up to MaxAnswerBytes plus one byte, then moved into the body handed to
    // the callbacks.
    QByteArray answer; // the answer read so far

    // Downloads.
    std::unique_ptr<QSaveFile> downFile;
    qint64 downReceived = 0;
    // The size the server announced, or -1 while it is unknown.
    qint64 downTotal = -1;
    bool downWriteFailed = false;
    // Points to the local loop in which run waits for a download; finishDownload quits it.
    QEventLoop* downLoop = nullptr;

    // One stored callback per form.
    std::function<void(bool, QByteArray)> fnRaw;
    std::function<void(bool)> fnOk;
    std::function<void(bool, QJsonArray)> fnArray;
    std::function<void(bool, QJsonObject)> fnObject;
    std::function<void(bool, QMap<std::string, QJsonArray>)> fnMapArray;
    std::function<void(bool, QMap<std::string, QJsonObject>)> fnMapObject;
    std::function<void(bool, QJsonDocument)> fnDoc;
    std::function<void(bool, int, int, int)> fnProgress;
    std::function<void()> fnDown;
    std::function<void(bool, QString)> fnText;
    std::function<void(const ResultRec&)> fnRes;
    std::function<void(int, const QString&, const QString&)> fnResData;
    std::function<void(bool, QList<QString>, QMap<std::string, QJsonArray>)> fnNodes;

    // Releasing every callback also frees what the callers captured, so an object waiting in the
    // pool keeps nothing of an earlier caller alive.
    void clearCallbacks()
    {
        fnRaw = nullptr;
        fnOk = nullptr;
        fnArray = nullptr;
        fnObject = nullptr;
        fnMapArray = nullptr;
        fnMapObject = nullptr;
        fnDoc = nullptr;
        fnProgress = nullptr;
        fnDown = nullptr;
        fnText = nullptr;
        fnRes = nullptr;
        fnResData = nullptr;
        fnNodes = nullptr;
    }
};

zHttpUtil::zHttpUtil(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    // The id is made once per object and stays the same through every reuse from the pool.
    d->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    d->deadline.setSingleShot(true);
    // The timer is owned by d and connected once here; run restarts it for each request.
    connect(&d->deadline, &QTimer::timeout, this, [this] { giveUp(GaveUpDeadline); });
    // The manager is a child of this object, so it lives and answers on this object's thread and
    // is deleted with it.
    d->manager = new QNetworkAccessManager(this);
    // Every reply of this manager comes back through this one slot, which decides between an
    // answer and a download.
    connect(d->manager, &QNetworkAccessManager::finished, this, &zHttpUtil::ServiceRequestFinished);
    // Certificates are verified: an error is logged and the request fails.
    connect(d->manager, &QNetworkAccessManager::sslErrors, this,
            [](QNetworkReply* reply, const QList<QSslError>& errors) {
                for (const QSslError& e : errors)
                    qCWarning(lcHttp).noquote() << "TLS error" << loggable(reply->url()) << e.errorString();
            });
    // The raw header first, then the known header, which replaces it.
    d->request.setRawHeader("Content-Type", "text/plain; charset=utf-8");
    // PostBody and GetBody bodies therefore also go out as application/x-www-form-urlencoded.
    d->request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
}

zHttpUtil::~zHttpUtil()
{
    // The entry is erased only if it still points to this object; after Free has emptied the pool
    // there is nothing left to remove.
    QMutexLocker lock(&poolMutex);
    auto it = pool.find(d->id);
    if (it != pool.end() && it.value() == this)
        pool.erase(it);
}

zHttpUtil* zHttpUtil::Instance()
{
    // An object is reused only on the thread that calls, because its manager delivers replies
    // through that thread's event loop.
    QThread* const thread = QThread::currentThread();
    QMutexLocker lock(&poolMutex);
    zHttpUtil* found = nullptr;
    for (zHttpUtil* o : qAsConst(pool)) {
        // The network access manager of an object answers on its own thread.
        if (o->thread() == thread && !o->d->busy) {
            found = o;
            break;
        }
    }
    if (!found) {
        // A new object has no parent, lives on the calling thread and stays in the pool for later
        // reuse.
        found = new zHttpUtil;
        pool.insert(found->d->id, found);
        // Objects made on a worker thread are deleted when that thread finishes. Objects of the
        // main thread remain until Free.
        if (QCoreApplication::instance() && thread != QCoreApplication::instance()->thread())
            connect(thread, &QThread::finished, found, &QObject::deleteLater);
    }
    // busy is set under the same lock as the search, so two threads can never take the same idle
    // object.
    found->d->busy = true;
    found->d->funId = FunDef;
    return found;
}

// With an empty url the address is taken from the service table, or from the fallbacks, when the
// request is sent.
zHttpUtil* zHttpUtil::Def(const QString& url)
{
    zHttpUtil* o = Instance();
    o->d->funId = FunDef;
    if (!url.isEmpty())
        o->UrlDis(url);
    return o;
}

zHttpUtil* zHttpUtil::Custom(const QString& url)
{
    zHttpUtil* o = Instance();
    // With FunCustom the address is used as given: no table lookup, no common parameters, and its
    // own query is left as it is.
    o->d->funId = FunCustom;
    o->d->url = url;
    if (!url.isEmpty())
        o->UrlDis(url);
    return o;
}

zHttpUtil* zHttpUtil::Cjw(const QString& url)
{
    zHttpUtil* o = Instance();
    // Cjw requests fall back to mDefCjwUrl when the table gives no host.
    o->d->funId = FunCjw;
    if (!url.isEmpty())
        o->UrlDis(url);
    return o;
}

zHttpUtil* zHttpUtil::Qxy(const QString& url)
{
    zHttpUtil* o = Instance();
    o->d->funId = FunQxy;
    if (!url.isEmpty())
        o->UrlDis(url);
    return o;
}

void zHttpUtil::Free()
{
    // The pool is emptied under its lock, but the objects are deleted after the lock is released,
    // because each destructor takes poolMutex itself and QMutex does not lock twice on one thread.
    QList<zHttpUtil*> all;
    {
        QMutexLocker lock(&poolMutex);
        all = pool.values();
        pool.clear();
    }
    {
        QMutexLocker lock(&tableMutex);
        // The service table is cleared too: any later request needs a new table or an explicit
        // address.
        mIPConfig.clear();
    }
    for (zHttpUtil* o : all) {
        // An object of another thread is left to that thread's event loop, since deleting it here
        // would tear down its manager from the wrong thread.
        if (o->thread() == QThread::currentThread())
            delete o;
        else
            o->deleteLater(); // deleted on its own thread
    }
}

void zHttpUtil::PutNode()
{
    {
        QMutexLocker lock(&poolMutex);
        // busy is cleared under the pool lock first; the remaining fields belong to this object's
        // own thread.
        d->busy = false;
    }
    d->method = MethodNone;
    d->form = FormNone;
    d->params.clear();
    d->paramBytes.clear();
    d->host.clear();
    d->uri.clear();
    d->port.clear();
    d->url.clear();
    d->body.clear();
    d->fileName.clear();
    d->funId = FunNode;
    d->sync = false;
    d->transferTimeoutMs = 0;
    d->deadlineMs = 0;
    d->deadline.stop();
    d->answer.clear();
    // Destroying a QSaveFile that was never committed discards its temporary file.
    d->downFile.reset();
    d->downReceived = 0;
    d->downTotal = -1;
    d->downWriteFailed = false;
    d->clearCallbacks();
}

QString zHttpUtil::Id() const
{
    return d->id;
}

bool zHttpUtil::IsBusy() const
{
    QMutexLocker lock(&poolMutex);
    return d->busy;
}

int zHttpUtil::HttpStatus() const
{
    return d->status;
}

QString zHttpUtil::ErrorString() const
{
    return d->error;
}

// ---- Limits -----------------------------------------------------------------------

void zHttpUtil::SetDefaultTimeouts(int transferTimeoutMs, int deadlineMs)
{
    // Negative values are stored as 0, which means "not set".
    programTransferMs = qMax(0, transferTimeoutMs);
    programDeadlineMs = qMax(0, deadlineMs);
    // A value of 0 or less also makes the next default lookup read the system settings again.
    if (transferTimeoutMs <= 0 || deadlineMs <= 0) {
        QMutexLocker lock(&settingsMutex);
        settingsRead = false;
    }
}

int zHttpUtil::DefaultTransferTimeout()
{
    // The precedence is the program's value, then the system setting, then the built-in constant.
    // With no program value and a setting of 30000 the result is 30000; with neither it is
    // DefaultTransferTimeoutMs.
    if (programTransferMs > 0)
        return programTransferMs;
    int transfer = 0, deadline = 0;
    readSettings(&transfer, &deadline);
    return transfer > 0 ? transfer : DefaultTransferTimeoutMs;
}

int zHttpUtil::DefaultDeadline()
{
    // Same precedence as DefaultTransferTimeout, applied to the overall deadline.
    if (programDeadlineMs > 0)
        return programDeadlineMs;
    int transfer = 0, deadline = 0;
    readSettings(&transfer, &deadline);
    return deadline > 0 ? deadline : DefaultDeadlineMs;
}

void zHttpUtil::SetMaxAnswerBytes(qint64 bytes)
{
    // One byte array holds the answer: at most 1 GiB.
    programMaxAnswer = qBound<qint64>(0, bytes, qint64(1) << 30);
}

// A value of 0 (never set, or set to 0 or less) gives DefaultMaxAnswerBytes; 2 GiB was already
// bounded to 1 GiB when it was stored.
qint64 zHttpUtil::MaxAnswerBytes()
{
    const qint64 set = programMaxAnswer;
    return set > 0 ? set : DefaultMaxAnswerBytes;
}

zHttpUtil* zHttpUtil::SetTransferTimeout(int ms)
{
    // 0 means the default: run resolves it through DefaultTransferTimeout.
    d->transferTimeoutMs = qMax(0, ms);
    return this;
}

zHttpUtil* zHttpUtil::SetDeadline(int ms)
{
    // 0 means the default, resolved in run through DefaultDeadline.
    d->deadlineMs = qMax(0, ms);
    return this;
}

// Ends the running request as a failure for reason (the reply finishes with
// an error and is handled as any failed reply).
void zHttpUtil::giveUp(int reason)
{
    // Ignored when no reply is running or a reason is already recorded, so the deadline, the size
    // check and a write error cannot overwrite each other.
    if (!d->reply || d->gaveUp != NotGivenUp)
        return;
    d->gaveUp = reason;
    // abort makes the reply finish, and the finish handler runs with gaveUp already set;
    // failureText reads it to word the error.
    d->reply->abort();
}

// ---- Methods --------------------------------------------------------------------

zHttpUtil* zHttpUtil::setMethod(int method, const QString& url)
{
    // An empty url keeps the address already set, for example one from Def or SetUrl.
    d->method = method;
    if (!url.isEmpty())
        UrlDis(url);
    return this;
}

zHttpUtil* zHttpUtil::Get(const QString& url)
{
    return setMethod(MethodGet, url);
}

zHttpUtil* zHttpUtil::Post(const QString& url)
{
    return setMethod(MethodPost, url);
}

zHttpUtil* zHttpUtil::Put(const QString& url)
{
    return setMethod(MethodPut, url);
}

zHttpUtil* zHttpUtil::Del(const QString& url)
{
    return setMethod(MethodDel, url);
}

zHttpUtil* zHttpUtil::GetBody(const QString& url)
{
    return setMethod(MethodGetBody, url);
}

zHttpUtil* zHttpUtil::PostBody(const QString& url)
{
    return setMethod(MethodPostBody, url);
}

zHttpUtil* zHttpUtil::DownFile(const QString& url)
{
    // funId is set before setMethod so that UrlDis keeps the address whole instead of parsing it
    // into host and path.
    d->funId = FunDown;
    return setMethod(MethodDown, url);
}

// ---- Parameters -------------------------------------------------------------------

#define SI_HTTP_PARAM(Name, Type, key)                                                                                 \
    zHttpUtil* zHttpUtil::Name(Type v)                                                                                 \
    {                                                                                                                  \
        return Param(QStringLiteral(key), v);                                                                          \
    }

// Each line expands to a setter that stores its value under the given key. An int becomes text
// through QVariant: 12 is sent as "12".
SI_HTTP_PARAM(ActID, int, "act_id")
SI_HTTP_PARAM(AuditID, int, "audit_id")
SI_HTTP_PARAM(AuditLevel, int, "audit_level")
SI_HTTP_PARAM(Cond, const QString&, "cond")
SI_HTTP_PARAM(Data, const QString&, "data")
SI_HTTP_PARAM(DataIDStr, const QString&, "data_id_str")
SI_HTTP_PARAM(Guida, const QString&, "guida")
SI_HTTP_PARAM(GuidB, const QString&, "guidb")
SI_HTTP_PARAM(GuidC, const QString&, "guidc")
SI_HTTP_PARAM(GuidD, const QString&, "guidd")
SI_HTTP_PARAM(GuidE, const QString&, "guide")
SI_HTTP_PARAM(IsCustomA, int, "is_customa")
SI_HTTP_PARAM(IsCustomB, int, "is_customb")
SI_HTTP_PARAM(IsEdit, int, "is_edit")
SI_HTTP_PARAM(IsState, int, "is_state")
SI_HTTP_PARAM(IsSys, int, "is_sys")
SI_HTTP_PARAM(IsTag, int, "is_tag")
SI_HTTP_PARAM(LtdID, const QString&, "ltd_id")
SI_HTTP_PARAM(ModelType, int, "mod")
SI_HTTP_PARAM(Oper, int, "oper")
SI_HTTP_PARAM(Origin, const QString&, "origin")
SI_HTTP_PARAM(ParentID, int, "parent_id")
SI_HTTP_PARAM(ParentIDStr, const QString&, "parent_id_str")
SI_HTTP_PARAM(Period, int, "period")
SI_HTTP_PARAM(ProDataType, int, "pro_data_type")
SI_HTTP_PARAM(ProDataVer, int, "pro_data_ver")
SI_HTTP_PARAM(ProID, const QString&, "pro_id")
SI_HTTP_PARAM(ProType, int, "pro_type")
SI_HTTP_PARAM(RowType, int, "row_type")
SI_HTTP_PARAM(SID, int, "sid")
SI_HTTP_PARAM(SQL, const QString&, "sql")
SI_HTTP_PARAM(SendType, int, "send_type")
SI_HTTP_PARAM(ToSID, int, "to_sid")
SI_HTTP_PARAM(Token, const QString&, "token")
SI_HTTP_PARAM(TreeID, const QString&, "tree_id")
SI_HTTP_PARAM(TreeProperty, int, "tree_pro")
SI_HTTP_PARAM(UserID, int, "user_id")
SI_HTTP_PARAM(Ver, const QString&, "ver")
SI_HTTP_PARAM(XMID, const QString&, "xmid")

#undef SI_HTTP_PARAM

zHttpUtil* zHttpUtil::OrginUser(const QString& origin, int user)
{
    // The keys are sent exactly as written here.
    Param(QStringLiteral("to_orgin"), origin);
    return Param(QStringLiteral("to_user"), user);
}

zHttpUtil* zHttpUtil::Param(const QString& key, const QVariant& value)
{
    // A later value for the same key replaces an earlier one. An empty value is still sent, except
    // for "token", which orgParam then replaces with mToken.
    d->params.insert(key, value.toString());
    return this;
}

zHttpUtil* zHttpUtil::Param(const QString& query)
{
    // The query is parsed into parameters: "a=1&b=x%20y" gives a "1" and b "x y".
    UrlDisPart(query);
    return this;
}

zHttpUtil* zHttpUtil::Body(const QString& body)
{
    // Sent only by PostBody and GetBody, converted with toLocal8Bit.
    d->body = body;
    return this;
}

zHttpUtil* zHttpUtil::FileName(const QString& path)
{
    // The target of a download. The bytes go to a temporary file beside it, which replaces it only
    // on success.
    d->fileName = path;
    return this;
}

zHttpUtil* zHttpUtil::SetHttpPort(const QString& port)
{
    // ":8080" and "8080" both store "8080". An address with a host, given later, replaces the
    // port.
    d->port = port.startsWith(QLatin1Char(':')) ? port.mid(1) : port;
    return this;
}

zHttpUtil* zHttpUtil::SetSynchro()
{
    // run then waits in a local event loop that excludes user input, until the answer has been
    // handled.
    d->sync = true;
    return this;
}

zHttpUtil* zHttpUtil::DynField()
{
    // Replaces the method and the path; parameters stay as they are.
    d->method = MethodGet;
    d->uri = QStringLiteral("dynField");
    return this;
}

zHttpUtil* zHttpUtil::DebugWriteLine(const QString&, int)
{
    // The arguments are ignored and the object comes back unchanged.
    return this;
}

// ---- Address ----------------------------------------------------------------------

zHttpUtil* zHttpUtil::SetUri(const QString& path)
{
    // This path is kept when a table or fallback address adds its own path in front of it in
    // checkURL.
    d->uri = path;
    return this;
}

zHttpUtil* zHttpUtil::SetUrl(const QString& host)
{
    d->host = host;
    return this;
}

void zHttpUtil::SetLocalDefUrl(const QString& url)
{
    // Read by checkURL for FunDef requests that have no host by other means.
    mLocalDefUrl = url;
}

void zHttpUtil::SetLocalAbsUrl(const QString& url)
{
    // Read by checkURL for every table-based request once it is set.
    mLocalAbsUrl = url;
}

void zHttpUtil::SetMapKeys(const QList<QString>& keys)
{
    QMutexLocker lock(&tableMutex);
    // Affects only answers decoded after this call, through dataKeys.
    mMapKeys = keys;
}

void zHttpUtil::UrlDisPart(const QString& query)
{
    // Empty pieces ("a=1&&b=2") are skipped. A piece without '=' gives an empty value, and one
    // starting with '=' has no key and is dropped. A '+' stays a plus sign, because
    // fromPercentEncoding does not turn it into a space.
    for (const QString& piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = piece.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? piece : piece.left(eq);
        const QString value = eq < 0 ? QString() : piece.mid(eq + 1);
        if (key.isEmpty())
            continue;
        // Values arrive encoded; they are encoded again when sent.
        d->params.insert(QUrl::fromPercentEncoding(key.toUtf8()), QUrl::fromPercentEncoding(value.toUtf8()));
    }
}

void zHttpUtil::UrlDis(const QString& url)
{
    // Downloads and custom requests keep the address whole; every other request takes host, path
    // and query from it, and may teach the table.
    if (d->method == MethodDown || d->funId == FunDown || d->funId == FunCustom) {
        d->url = url;
        return;
    }
    applyAddress(url, true);
}

// Takes the parts that address names. learn: an unset table entry of this
// service takes the scheme, host and port. Otherwise (a table entry or a
// default address) the address's path goes in front of the request's path.
void zHttpUtil::applyAddress(const QString& address, bool learn)
{
    const ParsedAddress a = parseAddress(address);
    if (!a.host.isEmpty()) {
        d->host = a.host;
        d->port = a.port;
    }
    if (learn) {
        if (!a.path.isEmpty())
            d->uri = a.path;
    } else if (!a.path.isEmpty()) {
        d->uri = d->uri.isEmpty() ? a.path : a.path + QLatin1Char('/') + d->uri;
    }
    if (a.hasQuery)
        UrlDisPart(a.query);
    if (learn && !a.host.isEmpty()) {
        QMutexLocker lock(&tableMutex);
        // Only an empty entry is filled, so a loaded table always wins. The first full address a
        // service sees becomes its default for later requests that name only a path.
        if (mIPConfig.value(d->funId).fun_id == FunNull) {
            IPConfig c;
            c.fun_id = d->funId;
            c.ip_a = a.port.isEmpty() ? a.host : a.host + QLatin1Char(':') + a.port;
            mIPConfig.insert(d->funId, c);
        }
    }
}

// With params {sid "3", token ""}, mProID "P", mFromType 2 and mVer "1.0", a table-based request
// encodes to "token=<mToken encoded>&pro_id=P&from_type=2&ver=1.0&origin=kal&sid=3&". The common
// parameters come first, then the request's own in key order.
QByteArray zHttpUtil::orgParam()
{
    QByteArray out;
    // Downloads and custom requests carry only the parameters that were set on them.
    const bool common = d->funId != FunDown && d->funId != FunCustom;
    if (common) {
        // A token that is present but empty still gets the default. The other keys are checked
        // with contains, so an empty pro_id that was set is sent empty.
        if (d->params.value(QStringLiteral("token")).isEmpty())
            out += "token=" + percent(mToken) + '&';
        if (!d->params.contains(QStringLiteral("pro_id")))
            out += "pro_id=" + percent(mProID) + '&';
        if (!d->params.contains(QStringLiteral("from_type")))
            out += "from_type=" + QByteArray::number(mFromType) + '&';
        if (!d->params.contains(QStringLiteral("ver")))
            out += "ver=" + percent(mVer) + '&';
        if (!d->params.contains(QStringLiteral("origin")))
            out += "origin=kal&";
    }
    for (auto it = d->params.cbegin(); it != d->params.cend(); ++it) {
        // An empty token is replaced by the default above, not sent twice.
        if (common && it.value().isEmpty() && it.key() == QLatin1String("token"))
            continue;
        out += percent(it.key()) + '=' + percent(it.value()) + '&';
    }
    // Kept for POST and PUT, which send it as the body with its trailing '&'; URL() chops that '&'
    // only from the address.
    d->paramBytes = out;
    return out;
}

void zHttpUtil::checkURL()
{
    // The table entry counts only when it exists, has an ip_a and that address names a host; each
    // warning tells which of these checks failed.
    if (d->host.isEmpty()) {
        IPConfig cfg;
        {
            QMutexLocker lock(&tableMutex);
            cfg = mIPConfig.value(d->funId);
        }
        if (cfg.fun_id == FunNull)
            qCWarning(lcHttp).noquote() << QStringLiteral("checkURL读取cfg配置为funNull");
        else if (cfg.ip_a.isEmpty())
            qCWarning(lcHttp).noquote() << QStringLiteral("checkURL读取cfg.ipA为空");
        else if (parseAddress(cfg.ip_a).host.isEmpty())
            qCWarning(lcHttp).noquote() << QStringLiteral("checkURL读取cfg.uri为空");
        else
            applyAddress(cfg.ip_a, false);
    }
    // The per-service fallbacks apply only when the table gave no host.
    if (d->host.isEmpty()) {
        if (d->funId == FunDef && !mLocalDefUrl.isEmpty())
            applyAddress(mLocalDefUrl, false);
        else if (d->funId == FunCjw && !mDefCjwUrl.isEmpty())
            applyAddress(mDefCjwUrl, false);
    }
    // mLocalAbsUrl replaces host and port even when they came from SetUrl or from the request's
    // own address; the path is kept.
    if (!mLocalAbsUrl.isEmpty()) {
        const ParsedAddress abs = parseAddress(mLocalAbsUrl);
        d->host = abs.host;
        d->port = abs.port;
    }
}

QString zHttpUtil::URL()
{
    const QByteArray params = orgParam();
    const bool queryMethod = d->method == MethodGet || d->method == MethodDel || d->method == MethodGetBody;
    QString address;
    if (d->funId == FunDown || d->funId == FunCustom || d->method == MethodDown) {
        address = d->url;
        if (queryMethod && !params.isEmpty() && d->method != MethodDown) {
            // The parameters go before a fragment, which is never sent.
            const int hash = address.indexOf(QLatin1Char('#'));
            QString fragment;
            if (hash >= 0) {
                fragment = address.mid(hash);
                address.truncate(hash);
            }
            if (address.endsWith(QLatin1Char('?')) || address.endsWith(QLatin1Char('&')))
                address += QString::fromLatin1(params);
            else
                address += (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                           QString::fromLatin1(params);
            if (address.endsWith(QLatin1Char('&')))
                address.chop(1);
            address += fragment;
        }
    } else {
        checkURL();
        address = d->host;
        if (!d->port.isEmpty())
            address += QLatin1Char(':') + d->port;
        address += QLatin1Char('/') + d->uri;
        if (queryMethod)
            address += QLatin1Char('?') + QString::fromLatin1(params);
    }
    if (address.endsWith(QLatin1Char('&')))
        address.chop(1);
    return address;
}

// ---- Sending ------------------------------------------------------------------------

void zHttpUtil::Build()
{
    // The request is sent but the answer is not decoded and no callback runs; the status and error
    // remain readable.
    d->form = FormNone;
    run();
}

void zHttpUtil::Build(std::function<void(bool, QByteArray)> fn)
{
    d->form = FormRaw;
    d->fnRaw = std::move(fn);
    run();
}

void zHttpUtil::BuildStrData(std::function<void(bool)> fn)
{
    d->form = FormOk;
    d->fnOk = std::move(fn);
    run();
}

void zHttpUtil::BuildJsonArray(std::function<void(bool, QJsonArray)> fn)
{
    d->form = FormArray;
    d->fnArray = std::move(fn);
    run();
}

void zHttpUtil::BuildJsonObject(std::function<void(bool, QJsonObject)> fn)
{
    d->form = FormObject;
    d->fnObject = std::move(fn);
    run();
}

void zHttpUtil::BuildMapJsonArray(std::function<void(bool, QMap<std::string, QJsonArray>)> fn)
{
    d->form = FormMapArray;
    d->fnMapArray = std::move(fn);
    run();
}

void zHttpUtil::BuildMapJsonObject(std::function<void(bool, QMap<std::string, QJsonObject>)> fn)
{
    d->form = FormMapObject;
    d->fnMapObject = std::move(fn);
    run();
}

void zHttpUtil::BuildJsonDoc(std::function<void(bool, QJsonDocument)> fn)
{
    d->form = FormDoc;
    d->fnDoc = std::move(fn);
    run();
}

// Progress only: no completion callback. The last progress call reports the outcome with 100 or
// -1.
void zHttpUtil::BuildDownProgress(std::function<void(bool, int, int, int)> fn)
{
    d->form = FormDownProgress;
    d->fnProgress = std::move(fn);
    run();
}

// done runs after every download, whether it succeeded or failed; progress receives the outcome in
// its last call.
void zHttpUtil::BuildDown(std::function<void()> done, std::function<void(bool, int, int, int)> progress)
{
    d->form = FormDown;
    d->fnDown = std::move(done);
    d->fnProgress = std::move(progress);
    run();
}

// Hands over the envelope's "data" as text through valueText. BuildStrDatas, below, hands over the
// whole body instead.
void zHttpUtil::BuildStrData(std::function<void(bool, QString)> fn)
{
    d->form = FormDataText;
    d->fnText = std::move(fn);
    run();
}

void zHttpUtil::BuildStrDatas(std::function<void(bool, QString)> fn)
{
    d->form = FormBodyText;
    d->fnText = std::move(fn);
    run();
}

void zHttpUtil::BuildRes(std::function<void(const ResultRec&)> fn)
{
    d->form = FormRes;
    d->fnRes = std::move(fn);
    run();
}

void zHttpUtil::BuildResData(std::function<void(int, const QString&, const QString&)> fn)
{
    d->form = FormResData;
    d->fnResData = std::move(fn);
    run();
}

void zHttpUtil::BuildDataNodes(std::function<void(bool, QList<QString>, QMap<std::string, QJsonArray>)> fn)
{
    d->form = FormDataNodes;
    d->fnNodes = std::move(fn);
    run();
}

// The callback receives a top-level JSON array; "code" is never looked at.
void zHttpUtil::BuildJsonArrayOther(std::function<void(bool, QJsonArray)> fn)
{
    d->form = FormArrayOther;
    d->fnArray = std::move(fn);
    run();
}

void zHttpUtil::BuildJsonObjectOther(std::function<void(bool, QJsonObject)> fn)
{
    d->form = FormObjectOther;
    d->fnObject = std::move(fn);
    run();
}

void zHttpUtil::run()
{
    // These per-request results are reset here rather than in PutNode, so they stay readable
    // between requests.
    d->status = 0;
    d->handled = false;
    d->gaveUp = NotGivenUp;
    d->error.clear();
    d->answer.clear();
    const int method = d->method;
    // A download always takes its address whole from d->url, even when it was started from a
    // service shortcut.
    if (method == MethodDown)
        d->funId = FunDown;
    const QString address = URL();
    const QUrl url(address);
    d->request.setUrl(url);
    // Only https requests get a configuration with peer verification; plain http is sent without
    // TLS.
    if (url.scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        d->request.setSslConfiguration(ssl);
    }
    // Qt restarts the transfer time-out with every byte sent or received.
    d->transferTimeoutMs = d->transferTimeoutMs > 0 ? d->transferTimeoutMs : DefaultTransferTimeout();
    // The resolved value is kept in d, so failureText can quote the number that actually applied.
    d->request.setTransferTimeout(d->transferTimeoutMs);
    // API requests carry the token: a redirect is an answer like any other
    // (a failure). Downloads follow a few that keep the protocol as safe.
    d->request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, method == MethodDown
                                                                          ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                          : QNetworkRequest::ManualRedirectPolicy);
    // The limit matters only for downloads; the manual policy of API requests follows no redirect
    // at all.
    d->request.setMaximumRedirectsAllowed(MaxDownloadRedirects);

    QNetworkReply* reply = nullptr;
    switch (method) {
    case MethodGet:
        reply = d->manager->get(d->request);
        break;
    case MethodPost:
        reply = d->manager->post(d->request, d->paramBytes);
        break;
    case MethodPut:
        reply = d->manager->put(d->request, d->paramBytes);
        break;
    case MethodDel:
        reply = d->manager->deleteResource(d->request);
        break;
    case MethodPostBody:
        reply = d->manager->post(d->request, d->body.toLocal8Bit());
        break;
    case MethodGetBody:
        // A GET that carries a body is sent through sendCustomRequest, because get takes no body.
        reply = d->manager->sendCustomRequest(d->request, "GET", d->body.toLocal8Bit());
        break;
    case MethodDown: {
        // The bytes go to a temporary file beside the target, which replaces
        // the target only when the download is complete with status 200.
        d->downFile.reset(new QSaveFile(d->fileName));
        // With no file name, or a file that cannot be opened, nothing is sent. finishDownload,
        // given no reply, reports the failure to the callbacks and returns the object to the pool.
        if (d->fileName.isEmpty() || !d->downFile->open(QIODevice::WriteOnly)) {
            d->error = d->fileName.isEmpty()
                           ? QStringLiteral("no file name")
                           : QStringLiteral("cannot write %1: %2").arg(d->fileName, d->downFile->errorString());
            qCWarning(lcHttp).noquote() << "download cannot start:" << d->error;
            d->downFile.reset();
            finishDownload(nullptr);
            return;
        }
        qCDebug(lcHttp).noquote() << "download" << loggable(url) << "to" << d->fileName;
        reply = d->manager->get(d->request);
        // d->reply is set before the handlers are connected, so their comparison with it is valid
        // from the first signal on.
        d->reply = reply;
        // Qt's network thread stops reading from the connection while this
        // much is waiting for us: memory does not grow with the file.
        reply->setReadBufferSize(DownloadBufferBytes);
        connect(reply, &QNetworkReply::redirected, this,
                [](const QUrl& to) { qCInfo(lcHttp).noquote() << "download redirected to" << loggable(to); });
        // Only the body of a successful answer counts: an error page is
        // neither written nor shown as progress.
        const auto success = [reply] {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        };
        // Progress counts the bytes actually written, not the signal's own count. Example: 524288
        // of 1048576 gives 50; all of them give 99; an unknown total gives -1.
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, success](qint64, qint64 total) {
            if (reply != d->reply || !success())
                return;
            d->downTotal = total;
            if (!d->fnProgress)
                return;
            // 100 only once the file is in place.
            const qint64 got = d->downReceived;
            const int percent = total > 0 ? static_cast<int>(qMin<qint64>(99, got * 100 / total)) : -1;
            d->fnProgress(true, clampInt(got), clampInt(total), percent);
        });
        connect(reply, &QNetworkReply::readyRead, this, [this, reply, success]() {
            if (reply != d->reply)
                return;
            // The bytes are read even when they will not be written, so the bounded buffer never
            // fills and stalls the reply.
            const QByteArray bytes = reply->readAll();
            if (!d->downFile || d->downWriteFailed || !success())
                return;
            if (d->downFile->write(bytes) != bytes.size()) {
                d->downWriteFailed = true;
                d->error = QStringLiteral("cannot write %1: %2").arg(d->fileName, d->downFile->errorString());
                giveUp(GaveUpWrite); // finishes the download: nothing of d may be used after this
                return;
            }
            d->downReceived += bytes.size();
        });
        // Every download blocks the caller in this local loop, whether or not SetSynchro was
        // called; the handlers run inside it.
        QEventLoop wait;
        d->downLoop = &wait;
        // If the download already finished during setup, the loop would never be quit, so it is
        // not entered.
        if (!d->handled)
            wait.exec();
        d->downLoop = nullptr;
        return;
    }
    // MethodNone, or any other code, fails at once: callbacks receive a failure, with no reply and
    // status 0.
    default:
        qCWarning(lcHttp).noquote() << "request to" << loggable(url) << "has no method; not sent";
        d->error = QStringLiteral("no method");
        RequestFinished(nullptr, QByteArray(), 0);
        PutNode();
        return;
    }
    d->reply = reply;
    // The answer is gathered here as it arrives, up to the size limit; the
    // network thread holds back what we have not taken yet beyond a bound.
    reply->setReadBufferSize(DownloadBufferBytes);
    const qint64 limit = MaxAnswerBytes();
    // A Content-Length above the limit ends the request before the body arrives. A smaller one
    // reserves the whole size at once.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, limit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply != d->reply || !length.isValid())
            return;
        if (length.toLongLong() > limit)
            giveUp(GaveUpTooLarge);
        else if (length.toLongLong() > d->answer.size())
            d->answer.reserve(static_cast<int>(length.toLongLong())); // no copies while it grows
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, limit] {
        if (reply != d->reply)
            return;
        // At most one byte past the limit is read. With a limit of 100 and 95 bytes held, up to 6
        // are read; if 6 arrive the size is 101 and the request is given up.
        d->answer += reply->read(limit + 1 - d->answer.size());
        if (d->answer.size() > limit)
            giveUp(GaveUpTooLarge);
    });
    // The deadline covers only non-download requests and starts once the request is handed to the
    // manager.
    d->deadlineMs = d->deadlineMs > 0 ? d->deadlineMs : DefaultDeadline();
    d->deadline.start(d->deadlineMs);
    qCDebug(lcHttp).noquote() << methodName(method) << loggable(url);
    // handled can already be true if the reply finished during the calls above; then waiting would
    // never end.
    if (d->sync && !d->handled)
        d->loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Why reply failed, in words without its address.
QString zHttpUtil::failureText(QNetworkReply* reply, int status) const
{
    // The recorded reason is checked first, because giving up aborts the reply, and that abort
    // would otherwise read as a transfer time-out.
    switch (d->gaveUp) {
    case GaveUpDeadline:
        return QStringLiteral("not ended within %1 ms").arg(d->deadlineMs);
    case GaveUpTooLarge:
        return QStringLiteral("answer larger than %1 bytes").arg(MaxAnswerBytes());
    case GaveUpWrite:
        return d->error;
    default:
        break;
    }
    const QNetworkReply::NetworkError error = reply->error();
    // Nobody else aborts the reply: Qt's transfer time-out did.
    if (error == QNetworkReply::OperationCanceledError)
        return QStringLiteral("no byte for %1 ms").arg(d->transferTimeoutMs);
    // API requests follow no redirect, so a 3xx arrives here as a failure.
    if (status >= 300 && status < 400)
        return QStringLiteral("status %1 (redirect not followed)").arg(status);
    // Any other status except 200, including 204 or 404, is a failure.
    if (status != 0 && status != 200)
        return QStringLiteral("status %1").arg(status);
    if (error != QNetworkReply::NoError)
        return QStringLiteral("network error %1").arg(networkErrorName(error));
    // An empty text means success; callers test it with isEmpty.
    return QString();
}

void zHttpUtil::ServiceRequestFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    // A finished reply that is no longer the current one is only deleted; nothing of the current
    // request changes.
    if (reply != d->reply) {
        reply->deleteLater(); // a reply this object no longer waits for
        return;
    }
    if (d->method == MethodDown) {
        finishDownload(reply);
        return;
    }
    // Stopped first, so the deadline cannot fire into a request that is already ending.
    d->deadline.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body;
    // Only an error-free reply yields a body. An error status, a 404 for instance, sets the
    // reply's error, so its page never reaches the callbacks.
    if (reply->error() == QNetworkReply::NoError) {
        body = std::move(d->answer);
        body += reply->readAll(); // what the last readyRead left, within the limit
    }
    // The buffer may still hold bytes from a failed reply; it is emptied either way.
    d->answer.clear();
    d->status = status;
    d->error = failureText(reply, status);
    if (!d->error.isEmpty())
        qCWarning(lcHttp).noquote() << "request to" << loggable(reply->url()) << "failed:" << d->error;
    // A connection that failed its handshake stays cached with the TLS
    // settings it was made with; authorities added since must count next time.
    if (reply->error() == QNetworkReply::SslHandshakeFailedError)
        d->manager->clearConnectionCache();
    // Callbacks run before PutNode, so they may still read HttpStatus and ErrorString through this
    // object.
    RequestFinished(reply, body, status);
    reply->deleteLater();
    d->reply = nullptr;
    // PutNode clears the stored callbacks and makes the object free for reuse; handled is set
    // afterwards because PutNode does not touch it.
    PutNode();
    d->handled = true;
    // Ends the wait of a synchronous run.
    if (d->loop.isRunning())
        d->loop.quit();
}

void zHttpUtil::RequestFinished(QNetworkReply* reply, const QByteArray& body, int status)
{
    if (d->sync) {
        // The updater of this application directory, and no other program of
        // that name, is ended before a synchronous answer is handled.
        QString error;
        const QString updater = SharedInterface::AppDirPath(QStringLiteral("AutoUpdate.exe"));
        os::terminateProgram(updater, 5000, &error);
        if (!error.isEmpty())
            qCWarning(lcHttp).noquote() << "cannot end" << updater << ":" << error;
    }

    // Only an error-free reply with status 200 counts as answered; anything else gives a failure
    // to every form.
    const bool answered = reply && reply->error() == QNetworkReply::NoError && status == 200;
    QJsonDocument doc;
    // Raw and plain requests keep the bytes unparsed; every other form parses the body as JSON.
    if (answered && d->form != FormRaw && d->form != FormNone)
        doc = QJsonDocument::fromJson(body);
    const bool good = answered && goodEnvelope(doc);
    // data is an undefined value unless the envelope is good, so the forms below fall back to
    // empty results.
    const QJsonValue data = good ? doc.object().value(QLatin1String("data")) : QJsonValue();

    switch (d->form) {
    case FormRaw:
        // Any body of a 200 answer counts as success here, JSON or not.
        if (d->fnRaw)
            d->fnRaw(answered, answered ? body : QByteArray());
        break;
    case FormOk:
        if (d->fnOk)
            d->fnOk(good);
        break;
    case FormArray:
        if (d->fnArray)
            d->fnArray(good, data.isArray() ? data.toArray() : QJsonArray());
        break;
    case FormObject:
        if (d->fnObject)
            d->fnObject(good, data.isObject() ? data.toObject() : QJsonObject());
        break;
    case FormMapArray:
    // Only keys whose value is an array are taken, in dataKeys order. Data {"master":[…], "x":[…]}
    // gives a map holding only master, and found ["master"], unless "x" is in mMapKeys.
    case FormDataNodes: {
        QMap<std::string, QJsonArray> map;
        QList<QString> found;
        const bool ok = good && data.isObject();
        if (ok) {
            const QJsonObject o = data.toObject();
            for (const QString& k : dataKeys()) {
                const QJsonValue v = o.value(k);
                if (v.isArray()) {
                    map.insert(k.toStdString(), v.toArray());
                    found << k;
                }
            }
        }
        if (d->form == FormMapArray && d->fnMapArray)
            d->fnMapArray(ok, map);
        else if (d->form == FormDataNodes && d->fnNodes)
            d->fnNodes(ok, found, map);
        break;
    }
    case FormMapObject: {
        QMap<std::string, QJsonObject> map;
        const bool ok = good && data.isObject();
        if (ok) {
            const QJsonObject o = data.toObject();
            for (const QString& k : dataKeys()) {
                const QJsonValue v = o.value(k);
                // Only object values are taken; a key holding an array or a number is skipped.
                if (v.isObject())
                    map.insert(k.toStdString(), v.toObject());
            }
        }
        if (d->fnMapObject)
            d->fnMapObject(ok, map);
        break;
    }
    case FormDoc:
        if (d->fnDoc)
            d->fnDoc(!doc.isNull(), doc);
        break;
    case FormDataText:
        if (d->fnText)
            d->fnText(good, good ? valueText(data) : QString());
        break;
    case FormBodyText:
        if (d->fnText)
            d->fnText(good, good ? QString::fromUtf8(body) : QString());
        break;
    case FormRes:
    case FormResData: {
        ResultRec r;
        // Without an answered envelope whose code is a number, r keeps its defaults. msg and data
        // are converted with valueText, so an object in data arrives as compact JSON text.
        if (doc.isObject() && doc.object().value(QLatin1String("code")).isDouble()) {
            const QJsonObject o = doc.object();
            r.code = envelopeCode(o.value(QLatin1String("code")));
            r.msg = valueText(o.value(QLatin1String("msg")));
            r.data = valueText(o.value(QLatin1String("data")));
        }
        if (d->form == FormRes && d->fnRes)
            d->fnRes(r);
        else if (d->form == FormResData && d->fnResData)
            d->fnResData(r.code, r.msg, r.data);
        break;
    }
    case FormArrayOther:
        if (d->fnArray)
            d->fnArray(doc.isArray(), doc.array());
        break;
    case FormObjectOther:
        if (d->fnObject)
            d->fnObject(doc.isObject(), doc.object());
        break;
    default:
        break;
    }
}

// Called with the finished reply, or with null when the download could not start. Either way it
// reports the outcome, saves or discards the file, and returns the object to the pool.
void zHttpUtil::finishDownload(QNetworkReply* reply)
{
    int status = 0;
    bool ok = false;
    if (reply) {
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The rest of the bytes is written only for a successful answer whose earlier writes all
        // succeeded.
        if (reply->error() == QNetworkReply::NoError && status == 200 && d->downFile && !d->downWriteFailed) {
            const QByteArray rest = reply->readAll();
            if (d->downFile->write(rest) != rest.size()) {
                d->downWriteFailed = true;
                d->error = QStringLiteral("cannot write %1: %2").arg(d->fileName, d->downFile->errorString());
            }
            d->downReceived += rest.size();
        }
        const qint64 expected = reply->header(QNetworkRequest::ContentLengthHeader).isValid()
                                    ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                    : -1;
        // A write error keeps its own text; any other outcome is worded by failureText.
        if (!d->downWriteFailed)
            d->error = failureText(reply, status);
        // Catches a body cut short without a network error: Content-Length 1000 with 800 bytes
        // written gives "received 800 of 1000 bytes".
        if (d->error.isEmpty() && expected >= 0 && expected != d->downReceived)
            d->error = QStringLiteral("received %1 of %2 bytes").arg(d->downReceived).arg(expected);
        ok = d->error.isEmpty();
        if (!ok)
            qCWarning(lcHttp).noquote() << "download from" << loggable(reply->url()) << "failed:" << d->error;
    }
    d->status = status;
    if (d->downFile) {
        if (ok) {
            // The commit renames the temporary file onto the target; until then the old target
            // stays untouched.
            ok = d->downFile->commit();
            if (!ok) {
                d->error = QStringLiteral("cannot save %1: %2").arg(d->fileName, d->downFile->errorString());
                qCWarning(lcHttp).noquote() << "download failed:" << d->error;
            }
        } else {
            d->downFile->cancelWriting();
        }
        d->downFile.reset(); // an uncommitted temporary file is removed here
    }
    // The total is the announced size when one came. Otherwise it is the bytes received on
    // success, or -1 on failure: with no Content-Length and 4096 bytes saved, the total is 4096.
    const qint64 total = d->downTotal >= 0 ? d->downTotal : (ok ? d->downReceived : -1);
    if (d->fnProgress)
        d->fnProgress(ok, clampInt(d->downReceived), clampInt(total), ok ? 100 : -1);
    if (d->form == FormDown && d->fnDown)
        d->fnDown();
    if (reply)
        reply->deleteLater();
    d->reply = nullptr;
    // The loop pointer is read before PutNode; the loop is quit only after handled is set, so
    // run's wait ends on a fully reset object.
    QEventLoop* wait = d->downLoop;
    PutNode();
    d->handled = true;
    if (wait)
        wait->quit();
}

// ---- Prepared requests and the service table ------------------------------------------

zHttpUtil* zHttpUtil::CheckUpdate()
{
    // Built as a custom request, so proID is the only project parameter sent; no token or other
    // common parameter is added.
    zHttpUtil* o = Custom(mIPSetUrl);
    o->d->method = MethodGet;
    o->Param(QStringLiteral("oper"), QStringLiteral("checkForUpdate"));
    o->Param(QStringLiteral("proID"), mProID);
    return o;
}

zHttpUtil* zHttpUtil::IpConfig()
{
    zHttpUtil* o = Custom(mIPSetUrl);
    o->d->method = MethodGet;
    o->Param(QStringLiteral("oper"), QStringLiteral("getModIP"));
    o->Param(QStringLiteral("proID"), mProID);
    // An empty value is still sent, as "uid=".
    o->Param(QStringLiteral("uid"), QString());
    return o;
}

namespace {

// The entries of a table text: an array, or an envelope whose "data" is one.
bool tableEntries(const QByteArray& json, QMap<EnumFunID, IPConfig>* table)
{
    // Accepts [ … ] or {"data":[ … ]}; any other text, including text that is not JSON, returns
    // false with the table untouched.
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    QJsonArray entries;
    if (doc.isArray())
        entries = doc.array();
    else if (doc.isObject() && doc.object().value(QLatin1String("data")).isArray())
        entries = doc.object().value(QLatin1String("data")).toArray();
    else
        return false;
    for (const QJsonValue& v : qAsConst(entries)) {
        // A value that is not an object gives an entry with fun_id FunNull, which is skipped. Of
        // two entries with the same fun_id, the later one wins.
        const IPConfig c = IPConfig::fromJson(v.toObject());
        if (c.fun_id != FunNull)
            table->insert(static_cast<EnumFunID>(c.fun_id), c);
    }
    return true;
}

} // namespace

bool zHttpUtil::SetDefData(const QString& json)
{
    // The new table is built apart first, so a text that cannot be read leaves the current table
    // in place.
    QMap<EnumFunID, IPConfig> table;
    if (!tableEntries(json.toUtf8(), &table)) {
        qCWarning(lcHttp) << "service table text is not a list of entries; table unchanged";
        return false;
    }
    QMutexLocker lock(&tableMutex);
    // The whole table is replaced, not merged: an empty array is accepted and clears it.
    mIPConfig = table;
    mIPConfigStr = json;
    return true;
}

void zHttpUtil::SetDefData(EnumFunID id, const IPConfig& config)
{
    QMutexLocker lock(&tableMutex);
    // Adds or replaces one entry and leaves the rest of the table as it is.
    mIPConfig.insert(id, config);
}

bool zHttpUtil::SetDefDataByFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcHttp).noquote() << "cannot read service table" << path << f.errorString();
        return false;
    }
    // The file is read as UTF-8 and handed to SetDefData, which decides whether the table changes.
    return SetDefData(QString::fromUtf8(f.readAll()));
}

bool zHttpUtil::PrepIpConfig(const QString& path)
{
    // The saved table is loaded first and at once; the fresh one from the server is merged in
    // later, when its answer arrives. The return value only tells whether the file loaded.
    const bool loaded = SetDefDataByFile(path);
    IpConfig()->Build([path](bool ok, QByteArray body) {
        if (!ok)
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        QMap<EnumFunID, IPConfig> fresh;
        // Only a good envelope with a non-empty "data" array updates the table; any other answer
        // leaves both the table and the file as they are.
        if (!goodEnvelope(doc) || !tableEntries(body, &fresh) || fresh.isEmpty())
            return;
        QByteArray saved;
        {
            QMutexLocker lock(&tableMutex);
            // Fetched entries replace those with the same service; services the answer does not
            // name keep their earlier entries.
            for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
                mIPConfig.insert(it.key(), it.value());
            QJsonArray all;
            for (const IPConfig& c : qAsConst(mIPConfig))
                all.append(c.toJson());
            saved = QJsonDocument(all).toJson(QJsonDocument::Indented);
            mIPConfigStr = QString::fromUtf8(saved);
        }
        QString error;
        // The file is written after the lock is released, so the table is not held during disk
        // I/O. An empty path updates only the table in memory.
        if (!path.isEmpty() && !si::saveFileAtomically(path, saved, &error))
            qCWarning(lcHttp).noquote() << "cannot save service table" << path << error;
    });
    return loaded;
}

TranMiUtilAction* zHttpUtil::TranMiUtil()
{
    // Returns the shared instance of TranMiUtilAction; this object is not involved.
    return TranMiUtilAction::Instance();
}
