#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>

class QNetworkReply;
class TranMiUtilAction;

/**
 * Service ids of a request: they choose where its address comes from and
 * whether the common parameters are added. Other ids (any int) may appear in
 * the service table.
 */
enum EnumFunID : int {
    FunNull = -1,   ///< an unset service entry
    FunDef = 0,     ///< address from the service table, else zHttpUtil::mLocalDefUrl
    FunNode = 2,    ///< a fresh or returned object: address from the service table
    FunDown = 12,   ///< a download: address used unchanged, no common parameters
    FunCustom = 13, ///< address used unchanged, no common parameters
    FunCjw = 14,    ///< address from the service table, else zHttpUtil::mDefCjwUrl
    FunQxy = 15,    ///< address from the service table
};

/**
 * One entry of the service table: "fun_id", "ip_a" (the primary address),
 * "ip_b" (the second address), "name" and "remark". A default entry is unset
 * (fun_id FunNull).
 */
struct SHAREDINTERFACE_EXPORT IPConfig
{
    int fun_id = FunNull; ///< the service id; FunNull for an unset entry
    QString ip_a;         ///< primary address, such as "https://host:8443/api"
    QString ip_b;         ///< second address (kept, not used to send)
    QString name;         ///< name of the service
    QString remark;       ///< free text

    /// The entry as a JSON object with the five keys.
    QJsonObject toJson() const;
    /// An entry read from a JSON object; fun_id stays FunNull when "fun_id"
    /// is missing or not a number.
    static IPConfig fromJson(const QJsonObject& object);
    /// Field-by-field equality.
    bool operator==(const IPConfig& other) const;
};

/// An answer envelope as the BuildRes form hands it over: "code", "msg" and
/// "data" as text. code is -1 when no envelope came (network error, a limit,
/// status other than 200, a body that is not a JSON object) and when "code"
/// is not an exact integer in the range of int (0.5, 1e300, 2^32 are -1).
struct SHAREDINTERFACE_EXPORT ResultRec
{
    int code = -1; ///< the envelope's "code"; -1 without an envelope or an integer code
    QString msg;   ///< the envelope's "msg"
    QString data;  ///< the envelope's "data" as text (objects and arrays as compact JSON)
};

/**
 * The HTTP client of the cloud services: a fluent request builder over a pool
 * of request objects.
 *
 * Take an object from the pool (Instance(), Def(), Custom(), Cjw(), Qxy()),
 * choose the method and address, set parameters, and finish with one of the
 * Build… calls. The answer envelope {"code", "msg", "data"} is decoded and
 * handed to the callback on the thread that took the object, from its event
 * loop (or before Build… returns, with SetSynchro()). The object then goes
 * back to the pool by itself: do not use the pointer after Build….
 *
 * \code
 * zHttpUtil::mToken = token;
 * zHttpUtil::Def("user/info")->Get()->UserID(7)->BuildJsonObject([](bool ok, QJsonObject data) {
 *     if (ok) show(data);
 * });
 * \endcode
 *
 * Requests carry the common parameters (token, product id, caller type,
 * version, origin) unless their service is FunDown or FunCustom. TLS
 * certificates are always verified against the authorities of Qt's default
 * SSL configuration. Diagnostics go to the logging category
 * "HttpUtil.zHttpUtil" and never show parameters, bodies or the token.
 *
 * The pool hands an object only to the thread that created it (its network
 * access manager belongs to that thread); objects of a thread that ends are
 * deleted with it.
 *
 * Every request ends. It fails when no byte moves for its transfer time-out
 * (default 30 s), and a request other than a download also fails when it has
 * not ended within its deadline (default 120 s); a download goes on as long
 * as bytes arrive. An answer read into memory (every form but the downloads)
 * fails beyond MaxAnswerBytes() (default 64 MiB). A failure by a limit is the
 * ordinary failure of the form, and the object goes back to the pool. The
 * defaults come from SetDefaultTimeouts(), else from the system settings
 * HttpTransferTimeoutMs and HttpDeadlineMs, else the built-in values.
 * API requests never follow a redirect (the 3xx answer is a failure);
 * downloads follow up to MaxDownloadRedirects redirects that keep https.
 */
class SHAREDINTERFACE_EXPORT zHttpUtil : public QObject
{
    Q_OBJECT
public:
    // ---- Class-wide state ---------------------------------------------------
    static QString mToken;       ///< the default "token" parameter
    static QString mProID;       ///< the default "pro_id" parameter (and "proID" of CheckUpdate/IpConfig)
    static QString mVer;         ///< the default "ver" parameter
    static int mFromType;        ///< the default "from_type" parameter
    static QString mLocalDefUrl; ///< host of FunDef requests when the table has none
    static QString mLocalAbsUrl; ///< when set, replaces scheme, host and port of every table-addressed request
    static QString mDefCjwUrl;   ///< host of FunCjw requests when the table has none
    static QString mDefQxyUrl;   ///< address of the Qxy service (configuration only)
    static QString mDef10003Url; ///< address of service 10003 (configuration only)
    static QString mIPSetUrl;    ///< full address of CheckUpdate() and IpConfig()
    static QMap<EnumFunID, IPConfig> mIPConfig; ///< the service table
    static QString mIPConfigStr;                ///< the JSON text that last filled the table
    static QList<QString> mMapKeys;             ///< extra "data" keys read by the named-array forms

    // ---- Limits -------------------------------------------------------------------
    /// Built-in transfer time-out: milliseconds without a byte sent or received.
    static constexpr int DefaultTransferTimeoutMs = 30000;
    /// Built-in deadline of a request other than a download, in milliseconds.
    static constexpr int DefaultDeadlineMs = 120000;
    /// Built-in limit of an answer read into memory, in bytes.
    static constexpr qint64 DefaultMaxAnswerBytes = 64 * 1024 * 1024;
    /// Redirects a download follows at most (API requests follow none).
    static constexpr int MaxDownloadRedirects = 5;
    /// Sets the defaults of every later request, in milliseconds. A value of 0
    /// or less forgets the program's value of that limit: the system setting
    /// (HttpTransferTimeoutMs, HttpDeadlineMs) is read again, else the
    /// built-in default holds.
    static void SetDefaultTimeouts(int transferTimeoutMs, int deadlineMs);
    /// The transfer time-out a request gets unless it sets its own.
    static int DefaultTransferTimeout();
    /// The deadline a request gets unless it sets its own.
    static int DefaultDeadline();
    /// Sets the largest answer read into memory, at most 1 GiB (0 or less:
    /// the built-in default).
    static void SetMaxAnswerBytes(qint64 bytes);
    /// The largest answer read into memory, in bytes.
    static qint64 MaxAnswerBytes();

    // ---- Obtaining and returning objects --------------------------------------
    /// A free pooled object of the calling thread (a new one when none is free),
    /// marked busy, with service FunDef. Never null.
    static zHttpUtil* Instance();
    /// An object of service FunDef; url (when not empty) is parsed with UrlDis.
    static zHttpUtil* Def(const QString& url = QString());
    /// An object of service FunCustom whose full address is url, used unchanged.
    static zHttpUtil* Custom(const QString& url = QString());
    /// An object of service FunCjw; url (when not empty) is parsed with UrlDis.
    static zHttpUtil* Cjw(const QString& url = QString());
    /// An object of service FunQxy; url (when not empty) is parsed with UrlDis.
    static zHttpUtil* Qxy(const QString& url = QString());
    /// Deletes every pooled object and empties the pool and the service table.
    /// Call it only when no request is running.
    static void Free();
    /// Returns this object to the pool: clears the method, answer form,
    /// parameters, address, body, file name, callbacks and the synchronous
    /// flag, and sets the service to FunNode. Build… does this by itself.
    void PutNode();
    /// The object's id (a UUID), which keys the pool.
    QString Id() const;
    /// True from Instance() until the answer has been handled (or PutNode()).
    bool IsBusy() const;
    /// The HTTP status of the answer being handled (valid inside a callback);
    /// 0 before an answer and when none came.
    int HttpStatus() const;
    /// Why the request being handled failed (valid inside a callback), in
    /// words ("no byte for 30000 ms", "status 404", "cannot write …"); empty
    /// when it succeeded. Never carries the query, a parameter or a body.
    QString ErrorString() const;

    // ---- Methods (each parses a non-empty url with UrlDis) --------------------
    /// GET; the parameters go into the query string.
    zHttpUtil* Get(const QString& url = QString());
    /// POST; the encoded parameters are the body.
    zHttpUtil* Post(const QString& url = QString());
    /// PUT; the encoded parameters are the body.
    zHttpUtil* Put(const QString& url = QString());
    /// DELETE; the parameters go into the query string.
    zHttpUtil* Del(const QString& url = QString());
    /// GET carrying the Body() text as its body (a custom request); the
    /// parameters go into the query string.
    zHttpUtil* GetBody(const QString& url = QString());
    /// POST whose body is the Body() text in the local 8-bit encoding.
    zHttpUtil* PostBody(const QString& url = QString());
    /// A download of url (the full address, service FunDown) into FileName().
    zHttpUtil* DownFile(const QString& url = QString());

    // ---- Parameters ----------------------------------------------------------
    zHttpUtil* ActID(int v);                ///< "act_id"
    zHttpUtil* AuditID(int v);              ///< "audit_id"
    zHttpUtil* AuditLevel(int v);           ///< "audit_level"
    zHttpUtil* Cond(const QString& v);      ///< "cond"
    zHttpUtil* Data(const QString& v);      ///< "data"
    zHttpUtil* DataIDStr(const QString& v); ///< "data_id_str"
    zHttpUtil* Guida(const QString& v);     ///< "guida"
    zHttpUtil* GuidB(const QString& v);     ///< "guidb"
    zHttpUtil* GuidC(const QString& v);     ///< "guidc"
    zHttpUtil* GuidD(const QString& v);     ///< "guidd"
    zHttpUtil* GuidE(const QString& v);     ///< "guide"
    zHttpUtil* IsCustomA(int v);            ///< "is_customa"
    zHttpUtil* IsCustomB(int v);            ///< "is_customb"
    zHttpUtil* IsEdit(int v);               ///< "is_edit"
    zHttpUtil* IsState(int v);              ///< "is_state"
    zHttpUtil* IsSys(int v);                ///< "is_sys"
    zHttpUtil* IsTag(int v);                ///< "is_tag"
    zHttpUtil* LtdID(const QString& v);     ///< "ltd_id"
    zHttpUtil* ModelType(int v);            ///< "mod"
    zHttpUtil* Oper(int v);                 ///< "oper"
    /// "to_orgin" = origin and "to_user" = user.
    zHttpUtil* OrginUser(const QString& origin, int user);
    zHttpUtil* Origin(const QString& v);      ///< "origin"
    zHttpUtil* ParentID(int v);               ///< "parent_id"
    zHttpUtil* ParentIDStr(const QString& v); ///< "parent_id_str"
    zHttpUtil* Period(int v);                 ///< "period"
    zHttpUtil* ProDataType(int v);            ///< "pro_data_type"
    zHttpUtil* ProDataVer(int v);             ///< "pro_data_ver"
    zHttpUtil* ProID(const QString& v);       ///< "pro_id"
    zHttpUtil* ProType(int v);                ///< "pro_type"
    zHttpUtil* RowType(int v);                ///< "row_type"
    zHttpUtil* SID(int v);                    ///< "sid"
    zHttpUtil* SQL(const QString& v);         ///< "sql"
    zHttpUtil* SendType(int v);               ///< "send_type"
    zHttpUtil* ToSID(int v);                  ///< "to_sid"
    zHttpUtil* Token(const QString& v);       ///< "token" (empty: the default mToken is sent)
    zHttpUtil* TreeID(const QString& v);      ///< "tree_id"
    zHttpUtil* TreeProperty(int v);           ///< "tree_pro"
    zHttpUtil* UserID(int v);                 ///< "user_id"
    zHttpUtil* Ver(const QString& v);         ///< "ver"
    zHttpUtil* XMID(const QString& v);        ///< "xmid"

    /// Sets or replaces parameter key with the text form of value.
    zHttpUtil* Param(const QString& key, const QVariant& value);
    /// Merges a query string "a=1&b=2" (see UrlDisPart).
    zHttpUtil* Param(const QString& query);
    /// The body text of GetBody and PostBody.
    zHttpUtil* Body(const QString& body);
    /// The target file of a download.
    zHttpUtil* FileName(const QString& path);
    /// The port part of the address ("81" or ":81"; empty: none).
    zHttpUtil* SetHttpPort(const QString& port);
    /// Makes Build… wait (in a local event loop that ignores user input) until
    /// the answer has been handled, a failure included: at most the deadline.
    zHttpUtil* SetSynchro();
    /// This request's transfer time-out in milliseconds: it fails when no byte
    /// is sent or received for that long (0 or less: the default).
    zHttpUtil* SetTransferTimeout(int ms);
    /// This request's deadline in milliseconds: a request other than a
    /// download fails when it has not ended by then (0 or less: the default).
    zHttpUtil* SetDeadline(int ms);
    /// GET of the path "dynField".
    zHttpUtil* DynField();
    /// Returns the object unchanged.
    zHttpUtil* DebugWriteLine(const QString& text, int level);

    // ---- Address ---------------------------------------------------------------
    /// Sets the path part (without the leading "/").
    zHttpUtil* SetUri(const QString& path);
    /// Sets the host part ("http://host" or "https://host").
    zHttpUtil* SetUrl(const QString& host);
    /// Composes the address as the request will be sent (with the query of a
    /// GET or DELETE) and returns it.
    QString URL();
    /// Parses url into host, port, path and query (merged into the
    /// parameters); for a download or a FunDown/FunCustom object url becomes
    /// the full address. An unset table entry of the object's service takes
    /// the parsed scheme, host and port.
    void UrlDis(const QString& url);
    /// Merges a query string: pieces split at "&", then at the first "=";
    /// values are percent-decoded; a piece without "=" sets its key to "".
    void UrlDisPart(const QString& query);
    /// The encoded parameter bytes: the missing defaults, then every
    /// parameter in key order, each followed by "&". Without defaults for
    /// FunDown and FunCustom.
    QByteArray orgParam();
    /// Sets mLocalDefUrl.
    static void SetLocalDefUrl(const QString& url);
    /// Sets mLocalAbsUrl.
    static void SetLocalAbsUrl(const QString& url);
    /// Sets mMapKeys.
    static void SetMapKeys(const QList<QString>& keys);

    // ---- Finishing calls -------------------------------------------------------
    /// Sends without a callback (form 0).
    void Build();
    /// Form 1: success (status 200) and the raw body.
    void Build(std::function<void(bool, QByteArray)> fn);
    /// Form 2: success ("code" exactly the integer 0).
    void BuildStrData(std::function<void(bool)> fn);
    /// Form 3: success and "data" as an array (empty when it is not one).
    void BuildJsonArray(std::function<void(bool, QJsonArray)> fn);
    /// Form 4: success and "data" as an object (empty when it is not one).
    void BuildJsonObject(std::function<void(bool, QJsonObject)> fn);
    /// Form 5: success and the arrays of "data" under the named keys (docs/http.md).
    void BuildMapJsonArray(std::function<void(bool, QMap<std::string, QJsonArray>)> fn);
    /// Form 6: success and the objects of "data" under the named keys.
    void BuildMapJsonObject(std::function<void(bool, QMap<std::string, QJsonObject>)> fn);
    /// Form 7: success (a JSON body) and the whole document, whatever "code" says.
    void BuildJsonDoc(std::function<void(bool, QJsonDocument)> fn);
    /// Form 9: a download with progress (ok, received, total, percent); see docs/http.md.
    void BuildDownProgress(std::function<void(bool, int, int, int)> fn);
    /// Form 10: a download; done is called at its end (the file is in place
    /// only when it succeeded), progress as in form 9.
    void BuildDown(std::function<void()> done, std::function<void(bool, int, int, int)> progress = nullptr);
    /// Form 11: success and "data" as text.
    void BuildStrData(std::function<void(bool, QString)> fn);
    /// Form 12: success and the whole body as text.
    void BuildStrDatas(std::function<void(bool, QString)> fn);
    /// Form 13: the envelope, whatever its code (code -1 without one).
    void BuildRes(std::function<void(const ResultRec&)> fn);
    /// Form 14: "code", "msg" and "data" as text (code -1 without an envelope).
    void BuildResData(std::function<void(int, const QString&, const QString&)> fn);
    /// Form 15: success, the keys found and their arrays (docs/http.md).
    void BuildDataNodes(std::function<void(bool, QList<QString>, QMap<std::string, QJsonArray>)> fn);
    /// Form 16: success when the body itself is a JSON array, and the array.
    void BuildJsonArrayOther(std::function<void(bool, QJsonArray)> fn);
    /// Form 17: success when the body itself is a JSON object, and the object.
    void BuildJsonObjectOther(std::function<void(bool, QJsonObject)> fn);

    // ---- Prepared requests and the service table --------------------------------
    /// GET of mIPSetUrl (FunCustom) with "oper" = "checkForUpdate" and "proID" = mProID.
    static zHttpUtil* CheckUpdate();
    /// GET of mIPSetUrl (FunCustom) with "oper" = "getModIP", "proID" = mProID and "uid" ("").
    static zHttpUtil* IpConfig();
    /// Fills the table from JSON text: an array of entries, or an envelope
    /// whose "data" is one. Entries without a "fun_id" are skipped. false,
    /// table unchanged, when the text is neither.
    static bool SetDefData(const QString& json);
    /// Sets one entry of the table.
    static void SetDefData(EnumFunID id, const IPConfig& config);
    /// SetDefData with the text of the file at path; false when it cannot be
    /// read or does not fill the table.
    static bool SetDefDataByFile(const QString& path);
    /// Loads the table from path, then sends IpConfig(); a good answer's
    /// entries replace those of the table and are saved to path (docs/http.md).
    /// Returns what loading the file returned.
    static bool PrepIpConfig(const QString& path);
    /// The bridge to the service library.
    static TranMiUtilAction* TranMiUtil();

    ~zHttpUtil() override;

public slots:
    /// Handles a finished reply of this object's network access manager.
    void ServiceRequestFinished(QNetworkReply* reply);

private:
    explicit zHttpUtil(QObject* parent = nullptr);
    zHttpUtil* setMethod(int method, const QString& url);
    void run();
    void RequestFinished(QNetworkReply* reply, const QByteArray& body, int status);
    void finishDownload(QNetworkReply* reply);
    void giveUp(int reason);
    QString failureText(QNetworkReply* reply, int status) const;
    void checkURL();
    void applyAddress(const QString& address, bool learn);

    struct Private;
    std::unique_ptr<Private> d;
};
