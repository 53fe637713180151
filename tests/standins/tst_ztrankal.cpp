// The service-library stand-in, reached through the bridge as the library
// uses it: the rounding rule, the zip reader, addresses and the log.
#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/SharedInterface.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The rule written out independently: Qt's shortest decimal text of v,
// rounded half away from zero at n decimals as decimal text, read back.
double referenceRound(double v, int n)
{
    // Zero of either sign, infinities and NaN come back unchanged, without any text handling.
    if (v == 0.0 || !std::isfinite(v))
        return v;
    // The shortest round-trip text in scientific form has one digit before the point: 2.675 gives
    // "2.675e+00", so the digits are "2675" and the exponent is 0.
    const QString e = QString::number(std::fabs(v), 'e', QLocale::FloatingPointShortest);
    const int ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(ePos + 1).toInt();
    // keep is the number of significant digits that survive, because the leading digit sits at
    // 10^exponent. For 2.675 at n=2, keep is 0+2+1 = 3, so "267" is kept and the cut digit '5'
    // rounds it up to "268".
    const int keep = exponent + n + 1;
    // When there are no more digits than keep, nothing is cut: 0.1 at 5 decimals has keep 5
    // against the single digit "1".
    if (keep >= digits.size())
        return v;
    // A negative keep means the value lies below half of the last kept place: 0.0004 at n=2 has
    // exponent -4 and keep -1.
    if (keep < 0)
        return 0.0;
    QString m = digits.left(keep);
    // The digits are of the magnitude and the sign is restored at the end, so rounding up here is
    // half away from zero. Only the first cut digit decides: 0.4999999 at 0 cuts at '4'.
    if (digits.at(keep) >= QLatin1Char('5')) {
        int i = m.size() - 1;
        // Trailing nines become zeros and the carry moves left. If every digit was a nine, a '1'
        // is put in front: 9.995 at 2 turns "999" into "1000", read as 1000e-2 = 10.
        while (i >= 0 && m.at(i) == QLatin1Char('9'))
            m[i--] = QLatin1Char('0');
        if (i < 0)
            m.prepend(QLatin1Char('1'));
        else
            m[i] = QChar(m.at(i).unicode() + 1);
    }
    // keep 0 without a carry leaves no digits, as for 0.0049 at n=2, and "0" keeps the text a
    // valid number.
    if (m.isEmpty())
        m = QStringLiteral("0");
    // The kept digits count units of 10^-n: "268e-2" reads back as the double nearest 2.68. For
    // 1234.5 at n=-1, keep is 3, so "123" is kept and read as "123e1", which is 1230.
    const double r = (m + QStringLiteral("e%1").arg(-n)).toDouble();
    // A zero result is always returned as +0.0, so -0.001 at 2 gives positive zero. Any other
    // result gets the sign of v.
    return r == 0.0 ? 0.0 : (v < 0 ? -r : r);
}

// Runs python3's zipfile module with script placed between opening and closing the archive at
// path, where script refers to the archive as zf. Succeeds only if the interpreter ends normally
// within ten seconds with exit code 0.
bool makeZip(const QString& path, const QString& script)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, zipfile\nzf = zipfile.ZipFile(sys.argv[1], 'w')\n") + script +
                  QStringLiteral("\nzf.close()\n"),
              path});
    return py.waitForFinished(10000) && py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An unreadable file yields the marker "<missing>", so a comparison with expected content,
    // even empty content, fails instead of matching.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Calls the library singleton for rounding, exponents, single-entry unzip, URL building and log
// lines. One scratch directory is shared by all slots.
class tst_ZTranKal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void roundFloat_data();
    void roundFloat();
    void roundFloatFollowsTheDecimalValue();
    void roundAsStr_data();
    void roundAsStr();
    void exponents();

    void unzip_data();
    void unzip();
    void unzipRefusesCorruptData();
    void unzipNeverFollowsLinks();
    void unzipBadFiles();

    void ipsetUrl_data();
    void ipsetUrl();
    void logLines();

private:
    // Set once in initTestCase, which Qt Test runs before every other slot.
    TranMiUtilAction* lib = nullptr;
    // Removed with everything in it when the test object is destroyed, so the archives built in it
    // last for the whole run.
    QTemporaryDir tmp;
    // Incremented by every unzip row, giving each row its own output folder.
    int unzipRun = 0;
};

void tst_ZTranKal::initTestCase()
{
    lib = TranMiUtilAction::Instance();
    // The later slots depend on the library having started; TranIsSucess is used as spelled.
    QVERIFY(lib->TranIsSucess());
    QVERIFY(tmp.isValid());
}

void tst_ZTranKal::roundFloat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("expected");
    // 2.675 and 1.005 are stored slightly below their decimal text, yet the expected results round
    // the decimal value up.
    QTest::newRow("2.675") << 2.675 << 2 << 2.68;
    QTest::newRow("1.005") << 1.005 << 2 << 1.01;
    QTest::newRow("-2.5 at 0") << -2.5 << 0 << -3.0;
    QTest::newRow("0.125") << 0.125 << 2 << 0.13;
    QTest::newRow("2.665 (binary above)") << 2.665 << 2 << 2.67;
    QTest::newRow("carry through nines") << 9.995 << 2 << 10.0;
    QTest::newRow("0.5 at 0") << 0.5 << 0 << 1.0;
    QTest::newRow("below half") << 0.0049 << 2 << 0.0;
    QTest::newRow("first cut digit decides") << 0.4999999 << 0 << 0.0;
    // A negative n rounds to tens or hundreds. -1250 at -2 goes to -1300 because the half goes
    // away from zero.
    QTest::newRow("tens") << 1234.5 << -1 << 1230.0;
    QTest::newRow("hundreds, away from zero") << -1250.0 << -2 << -1300.0;
    QTest::newRow("nothing to cut") << 0.1 << 5 << 0.1;
    QTest::newRow("huge value unchanged") << 1e300 << 2 << 1e300;
    // Nothing is cut here: 1e300 has no decimals to remove, and 5e-324 has the single digit "5"
    // while keep is -324+400+1 = 77.
    QTest::newRow("smallest double unchanged") << 5e-324 << 400 << 5e-324;
    // The shortest text is "1.2345678901234567e+19". At n=-5, keep is 19-5+1 = 15, and the cut
    // digit '6' raises the last kept digit, giving 123456789012346e5.
    QTest::newRow("beyond 2^53 uses the decimal text") << 12345678901234567890.0 << -5 << 12345678901234600000.0;
    // exponent -25 and n 30 give keep 6: "123456" is cut at '7', so the result is 123457e-30.
    QTest::newRow("many decimals uses the decimal text") << 1.23456789012345e-25 << 30 << 1.23457e-25;
    // keep is 308-308+1 = 1, so "1" is raised to "2". The rule's value 2e308 is beyond the largest
    // double, and the row expects infinity.
    QTest::newRow("rounds past the largest double")
        << 1.7976931348623157e308 << -308 << std::numeric_limits<double>::infinity();
}

void tst_ZTranKal::roundFloat()
{
    QFETCH(double, value);
    QFETCH(int, n);
    QFETCH(double, expected);
    QCOMPARE(lib->RoundFloat(value, n), expected);
}

// The stand-in takes a quicker road for most values; whatever road it takes,
// the result is the rule applied to the decimal value.
void tst_ZTranKal::roundFloatFollowsTheDecimalValue()
{
    // The fixed seed makes every run draw the same 100000 values, so a reported mismatch can be
    // reproduced.
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<long long> units(0, 99999999999LL);
    std::uniform_int_distribution<int> scale(0, 9);
    std::uniform_int_distribution<int> decimals(0, 8);
    std::uniform_real_distribution<double> any(-1e7, 1e7);
    for (int i = 0; i < 100000; ++i) {
        const int n = decimals(rng);
        double v;
        // The four families take turns by i % 4. Each family also draws n from 0 to 8.
        switch (i % 4) {
        case 0: { // a half at the place of rounding, and its neighbours
            // An integer plus 0.5, divided by 10^n, puts a half exactly one place past the nth
            // decimal. For example 123.5 / 10^2 gives 1.235.
            v = (double(units(rng) % 10000000) + 0.5) / std::pow(10.0, n);
            // These indexes are multiples of 4, so both shifts only touch family 0. Every eighth
            // value moves one step toward zero, and other multiples of 12 move one step up,
            // checking both sides of the half.
            v = i % 8 == 0 ? std::nextafter(v, 0.0) : (i % 12 == 0 ? std::nextafter(v, 1e300) : v);
            break;
        }
        case 1:
            // An integer of up to eleven digits, divided by 10 up to nine times, gives values with
            // few significant decimals.
            v = double(units(rng));
            for (int s = scale(rng); s > 0; --s)
                v /= 10;
            break;
        case 2:
            v = any(rng);
            break;
        default:
            // Dividing by 7 gives negative values whose shortest text has many digits.
            v = -double(units(rng)) / 7.0;
        }
        const double got = lib->RoundFloat(v, n);
        const double want = referenceRound(v, n);
        // The first mismatch ends the slot. Printing 17 significant digits pins down the exact
        // doubles involved.
        if (got != want)
            QFAIL(qPrintable(QStringLiteral("RoundFloat(%1, %2) = %3, the rule gives %4")
                                 .arg(v, 0, 'g', 17)
                                 .arg(n)
                                 .arg(got, 0, 'g', 17)
                                 .arg(want, 0, 'g', 17)));
    }
    // 0.0 == -0.0 compares true, so signbit checks separately that the rounded zero has no sign.
    const double zero = lib->RoundFloat(-0.001, 2);
    QCOMPARE(zero, 0.0);
    QVERIFY(!std::signbit(zero));
    QVERIFY(std::isnan(lib->RoundFloat(std::numeric_limits<double>::quiet_NaN(), 2)));
}

void tst_ZTranKal::roundAsStr_data()
{
    QTest::addColumn<double>("value");
    // With flag true exactly n decimals are printed, padded with zeros. With false, trailing zeros
    // and a bare point are dropped.
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exactly n") << 2.675 << true << 2 << "2.68";
    QTest::newRow("padded") << 2.5 << true << 3 << "2.500";
    QTest::newRow("trailing zeros removed") << 2.5 << false << 3 << "2.5";
    QTest::newRow("point removed") << 3.0 << false << 2 << "3";
    QTest::newRow("rounded to zero has no sign") << -0.001 << true << 2 << "0.00";
    QTest::newRow("zero") << 0.0 << true << 3 << "0.000";
    QTest::newRow("zero without zeros") << 0.0 << false << 3 << "0";
    QTest::newRow("away from zero") << -2.5 << true << 0 << "-3";
    // A negative n rounds to hundreds and prints no point.
    QTest::newRow("hundreds") << 1234.5 << true << -2 << "1200";
    QTest::newRow("small") << 0.0001234 << true << 6 << "0.000123";
    QTest::newRow("no exponent notation") << 1e21 << false << 2 << "1000000000000000000000";
    // A value that cannot be printed as decimal digits gives an empty string.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << true << 2 << "";
}

void tst_ZTranKal::roundAsStr()
{
    QFETCH(double, value);
    QFETCH(bool, flag);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(lib->RoundAsStr(value, flag, n), expected);
}

void tst_ZTranKal::exponents()
{
    // Exponent is the power of ten of the leading digit, ignoring sign: -999 gives 2 and 1e-5
    // gives -5. Zero and infinity give 0.
    QCOMPARE(lib->Exponent(0.0), 0);
    QCOMPARE(lib->Exponent(1e-5), -5);
    QCOMPARE(lib->Exponent(-999.0), 2);
    QCOMPARE(lib->Exponent(std::numeric_limits<double>::infinity()), 0);
    // Exponent0 reads text with surrounding spaces allowed: "0.00120" gives -3. Text that does not
    // parse, empty text, or a value that overflows gives 0.
    QCOMPARE(lib->Exponent0(QStringLiteral(" 12 ")), 1);
    QCOMPARE(lib->Exponent0(QStringLiteral("0.00120")), -3);
    QCOMPARE(lib->Exponent0(QStringLiteral("abc")), 0);
    QCOMPARE(lib->Exponent0(QString()), 0);
    QCOMPARE(lib->Exponent0(QStringLiteral("1e400")), 0);
}

void tst_ZTranKal::unzip_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("ok");
    // content is compared only on rows where ok is true.
    QTest::addColumn<QByteArray>("content"); // expected below the folder when ok
    QTest::newRow("stored") << "a.txt" << true << QByteArray("alpha");
    QTest::newRow("deflated, larger than one buffer") << "dir/b.txt" << true << QByteArray(300000, 'b');
    QTest::newRow("UTF-8 name") << "中文/表.txt" << true << QByteArray("zh");
    QTest::newRow("empty file") << "empty.txt" << true << QByteArray();
    QTest::newRow("missing entry") << "none.txt" << false << QByteArray();
    // Entries whose path would leave the output folder must be refused: through "..", a leading
    // slash, a climb after a folder, or backslash separators.
    QTest::newRow("parent folder") << "../evil.txt" << false << QByteArray();
    QTest::newRow("absolute") << "/abs.txt" << false << QByteArray();
    QTest::newRow("climbs out in the middle") << "c/../../x.txt" << false << QByteArray();
    QTest::newRow("backslash") << "a\\..\\y.txt" << false << QByteArray();
    // The link entry must be refused rather than created as a link or as a file holding its target
    // text.
    QTest::newRow("symbolic link entry") << "link" << false << QByteArray();
    QTest::newRow("folder entry") << "dir/" << false << QByteArray();
}

void tst_ZTranKal::unzip()
{
    QFETCH(QString, entry);
    QFETCH(bool, ok);
    QFETCH(QByteArray, content);
    const QString zip = tmp.path() + "/sample.zip";
    // The archive is built by the first row and reused by the rest, because tmp lasts for the
    // whole run.
    if (!QFile::exists(zip)) {
        // The entry "link" is marked as a Unix symbolic link through the mode bits in the high
        // half of external_attr. Its data is the link target.
        QVERIFY(makeZip(zip, QStringLiteral(R"(
zf.writestr('a.txt', b'alpha', zipfile.ZIP_STORED)
zf.writestr('dir/', b'')
zf.writestr('dir/b.txt', b'b' * 300000, zipfile.ZIP_DEFLATED)
zf.writestr('中文/表.txt', b'zh', zipfile.ZIP_DEFLATED)
zf.writestr('empty.txt', b'', zipfile.ZIP_DEFLATED)
for name in ['../evil.txt', '/abs.txt', 'c/../../x.txt', 'a\\..\\y.txt']:
    zf.writestr(zipfile.ZipInfo(name), b'evil')
link = zipfile.ZipInfo('link')
link.create_system = 3
link.external_attr = 0o120777 << 16
zf.writestr(link, '/etc/passwd')
)")));
    }
    // A fresh folder per row stops an earlier row's output from satisfying a later row.
    const QString dest = tmp.path() + "/out/" + QString::number(++unzipRun);
    QCOMPARE(lib->UnzipSingleFile(zip, entry, dest), ok);
    if (ok) {
        QCOMPARE(readAll(dest + "/" + entry), content);
    } else {
        // Nothing anywhere: neither in the folder nor next to it.
        const QStringList left = QDir(tmp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        QCOMPARE(left, QStringList{"sample.zip"});
        QVERIFY(!QFile::exists(tmp.path() + "/out/evil.txt"));
        QVERIFY(!QFile::exists("/abs.txt"));
        QVERIFY(!QFile::exists(dest));
    }
}

void tst_ZTranKal::unzipRefusesCorruptData()
{
    const QString zip = tmp.path() + "/corrupt.zip";
    QVERIFY(makeZip(zip, QStringLiteral("zf.writestr('s.txt', b'hello world', zipfile.ZIP_STORED)")));
    QFile f(zip);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The stored entry's bytes appear raw in the archive, so changing one leaves the recorded
    // CRC-32 out of step with the data.
    const int at = bytes.indexOf("hello world");
    QVERIFY(at > 0);
    bytes[at] = 'j';
    f.seek(0);
    f.write(bytes);
    f.close();
    const QString dest = tmp.path() + "/corrupt-out";
    QVERIFY(!lib->UnzipSingleFile(zip, QStringLiteral("s.txt"), dest));
    QVERIFY(!QFile::exists(dest + "/s.txt"));
    // A failed extraction leaves nothing behind, not even a partial file.
    QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // An existing file is replaced only by a complete, checked one.
    QVERIFY(QDir().mkpath(dest));
    QFile keep(dest + "/s.txt");
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("previous");
    keep.close();
    QVERIFY(!lib->UnzipSingleFile(zip, QStringLiteral("s.txt"), dest));
    QCOMPARE(readAll(dest + "/s.txt"), QByteArray("previous"));
}

void tst_ZTranKal::unzipNeverFollowsLinks()
{
    const QString zip = tmp.path() + "/links.zip";
    QVERIFY(makeZip(zip, QStringLiteral("zf.writestr('sub/f.txt', b'data')\nzf.writestr('g.txt', b'data')")));
    const QString outside = tmp.path() + "/outside";
    const QString dest = tmp.path() + "/links-out";
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(dest));
    // dest/sub is a link to a folder outside dest, and dest/g.txt is a link to a file there that
    // does not exist. Both writes must fail, and nothing may appear in outside.
    QVERIFY(QFile::link(outside, dest + "/sub"));
    QVERIFY(QFile::link(outside + "/g.txt", dest + "/g.txt"));
    QVERIFY(!lib->UnzipSingleFile(zip, QStringLiteral("sub/f.txt"), dest));
    QVERIFY(!lib->UnzipSingleFile(zip, QStringLiteral("g.txt"), dest));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_ZTranKal::unzipBadFiles()
{
    const QString notZip = tmp.path() + "/plain.zip";
    QFile f(notZip);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One hundred 'x' bytes, which is not a zip archive.
    f.write(QByteArray(100, 'x'));
    f.close();
    QVERIFY(!lib->UnzipSingleFile(notZip, QStringLiteral("a"), tmp.path() + "/bad"));
    QVERIFY(!lib->UnzipSingleFile(tmp.path() + "/missing.zip", QStringLiteral("a"), tmp.path() + "/bad"));
    QVERIFY(!lib->UnzipSingleFile(QString(), QStringLiteral("a"), tmp.path() + "/bad"));
    // None of the three failures may create the destination folder.
    QVERIFY(!QFile::exists(tmp.path() + "/bad"));
}

void tst_ZTranKal::ipsetUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    // An empty port leaves out ":port", and a leading slash in the path is not doubled. The path
    // is percent-encoded as UTF-8.
    QTest::newRow("host, port, path") << "127.0.0.1"
                                      << "8080"
                                      << "api/data"
                                      << "http://127.0.0.1:8080/api/data";
    QTest::newRow("no port") << "localhost"
                             << ""
                             << "/p"
                             << "http://localhost/p";
    QTest::newRow("encoded path") << "h"
                                  << "80"
                                  << "a b/表"
                                  << "http://h:80/a%20b/%E8%A1%A8";
    // A missing host, a port above 65535 or a host containing a space gives an empty string
    // instead of a URL.
    QTest::newRow("no host") << ""
                             << "80"
                             << "p"
                             << "";
    QTest::newRow("bad port") << "h"
                              << "99999"
                              << "p"
                              << "";
    QTest::newRow("bad host") << "a b"
                              << "80"
                              << "p"
                              << "";
}

void tst_ZTranKal::ipsetUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, path);
    QFETCH(QString, url);
    QCOMPARE(lib->GetIpsetUrl(host, port, path), url);
}

void tst_ZTranKal::logLines()
{
    const QString log = SharedInterface::GetAppPath() + "/log/zTranKal.log";
    // The log is removed first so only the two lines written below are read.
    QFile::remove(log);
    lib->LogError(QStringLiteral("disk full\nsecond line"));
    lib->LogInfo(QStringLiteral("工程已保存"));
    // The file ends with a newline, so splitting gives the two lines and an empty third part. The
    // newline inside the error message must come out as a space.
    const QList<QByteArray> lines = readAll(log).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).endsWith(" ERROR disk full second line"), lines.at(0).constData());
    QVERIFY(lines.at(1).endsWith(QString::fromUtf8(" INFO 工程已保存").toUtf8()));
    QVERIFY(lines.at(2).isEmpty());
}

QTEST_GUILESS_MAIN(tst_ZTranKal)
#include "tst_ztrankal.moc"
