// Rounding and display formatting, with the service-library stand-in beside
// the program.
#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "SharedInterface/normalise_p.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Compares the raw bytes of two doubles, so a one-ulp difference that QCOMPARE's fuzzy double
// comparison would accept is caught, and -0.0 differs from 0.0.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class tst_Numbers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void displayRounding_data();
    void displayRounding();
    void modelStrSkipsZero();
    void roundToDouble_data();
    void roundToDouble();
    void roundText_data();
    void roundText();
    void roundAsStr();
    void dzbFloatToStr_data();
    void dzbFloatToStr();
    void qtFormatting();
    void significantDecimals_data();
    void significantDecimals();
    void exponents_data();
    void exponents();
    void compare_data();
    void compare();
    void parsing();
    void overflowingText_data();
    void overflowingText();
    void hugeDecimalCounts();
    void smallChecks();

    void normalisationMatchesQtRoundTrip();
};

void tst_Numbers::initTestCase()
{
    // The other cases depend on the library's rounding, and a failing initTestCase stops the whole
    // run before them.
    QVERIFY2(TranMiUtilAction::Instance()->TranIsSucess(), "zTranKal.dll should be beside the test program");
}

void tst_Numbers::displayRounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("keepZeros");
    QTest::addColumn<QString>("expected");

    // Each row gives value, decimals, keepZeros and the exact expected text; 2.675 is stored
    // slightly below 2.675 in binary, yet 2.68 is expected, so rounding works on the short decimal
    // form, half away from zero.
    QTest::newRow("2.675 rounds up on its decimal value") << 2.675 << 2 << false << "2.68";
    QTest::newRow("1.005 rounds up") << 1.005 << 2 << false << "1.01";
    QTest::newRow("1.15 to one decimal") << 1.15 << 1 << false << "1.2";
    QTest::newRow("-2.5 away from zero") << -2.5 << 0 << false << "-3";
    QTest::newRow("0.125 rounds up") << 0.125 << 2 << false << "0.13";
    QTest::newRow("-1.005 keeping zeros") << -1.005 << 2 << true << "-1.01";
    QTest::newRow("2.5 keeping zeros") << 2.5 << 2 << true << "2.50";
    QTest::newRow("2.5 without zeros") << 2.5 << 2 << false << "2.5";
    QTest::newRow("3.0 without zeros loses the point") << 3.0 << 2 << false << "3";
    QTest::newRow("100 keeps the zeros of its integer part") << 100.0 << 0 << false << "100";
    QTest::newRow("0.5 to 3 decimals") << 0.5 << 3 << false << "0.5";
    QTest::newRow("binary noise removed first") << 0.1 + 0.2 << 15 << false << "0.3";
    QTest::newRow("large amount") << 123456789.125 << 2 << false << "123456789.13";
    // Zero, negative zero and anything that rounds to zero all give empty text, whether or not
    // zeros are kept.
    QTest::newRow("zero") << 0.0 << 2 << false << "";
    QTest::newRow("zero keeping zeros") << 0.0 << 2 << true << "";
    QTest::newRow("negative zero") << -0.0 << 2 << true << "";
    QTest::newRow("rounds to zero") << -0.001 << 2 << true << "";
    // At 12 decimals 5e-10 would round half up to 0.000000001, but the expected text is empty,
    // while 1e-9 with zeros kept fills all 12 places.
    QTest::newRow("5e-10 is below the display threshold") << 5e-10 << 12 << true << "";
    QTest::newRow("1e-9 is shown") << 1e-9 << 12 << true << "0.000000001000";
    // A negative count rounds to the left of the point: -2 turns 1234.5 into 1200.
    QTest::newRow("negative decimals round to hundreds") << 1234.5 << -2 << true << "1200";
}

void tst_Numbers::displayRounding()
{
    QFETCH(double, value);
    QFETCH(int, n);
    QFETCH(bool, keepZeros);
    QFETCH(QString, expected);
    // All four display functions must agree on every row.
    QCOMPARE(SharedInterface::Round(value, n, keepZeros), expected);
    QCOMPARE(SharedInterface::FloatFormatToStr(value, n, keepZeros), expected);
    QCOMPARE(SharedInterface::RadixFormatToStr(value, n, keepZeros), expected);
    // Rows whose value compares equal to zero, including -0.0, skip FloatFormatToModelStr; its
    // zero cases are checked in modelStrSkipsZero.
    if (value != 0.0)
        QCOMPARE(SharedInterface::FloatFormatToModelStr(value, n, keepZeros), expected);
    // The text overload gives the same for the same number written out.
    QCOMPARE(SharedInterface::Round(QString::number(value, 'g', 17), n, keepZeros, QStringLiteral("x")), expected);
}

void tst_Numbers::modelStrSkipsZero()
{
    QCOMPARE(SharedInterface::FloatFormatToModelStr(0.0, 2, true), QString());
    QCOMPARE(SharedInterface::FloatFormatToModelStr(-0.0, 2, false), QString());
    // 1e-300 at 2 decimals counts as zero and gives empty text, while 7.0 with zeros kept is
    // written in full.
    QCOMPARE(SharedInterface::FloatFormatToModelStr(1e-300, 2, true), QString());
    QCOMPARE(SharedInterface::FloatFormatToModelStr(7.0, 2, true), QStringLiteral("7.00"));
}

void tst_Numbers::roundToDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("expected");
    // QCOMPARE on doubles is fuzzy, so 2.68 matches the rounded result; text that does not parse
    // as a whole, such as "abc" or "1,000", yields 0.0.
    QTest::newRow("2.675") << "2.675" << 2 << 2.68;
    QTest::newRow("negative half") << "-0.5" << 0 << -1.0;
    QTest::newRow("noise") << "0.30000000000000004" << 2 << 0.3;
    QTest::newRow("white space") << " 1.005 " << 2 << 1.01;
    QTest::newRow("exponent") << "1.2345e3" << 1 << 1234.5;
    QTest::newRow("not a number is 0") << "abc" << 2 << 0.0;
    QTest::newRow("group separator is not a number") << "1,000" << 2 << 0.0;
}

void tst_Numbers::roundToDouble()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(double, expected);
    QCOMPARE(SharedInterface::FloatFormatToFloat(text, n, false), expected);
    QCOMPARE(SharedInterface::StrToFloat(text, n, true), expected);
    const double value = text.toDouble();
    QCOMPARE(SharedInterface::Round(value, n), expected);
    QCOMPARE(SharedInterface::FloatFormatToFloat(value, n, true), expected);
}

void tst_Numbers::roundText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("fixedResult");   // Round(text, n, fallback)
    QTest::addColumn<QString>("displayResult"); // Round(text, n, false, fallback)
    QTest::newRow("number") << "2.675" << 2 << "2.68"
                            << "2.68";
    // The fixed overload writes zero as "0.00" while the display overload empties it, the same
    // split as the double overloads.
    QTest::newRow("zero is written, not emptied") << "0" << 2 << "0.00"
                                                  << "";
    QTest::newRow("trailing zeros") << "2.5" << 3 << "2.500"
                                    << "2.5";
    QTest::newRow("white space") << " 1.5 " << 2 << "1.50"
                                 << "1.5";
    // Text that is not a number, empty text and a decimal comma each return the fallback from both
    // overloads.
    QTest::newRow("not a number") << "abc" << 2 << "fallback"
                                  << "fallback";
    QTest::newRow("empty text") << "" << 2 << "fallback"
                                << "fallback";
    QTest::newRow("comma") << "1,5" << 2 << "fallback"
                           << "fallback";
}

void tst_Numbers::roundText()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, fixedResult);
    QFETCH(QString, displayResult);
    const QString fallback = QStringLiteral("fallback");
    QCOMPARE(SharedInterface::Round(text, n, fallback), fixedResult);
    QCOMPARE(SharedInterface::Round(text, n, false, fallback), displayResult);
}

void tst_Numbers::roundAsStr()
{
    // With the flag true the result is padded to the requested count; with it false trailing zeros
    // are dropped.
    QCOMPARE(SharedInterface::RoundAsStr(2.5, true, 2), QStringLiteral("2.50"));
    QCOMPARE(SharedInterface::RoundAsStr(2.5, false, 2), QStringLiteral("2.5"));
    QCOMPARE(SharedInterface::RoundAsStr(2.675, false, 2), QStringLiteral("2.68"));
    // The bridge normalises before the library rounds.
    QCOMPARE(SharedInterface::RoundAsStr(0.1 + 0.2, false, 17), QStringLiteral("0.3"));
    // The integer overload passes its argument as the flag and always asks
    // for 6 decimals.
    QCOMPARE(SharedInterface::RoundAsStr(1.5, 3), QStringLiteral("1.500000"));
    // An argument of 0 means no padding, so 1.5 stays "1.5".
    QCOMPARE(SharedInterface::RoundAsStr(1.5, 0), QStringLiteral("1.5"));
    // At 6 decimals 1.23456789 rounds its seventh digit 8 up, giving 1.234568.
    QCOMPARE(SharedInterface::RoundAsStr(1.23456789, 1), QStringLiteral("1.234568"));
}

void tst_Numbers::dzbFloatToStr_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // Unlike Round, zero and values that round to zero give "0" rather than empty text, and
    // trailing zeros are dropped even though 3 decimals are asked for.
    QTest::newRow("rounded") << 2.675 << 2 << "2.68";
    QTest::newRow("trailing zeros go") << 2.5 << 3 << "2.5";
    QTest::newRow("zero") << 0.0 << 2 << "0";
    QTest::newRow("rounds to zero") << -0.001 << 2 << "0";
    // -1234.5 at 0 decimals rounds away from zero to -1235.
    QTest::newRow("negative") << -1234.5 << 0 << "-1235";
}

void tst_Numbers::dzbFloatToStr()
{
    QFETCH(double, value);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(SharedInterface::DzbFloatToStr(value, n), expected);
}

void tst_Numbers::qtFormatting()
{
    // Qt's own formatting, without the library's rounding rule.
    QCOMPARE(SharedInterface::StrFormatToStr(QStringLiteral("2.675"), 2, true), QStringLiteral("2.67"));
    // Text that is not a number is formatted as 0 with the requested decimals.
    QCOMPARE(SharedInterface::StrFormatToStr(QStringLiteral("abc"), 2, true), QStringLiteral("0.00"));
    // A negative count acts like 0 here: 12.5 becomes "13" rather than being rounded to tens.
    QCOMPARE(SharedInterface::StrFormatToStr(QStringLiteral("12.5"), -1, true), QStringLiteral("13"));
    // FloatToStr drops the binary tail of 0.1 + 0.2, and with a count of 4 writes 1/3 to four
    // decimals.
    QCOMPARE(SharedInterface::FloatToStr(0.1 + 0.2), QStringLiteral("0.3"));
    QCOMPARE(SharedInterface::FloatToStr(1.0 / 3, 4), QStringLiteral("0.3333"));
    // FloatToDisPlayStr empties both zeros and uses exponent form for 1e20.
    QCOMPARE(SharedInterface::FloatToDisPlayStr(0.0), QString());
    QCOMPARE(SharedInterface::FloatToDisPlayStr(-0.0), QString());
    QCOMPARE(SharedInterface::FloatToDisPlayStr(0.1 + 0.2), QStringLiteral("0.3"));
    QCOMPARE(SharedInterface::FloatToDisPlayStr(1e20), QStringLiteral("1e+20"));
    // GjdToFloat must return exactly the double 0.3, bit for bit.
    QVERIFY(sameBits(SharedInterface::GjdToFloat(0.1 + 0.2), 0.3));
}

void tst_Numbers::significantDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    // Counting stops at ten places: 1/3 gives 10, and a digit only at the eleventh place, as in
    // 1e-11 or 1.00000000001, counts as none; infinity and NaN give 0.
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("0.125") << 0.125 << 3;
    QTest::newRow("1.25") << 1.25 << 2;
    QTest::newRow("sign does not matter") << -2.5 << 1;
    QTest::newRow("integer") << -7.0 << 0;
    QTest::newRow("one third fills ten places") << 1.0 / 3 << 10;
    QTest::newRow("1e-11 is beyond ten places") << 1e-11 << 0;
    QTest::newRow("eleventh place is not read") << 1.00000000001 << 0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void tst_Numbers::significantDecimals()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(SharedInterface::GetYXXSW(value), expected);
}

void tst_Numbers::exponents_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    // The result is the power of ten of the leading digit, ignoring the sign: 999.9 gives 2, 1000
    // gives 3, 0.001 gives -3.
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("one") << 1.0 << 0;
    QTest::newRow("just below a power of ten") << 999.9 << 2;
    QTest::newRow("power of ten") << 1000.0 << 3;
    QTest::newRow("small") << 0.001 << -3;
    QTest::newRow("negative") << -12345.0 << 4;
    QTest::newRow("noise removed first") << 0.1 + 0.2 << -1;
    // 1e23 is stored just below 10^23, so flooring its log10 would give 22; the expected 23 shows
    // the exponent is taken from the short decimal form.
    QTest::newRow("1e23 is not 9.99e22") << 1e23 << 23;
}

void tst_Numbers::exponents()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(SharedInterface::Exponent(value), expected);
    // Exponent0 must agree when given the 17-digit text of the same value.
    QCOMPARE(SharedInterface::Exponent0(QString::number(value, 'g', 17)), expected);
}

void tst_Numbers::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");
    // A difference of 1e-13 counts as equal and 0.01 does not, text that is not a number counts as
    // 0, and identical text is equal; 0 against 1e-300 is unequal, so zero is not matched by an
    // absolute tolerance.
    QTest::newRow("same number written twice") << "1.0"
                                               << "1" << true;
    QTest::newRow("within 1e-12") << "1.0000000000001"
                                  << "1" << true;
    QTest::newRow("different") << "1.01"
                               << "1" << false;
    QTest::newRow("two words count as 0") << "abc"
                                          << "xyz" << true;
    QTest::newRow("empty and 0") << ""
                                 << "0" << true;
    QTest::newRow("zero against tiny") << "0"
                                       << "1e-300" << false;
    QTest::newRow("same text") << "a"
                               << "a" << true;
}

void tst_Numbers::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    QCOMPARE(SharedInterface::Compare(a, b), equal);
    // Both argument orders are checked, so Compare must be symmetric on every row.
    QCOMPARE(SharedInterface::Compare(b, a), equal);
}

// Text whose value overflows a double is not a number to Qt: it reads as 0,
// as any other text that is not a number, never as an infinity.
void tst_Numbers::overflowingText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("fixed2"); // StrFormatToStr(text, 2)
    // Each overflowing text acts as 0.0 everywhere: "0.00" when formatted, equal to "0" and to
    // "abc", and a rate of 0.
    QTest::newRow("1e400") << "1e400" << 0.0 << "0.00";
    QTest::newRow("-1e400") << "-1e400" << 0.0 << "0.00";
    QTest::newRow("1e309 with spaces") << " 1e309 " << 0.0 << "0.00";
    QTest::newRow("a number") << "12.5" << 12.5 << "12.50";
}

void tst_Numbers::overflowingText()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, fixed2);
    QCOMPARE(SharedInterface::StrFormatToStr(text, 2, false), fixed2);
    QCOMPARE(SharedInterface::FloatFormatToFloat(text, 2, false), value);
    QCOMPARE(SharedInterface::StrToFloat(text, 2, false), value);
    QCOMPARE(SharedInterface::Compare(text, QStringLiteral("0")), value == 0.0);
    QCOMPARE(SharedInterface::Compare(text, QStringLiteral("abc")), value == 0.0);
    // value / 100 is 0 for the overflowing rows and 0.125 for "12.5%".
    QCOMPARE(SharedInterface::GetRateValue(text + "%"), value / 100);
    QCOMPARE(SharedInterface::GetRateRealValue(text + "%"), value);
}

// Qt's formatting fails on counts of decimals near 2^30: the count is held
// to 1000, as the service library holds it.
void tst_Numbers::hugeDecimalCounts()
{
    // Both 2^30 and INT_MAX exceed 1000, so padding stops at 1000 decimals: "2.5" followed by 999
    // zeros.
    for (int n : {1 << 30, std::numeric_limits<int>::max()}) {
        QCOMPARE(SharedInterface::Round(2.5, n, true), "2.5" + QString(999, '0'));
        QCOMPARE(SharedInterface::Round(2.5, n, false), QStringLiteral("2.5"));
        QCOMPARE(SharedInterface::StrFormatToStr(QStringLiteral("2.5"), n, false), "2.5" + QString(999, '0'));
        QCOMPARE(SharedInterface::Round(QStringLiteral("2.5"), n, QString()), "2.5" + QString(999, '0'));
        // With a huge count FloatToStr still writes only the digits 0.5 needs.
        QCOMPARE(SharedInterface::FloatToStr(0.5, n), QStringLiteral("0.5"));
    }
    // INT_MIN is treated like 0 decimals, so 2.5 becomes "3".
    QCOMPARE(SharedInterface::StrFormatToStr(QStringLiteral("2.5"), std::numeric_limits<int>::min(), false),
             QStringLiteral("3"));
}

void tst_Numbers::parsing()
{
    // StrToInt trims white space and reads whole decimal integers; a decimal point or a value past
    // 2147483647 gives 0.
    QCOMPARE(SharedInterface::StrToInt(QStringLiteral("42")), 42);
    QCOMPARE(SharedInterface::StrToInt(QStringLiteral(" -7 ")), -7);
    QCOMPARE(SharedInterface::StrToInt(QStringLiteral("4.2")), 0);
    QCOMPARE(SharedInterface::StrToInt(QStringLiteral("2147483648")), 0);
    // Hexadecimal text gives 0, so the base is ten.
    QCOMPARE(SharedInterface::StrToQInt32(QStringLiteral("0x10")), 0);
    // 9007199254740993 is 2^53 + 1, which no double can hold, so getting it back exactly shows the
    // 64-bit parse does not pass through a double.
    QCOMPARE(SharedInterface::StrToQInt64(QStringLiteral("9007199254740993")), Q_INT64_C(9007199254740993));
    QCOMPARE(SharedInterface::StrToQInt64(QStringLiteral("abc")), Q_INT64_C(0));
    QString text = QStringLiteral("1.5e2");
    // Exponent notation is read, while a trailing letter makes the whole text 0.
    QCOMPARE(SharedInterface::getDoubleFromQString(text), 150.0);
    text = QStringLiteral("1.5x");
    QCOMPARE(SharedInterface::getDoubleFromQString(text), 0.0);
}

void tst_Numbers::smallChecks()
{
    // True for a label holding the two characters together; false when a space separates them or
    // the text is empty.
    QVERIFY(SharedInterface::FLContains(QStringLiteral("综合费率(%)")));
    QVERIFY(!SharedInterface::FLContains(QStringLiteral("费 率")));
    QVERIFY(!SharedInterface::FLContains(QString()));
    QVERIFY(!SharedInterface::IntIn(1));
    QVERIFY(!SharedInterface::FloatIn(1.0));
    QVERIFY(!SharedInterface::StrIn(QStringLiteral("x")));

    // mZcxXswIndex is state shared across calls, starting at 0; GetZcxXswIndex reports false at 0
    // and true at 5, and the test resets it to 0 at the end.
    QCOMPARE(SharedInterface::mZcxXswIndex, 0);
    QVERIFY(!SharedInterface::GetZcxXswIndex());
    SharedInterface::SetZcxXswIndex(5);
    QVERIFY(SharedInterface::GetZcxXswIndex());
    QCOMPARE(SharedInterface::mZcxXswIndex, 5);
    SharedInterface::SetZcxXswIndex(0);
    QVERIFY(!SharedInterface::GetZcxXswIndex());
}

// The shortcut of the normalisation must give exactly what Qt's text round
// trip gives, including the exact ties that Qt rounds away from zero.
void tst_Numbers::normalisationMatchesQtRoundTrip()
{
    // The fixed seed makes the 300,000 generated values the same on every run.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<long long> units(0, 999999999999LL);
    std::uniform_int_distribution<int> scale(0, 12);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    // Fixed cases cover the 0.1 + 0.2 tail, 16-digit integers ending in 5 that are exact ties at
    // 15 significant digits, 1e23, the largest double, the smallest subnormal and normal doubles,
    // and the 2.675 and 1.005 examples.
    QVector<double> values = {0.1 + 0.2,
                              1000000000000005.0,
                              1000000000000015.0,
                              1000000000000025.0,
                              -1000000000000005.0,
                              1e23,
                              5e-324,
                              1.7976931348623157e308,
                              2.225073858507201e-308,
                              2.2250738585072014e-308,
                              4.9406564584124654e-322,
                              2.675,
                              1.005};
    for (int i = 0; i < 50000; ++i) {
        // x is an integer of up to 12 digits divided by ten 0 to 12 times; each x is tried
        // together with 3x, x/7, a random value, the next double above x and an integer ending in
        // 5.
        double x = double(units(rng));
        for (int s = scale(rng); s > 0; --s)
            x /= 10;
        values << x << x * 3 << x / 7 << any(rng) << std::nextafter(x, 1e300) << double(units(rng) * 10 + 5);
    }
    for (double v : qAsConst(values)) {
        // The reference is Qt's own round trip through 15 significant digits; normalise must match
        // it bit for bit, and the failure message prints all three values at 17 digits so the
        // differing bits show.
        const double qt = QString::number(v, 'g', 15).toDouble();
        if (!sameBits(si::normalise(v), qt))
            QFAIL(qPrintable(QStringLiteral("normalise(%1) = %2, Qt gives %3")
                                 .arg(v, 0, 'g', 17)
                                 .arg(si::normalise(v), 0, 'g', 17)
                                 .arg(qt, 0, 'g', 17)));
    }
    // NaN stays NaN and negative infinity passes through unchanged.
    QVERIFY(std::isnan(si::normalise(std::numeric_limits<double>::quiet_NaN())));
    QCOMPARE(si::normalise(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

QTEST_GUILESS_MAIN(tst_Numbers)
#include "tst_numbers.moc"
