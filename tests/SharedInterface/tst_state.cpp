/*
 * Checks the SharedInterface singleton and its static state in one process: plain flags and their
 * accessors, a pointer list of project works with insert, remove and cross-thread use, a
 * whole-project counter, name and string parsers, and settings read from a cfg directory next to
 * the executable. Statics persist from one test function to the next, and QtTest runs slots in
 * declaration order, so startValues has to run first. Each list test calls clearWorks before and
 * after itself. Each settings test deletes the cfg directory afterwards and sets DANGQIANBANBEN_
 * back to 1.4.
 */
#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/VevMain.h"
#include "processes/KalSharedMemory.h"

#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Supplies distinct, stable addresses to put into the project-works list; the int values
// themselves are never read.
int works[8];
// Returns the address of works[i], so i must lie in 0..7.
void* w(int i)
{
    return &works[i];
}

// Sends a "stats" command through TranMiUtilAction and reads useFuncStart from the JSON reply;
// gives -1 when that field is absent or not a number.
int useFuncStartCount()
{
    QByteArray reply;
    const QJsonObject cmd = SharedInterface::CmdJsonNull(QStringLiteral("stats"));
    TranMiUtilAction::Instance()->ZIRovoradData(QString::fromUtf8(QJsonDocument(cmd).toJson()), reply);
    return SharedInterface::CmdByteArrayToJson(reply).value(QStringLiteral("useFuncStart")).toInt(-1);
}

} // namespace

class tst_State : public QObject
{
    Q_OBJECT
private slots:
    // Before anything changes the statics.
    void startValues();
    // Runs after startValues and leaves the statics changed for later tests, for example
    // isFirstLoadHuanFu at 2 and backTip true.
    void accessors();
    void instance();
    void projectWorks();
    void insertProjectWorks_data();
    void insertProjectWorks();
    void removeProjectWorks();
    void projectWorksFromManyThreads();
    void wholeProjects();
    void treeNodeNames_data();
    void treeNodeNames();
    void smallChecks();
    void readforChar();
    void decrtyptGsString_data();
    void decrtyptGsString();
    void backgroundFactor_data();
    void backgroundFactor();
    void settingsRewrittenAtTheSameTime();
    void bridgeCalls();

private:
    void clearWorks();
};

// Works on the list returned by getlProjectWorks, which is a copy, so removing entries inside the
// loop is allowed; a pointer stored twice appears twice in the copy and is removed twice.
void tst_State::clearWorks()
{
    SharedInterface* si = SharedInterface::getInstance();
    for (void* p : si->getlProjectWorks())
        si->RemoveProjectWorks(p);
}

void tst_State::startValues()
{
    QCOMPARE(SharedInterface::mIsShowYchfButton, false);
    QCOMPARE(SharedInterface::isFirstLoadHuanFu, 0);
    QCOMPARE(SharedInterface::isTestGetDate, false);
    QCOMPARE(SharedInterface::menuORrightClick, 0);
    QCOMPARE(SharedInterface::pageNam, QString());
    QCOMPARE(SharedInterface::backFlag, 0);
    QCOMPARE(SharedInterface::backTip, true);
    QCOMPARE(SharedInterface::firstOpenClose, 1);
    QCOMPARE(SharedInterface::DANGQIANBANBEN_, 1.4);
    QVERIFY(SharedInterface::postList.isEmpty());
    // At start the list is empty and the whole-project counter is not positive.
    QCOMPARE(SharedInterface::getInstance()->OpenGcCount(), 0);
    QVERIFY(!SharedInterface::getInstance()->IncludeQbGc());
}

void tst_State::accessors()
{
    SharedInterface::SetIsShowYchfButton(true);
    QVERIFY(SharedInterface::GetIsShowYchfButton());
    SharedInterface::addIsFirstLoadHuanFu();
    SharedInterface::addIsFirstLoadHuanFu();
    QCOMPARE(SharedInterface::getIsFirstLoadHuanFu(), 2);
    SharedInterface::setIsTestGetDate(true);
    QVERIFY(SharedInterface::getIsTestGetDate());
    SharedInterface::setMenuORrightClick(3);
    QCOMPARE(SharedInterface::getMenuORrightClick(), 3);
    SharedInterface::setMenuORrightPage(QStringLiteral("分部分项"));
    QCOMPARE(SharedInterface::getMenuORrightPage(), QStringLiteral("分部分项"));
    QCOMPARE(SharedInterface::pageNam, QStringLiteral("分部分项"));
    SharedInterface::setbackFlag(-4);
    QCOMPARE(SharedInterface::getbackFlag(), -4);
    SharedInterface::setbackTip(false);
    QVERIFY(!SharedInterface::getbackTip());
    // The getter reads the public static directly, so assigning the member changes what it
    // returns.
    SharedInterface::backTip = true; // the members are plain values too
    QVERIFY(SharedInterface::getbackTip());
}

void tst_State::instance()
{
    SharedInterface* si = SharedInterface::getInstance();
    QVERIFY(si);
    QCOMPARE(SharedInterface::getInstance(), si);
    // The shared memory object handed out is the KalSharedMemory singleton itself.
    QCOMPARE(si->sharedMemory(), KalSharedMemory::Instance());
}

void tst_State::projectWorks()
{
    SharedInterface* si = SharedInterface::getInstance();
    clearWorks();
    si->AppendProjectWorks(w(0));
    si->AppendProjectWorks(w(1));
    // Entries keep append order, and OpenGcCount follows the list size.
    QCOMPARE(si->getlProjectWorks(), (QVector<void*>{w(0), w(1)}));
    QCOMPARE(si->OpenGcCount(), 2);
    // A copy: changing it does not change the list.
    QVector<void*> copy = si->getlProjectWorks();
    copy.clear();
    QCOMPARE(si->getlProjectWorks().size(), 2);
    clearWorks();
    QCOMPARE(si->OpenGcCount(), 0);
}

void tst_State::insertProjectWorks_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("null");
    QTest::addColumn<bool>("inserted");
    QTest::addColumn<int>("position");
    // The list starts as [w0, w1], so indexes 0 through 2 are valid, with 2 meaning append; 3, -1
    // and a null pointer are refused, and a position of -1 means w(5) is absent.
    QTest::newRow("at 0 goes first") << 0 << false << true << 0;
    QTest::newRow("in the middle") << 1 << false << true << 1;
    QTest::newRow("at the length appends") << 2 << false << true << 2;
    QTest::newRow("beyond the length") << 3 << false << false << -1;
    QTest::newRow("negative") << -1 << false << false << -1;
    QTest::newRow("null pointer") << 0 << true << false << -1;
}

void tst_State::insertProjectWorks()
{
    QFETCH(int, index);
    QFETCH(bool, null);
    QFETCH(bool, inserted);
    QFETCH(int, position);
    SharedInterface* si = SharedInterface::getInstance();
    clearWorks();
    si->AppendProjectWorks(w(0));
    si->AppendProjectWorks(w(1));
    QCOMPARE(si->InsertProjectWorks(index, null ? nullptr : w(5)), inserted);
    const QVector<void*> list = si->getlProjectWorks();
    // A refused insert must leave both the count and the list untouched.
    QCOMPARE(si->OpenGcCount(), inserted ? 3 : 2);
    QCOMPARE(list.size(), inserted ? 3 : 2);
    QCOMPARE(list.indexOf(w(5)), position);
    clearWorks();
}

void tst_State::removeProjectWorks()
{
    SharedInterface* si = SharedInterface::getInstance();
    clearWorks();
    si->AppendProjectWorks(w(1));
    si->AppendProjectWorks(w(2));
    si->AppendProjectWorks(w(1));
    // Removing a pointer that is not in the list returns false and keeps the count at 3.
    QVERIFY(!si->RemoveProjectWorks(w(7)));
    QCOMPARE(si->OpenGcCount(), 3);
    QVERIFY(si->RemoveProjectWorks(w(1)));
    // Only the first occurrence of w(1) goes, and the remaining entries keep their order.
    QCOMPARE(si->getlProjectWorks(), (QVector<void*>{w(2), w(1)}));
    QCOMPARE(si->OpenGcCount(), 2);
    QVERIFY(!si->RemoveProjectWorks(nullptr));
    clearWorks();
}

void tst_State::projectWorksFromManyThreads()
{
    SharedInterface* si = SharedInterface::getInstance();
    clearWorks();
    // Static so the addresses remain valid through every thread; 4 × 500 gives distinct pointers.
    static int many[4][500];
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t) {
        pool.emplace_back([si, t] {
            for (int i = 0; i < 500; ++i)
                si->AppendProjectWorks(&many[t][i]);
            // Each thread removes its 250 even-indexed entries, so 4 × (500 − 250) = 1000 should
            // remain; a lost append or remove under concurrent calls would change this count.
            for (int i = 0; i < 500; i += 2)
                si->RemoveProjectWorks(&many[t][i]);
        });
    }
    for (std::thread& th : pool)
        th.join();
    QCOMPARE(si->OpenGcCount(), 1000);
    QCOMPARE(si->getlProjectWorks().size(), 1000);
    clearWorks();
}

void tst_State::wholeProjects()
{
    SharedInterface* si = SharedInterface::getInstance();
    si->UpdateQbGcCount(true);
    QVERIFY(si->IncludeQbGc());
    // Trace: true → 1, true → 2, false → 1, false → 0, false → -1, then true → 0. IncludeQbGc is
    // true only while the count is positive, so the test ends at 0.
    si->UpdateQbGcCount(true);
    si->UpdateQbGcCount(false);
    QVERIFY(si->IncludeQbGc());
    si->UpdateQbGcCount(false);
    QVERIFY(!si->IncludeQbGc());
    si->UpdateQbGcCount(false);
    QVERIFY(!si->IncludeQbGc());
    si->UpdateQbGcCount(true);
    // Had the decrement at zero been clamped, this increment would give 1 and IncludeQbGc would be
    // true.
    QVERIFY(!si->IncludeQbGc()); // back to 0
}

void tst_State::treeNodeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // Chinese text and the empty string count as valid names.
    QTest::newRow("chinese") << "工程1" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("spaces and dots") << "a b.c-d_(1)" << true;
    // Any one of these characters, or CR or LF, makes a name invalid; each row name is built from
    // the HTML-escaped second character.
    const char* bad[] = {"a\\b", "a/b", "a:b", "a*b", "a?b", "a<b", "a\nb", "a\rb", "a>b", "a\"b", "a|b"};
    for (const char* b : bad)
        QTest::newRow(qPrintable(QStringLiteral("forbidden %1").arg(QString::fromLatin1(b).mid(1, 1).toHtmlEscaped())))
            << QString::fromLatin1(b) << false;
}

void tst_State::treeNodeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(SharedInterface::GetTreeNodeNameIsYx(name), valid);
}

void tst_State::smallChecks()
{
    // The comparison is case-sensitive, and an empty string does not match.
    QVERIFY(SharedInterface::IsZjxQd(QStringLiteral("XMZJXQDA")));
    QVERIFY(SharedInterface::IsZjxQd(QStringLiteral("XMZJXQDB")));
    QVERIFY(!SharedInterface::IsZjxQd(QStringLiteral("xmzjxqda")));
    QVERIFY(!SharedInterface::IsZjxQd(QString()));
    // Both argument pairs shown here give true.
    QVERIFY(SharedInterface::JudgeDbHasGlfLr(QStringLiteral("DB_USER"), QStringLiteral("x")));
    QVERIFY(SharedInterface::JudgeDbHasGlfLr(QStringLiteral("other"), QString()));
    QCOMPARE(SharedInterface::GetTreeKeyVer(), QStringLiteral("2"));
}

void tst_State::readforChar()
{
    QByteArray bytes("abc");
    QDataStream s(&bytes, QIODevice::ReadOnly);
    char buf[8] = {};
    // Reads exactly len bytes into buf.
    QVERIFY(SharedInterface::ReadforChar(s, buf, 2));
    QCOMPARE(QByteArray(buf, 2), QByteArray("ab"));
    // A length of zero or a negative length succeeds and consumes nothing, so "c" is still unread.
    QVERIFY(SharedInterface::ReadforChar(s, buf, 0));
    QVERIFY(SharedInterface::ReadforChar(s, buf, -3));
    // A short read reports failure, yet the one byte that was available still lands in buf[0].
    QVERIFY(!SharedInterface::ReadforChar(s, buf, 2)); // only one byte left
    QCOMPARE(buf[0], 'c');
    QVERIFY(!SharedInterface::ReadforChar(s, nullptr, 1));
}

void tst_State::decrtyptGsString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("items");
    // Format: one digit gives the width of the length field, that many digits give the item
    // length, then the item follows. "15hello" is width 1, length 5, item "hello".
    QTest::newRow("one item") << "15hello" << true << QStringList{"hello"};
    QTest::newRow("two items") << "15hello13abc" << true << QStringList{"hello", "abc"};
    // A width of 0 produces an empty item without consuming more text, and a width of 1 followed
    // by "0" does the same.
    QTest::newRow("zero is an empty item") << "0" << true << QStringList{""};
    QTest::newRow("empty text") << "" << true << QStringList();
    // Fails when an item or its length field runs past the end of the text, e.g. "19hello" asks
    // for 9 characters when only 5 remain.
    QTest::newRow("item runs past the end") << "19hello" << false << QStringList();
    QTest::newRow("length runs past the end") << "2" << false << QStringList();
    QTest::newRow("second item runs past the end") << "15hello15ab" << false << QStringList();
    // "212…" is width 2, length 12, then 12 characters.
    QTest::newRow("two-digit length") << "212" + QStringLiteral("x").repeated(12) << true
                                      << QStringList{QStringLiteral("x").repeated(12)};
    QTest::newRow("length zero") << "10" << true << QStringList{""};
    // A non-digit width character counts as an empty item and consumes one character; "a13abc"
    // therefore yields "" and "abc".
    QTest::newRow("non-digit prefix is an empty item") << "a13abc" << true << QStringList{"", "abc"};
    QTest::newRow("length not a number") << "1x" << true << QStringList{""};
    // "0011a0" splits into "0", "0", "11a" and "0", giving "", "", "a", "".
    QTest::newRow("empty items between") << "0011a0" << true << QStringList{"", "", "a", ""};
    // Lengths count QString characters, so "工程" has length 2.
    QTest::newRow("chinese items") << "12工程13项目A" << true << QStringList{"工程", "项目A"};
    // Width 9 followed by length 999999999 runs far past the end, so the call fails.
    QTest::newRow("huge length") << "9999999999" << false << QStringList();
    QTest::newRow("non-ASCII digit is not a digit")
        << QString::fromUtf8("\u0663") + "abc" << true << QStringList{"", "", "", ""};
}

void tst_State::decrtyptGsString()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QStringList, items);
    // The stale entry checks that the output list is replaced on both success and failure.
    QStringList out{QStringLiteral("stale")};
    QCOMPARE(SharedInterface::DecrtyptGsString(text, out), ok);
    QCOMPARE(out, items);
}

void tst_State::backgroundFactor_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("factor");
    // With no ini file the value stays as it was; chooseBJ=1 gives 1.2, 0 or 2 gives 1.4, and any
    // other value or a missing key leaves it unchanged.
    QTest::newRow("no file keeps 1.4") << QByteArray() << 1.4 << 1.4;
    QTest::newRow("no file keeps 1.2") << QByteArray() << 1.2 << 1.2;
    QTest::newRow("1 gives 1.2") << QByteArray("[choose]\nchooseBJ=1\n") << 1.4 << 1.2;
    QTest::newRow("2 gives 1.4") << QByteArray("[choose]\nchooseBJ=2\n") << 1.2 << 1.4;
    QTest::newRow("0 gives 1.4") << QByteArray("[choose]\nchooseBJ=0\n") << 1.2 << 1.4;
    QTest::newRow("other value unchanged") << QByteArray("[choose]\nchooseBJ=7\n") << 1.2 << 1.2;
    QTest::newRow("missing key unchanged") << QByteArray("[choose]\nother=1\n") << 1.2 << 1.2;
}

void tst_State::backgroundFactor()
{
    QFETCH(QByteArray, ini);
    QFETCH(double, start);
    QFETCH(double, factor);
    const QString cfg = QCoreApplication::applicationDirPath() + QStringLiteral("/cfg");
    // Cleared first so an ini left by an earlier row cannot affect this one.
    QDir(cfg).removeRecursively();
    if (!ini.isEmpty()) {
        QDir().mkpath(cfg);
        QFile f(cfg + QStringLiteral("/backgroundSet.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    SharedInterface::DANGQIANBANBEN_ = start;
    SharedInterface::changeBackgroundSetIni();
    QCOMPARE(SharedInterface::DANGQIANBANBEN_, factor);
    QDir(cfg).removeRecursively();
    // Back to the start value that startValues expects.
    SharedInterface::DANGQIANBANBEN_ = 1.4;
}

// Writes bytes to path and gives it the modification time stamp.
static bool rewrite(const QString& path, const QByteArray& bytes, const QDateTime& stamp)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    // An invalid stamp keeps the time given by the write itself.
    return !stamp.isValid() || f.setFileTime(stamp, QFileDevice::FileModificationTime);
}

// A settings file rewritten with the same size and time stamp (two writes
// within the file-time resolution) is read afresh, not taken from a cache.
void tst_State::settingsRewrittenAtTheSameTime()
{
    const QString cfg = QCoreApplication::applicationDirPath() + QStringLiteral("/cfg");
    QDir().mkpath(cfg);
    const QString background = cfg + QStringLiteral("/backgroundSet.ini");
    QVERIFY(rewrite(background, "[choose]\nchooseBJ=1\n", QDateTime()));
    const QDateTime stamp = QFileInfo(background).lastModified();
    SharedInterface::changeBackgroundSetIni();
    QCOMPARE(SharedInterface::DANGQIANBANBEN_, 1.2);
    // Same byte length and the same modification time as the first write, so only the content
    // differs.
    QVERIFY(rewrite(background, "[choose]\nchooseBJ=2\n", stamp));
    SharedInterface::changeBackgroundSetIni();
    QCOMPARE(SharedInterface::DANGQIANBANBEN_, 1.4);

    const QString area = cfg + QStringLiteral("/area.ini");
    QVERIFY(rewrite(area, "[area]\ncode=JL\n", QDateTime()));
    const QDateTime areaStamp = QFileInfo(area).lastModified();
    VevMain* vev = VevMain::GetInstance();
    // Reload rereads area.ini from the cfg directory.
    vev->Reload();
    QCOMPARE(vev->GetProdArea(), QStringLiteral("JL"));
    QVERIFY(rewrite(area, "[area]\ncode=YN\n", areaStamp));
    vev->Reload();
    QCOMPARE(vev->GetProdArea(), QStringLiteral("YN"));
    QVERIFY(vev->IsProdAreaYN());

    QDir(cfg).removeRecursively();
    vev->Reload();
    // With area.ini gone, Reload yields an empty area code.
    QCOMPARE(vev->GetProdArea(), QString());
    SharedInterface::DANGQIANBANBEN_ = 1.4;
}

void tst_State::bridgeCalls()
{
    // The service library's stand-in answers these.
    QCOMPARE(SharedInterface::daShuJuGetIpsetUrl(QStringLiteral("127.0.0.1"), QStringLiteral("8080"),
                                                 QStringLiteral("api/x")),
             QStringLiteral("http://127.0.0.1:8080/api/x"));
    // Empty host, port and path give an empty URL.
    QCOMPARE(SharedInterface::daShuJuGetIpsetUrl(QString(), QString(), QString()), QString());
    const int before = useFuncStartCount();
    QVERIFY(before >= 0);
    SharedInterface::setPostList();
    // setPostList causes exactly one useFuncStart call, as seen through the stats counter.
    QCOMPARE(useFuncStartCount(), before + 1);
}

QTEST_GUILESS_MAIN(tst_State)
#include "tst_state.moc"
