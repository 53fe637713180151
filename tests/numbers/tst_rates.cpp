// Rates, units, formula text and amounts in capital numerals, with the
// service-library stand-in beside the program.
#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/SharedInterface.h"

#include <QtTest>

#include <limits>

class tst_Rates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void rates_data();
    void rates();
    void rateFormat_data();
    void rateFormat();
    void unitSplit_data();
    void unitSplit();
    void printUnits();
    void formulas_data();
    void formulas();
    void bracketKinds_data();
    void bracketKinds();
    void altitudeAndScope();
    void amounts_data();
    void amounts();
    void voucherForm_data();
    void voucherForm();
};

void tst_Rates::initTestCase()
{
    // The amount writers here return empty text when the library is not loaded, so the run stops
    // here if loading failed.
    QVERIFY2(TranMiUtilAction::Instance()->TranIsSucess(), "zTranKal.dll should be beside the test program");
}

void tst_Rates::rates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");   // GetRateValue
    QTest::addColumn<double>("written"); // GetRateRealValue
    QTest::addColumn<QString>("withoutSign");
    // GetRateValue divides by 100 for % and by 1000 for ‰, GetRateRealValue keeps the written
    // number, both give 0 with no sign, and GetRateStrValue only strips the sign, keeping white
    // space.
    QTest::newRow("percent") << "5%" << 0.05 << 5.0 << "5";
    QTest::newRow("per mille") << "5‰" << 0.005 << 5.0 << "5";
    QTest::newRow("no sign") << "5" << 0.0 << 0.0 << "5";
    // Every copy of the sign is removed before reading, so "1%2%" reads as 12 and gives 0.12.
    QTest::newRow("sign written twice") << "1%2%" << 0.12 << 12.0 << "12";
    QTest::newRow("white space") << " 12.5 % " << 0.125 << 12.5 << " 12.5  ";
    QTest::newRow("not a number") << "abc%" << 0.0 << 0.0 << "abc";
    QTest::newRow("overflowing number") << "1e400%" << 0.0 << 0.0 << "1e400";
    QTest::newRow("overflowing negative number") << "-1e400‰" << 0.0 << 0.0 << "-1e400";
    // With both signs present only the percent sign is removed; the remaining "5‰" is not a
    // number, so both values are 0.
    QTest::newRow("percent wins over per mille") << "5%‰" << 0.0 << 0.0 << "5‰";
}

void tst_Rates::rates()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(double, written);
    QFETCH(QString, withoutSign);
    QCOMPARE(SharedInterface::GetRateValue(text), value);
    // RateStrToFloat must agree with GetRateValue on every row.
    QCOMPARE(SharedInterface::RateStrToFloat(text), value);
    QCOMPARE(SharedInterface::GetRateRealValue(text), written);
    QCOMPARE(SharedInterface::GetRateStrValue(text), withoutSign);
}

void tst_Rates::rateFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("after");
    // An accepted rate is rewritten in place: white space trimmed, the number cut to at most six
    // significant digits with trailing zeros dropped, and the sign kept at the end.
    QTest::newRow("trailing zeros and white space") << " 3.000% " << true << "3%";
    QTest::newRow("six significant digits") << "0.1234567" << true << "0.123457";
    QTest::newRow("per mille kept") << "2.50‰" << true << "2.5‰";
    // Blank text or a lone sign returns true and leaves the text as it was; refused text is also
    // left unchanged.
    QTest::newRow("empty text accepted as is") << "  " << true << "  ";
    QTest::newRow("sign alone accepted as is") << "%" << true << "%";
    QTest::newRow("word refused and kept") << "abc%" << false << "abc%";
    QTest::newRow("sign in front refused") << "%5" << false << "%5";
}

void tst_Rates::rateFormat()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, after);
    QCOMPARE(SharedInterface::RateFormatExpre(text), ok);
    QCOMPARE(text, after);
}

void tst_Rates::unitSplit_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("number");
    // DwToJbDw returns the unit with its digits removed and writes every digit, in order, to the
    // second argument, so "10m3" gives "m" and "103".
    QTest::newRow("100t") << "100t"
                          << "t"
                          << "100";
    QTest::newRow("digits of a unit count too") << "10m3"
                                                << "m"
                                                << "103";
    QTest::newRow("no digits") << "kg"
                               << "kg"
                               << "";
    QTest::newRow("digits only") << "100"
                                 << ""
                                 << "100";
    QTest::newRow("one repeated digit") << "11"
                                        << ""
                                        << "11";
    // Empty input clears the number part rather than leaving "stale" in it.
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // What is left is not one piece of the unit, so nothing is cut out.
    QTest::newRow("decimal point stays with the letters") << "12.5kg"
                                                          << ".kg"
                                                          << "12.5kg";
}

void tst_Rates::unitSplit()
{
    QFETCH(QString, unit);
    QFETCH(QString, letters);
    QFETCH(QString, number);
    // Filled with "stale" so each row shows the number part is overwritten.
    QString numberPart = QStringLiteral("stale");
    QCOMPARE(SharedInterface::DwToJbDw(unit, numberPart), letters);
    QCOMPARE(numberPart, number);
}

void tst_Rates::printUnits()
{
    // After m, the digit 2 becomes the single character ㎡ while 3 becomes m followed by ³; a unit
    // without such a digit is unchanged.
    QCOMPARE(SharedInterface::DwToPrintDw(QStringLiteral("100m2")), QStringLiteral("100㎡"));
    QCOMPARE(SharedInterface::DwToPrintDw(QStringLiteral("m2/m3")), QStringLiteral("㎡/m³"));
    QCOMPARE(SharedInterface::DwToPrintDw(QStringLiteral("t")), QStringLiteral("t"));
}

void tst_Rates::formulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    // Full-width signs, brackets, × and ／ map to ASCII, ordinary and ideographic spaces are
    // dropped, and runs of signs collapse: two minus signs give +, three give +-, repeated plus
    // gives one.
    QTest::newRow("full-width minus twice") << "1 －－2"
                                            << "1+2";
    QTest::newRow("repeated plus") << "a+++b"
                                   << "a+b";
    QTest::newRow("three minus") << "1---2"
                                 << "1+-2";
    QTest::newRow("full-width brackets and times") << "（1＋2）×3／4"
                                                   << "(1+2)*3/4";
    QTest::newRow("ideographic space") << "1\u3000+ 2"
                                       << "1+2";
}

void tst_Rates::formulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    QCOMPARE(SharedInterface::ReplaceFormulaItem(formula), expected);
}

void tst_Rates::bracketKinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("after");
    // One matching outer pair is stripped and the kind set to 1 for angle, 2 for braces, 3 for
    // square; unmatched or absent brackets set 0 and leave the text; empty text returns false and
    // leaves kind untouched.
    QTest::newRow("angle") << "<a>" << true << 1 << "a";
    QTest::newRow("brace") << "{b+c}" << true << 2 << "b+c";
    QTest::newRow("square") << "[]" << true << 3 << "";
    QTest::newRow("mixed brackets") << "<a]" << true << 0 << "<a]";
    QTest::newRow("plain") << "abc" << true << 0 << "abc";
    QTest::newRow("empty leaves kind alone") << "" << false << 99 << "";
}

void tst_Rates::bracketKinds()
{
    QFETCH(QString, text);
    QFETCH(bool, result);
    QFETCH(int, kind);
    QFETCH(QString, after);
    // Starts at 99 so the empty row can show that kind is not written.
    int k = 99;
    QCOMPARE(SharedInterface::ZBGsfx(text, k), result);
    QCOMPARE(k, kind);
    QCOMPARE(text, after);
}

void tst_Rates::altitudeAndScope()
{
    // Above 2000 the altitude falls in 500 m bands, so 2000.5 lands in 2000 to 2500; 2000 and
    // below, negatives included, give the lowest band; 6000 gives the same band as 5000; text that
    // is not a number comes back unchanged.
    QCOMPARE(SharedInterface::GetAltitudeExplain(QStringLiteral("2000")), QStringLiteral("≤2000m"));
    QCOMPARE(SharedInterface::GetAltitudeExplain(QStringLiteral("2000.5")), QStringLiteral("2000m<h≤2500m"));
    QCOMPARE(SharedInterface::GetAltitudeExplain(QStringLiteral("4500")), QStringLiteral("4000m<h≤4500m"));
    QCOMPARE(SharedInterface::GetAltitudeExplain(QStringLiteral("6000")), QStringLiteral("4500m<h≤5000m"));
    QCOMPARE(SharedInterface::GetAltitudeExplain(QStringLiteral("-10")), QStringLiteral("≤2000m"));
    QCOMPARE(SharedInterface::GetAltitudeExplain(QStringLiteral("高")), QStringLiteral("高"));

    // 0 gives one fixed name; otherwise each of bits 0 to 5 adds one name in bit order, joined by
    // commas, so 5 (bits 0 and 2) gives two names and 63 gives six; bit 6 adds nothing, so 64 is
    // empty and 64 | 8 gives only the bit 3 name.
    QCOMPARE(SharedInterface::GetSpcpByBit(0), QStringLiteral("全部"));
    QCOMPARE(SharedInterface::GetSpcpByBit(5), QStringLiteral("预算,全过程"));
    QCOMPARE(SharedInterface::GetSpcpByBit(63), QStringLiteral("预算,总承包,全过程,结算,估算,成本造价"));
    QCOMPARE(SharedInterface::GetSpcpByBit(64), QString());
    QCOMPARE(SharedInterface::GetSpcpByBit(64 | 8), QStringLiteral("结算"));
}

void tst_Rates::amounts_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("yn");
    // The two writers differ in the 1.50 and -12.3 rows, where the YN form has no closing
    // character after the jiao digit, and in 1005000, where it drops the zero marker between the 万
    // group and 伍仟.
    QTest::newRow("100") << 100.0 << "壹佰元整"
                         << "壹佰元整";
    QTest::newRow("1.50") << 1.5 << "壹元伍角整"
                          << "壹元伍角";
    QTest::newRow("zero group after 万") << 1005000.0 << "壹佰万零伍仟元整"
                                         << "壹佰万伍仟元整";
    QTest::newRow("10005") << 10005.0 << "壹万零伍元整"
                           << "壹万零伍元整";
    QTest::newRow("negative") << -12.3 << "负壹拾贰元叁角整"
                              << "负壹拾贰元叁角";
    QTest::newRow("cents only") << 0.05 << "伍分"
                                << "伍分";
    QTest::newRow("yuan and cents") << 3.07 << "叁元零柒分"
                                    << "叁元零柒分";
    // 1.005 is stored just below 1.005, yet rounds up to one fen, as in Round.
    QTest::newRow("half cent rounds up") << 1.005 << "壹元零壹分"
                                         << "壹元零壹分";
    QTest::newRow("zero group after 亿") << 100000000.0 << "壹亿元整"
                                         << "壹亿元整";
    QTest::newRow("亿 then 万") << 100010000.0 << "壹亿零壹万元整"
                                << "壹亿零壹万元整";
    // Twelve integer digits plus two decimals, the largest amount tested that still writes out.
    QTest::newRow("twelve digits with cents")
        << 999999999999.99 << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"
        << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
    // Zero, amounts under half a fen of either sign, 1e16, infinity and NaN all give empty text,
    // with no minus sign for the tiny negative.
    QTest::newRow("zero") << 0.0 << ""
                          << "";
    QTest::newRow("below half a cent") << 0.004 << ""
                                       << "";
    QTest::newRow("negative below half a cent has no sign") << -0.004 << ""
                                                            << "";
    QTest::newRow("too many digits") << 1e16 << ""
                                     << "";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << ""
                              << "";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << ""
                         << "";
}

void tst_Rates::amounts()
{
    QFETCH(double, amount);
    QFETCH(QString, plain);
    QFETCH(QString, yn);
    QCOMPARE(SharedInterface::NumToChar_(amount), plain);
    QCOMPARE(SharedInterface::NumToChar_YN(amount), yn);
}

void tst_Rates::voucherForm_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    // Rounds to whole yuan and pads to at least ten positions, writing the zero numeral in unused
    // ones, so 1234 gets six leading zero positions; eleven digits add a leading position, and
    // -5.5 rounds away from zero to 6 with the sign first.
    QTest::newRow("1234") << 1234.0 << "零拾(亿)零亿零仟(万)零佰(万)零拾(万)零万壹仟贰佰叁拾肆元";
    QTest::newRow("negative, rounded to yuan") << -5.5 << "负零拾(亿)零亿零仟(万)零佰(万)零拾(万)零万零仟零佰零拾陆元";
    QTest::newRow("eleven digits") << 12345678901.0
                                   << "壹佰(亿)贰拾(亿)叁亿肆仟(万)伍佰(万)陆拾(万)柒万捌仟玖佰零拾壹元";
    // Amounts that round to zero, 1e17 with more than 16 digits, and NaN give empty text.
    QTest::newRow("zero") << 0.0 << "";
    QTest::newRow("rounds to zero") << 0.4 << "";
    QTest::newRow("more than 16 digits") << 1e17 << "";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "";
}

void tst_Rates::voucherForm()
{
    QFETCH(double, amount);
    QFETCH(QString, expected);
    QCOMPARE(SharedInterface::NumToChar_rules(amount), expected);
}

QTEST_GUILESS_MAIN(tst_Rates)
#include "tst_rates.moc"
