// The request builder against a real HTTP server on 127.0.0.1 (http_server.py,
// which records what it receives): parameter encoding and addresses, every
// answer form on good, bad-code, non-JSON and 500 answers, the methods,
// downloads (complete, cut, refused, redirected), the time and size limits
// against servers that hang or trickle, the envelope codes, synchronous
// requests with the end of
// the application directory's updater, the pool under 8 threads, the service
// table, HTTPS with a certificate made here, secrets kept out of every log
// line, and sitool http.
#include "HttpUtil/zHttpUtil.h"
#include "LocalHttpServer.h"
#include "ProjectSettingHelper/SystemSettingHelper.h"
#include "SitoolRunner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Builds the n-byte body that the downloads are compared against, so the server's /big and /cut
// paths must send the same bytes. Byte i is i % 251, because 251*256 is a multiple of 251 and the
// outer modulo changes nothing. For example, i=250 gives 250, i=251 gives 0 and i=300 gives 49.
QByteArray pattern(int n)
{
    QByteArray out;
    // Reserving first keeps the multi-megabyte bodies (6 MiB in download()) from growing the
    // buffer step by step.
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(static_cast<char>((i % (251 * 256)) % 251));
    return out;
}

// Serialises with no whitespace so the expected strings in forms_data can be written inline. An
// empty array gives "[]", which is the text every failing array form is expected to hand over.
QString compact(const QJsonArray& a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// QJsonObject keeps its keys sorted, so the output is in key order. Form 7's envelope therefore
// reads {"code":0,"data":{"a":1},"msg":"m"} whatever order the server sent.
QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Joins key=value pairs with ';' in the map's own key order, which for std::string keys is
// bytewise. "dataD" sorts before "detail" ('a' < 'e'), giving
// "dataD=[4];detail=[2];extra=[7];master=[1]". An empty map gives an empty string, hence the "0|"
// rows.
template <typename M> QString mapText(const M& map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << QString::fromStdString(it.key()) + QLatin1Char('=') + compact(it.value());
    return parts.join(QLatin1Char(';'));
}

// Sends a synchronous GET of url with answer form `form` and describes what
// the callback received: "ok|payload" (forms 13 and 14: "code|msg|data").
QString runForm(int form, const QString& url)
{
    // Stays "no callback" when the chosen Build form never calls back, so that case shows up as a
    // mismatch and not as an empty result.
    QString got = QStringLiteral("no callback");
    // SetSynchro makes the callback run before Build returns, so `got` is final when this function
    // returns and the lambdas may capture locals by reference.
    zHttpUtil* o = zHttpUtil::Def(url)->Get()->SetSynchro();
    // Turns the ok flag into "1" or "0", the first field of every expected string except forms 13
    // and 14.
    const auto b = [](bool ok) { return ok ? QStringLiteral("1") : QStringLiteral("0"); };
    // Form numbers 8 to 10 have no case; they and any other unknown number fall to default and
    // return "no callback".
    switch (form) {
    case 1:
        o->Build([&](bool ok, QByteArray body) { got = b(ok) + '|' + QString::fromUtf8(body); });
        break;
    case 2:
        o->BuildStrData([&](bool ok) { got = b(ok); });
        break;
    case 3:
        o->BuildJsonArray([&](bool ok, QJsonArray a) { got = b(ok) + '|' + compact(a); });
        break;
    case 4:
        o->BuildJsonObject([&](bool ok, QJsonObject x) { got = b(ok) + '|' + compact(x); });
        break;
    case 5:
        o->BuildMapJsonArray([&](bool ok, QMap<std::string, QJsonArray> m) { got = b(ok) + '|' + mapText(m); });
        break;
    case 6:
        o->BuildMapJsonObject([&](bool ok, QMap<std::string, QJsonObject> m) { got = b(ok) + '|' + mapText(m); });
        break;
    case 7:
        o->BuildJsonDoc([&](bool ok, QJsonDocument doc) {
            // A null document (an answer that is not JSON) gives an empty text after the '|',
            // which is the "0|" of form 7's non-JSON and 500 rows.
            got = b(ok) + '|' + (doc.isNull() ? QString() : QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
        });
        break;
    case 11:
        o->BuildStrData([&](bool ok, QString text) { got = b(ok) + '|' + text; });
        break;
    case 12:
        o->BuildStrDatas([&](bool ok, QString text) { got = b(ok) + '|' + text; });
        break;
    case 13:
        // ResultRec carries the envelope's code, msg and data; the code is printed as a number so
        // -1 and 5 can be told apart in the expectations.
        o->BuildRes([&](const ResultRec& r) { got = QString::number(r.code) + '|' + r.msg + '|' + r.data; });
        break;
    case 14:
        o->BuildResData([&](int code, const QString& msg, const QString& data) {
            got = QString::number(code) + '|' + msg + '|' + data;
        });
        break;
    case 15:
        // The key list is joined in the order the callback gives it, not sorted. That is why row
        // 15 expects "master,detail,dataD,extra" while its map part is sorted.
        o->BuildDataNodes([&](bool ok, QList<QString> keys, QMap<std::string, QJsonArray> m) {
            got = b(ok) + '|' + QStringList(keys).join(QLatin1Char(',')) + '|' + mapText(m);
        });
        break;
    case 16:
        o->BuildJsonArrayOther([&](bool ok, QJsonArray a) { got = b(ok) + '|' + compact(a); });
        break;
    case 17:
        o->BuildJsonObjectOther([&](bool ok, QJsonObject x) { got = b(ok) + '|' + compact(x); });
        break;
    default:
        break;
    }
    return got;
}

// Decodes fully, so "a%20b" compares as "a b". Because it returns a map, comparisons ignore
// parameter order. A repeated key keeps only its last value, since QMap::insert replaces.
QMap<QString, QString> queryMap(const QString& query)
{
    QMap<QString, QString> m;
    for (const auto& item : QUrlQuery(query).queryItems(QUrl::FullyDecoded))
        m.insert(item.first, item.second);
    return m;
}

// An unreadable or absent file gives "<missing>". That text differs from every expected content,
// including an empty one, so a missing file can never pass as an empty download.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Polls done() while pumping this thread's event loop in slices of at most 50 ms with 5 ms sleeps.
// Asynchronous answers are delivered only through that loop. It returns false once more than ms
// milliseconds have passed without done() turning true.
bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

// Captures every message of the process while it lives.
QMutex capturedMutex;
// Guarded by capturedMutex because messages can arrive from request threads as well as the test
// thread.
QStringList captured;
// Holds the handler that was active before capture() was installed, so it can be restored and
// messages still reach the normal output.
QtMessageHandler previousHandler = nullptr;
// Records the text while holding the lock, then forwards the message outside the lock so the
// earlier handler never runs under capturedMutex.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker lock(&capturedMutex);
        captured << text;
    }
    // Forwarding is skipped when no earlier handler was recorded.
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

// One temporary directory and one local server serve every test. init() resets zHttpUtil's static
// state before each test, because that state outlives individual tests.
class tst_zHttpUtil : public QObject
{
    Q_OBJECT
private:
    // The server's working directory; it must outlive m_server, which is why it is declared before
    // it.
    QTemporaryDir m_serverDir;
    LocalHttpServer m_server;
    // Expects path to start with '/', since base() is joined to it with no separator.
    QString url(const QString& path) const { return m_server.base() + path; }
    // Gives an empty object when nothing was recorded, so field lookups yield empty strings rather
    // than failing on an empty list.
    QJsonObject lastRequest() const
    {
        const QList<QJsonObject> r = m_server.requests();
        return r.isEmpty() ? QJsonObject() : r.last();
    }

private slots:
    // Starts the server once; if it cannot start, every test is skipped and the server's own error
    // text is shown.
    void initTestCase()
    {
        QVERIFY(m_serverDir.isValid());
        QVERIFY2(m_server.start(m_serverDir.path()), qPrintable(m_server.error()));
    }

    // Free() drops the pooled objects, so pool identity checks start from an empty pool. The
    // token, project id, version and from_type values set here are the defaults that appear in the
    // expected queries.
    void init()
    {
        zHttpUtil::Free();
        zHttpUtil::mToken = QStringLiteral("T0K");
        zHttpUtil::mProID = QStringLiteral("P1");
        zHttpUtil::mVer = QStringLiteral("5.0");
        zHttpUtil::mFromType = 3;
        zHttpUtil::SetLocalDefUrl(QString());
        zHttpUtil::SetLocalAbsUrl(QString());
        zHttpUtil::mDefCjwUrl.clear();
        zHttpUtil::mIPSetUrl.clear();
        zHttpUtil::SetMapKeys({});
        // Forgets earlier traffic so lastRequest() and requests().isEmpty() refer to this test
        // alone.
        m_server.clearRequests();
    }

    // ---- Encoding and addresses (no traffic) ----------------------------------

    void encoding_data()
    {
        // Each row gives the raw parameter text passed to Param and the exact encoded bytes
        // expected from orgParam().
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("expected");
        // The five common parameters come first in this fixed order, and every pair, including the
        // last, ends with '&'.
        const QByteArray defaults = "token=T0K&pro_id=P1&from_type=3&ver=5.0&origin=kal&";
        QTest::newRow("no parameters: five defaults, final &") << QString() << defaults;
        // Caller keys follow the defaults sorted by name (b before a becomes a, b), and values
        // stay percent-encoded.
        QTest::newRow("key order, value encoded") << QStringLiteral("b=x%20y&a=1") << defaults + "a=1&b=x%20y&";
        // An empty token does not add a second token pair; the default is used once.
        QTest::newRow("empty token gives the default once") << QStringLiteral("token=") << defaults;
        // When the caller overrides token, pro_id, ver and origin, the whole list comes out in
        // name order with from_type kept from the defaults.
        QTest::newRow("own token, pro_id, ver, origin replace defaults")
            << QStringLiteral("token=U&pro_id=Q&ver=9&origin=web")
            << QByteArray("from_type=3&origin=web&pro_id=Q&token=U&ver=9&");
        // A piece without '=' becomes a key with an empty value.
        QTest::newRow("piece without value") << QStringLiteral("flag") << defaults + "flag=&";
        // Encoded '&' and '=' stay encoded, so one value cannot split into two parameters.
        QTest::newRow("value that would add a parameter") << QStringLiteral("q=a%26b%3D1") << defaults + "q=a%26b%3D1&";
    }
    void encoding()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, expected);
        // Instance() takes an object from the pool; PutNode at the end hands it back, so later
        // tests see a pool without leftovers.
        zHttpUtil* o = zHttpUtil::Instance()->Param(query);
        QCOMPARE(o->orgParam(), expected);
        o->PutNode();
    }

    void setters()
    {
        // Calls every setter once and checks the wire name each one writes.
        zHttpUtil* o = zHttpUtil::Instance();
        zHttpUtil::mToken.clear();
        // Each setter returns the same object, which allows the chain. ModelType is written as
        // "mod", TreeProperty as "tree_pro", and OrginUser writes two keys, to_orgin and to_user.
        o->ActID(1)
            ->AuditID(2)
            ->AuditLevel(3)
            ->Cond("c")
            ->Data("d")
            ->DataIDStr("di")
            ->Guida("ga")
            ->GuidB("gb")
            ->GuidC("gc")
            ->GuidD("gd")
            ->GuidE("ge")
            ->IsCustomA(4)
            ->IsCustomB(5)
            ->IsEdit(6)
            ->IsState(7)
            ->IsSys(8)
            ->IsTag(9)
            ->LtdID("l")
            ->ModelType(10)
            ->Oper(11)
            ->OrginUser("o", 12)
            ->Origin("or")
            ->ParentID(13)
            ->ParentIDStr("ps")
            ->Period(14)
            ->ProDataType(15)
            ->ProDataVer(16)
            ->ProID("pi")
            ->ProType(17)
            ->RowType(18)
            ->SID(19)
            ->SQL("s q")
            ->SendType(20)
            ->ToSID(21)
            ->Token("tk")
            ->TreeID("ti")
            ->TreeProperty(22)
            ->UserID(23)
            ->Ver("v")
            ->XMID("x")
            ->Param("n", -5);
        // Compared as a decoded map, so order is ignored and "s q" is checked after decoding.
        // from_type is the only common parameter not overridden by a setter.
        const QMap<QString, QString> m = queryMap(QString::fromLatin1(o->orgParam()));
        const QMap<QString, QString> expected{
            {"act_id", "1"},         {"audit_id", "2"},     {"audit_level", "3"},    {"cond", "c"},
            {"data", "d"},           {"data_id_str", "di"}, {"guida", "ga"},         {"guidb", "gb"},
            {"guidc", "gc"},         {"guidd", "gd"},       {"guide", "ge"},         {"is_customa", "4"},
            {"is_customb", "5"},     {"is_edit", "6"},      {"is_state", "7"},       {"is_sys", "8"},
            {"is_tag", "9"},         {"ltd_id", "l"},       {"mod", "10"},           {"oper", "11"},
            {"to_orgin", "o"},       {"to_user", "12"},     {"origin", "or"},        {"parent_id", "13"},
            {"parent_id_str", "ps"}, {"period", "14"},      {"pro_data_type", "15"}, {"pro_data_ver", "16"},
            {"pro_id", "pi"},        {"pro_type", "17"},    {"row_type", "18"},      {"sid", "19"},
            {"sql", "s q"},          {"send_type", "20"},   {"to_sid", "21"},        {"token", "tk"},
            {"tree_id", "ti"},       {"tree_pro", "22"},    {"user_id", "23"},       {"ver", "v"},
            {"xmid", "x"},           {"n", "-5"},           {"from_type", "3"}};
        QCOMPARE(m, expected);
        o->PutNode();
    }

    // Each row names a way of building the address, the address given, and the full URL expected
    // from URL().
    void address_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // The common parameters as they appear in a URL, without the trailing '&' that orgParam()
        // keeps.
        const QString q = QStringLiteral("token=T0K&pro_id=P1&from_type=3&ver=5.0&origin=kal");
        // For GET the address's own query (x=1) comes after the common parameters and oper, and
        // the port is kept.
        QTest::newRow("GET port 81, query merged after oper") << "get-oper"
                                                              << "http://h.example:81/p?x=1"
                                                              << "http://h.example:81/p?" + q + "&oper=3&x=1";
        // For POST the parameters travel in the body, so even the address's own query is dropped.
        QTest::newRow("POST: no query on the address") << "post"
                                                       << "https://h.example/a/b?x=1"
                                                       << "https://h.example/a/b";
        QTest::newRow("DELETE: query") << "del"
                                       << "http://h.example/r"
                                       << "http://h.example/r?" + q;
        // A bare path is appended to the local default base, keeping its /base path and port.
        QTest::newRow("path only: the local default host") << "def-local"
                                                           << "user/info"
                                                           << "http://local.example:8080/base/user/info?" + q;
        QTest::newRow("Cjw without table: its default host") << "cjw"
                                                             << "price/list"
                                                             << "http://cjw.example/price/list?" + q;
        QTest::newRow("table entry of the service") << "table"
                                                    << "svc/op"
                                                    << "https://t.example:9443/api/svc/op?" + q;
        // Only scheme, host and port come from the absolute address; the path /p is kept.
        QTest::newRow("absolute address replaces scheme, host and port") << "abs"
                                                                         << "http://h.example:81/p"
                                                                         << "http://abs.example:7000/p?" + q;
        // Custom leaves the address as given and appends only its own parameters, with no common
        // ones.
        QTest::newRow("custom: unchanged, own parameters appended") << "custom"
                                                                    << "http://c.example/x?y=1"
                                                                    << "http://c.example/x?y=1&k=v";
        QTest::newRow("dynField") << "dyn"
                                  << "http://h.example"
                                  << "http://h.example/dynField?" + q;
    }
    void address()
    {
        QFETCH(QString, kind);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        // These two defaults are read only by the def-local and cjw rows; the other rows give full
        // addresses.
        zHttpUtil::SetLocalDefUrl(QStringLiteral("http://local.example:8080/base"));
        zHttpUtil::mDefCjwUrl = QStringLiteral("http://cjw.example");
        zHttpUtil* o = nullptr;
        if (kind == "get-oper")
            o = zHttpUtil::Def()->Get(url)->Oper(3);
        else if (kind == "post")
            o = zHttpUtil::Def(url)->Post();
        else if (kind == "del")
            o = zHttpUtil::Def()->Del(url);
        else if (kind == "def-local")
            o = zHttpUtil::Def(url)->Get();
        else if (kind == "cjw")
            o = zHttpUtil::Cjw(url)->Get();
        else if (kind == "table") {
            // A table entry for FunQxy whose ip_a, including its /api path, becomes the prefix of
            // the service path.
            IPConfig c;
            c.fun_id = FunQxy;
            c.ip_a = QStringLiteral("https://t.example:9443/api");
            zHttpUtil::SetDefData(FunQxy, c);
            o = zHttpUtil::Qxy(url)->Get();
        } else if (kind == "abs") {
            zHttpUtil::SetLocalAbsUrl(QStringLiteral("http://abs.example:7000"));
            o = zHttpUtil::Def(url)->Get();
        } else if (kind == "custom")
            o = zHttpUtil::Custom(url)->Get()->Param("k", "v");
        else if (kind == "dyn")
            o = zHttpUtil::Def(url)->DynField();
        // Fails the row if the kind matched no branch.
        QVERIFY(o);
        QCOMPARE(o->URL(), expected);
        // Calling URL() twice must not append parameters again.
        QCOMPARE(o->URL(), expected); // composing again changes nothing
        o->PutNode();
    }

    // Covers three states of the Qxy table entry, each with its own warning: no entry, an entry
    // with empty ip_a, and an ip_a that is not a usable address. ignoreMessage fails the test if
    // the expected warning is not emitted.
    void missingEntriesAreLogged()
    {
        // No address anywhere: the first log text, and the request fails.
        QTest::ignoreMessage(QtWarningMsg, "checkURL读取cfg配置为funNull");
        zHttpUtil* o = zHttpUtil::Qxy(QStringLiteral("p"))->Get();
        o->URL();
        o->PutNode();
        // A default IPConfig has an empty ip_a, which gives the second warning.
        IPConfig empty;
        empty.fun_id = FunQxy;
        zHttpUtil::SetDefData(FunQxy, empty);
        QTest::ignoreMessage(QtWarningMsg, "checkURL读取cfg.ipA为空");
        o = zHttpUtil::Qxy(QStringLiteral("p"))->Get();
        o->URL();
        o->PutNode();
        empty.ip_a = QStringLiteral("not-an-address");
        zHttpUtil::SetDefData(FunQxy, empty);
        QTest::ignoreMessage(QtWarningMsg, "checkURL读取cfg.uri为空");
        o = zHttpUtil::Qxy(QStringLiteral("p"))->Get();
        o->URL();
        o->PutNode();
    }

    // ---- Requests on the wire -----------------------------------------------------

    void methodsOnTheWire()
    {
        // GET: the port and query of the address, the defaults, then oper.
        zHttpUtil::Def(url("/p?x=1"))->Get()->Oper(3)->SetSynchro()->Build();
        // Build is synchronous, so the server has already recorded the request by the time Build
        // returns.
        QJsonObject r = lastRequest();
        QCOMPARE(r.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(r.value("path").toString(), QStringLiteral("/p"));
        QCOMPARE(r.value("query").toString(),
                 QStringLiteral("token=T0K&pro_id=P1&from_type=3&ver=5.0&origin=kal&oper=3&x=1"));
        // The form content type is sent on a GET too, as the server's recorded header names are
        // lower case.
        QCOMPARE(r.value("headers").toObject().value("content-type").toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));

        // POST and PUT: the encoded parameters are the body.
        for (const QString& method : {QStringLiteral("POST"), QStringLiteral("PUT")}) {
            // Both methods must put the parameters in the body and leave the query empty.
            zHttpUtil* o = zHttpUtil::Def(url("/form"));
            (method == "POST" ? o->Post() : o->Put())->Cond("a b&c")->UserID(7)->SetSynchro()->Build();
            r = lastRequest();
            QCOMPARE(r.value("method").toString(), method);
            QCOMPARE(r.value("query").toString(), QString());
            // A space is encoded as %20 (not '+') and '&' as %26, and the body ends with '&' like
            // orgParam().
            QCOMPARE(r.value("body").toString(),
                     QStringLiteral("token=T0K&pro_id=P1&from_type=3&ver=5.0&origin=kal&cond=a%20b%26c&user_id=7&"));
        }

        // DELETE: parameters in the query.
        zHttpUtil::Def()->Del(url("/item"))->SID(5)->SetSynchro()->Build();
        r = lastRequest();
        QCOMPARE(r.value("method").toString(), QStringLiteral("DELETE"));
        // Only sid is checked, through the decoded map, so the order of the other parameters does
        // not matter.
        QCOMPARE(queryMap(r.value("query").toString()).value("sid"), QStringLiteral("5"));

        // PostBody: the body text itself, in the local 8-bit encoding.
        const QString body = QStringLiteral("{\"名称\":\"清单\",\"n\":1}");
        // The body text is sent as given, with no form encoding.
        zHttpUtil::Def()->PostBody(url("/body"))->Body(body)->SetSynchro()->Build();
        r = lastRequest();
        QCOMPARE(r.value("method").toString(), QStringLiteral("POST"));
        // Compared through the server's hex dump, because the non-ASCII characters are sent in the
        // process's local 8-bit encoding and would not survive a text round trip.
        QCOMPARE(QByteArray::fromHex(r.value("body_hex").toString().toLatin1()), body.toLocal8Bit());

        // GetBody: a GET that carries the body, parameters in the query.
        zHttpUtil::Def()->GetBody(url("/gb"))->Body("payload")->SetSynchro()->Build();
        // A GET may carry a body; the common parameters then go to the query.
        r = lastRequest();
        QCOMPARE(r.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(r.value("body").toString(), QStringLiteral("payload"));
        QCOMPARE(queryMap(r.value("query").toString()).value("origin"), QStringLiteral("kal"));
    }

    // Without Get, Post or another method, Build fails at once. The callback runs before Build
    // returns even without SetSynchro, and nothing reaches the server.
    void noMethodIsRefused()
    {
        bool called = false, result = true;
        zHttpUtil::Def(url("/never"))->BuildStrData([&](bool ok) {
            called = true;
            result = ok;
        });
        QVERIFY(called);
        QVERIFY(!result);
        QVERIFY(m_server.requests().isEmpty());
    }

    void localAbsUrlSendsEverythingThere()
    {
        // A table entry pointing at port 1, where nothing listens, so the test would fail if the
        // entry's host were used.
        IPConfig dead;
        dead.fun_id = FunCjw;
        dead.ip_a = QStringLiteral("http://127.0.0.1:1/never");
        zHttpUtil::SetDefData(FunCjw, dead);
        // With an absolute address set, scheme, host and port come from the test server, while the
        // entry's path /never is kept and the service path is appended: /never/svc.
        zHttpUtil::SetLocalAbsUrl(m_server.base());
        bool ok = false;
        zHttpUtil::Cjw(QStringLiteral("svc"))->Get()->SetSynchro()->BuildStrData([&](bool b) { ok = b; });
        QVERIFY(ok);
        QCOMPARE(lastRequest().value("path").toString(), QStringLiteral("/never/svc"));
    }

    // Each row gives a Build form, the HTTP status, the answer body and the callback summary
    // expected from runForm().
    void forms_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        const QString goodArr = R"({"code":0,"msg":"m","data":[1,2]})";
        const QString goodObj = R"({"code":0,"msg":"m","data":{"a":1}})";
        // The map body mixes arrays and an object; forms 5 and 15 take only the arrays named
        // master, detail, dataD and extra (added in forms()), while form 6 takes only the object
        // item_color. other is never taken.
        const QString goodMap =
            R"({"code":0,"msg":"m","data":{"master":[1],"detail":[2],"item_color":{"c":1},"dataD":[4],"extra":[7],"other":[5]}})";
        // A well-formed envelope whose code is not 0.
        const QString badCode = R"({"code":5,"msg":"bad","data":[]})";
        const QString nonJson = QStringLiteral("<html>oops</html>");
        // For one form: its good body and the results expected for that body, for the bad code,
        // for non-JSON and for status 500.
        struct Row
        {
            int form;
            QString good, expGood, expBad, expNonJson, exp500;
        };
        // Map keys printed in sorted order; see mapText.
        const QString mapExp = QStringLiteral("dataD=[4];detail=[2];extra=[7];master=[1]");
        // Form 1 gives the raw body and reports only transport success, so a bad code or HTML
        // still gives 1. Form 7 succeeds on any JSON. Forms 13 and 14 report code -1 with empty
        // msg and data when there is no envelope. Forms 16 and 17 read the body with no envelope,
        // so form 17 accepts the bad-code object as data.
        const QList<Row> rows{
            {1, goodArr, "1|" + goodArr, "1|" + badCode, "1|" + nonJson, "0|"},
            {2, goodArr, "1", "0", "0", "0"},
            {3, goodArr, "1|[1,2]", "0|[]", "0|[]", "0|[]"},
            {4, goodObj, R"(1|{"a":1})", "0|{}", "0|{}", "0|{}"},
            {5, goodMap, "1|" + mapExp, "0|", "0|", "0|"},
            {6, goodMap, R"(1|item_color={"c":1})", "0|", "0|", "0|"},
            {7, goodObj, R"(1|{"code":0,"data":{"a":1},"msg":"m"})", R"(1|{"code":5,"data":[],"msg":"bad"})", "0|",
             "0|"},
            {11, goodObj, R"(1|{"a":1})", "0|", "0|", "0|"},
            {12, goodObj, "1|" + goodObj, "0|", "0|", "0|"},
            {13, goodObj, R"(0|m|{"a":1})", "5|bad|[]", "-1||", "-1||"},
            {14, goodArr, "0|m|[1,2]", "5|bad|[]", "-1||", "-1||"},
            {15, goodMap, "1|master,detail,dataD,extra|" + mapExp, "0||", "0||", "0||"},
            {16, QStringLiteral("[1,2]"), "1|[1,2]", "0|[]", "0|[]", "0|[]"},
            {17, QStringLiteral(R"({"a":1})"), R"(1|{"a":1})", R"(1|{"code":5,"data":[],"msg":"bad"})", "0|{}", "0|{}"},
        };
        // Four rows per form. The 500 row reuses the good body, so its failure can come from the
        // status alone.
        for (const Row& r : rows) {
            const QByteArray f = QByteArray::number(r.form);
            QTest::newRow("form " + f + " good") << r.form << 200 << r.good << r.expGood;
            QTest::newRow("form " + f + " bad code") << r.form << 200 << badCode << r.expBad;
            QTest::newRow("form " + f + " not JSON") << r.form << 200 << nonJson << r.expNonJson;
            QTest::newRow("form " + f + " status 500") << r.form << 500 << r.good << r.exp500;
        }
        // A string in data is handed over as plain text by form 11.
        QTest::newRow("form 11 text data") << 11 << 200 << R"({"code":0,"data":"hello"})"
                                           << "1|hello";
        // A code given as the text "0" is not success, even though its data is good.
        QTest::newRow("form 4 code as text is not 0") << 4 << 200 << R"({"code":"0","data":{"a":1}})"
                                                      << "0|{}";
    }
    void forms()
    {
        QFETCH(int, form);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // Adds "extra" to the keys the map forms take; init() clears it again before the next
        // test.
        zHttpUtil::SetMapKeys({QStringLiteral("extra")});
        // Registers the answer under the name "form", which the server serves at /answer/form.
        m_server.answer(QStringLiteral("form"), status, body);
        QCOMPARE(runForm(form, url("/answer/form")), expected);
    }

    void asynchronousAnswerOnTheEventLoop()
    {
        bool called = false;
        QJsonArray data;
        m_server.answer("async", 200, R"({"code":0,"data":[3]})");
        zHttpUtil* o = zHttpUtil::Def(url("/answer/async"))->Get();
        // Notices if the object is deleted after the answer rather than returned to the pool.
        QPointer<zHttpUtil> keep(o);
        o->BuildJsonArray([&](bool ok, QJsonArray a) {
            called = ok;
            data = a;
        });
        // Without SetSynchro, Build returns before the answer is handled.
        QVERIFY(!called); // not before the event loop runs
        QVERIFY(waitFor([&] { return called; }));
        QCOMPARE(compact(data), QStringLiteral("[3]"));
        // After the callback the object is free again but still exists.
        QVERIFY(keep && !keep->IsBusy());         // back in the pool
        // The pool hands out a free object before creating a new one, so this is the same pointer.
        zHttpUtil* again = zHttpUtil::Instance(); // the free object is handed out again
        QCOMPARE(again, o);
        again->PutNode();
    }

    void networkErrorFails()
    {
        bool called = false, result = true;
        // Port 1 has no listener, so the connection is refused and the callback reports failure
        // before Build returns.
        zHttpUtil::Custom(QStringLiteral("http://127.0.0.1:1/x"))->Get()->SetSynchro()->Build([&](bool ok, QByteArray) {
            called = true;
            result = ok;
        });
        QVERIFY(called);
        QVERIFY(!result);
    }

    // ---- Downloads -------------------------------------------------------------------

    void download()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("data.bin");
        // An existing file at the target must be replaced by the download, not appended to.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
        old.close();
        // Several megabytes plus an odd 123 bytes, so the transfer arrives in many pieces and ends
        // on a partial one.
        const int size = 6 * 1024 * 1024 + 123;
        QList<int> percents;
        bool lastOk = false;
        int lastReceived = 0;
        bool done = false;
        zHttpUtil::Instance()
            ->DownFile(url("/big/" + QString::number(size)))
            ->FileName(target)
            ->BuildDown([&] { done = true; },
                        [&](bool ok, int received, int total, int percent) {
                            lastOk = ok;
                            lastReceived = received;
                            percents << percent;
                            // A total of -1 stands for a length the progress report does not know.
                            QVERIFY(total == size || total == -1);
                        });
        QVERIFY(done);
        QVERIFY(lastOk);
        QCOMPARE(lastReceived, size);
        // Expects at least three reports, percentages that never fall, and exactly one 100, which
        // is the last report.
        QVERIFY2(percents.size() >= 3, qPrintable(QString::number(percents.size())));
        QCOMPARE(percents.last(), 100);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QCOMPARE(percents.count(100), 1);
        const QByteArray bytes = readFile(target);
        QCOMPARE(bytes.size(), size);
        QVERIFY(bytes == pattern(size));
        // Only the target remains in the folder, so no temporary or partial file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.bin"});
    }

    void failedDownloadLeavesNoFile_data()
    {
        // A leading '!' marks an address outside the test server, used as given.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withOldFile");
        // The server sends half of a 4,000,000-byte body and closes, so the download is
        // incomplete.
        QTest::newRow("cut half-way, no file before") << QStringLiteral("/cut/4000000") << false;
        QTest::newRow("cut half-way, old file kept") << QStringLiteral("/cut/4000000") << true;
        QTest::newRow("status 404, old file kept") << QStringLiteral("/status/404") << true;
        // Port 1 has no listener, so the download fails before any byte arrives.
        QTest::newRow("no server, old file kept") << QStringLiteral("!http://127.0.0.1:1/x") << true;
    }
    void failedDownloadLeavesNoFile()
    {
        QFETCH(QString, path);
        QFETCH(bool, withOldFile);
        QTemporaryDir dir;
        const QString target = dir.filePath("part.bin");
        // When present, this old content must survive the failed download byte for byte.
        if (withOldFile) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old content");
        }
        bool finalOk = true;
        int finalPercent = 0;
        zHttpUtil::Instance()
            ->DownFile(path.startsWith('!') ? path.mid(1) : url(path))
            ->FileName(target)
            ->BuildDownProgress([&](bool ok, int, int, int percent) {
                finalOk = ok;
                finalPercent = percent;
            });
        QVERIFY(!finalOk);
        // A failed download reports -1 as its final percentage.
        QCOMPARE(finalPercent, -1);
        if (withOldFile) {
            QCOMPARE(readFile(target), QByteArray("old content"));
            // Hidden files are listed too, so a hidden partial file left beside the target would
            // fail the check.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"part.bin"});
        } else {
            QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
    }

    // The target's folder does not exist, so the download fails without any request being sent.
    void downloadIntoMissingFolderFails()
    {
        bool done = false;
        bool finalOk = true;
        zHttpUtil::Instance()
            ->DownFile(url("/big/10"))
            ->FileName("/nonexistent-folder/x.bin")
            ->BuildDown([&] { done = true; }, [&](bool ok, int, int, int) { finalOk = ok; });
        QVERIFY(done);
        QVERIFY(!finalOk);
        QVERIFY(m_server.requests().isEmpty()); // nothing was fetched
    }

    // ---- Limits ----------------------------------------------------------------------

    // A server that accepts and never answers, or that trickles: each form
    // ends as its failure within the limit, and the object goes back to the pool.
    void limits_data()
    {
        // form is sync, async or download; idleMs is the longest wait for the next byte and
        // deadlineMs the time a whole request may take.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<QString>("expected"); // ErrorString(); empty: success
        // Each limit that must not end the request is far from its time, so a
        // loaded machine (a server process that stalls for a moment) keeps the row.
        const QString idle = QStringLiteral("no byte for 400 ms");
        for (const QString& form : {QStringLiteral("sync"), QStringLiteral("async"), QStringLiteral("download")}) {
            QTest::newRow(qPrintable(form + ", server never answers")) << form << "/hang" << 400 << 10000 << idle;
            // One byte a second leaves 1000 ms gaps, longer than the 400 ms idle limit and far
            // below the 10 s deadline.
            QTest::newRow(qPrintable(form + ", a byte a second")) << form << "/trickle/50/1000" << 400 << 10000 << idle;
        }
        // A byte every 100 ms: only the deadline ends a request; a download goes on.
        const QString late = QStringLiteral("not ended within 1500 ms");
        QTest::newRow("sync, steady trickle past the deadline") << "sync"
                                                                << "/trickle/100/100" << 5000 << 1500 << late;
        QTest::newRow("async, steady trickle past the deadline") << "async"
                                                                 << "/trickle/100/100" << 5000 << 1500 << late;
        // 22 bytes at 100 ms take about 2.2 s, past the deadline, yet the download is expected to
        // succeed, because the deadline does not end a download.
        QTest::newRow("download, steady trickle past the deadline") << "download"
                                                                    << "/trickle/22/100" << 5000 << 1500 << QString();
    }
    void limits()
    {
        QFETCH(QString, form);
        QFETCH(QString, path);
        QFETCH(int, idleMs);
        QFETCH(int, deadlineMs);
        QFETCH(QString, expected);
        // A failing row logs a warning; this lets the test fail if the warning is missing and
        // keeps it out of the output.
        if (!expected.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed: (no byte|not ended)"));
        // Sets the process-wide defaults for this row; (0, 0) below restores the values from the
        // system settings or the built-in ones.
        zHttpUtil::SetDefaultTimeouts(idleMs, deadlineMs);
        QTemporaryDir dir;
        bool called = false, ok = true;
        QString error;
        zHttpUtil* o = nullptr;
        QElapsedTimer clock;
        clock.start();
        if (form == "download") {
            o = zHttpUtil::Instance()->DownFile(url(path))->FileName(dir.filePath("f"));
            // The callback also fires for progress; only the failure or the 100% report ends the
            // wait.
            o->BuildDownProgress([&](bool good, int, int, int percent) {
                if (!good || percent == 100) {
                    called = true;
                    ok = good;
                    // ErrorString is read inside the callback, while the request's state is still
                    // current.
                    error = o->ErrorString();
                }
            });
        } else {
            o = zHttpUtil::Custom(url(path))->Get();
            if (form == "sync")
                o->SetSynchro();
            o->Build([&](bool good, QByteArray) {
                called = true;
                ok = good;
                error = o->ErrorString();
            });
            // In synchronous mode the callback must already have run when Build returns.
            if (form == "sync")
                QVERIFY(called); // before Build returned
            QVERIFY(waitFor([&] { return called; }, 30000));
        }
        const qint64 elapsed = clock.elapsed();
        // Reset right after the request ends, before the checks that follow.
        zHttpUtil::SetDefaultTimeouts(0, 0);
        QVERIFY(called);
        QCOMPARE(error, expected);
        QCOMPARE(ok, expected.isEmpty());
        if (!expected.isEmpty())
            QVERIFY2(elapsed >= qMin(idleMs, deadlineMs) * 9 / 10 && elapsed < 15000,
                     qPrintable(QString::number(elapsed))); // timers may fire 5% early
        else
            QVERIFY2(elapsed > deadlineMs, qPrintable(QString::number(elapsed))); // longer than the deadline
        // After a timeout the object is released, and the next Instance() returns it.
        QVERIFY(!o->IsBusy());
        zHttpUtil* again = zHttpUtil::Instance(); // the pool hands it out again
        QCOMPARE(again, o);
        again->PutNode();
    }

    void limitsOfOneRequestAndTheirDefaults()
    {
        // Built-in defaults: 30 s between bytes and 120 s for the whole request.
        QCOMPARE(zHttpUtil::DefaultTransferTimeout(), 30000);
        QCOMPARE(zHttpUtil::DefaultDeadline(), 120000);
        // The system settings give the defaults unless the program sets them.
        SystemSettingHelper::SetXtPzValue(SystemSetting::HttpTransferTimeoutMs, 7000);
        // A value that is not a number is rejected with this warning, and the built-in 120000
        // stays.
        SystemSettingHelper::SetXtPzValue(SystemSetting::HttpDeadlineMs, QStringLiteral("soon"));
        QTest::ignoreMessage(
            QtWarningMsg, "system setting HttpDeadlineMs is not a number of milliseconds; the built-in default holds");
        // (0, 0) reads the system settings again, so 7000 now applies to the transfer timeout.
        zHttpUtil::SetDefaultTimeouts(0, 0);
        QCOMPARE(zHttpUtil::DefaultTransferTimeout(), 7000);
        QCOMPARE(zHttpUtil::DefaultDeadline(), 120000);
        // Explicit program values win over the settings.
        zHttpUtil::SetDefaultTimeouts(500, 900);
        QCOMPARE(zHttpUtil::DefaultTransferTimeout(), 500);
        QCOMPARE(zHttpUtil::DefaultDeadline(), 900);
        // Clearing both settings and resetting brings back the built-in 30000.
        SystemSettingHelper::SetXtPzValue(SystemSetting::HttpTransferTimeoutMs, QVariant());
        SystemSettingHelper::SetXtPzValue(SystemSetting::HttpDeadlineMs, QVariant());
        zHttpUtil::SetDefaultTimeouts(0, 0);
        QCOMPARE(zHttpUtil::DefaultTransferTimeout(), 30000);

        // A request's own limits win over the defaults, and go with it.
        zHttpUtil::SetDefaultTimeouts(60000, 60000);
        QString error;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed: no byte for 300 ms"));
        // A per-request idle limit, reported in the same words as the default one.
        zHttpUtil* h = zHttpUtil::Custom(url("/hang"))->Get()->SetTransferTimeout(300)->SetSynchro();
        h->Build([&](bool, QByteArray) { error = h->ErrorString(); });
        QCOMPARE(error, QStringLiteral("no byte for 300 ms"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed: not ended within 700 ms"));
        // A per-request deadline; the trickle takes about 10 s, so the 700 ms deadline ends it.
        zHttpUtil* o = zHttpUtil::Custom(url("/trickle/100/100"))->Get()->SetDeadline(700)->SetSynchro();
        o->BuildStrDatas([&](bool, QString) { error = o->ErrorString(); });
        QCOMPARE(error, QStringLiteral("not ended within 700 ms"));
        zHttpUtil::SetDefaultTimeouts(0, 0);
    }

    void answerSizeLimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        // Exactly 100000 bytes is allowed and 100001 is not; both announce their length.
        QTest::newRow("announced, within the limit") << "/stream/100000" << true;
        QTest::newRow("announced, beyond the limit") << "/stream/100001" << false;
        // Without a length header the limit must be applied while counting received bytes;
        // 50,000,000 bytes is far beyond it.
        QTest::newRow("not announced, within the limit") << "/stream/100000?nolength=1" << true;
        QTest::newRow("not announced, far beyond the limit") << "/stream/50000000?nolength=1" << false;
    }
    void answerSizeLimit()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        zHttpUtil::SetMaxAnswerBytes(100000);
        if (!ok)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed: answer larger than 100000 bytes"));
        // Starts at the opposite of the expected result, so the check passes only if the callback
        // sets it.
        bool result = !ok;
        int size = -1;
        QString error;
        zHttpUtil* o = zHttpUtil::Custom(url(path))->Get()->SetSynchro();
        o->Build([&](bool good, QByteArray body) {
            result = good;
            size = body.size();
            error = o->ErrorString();
        });
        // 0 restores DefaultMaxAnswerBytes, as the next line checks.
        zHttpUtil::SetMaxAnswerBytes(0);
        QCOMPARE(zHttpUtil::MaxAnswerBytes(), zHttpUtil::DefaultMaxAnswerBytes);
        QCOMPARE(result, ok);
        // On failure the callback gets an empty body rather than the bytes read so far.
        QCOMPARE(size, ok ? 100000 : 0);
        QCOMPARE(error, ok ? QString() : QStringLiteral("answer larger than 100000 bytes"));
    }

    // ---- Envelope codes -----------------------------------------------------------------

    // Only an exact integer 0 is success; a code that is no integer in range is -1.
    void envelopeCodes_data()
    {
        // The code value as raw JSON text, and the number forms 13 and 14 must report for it.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("expected");
        QTest::newRow("0") << "0" << 0;
        // 0.0 and -0 are whole zeros and count as success.
        QTest::newRow("0.0") << "0.0" << 0;
        QTest::newRow("-0") << "-0" << 0;
        QTest::newRow("7") << "7" << 7;
        QTest::newRow("-3") << "-3" << -3;
        // The int range ends are kept exactly.
        QTest::newRow("2147483647") << "2147483647" << 2147483647;
        QTest::newRow("-2147483648") << "-2147483648" << int(-2147483647 - 1);
        // 2^31, one past INT_MAX, becomes -1 rather than wrapping.
        QTest::newRow("2147483648") << "2147483648" << -1;
        QTest::newRow("4294967296") << "4294967296" << -1;
        QTest::newRow("-4294967296") << "-4294967296" << -1;
        // Values far outside int also become -1.
        QTest::newRow("1e300") << "1e300" << -1;
        QTest::newRow("-1e300") << "-1e300" << -1;
        // Fractions are not integers, so they give -1.
        QTest::newRow("0.5") << "0.5" << -1;
        QTest::newRow("1e-9") << "1e-9" << -1;
        // JSON text, null and booleans are not numbers and give -1.
        QTest::newRow("text 0") << "\"0\"" << -1;
        QTest::newRow("null") << "null" << -1;
        QTest::newRow("true") << "true" << -1;
    }
    void envelopeCodes()
    {
        QFETCH(QString, code);
        QFETCH(int, expected);
        // The code is spliced in unquoted, so each row's text is parsed as whatever JSON value it
        // spells.
        m_server.answer("code", 200, "{\"code\":" + code + ",\"msg\":\"m\",\"data\":[1]}");
        const QString u = url("/answer/code");
        const QString prefix = QString::number(expected) + '|';
        // Forms 13 and 14 must report the same code; the failure message reruns the form to show
        // what it got.
        QVERIFY2(runForm(13, u).startsWith(prefix), qPrintable(runForm(13, u)));
        QVERIFY2(runForm(14, u).startsWith(prefix), qPrintable(runForm(14, u)));
        // Only an exact 0 makes the boolean forms succeed; every other row, including -1, gives
        // "0".
        const QString okText = expected == 0 ? QStringLiteral("1") : QStringLiteral("0");
        QCOMPARE(runForm(2, u), okText);
        // Only the ok flag of form 3 is compared, not the array.
        QCOMPARE(runForm(3, u).left(1), okText);
    }

    // ---- Fragments and redirects -----------------------------------------------------------

    void fragmentComesAfterTheParameters()
    {
        bool ok = false;
        // The parameter must be added to the query before the fragment; the path and query reach
        // the server with no '#part'.
        zHttpUtil::Custom(url("/frag?x=1#part"))->Get()->Param("k", "v")->SetSynchro()->BuildStrData([&](bool b) {
            ok = b;
        });
        QVERIFY(ok);
        QJsonObject r = lastRequest();
        QCOMPARE(r.value("path").toString(), QStringLiteral("/frag"));
        QCOMPARE(r.value("query").toString(), QStringLiteral("x=1&k=v"));

        // A Def address with a fragment still carries oper in its query, and the fragment is left
        // off the path.
        zHttpUtil::Def(url("/p2#top"))->Get()->Oper(4)->SetSynchro()->Build();
        r = lastRequest();
        QCOMPARE(r.value("path").toString(), QStringLiteral("/p2"));
        QCOMPARE(queryMap(r.value("query").toString()).value("oper"), QStringLiteral("4"));
    }

    void redirects()
    {
        // An API request carrying the token is not sent on: the redirect fails it.
        bool ok = true;
        int status = 0;
        // A redirect on an API request ends as a failure with status 302 instead of being
        // followed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed: status 302"));
        zHttpUtil* o = zHttpUtil::Def(url("/redirect/1?to=/ok"))->Get()->SetSynchro();
        o->BuildStrData([&](bool b) {
            ok = b;
            status = o->HttpStatus();
        });
        QVERIFY(!ok);
        QCOMPARE(status, 302);
        // Only the first request reaches the server, so the redirect target (/ok) is never asked
        // for.
        QCOMPARE(m_server.requests().size(), 1);

        // A download follows a few, and logs where it went without the query.
        QLoggingCategory::setFilterRules(QStringLiteral("HttpUtil.*=true"));
        {
            QMutexLocker lock(&capturedMutex);
            captured.clear();
        }
        // Every message from here until the handler is restored is recorded for the secret checks
        // below.
        previousHandler = qInstallMessageHandler(capture);
        QTemporaryDir dir;
        bool done = false;
        // Three hops, ending at /big/5000 with a token query; the %3F and %3D keep that query
        // inside the to= value.
        zHttpUtil::Instance()
            ->DownFile(url("/redirect/3?to=/big/5000%3Ftoken%3DSECRET"))
            ->FileName(dir.filePath("r.bin"))
            ->BuildDownProgress([&](bool good, int, int, int percent) {
                if (percent == 100 || !good) {
                    done = true;
                    ok = good;
                }
            });
        // The download succeeds after three redirects and writes the 5000-byte pattern.
        QVERIFY(done);
        QVERIFY(ok);
        QCOMPARE(readFile(dir.filePath("r.bin")), pattern(5000));
        // Too many hops: a failure, no file.
        zHttpUtil::Instance()
            ->DownFile(url("/redirect/9?to=/big/5000"))
            ->FileName(dir.filePath("loop.bin"))
            ->BuildDownProgress([&](bool good, int, int, int) { ok = good; });
        // The handler and filter rules are restored before the checks below.
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!ok);
        QVERIFY(!QFile::exists(dir.filePath("loop.bin")));
        QMutexLocker lock(&capturedMutex);
        // The redirect log line names the target without its query.
        QVERIFY2(captured.contains("download redirected to " + url("/big/5000")), qPrintable(captured.join('\n')));
        // No captured line may contain the token or the redirect parameter.
        for (const QString& line : qAsConst(captured))
            QVERIFY2(!line.contains("SECRET") && !line.contains("to="), qPrintable(line));
    }

    // An error page's body is not download progress.
    void downloadErrorPageIsNoProgress()
    {
        QTemporaryDir dir;
        QList<int> received;
        QString error;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed: status 404"));
        zHttpUtil* o = zHttpUtil::Instance()->DownFile(url("/status/404"))->FileName(dir.filePath("x"));
        o->BuildDownProgress([&](bool, int got, int, int) {
            received << got;
            error = o->ErrorString();
        });
        // The callback runs once, for the end, with 0 bytes counted.
        QCOMPARE(received, QList<int>{0}); // only the end, and nothing counted
        QCOMPARE(error, QStringLiteral("status 404"));
    }

    // ---- Synchronous requests --------------------------------------------------------

    void synchronousEndsOnlyThisUpdater()
    {
        // Two programs named AutoUpdate.exe: the application directory's and
        // another installation's. Only the first ends.
        QTemporaryDir other;
        // A harmless program that runs for a given number of seconds is copied under the updater's
        // name.
        const QString sleepBin = QStandardPaths::findExecutable("sleep");
        QVERIFY(!sleepBin.isEmpty());
        const QString mine = QCoreApplication::applicationDirPath() + "/AutoUpdate.exe";
        const QString theirs = other.filePath("AutoUpdate.exe");
        // Removes a copy left by an earlier run, since QFile::copy does not overwrite.
        QFile::remove(mine);
        // The copy goes whatever the outcome; the programs (ended by their
        // QProcess, declared later) are gone before it.
        struct RemoveCopy
        {
            // Runs at scope exit; declared before the QProcess objects, so it is destroyed after
            // them.
            QString file;
            ~RemoveCopy() { QFile::remove(file); }
        } removeCopy{mine};
        QVERIFY(QFile::copy(sleepBin, mine));
        QVERIFY(QFile::copy(sleepBin, theirs));
        QProcess a, b;
        // Both copies sleep 60 s, so either one still running after the request was not ended by
        // it.
        a.start(mine, {"60"});
        b.start(theirs, {"60"});
        QVERIFY(a.waitForStarted() && b.waitForStarted());

        bool called = false;
        // A synchronous request; only the copy in the application directory may be ended around
        // it.
        zHttpUtil::Def(url("/sync"))->Get()->SetSynchro()->BuildStrData([&](bool ok) { called = ok; });
        QVERIFY(called); // before Build returned
        QVERIFY(a.waitForFinished(10000));
        // A killed process reports CrashExit.
        QCOMPARE(a.exitStatus(), QProcess::CrashExit); // killed
        QCOMPARE(b.state(), QProcess::Running);
        // Ends the other copy so the temporary folder can be removed.
        b.kill();
        b.waitForFinished();
    }

    // ---- The pool ----------------------------------------------------------------------

    void poolHandsOutFreeObjects()
    {
        // Two Instance() calls with no PutNode give two busy, distinct objects, each with its own
        // UUID id.
        zHttpUtil* a = zHttpUtil::Instance();
        zHttpUtil* b = zHttpUtil::Instance();
        QVERIFY(a != b);
        QVERIFY(a->Id() != b->Id());
        QVERIFY(!QUuid::fromString(a->Id()).isNull());
        QVERIFY(a->IsBusy());
        // PutNode marks the object free, and the next Instance() returns the same object.
        a->PutNode();
        QVERIFY(!a->IsBusy());
        QCOMPARE(zHttpUtil::Instance(), a);
        a->PutNode();
        b->PutNode();
        QPointer<zHttpUtil> pa(a);
        // Free() deletes free objects, which the QPointer shows by turning null.
        zHttpUtil::Free();
        QVERIFY(pa.isNull());
    }

    void eightThreadsAtOnce()
    {
        // Each worker waits at the gate so all eight requests start together.
        struct Worker : QThread
        {
            QSemaphore* gate = nullptr;
            QString address;
            QString id;
            bool ok = false;
            QPointer<zHttpUtil> object;
            void run() override
            {
                // Blocks until the test thread releases the gate.
                gate->acquire();
                zHttpUtil* o =
                    zHttpUtil::Def(address)->Get()->SetSynchro()->UserID(int(reinterpret_cast<quintptr>(this) % 1000));
                id = o->Id();
                // Watched through a QPointer to see the object deleted once its thread has ended.
                object = o;
                // Synchronous, so ok is set in this thread before run() returns; the test reads it
                // after wait().
                o->BuildStrData([this](bool b) { ok = b; });
            }
        };
        QSemaphore gate;
        std::vector<std::unique_ptr<Worker>> workers;
        for (int i = 0; i < 8; ++i) {
            workers.emplace_back(new Worker);
            workers.back()->gate = &gate;
            workers.back()->address = url("/t");
            workers.back()->start();
        }
        // Releases all eight permits at once.
        gate.release(8);
        QSet<QString> ids;
        for (auto& w : workers) {
            QVERIFY(w->wait(60000));
            QVERIFY(w->ok);
            ids.insert(w->id);
        }
        // Eight distinct ids show that no pooled object was shared between threads.
        QCOMPARE(ids.size(), 8);
        QCOMPARE(m_server.requests().size(), 8);
        // The objects of a thread go with it.
        QVERIFY(waitFor([&] {
            for (auto& w : workers)
                if (!w->object.isNull())
                    return false;
            return true;
        }));
    }

    // ---- Service table and prepared requests --------------------------------------------

    void serviceTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ipconfig.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The second entry has no fun_id and is skipped. The first, with fun_id 15, is stored
        // under FunQxy with its name and ip_b.
        f.write("[{\"fun_id\":15,\"ip_a\":\"http://"
                "q.example:81\",\"ip_b\":\"b\",\"name\":\"qxy\",\"remark\":\"r\"},{\"ip_a\":\"x\"}]");
        f.close();
        QVERIFY(zHttpUtil::SetDefDataByFile(path));
        QCOMPARE(zHttpUtil::mIPConfig.size(), 1);
        QCOMPARE(zHttpUtil::mIPConfig.value(FunQxy).name, QStringLiteral("qxy"));
        QCOMPARE(zHttpUtil::mIPConfig.value(FunQxy).ip_b, QStringLiteral("b"));
        // The table's text is kept alongside the parsed entries.
        QVERIFY(zHttpUtil::mIPConfigStr.contains("qxy"));
        // Text that is not a table leaves the table alone.
        QVERIFY(!zHttpUtil::SetDefData(QStringLiteral("{\"code\":0}")));
        QVERIFY(!zHttpUtil::SetDefDataByFile(dir.filePath("missing.json")));
        QCOMPARE(zHttpUtil::mIPConfig.size(), 1);
        // An envelope with the entries as "data" also fills it.
        const QString envelope = "{\"code\":0,\"data\":[{\"fun_id\":\"14\",\"ip_a\":\"http://c\"}]}";
        // An envelope's data array is also accepted, with fun_id given as text. It replaces the
        // table, so the FunQxy entry is gone.
        QVERIFY(zHttpUtil::SetDefData(envelope));
        QCOMPARE(zHttpUtil::mIPConfig.value(FunCjw).ip_a, QStringLiteral("http://c"));
        QCOMPARE(zHttpUtil::mIPConfig.contains(FunQxy), false);
    }

    void checkUpdateAndPrepIpConfig()
    {
        // The address CheckUpdate and PrepIpConfig ask for the service table.
        zHttpUtil::mIPSetUrl = url("/answer/ipset");
        m_server.answer("ipset", 200,
                        "{\"code\":0,\"data\":[{\"fun_id\":14,\"ip_a\":\"http://fresh.example\",\"name\":\"cjw\"}]}");
        // The update check sends only oper and proID, with no common parameters.
        zHttpUtil::CheckUpdate()->SetSynchro()->Build();
        QJsonObject r = lastRequest();
        QCOMPARE(r.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(queryMap(r.value("query").toString()),
                 (QMap<QString, QString>{{"oper", "checkForUpdate"}, {"proID", "P1"}})); // no common parameters

        QTemporaryDir dir;
        const QString path = dir.filePath("ipconfig.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[{\"fun_id\":15,\"ip_a\":\"http://q.example\"},{\"fun_id\":14,\"ip_a\":\"http://stale.example\"}]");
        f.close();
        // The saved table is loaded at once, so the stale Cjw address applies until the fresh
        // answer arrives.
        QVERIFY(zHttpUtil::PrepIpConfig(path));
        QCOMPARE(zHttpUtil::mIPConfig.value(FunCjw).ip_a, QStringLiteral("http://stale.example"));
        // The fresh table comes back without a blocking call; the loop must run for it to arrive.
        QVERIFY(waitFor([] { return zHttpUtil::mIPConfig.value(FunCjw).ip_a == "http://fresh.example"; }));
        // The answer lists only Cjw, and Qxy from the file remains, so this answer is merged into
        // the table.
        QCOMPARE(zHttpUtil::mIPConfig.value(FunQxy).ip_a, QStringLiteral("http://q.example"));
        r = lastRequest();
        QCOMPARE(queryMap(r.value("query").toString()).value("oper"), QStringLiteral("getModIP"));
        // Saved for the next start (read back independently).
        const QJsonArray saved = QJsonDocument::fromJson(readFile(path)).array();
        QCOMPARE(saved.size(), 2);
        QVERIFY(QString::fromUtf8(readFile(path)).contains("fresh.example"));
    }

    // ---- Secrets -------------------------------------------------------------------------

    void secretsNeverLogged()
    {
        // Captures every message of every HttpUtil category while the requests below run.
        QLoggingCategory::setFilterRules(QStringLiteral("HttpUtil.*=true"));
        {
            QMutexLocker lock(&capturedMutex);
            captured.clear();
        }
        previousHandler = qInstallMessageHandler(capture);
        zHttpUtil::mToken = QStringLiteral("SECRET-TOKEN-4711");
        QTemporaryDir dir;
        // A success, GET and POST failures with status 500, a refused connection and a failed
        // download with the token in its address, all carrying the token and a password parameter.
        zHttpUtil::Def(url("/ok"))->Get()->Param("password", "PW-0815")->SetSynchro()->Build();
        zHttpUtil::Def(url("/status/500"))->Get()->Param("password", "PW-0815")->SetSynchro()->Build();
        zHttpUtil::Def(url("/status/500"))->Post()->Param("password", "PW-0815")->SetSynchro()->Build();
        zHttpUtil::Def(QStringLiteral("http://127.0.0.1:1/x"))
            ->Get()
            ->Param("password", "PW-0815")
            ->SetSynchro()
            ->Build();
        zHttpUtil::Instance()
            ->DownFile(url("/status/404?token=SECRET-TOKEN-4711"))
            ->FileName(dir.filePath("f"))
            ->BuildDown([] {});
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules(QString());
        QMutexLocker lock(&capturedMutex);
        // At least four lines are logged, one per failure, so the check below is not passing on an
        // empty log.
        QVERIFY(captured.size() >= 4); // the failures were reported
        for (const QString& line : qAsConst(captured)) {
            QVERIFY2(!line.contains("SECRET-TOKEN") && !line.contains("PW-0815"), qPrintable(line));
        }
    }

    // ---- HTTPS -----------------------------------------------------------------------------

    void httpsVerifiesTheCertificate()
    {
        QTemporaryDir dir;
        // Runs openssl in the temporary folder; it fails on a non-zero exit or after 60 s.
        const auto openssl = [&](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start("openssl", args);
            return p.waitForFinished(60000) && p.exitCode() == 0;
        };
        QFile ext(dir.filePath("ext.cnf"));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
        ext.close();
        // A self-signed P-256 authority valid for two days.
        QVERIFY(openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                         "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test Authority"}));
        // The server's key and signing request, then its certificate signed by the authority with
        // the extensions above.
        QVERIFY(openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                         "srv.key", "-out", "srv.csr", "-subj", "/CN=127.0.0.1"}));
        QVERIFY(openssl({"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf"}));
        // A second local server, speaking TLS with that certificate.
        LocalHttpServer tls;
        QVERIFY2(
            tls.start(dir.filePath("server"), {"--cert", dir.filePath("srv.pem"), "--key", dir.filePath("srv.key")}),
            qPrintable(tls.error()));

        // The process-wide default is changed below and restored from this copy.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        const auto send = [&] {
            bool result = false;
            zHttpUtil::Def(tls.base(true) + "/secure")->Get()->SetSynchro()->BuildStrData([&](bool ok) {
                result = ok;
            });
            return result;
        };
        // The authority is unknown, so the handshake fails and the server records nothing.
        QVERIFY(!send()); // an authority nobody configured
        QVERIFY(tls.requests().isEmpty());

        // Trusting the authority through the default configuration lets the same request succeed.
        QSslConfiguration trusted = original;
        trusted.addCaCertificates(dir.filePath("ca.pem"));
        QSslConfiguration::setDefaultConfiguration(trusted);
        const bool accepted = send();
        // A download does not follow a redirect from https to http.
        QTemporaryDir files;
        bool downloaded = true;
        QString error;
        // The redirect from https to plain http is not followed, and the error text says so.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed: status 302 \\(redirect not followed\\)"));
        zHttpUtil* o = zHttpUtil::Instance()
                           ->DownFile(tls.base(true) + "/redirect/1?to=" + url("/big/100"))
                           ->FileName(files.filePath("plain.bin"));
        o->BuildDownProgress([&](bool ok, int, int, int) {
            downloaded = ok;
            error = o->ErrorString();
        });
        // Restored before any check below can end the test.
        QSslConfiguration::setDefaultConfiguration(original);
        QVERIFY(accepted);
        QVERIFY(!downloaded);
        QCOMPARE(error, QStringLiteral("status 302 (redirect not followed)"));
        QVERIFY(m_server.requests().isEmpty()); // the plain server never saw it
        // The TLS server saw two requests, /secure and the redirect, and the plain server none.
        QCOMPARE(tls.requests().size(), 2);
        QCOMPARE(tls.requests().first().value("path").toString(), QStringLiteral("/secure"));
    }

    // ---- sitool http ---------------------------------------------------------------------------

    void sitoolHttp()
    {
        using sitooltest::sitool;
        m_server.answer("ok", 200, R"({"code":0,"msg":"m","data":{"v":1}})");
        m_server.answer("bad", 200, R"({"code":3,"msg":"no"})");
        // get with a parameter and its own token; the token replaces the common one in the query.
        sitooltest::Run r = sitool({"http", "get", url("/answer/ok"), "a=1", "--token", "TK9"});
        QCOMPARE(r.exitCode, 0);
        // Output is the status line, then the body exactly as received.
        QCOMPARE(r.out, QStringLiteral("200\n{\"code\":0,\"msg\":\"m\",\"data\":{\"v\":1}}\n"));
        QJsonObject last = lastRequest();
        QCOMPARE(queryMap(last.value("query").toString()).value("token"), QStringLiteral("TK9"));
        QCOMPARE(queryMap(last.value("query").toString()).value("a"), QStringLiteral("1"));

        r = sitool({"http", "post", url("/answer/bad"), "b=2", "--sync"});
        // Code 3 in the envelope gives exit code 1 even though the status is 200.
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.startsWith("200\n"));
        last = lastRequest();
        QCOMPARE(last.value("method").toString(), QStringLiteral("POST"));
        // Post puts the parameters in the body, which ends with the '&' seen in orgParam().
        QVERIFY(last.value("body").toString().endsWith("b=2&"));

        r = sitool({"http", "get", url("/status/500")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.startsWith("500\n"));

        r = sitool({"http", "get", url("/c?x=1"), "y=2", "--custom"});
        QCOMPARE(r.exitCode, 0);
        // With --custom no common parameters are added, and y=2 follows the address's x=1.
        QCOMPARE(lastRequest().value("query").toString(), QStringLiteral("x=1&y=2"));

        QTemporaryDir dir;
        const QString target = dir.filePath("d.bin");
        r = sitool({"http", "download", url("/big/300000"), target});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("100%"));
        QCOMPARE(readFile(target), pattern(300000));
        // The server cuts the 300000-byte body after 150000 bytes, which gives exit code 1 and no
        // file.
        r = sitool({"http", "download", url("/cut/300000"), dir.filePath("e.bin")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!QFile::exists(dir.filePath("e.bin")));
        // Qt reports the cut either as the closed connection or as missing bytes.
        QVERIFY2(QRegularExpression("download failed: (network error RemoteHostClosedError|received 150000 of "
                                    "300000 bytes) \\(150000 bytes received\\); no file written to ")
                     .match(r.err)
                     .hasMatch(),
                 qPrintable(r.err));
        // The last bytes are shown once, with 100%.
        r = sitool({"http", "download", url("/big/300000"), target});
        QCOMPARE(r.exitCode, 0);
        // The final bytes are reported once, at 100%, with no 99% line for the same count.
        QVERIFY2(!r.out.contains("300000 of 300000 bytes (99%)"), qPrintable(r.out));
        QVERIFY(r.out.contains("300000 of 300000 bytes (100%)"));
        // An error page is no progress, and an existing file is named as kept.
        r = sitool({"http", "download", url("/status/404"), target});
        // A 404 prints no percentage; the message names the existing target as kept, and its
        // content is unchanged.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(!r.out.contains("%"), qPrintable(r.out));
        QVERIFY2(r.err.endsWith("download failed: status 404 (0 bytes received); " + target + " left as it was\n"),
                 qPrintable(r.err));
        QCOMPARE(readFile(target), pattern(300000));
        // A file that cannot be written (a size limit of 100 KiB, its signal
        // ignored) is named as the cause, not the network.
        r = sitooltest::run("/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" http download \"$1\" \"$2\"",
                                          SITOOL_BIN, url("/big/300000"), dir.filePath("big.bin")});
        QCOMPARE(r.exitCode, 1);
        // The write failure is reported as such, and the partial file is removed.
        QVERIFY2(r.err.contains("download failed: cannot write " + dir.filePath("big.bin")), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath("big.bin")));

        // Missing arguments, an unknown verb, a parameter without '=', --token without a value and
        // a download without a target.
        for (const QStringList& bad : QList<QStringList>{{"http"},
                                                         {"http", "get"},
                                                         {"http", "fetch", "http://x"},
                                                         {"http", "get", url("/"), "novalue"},
                                                         {"http", "get", url("/"), "--token"},
                                                         {"http", "download", url("/")}}) {
            r = sitool(bad);
            // Usage errors give exit code 2 and exactly one line on standard error.
            QVERIFY2(r.exitCode == 2, qPrintable(bad.join(' ')));
            QCOMPARE(r.err.count('\n'), 1);
        }
    }
};

// Creates the application object and runs the private slots in declaration order, with init()
// before each one.
QTEST_MAIN(tst_zHttpUtil)
#include "tst_zhttputil.moc"
