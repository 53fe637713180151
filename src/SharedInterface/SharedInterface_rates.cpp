// Rates, units, formula text and amounts in capital numerals.
#include "SharedInterface/SharedInterface.h"

#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/normalise_p.h"
#include "SharedInterface/readNumber_p.h"

#include <QPair>
#include <QVector>

#include <cmath>

namespace {

const QChar kPercent(0x0025);  // %
const QChar kPerMille(0x2030); // ‰

// Digits, index 0 to 9.
const QString& digitChars()
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    return digits;
}

// Position units of NumToChar_ and NumToChar_YN, 18 positions from the
// highest (thousands of trillions) down to 分 (hundredths).
const QString& amountUnits()
{
    static const QString units = QStringLiteral("仟佰拾万仟佰拾亿仟佰拾万仟佰拾元角分");
    return units;
}

// Position units of NumToChar_rules from the lowest position upward.
const QStringList& formUnits()
{
    static const QStringList units = {
        QStringLiteral("元"),     QStringLiteral("拾"),       QStringLiteral("佰"),       QStringLiteral("仟"),
        QStringLiteral("万"),     QStringLiteral("拾(万)"),   QStringLiteral("佰(万)"),   QStringLiteral("仟(万)"),
        QStringLiteral("亿"),     QStringLiteral("拾(亿)"),   QStringLiteral("佰(亿)"),   QStringLiteral("仟(亿)"),
        QStringLiteral("万(亿)"), QStringLiteral("拾万(亿)"), QStringLiteral("佰万(亿)"), QStringLiteral("仟万(亿)"),
    };
    return units;
}

using Rows = QVector<QPair<QString, QString>>;

// The clean-up rows of the amount writers; the two differ in rows 7 and 8,
// where a zero group follows 万 or 亿.
Rows cleanUpRows(bool yn)
{
    return {
        {QStringLiteral("零分"), QStringLiteral("零")},
        {QStringLiteral("零角"), QStringLiteral("零")},
        {QStringLiteral("零元"), QStringLiteral("元")},
        {QStringLiteral("零拾"), QStringLiteral("零")},
        {QStringLiteral("零佰"), QStringLiteral("零")},
        {QStringLiteral("零仟"), QStringLiteral("零")},
        {QStringLiteral("零万"), yn ? QStringLiteral("万") : QStringLiteral("万零")},
        {QStringLiteral("零亿"), yn ? QStringLiteral("亿") : QStringLiteral("亿零")},
        {QStringLiteral("亿万"), QStringLiteral("亿")},
        {QStringLiteral("拾万零"), QStringLiteral("拾万")},
        {QStringLiteral("零零零"), QStringLiteral("零")},
        {QStringLiteral("零零"), QStringLiteral("零")},
        {QStringLiteral("零万"), QStringLiteral("万")},
        {QStringLiteral("零亿"), QStringLiteral("亿")},
        {QStringLiteral("亿万"), QStringLiteral("亿")},
        {QStringLiteral("零元"), QStringLiteral("元")},
    };
}

const Rows& plainRows()
{
    static const Rows rows = cleanUpRows(false);
    return rows;
}

const Rows& ynRows()
{
    static const Rows rows = cleanUpRows(true);
    return rows;
}

using si::normalise;

// The rate number written before its % or ‰ sign (0 when it is not a number
// or overflows a double), and the sign's divisor; divisor 0 when the text
// carries neither sign.
double rateNumber(QString text, double* divisor)
{
    if (text.contains(kPercent)) {
        *divisor = 100.0;
        return si::readNumber(text.remove(kPercent));
    }
    if (text.contains(kPerMille)) {
        *divisor = 1000.0;
        return si::readNumber(text.remove(kPerMille));
    }
    *divisor = 0.0;
    return 0.0;
}

// The largest amount the writers can spell: 16 integer digits.
constexpr double kAmountLimit = 1e16;

// The amount writers' common body; rows is the writer's clean-up column and
// jiaoCloses tells whether a text ending with 角 needs no closing word.
QString amountInWords(double amount, const Rows& rows, bool jiaoCloses)
{
    if (!std::isfinite(amount))
        return QString();
    QString sign;
    if (amount < 0) {
        sign = QStringLiteral("负");
        amount = -amount;
    }
    const double cents = TranMiUtilAction::Instance()->RoundFloat(normalise(amount * 100), 0);
    if (!(cents < kAmountLimit * 100))
        return QString(); // more digits than positions
    const QString digits = QString::number(cents, 'f', 0).rightJustified(18, QLatin1Char(' '));
    const QString& units = amountUnits();
    QString text;
    for (int i = 0; i < 18; ++i) {
        const QChar c = digits.at(i);
        if (c.isDigit()) {
            text += digitChars().at(c.digitValue());
            text += units.at(i);
        }
    }
    for (const auto& row : rows)
        text.replace(row.first, row.second);
    if (text.endsWith(QStringLiteral("零")))
        text.chop(1);
    if (text.isEmpty())
        return QString(); // nothing to write, not even the sign
    if (!text.endsWith(QStringLiteral("分")) && !(jiaoCloses && text.endsWith(QStringLiteral("角"))))
        text += QStringLiteral("整");
    return sign + text;
}

} // namespace

/*!
  The value of a rate text: the number before "%" divided by 100, or before
  "‰" divided by 1000; 0.0 when the text carries neither sign or the number
  does not parse or overflows a double.
*/
double SharedInterface::GetRateValue(QString text)
{
    double divisor = 0.0;
    const double v = rateNumber(text, &divisor);
    return divisor > 0 ? v / divisor : 0.0;
}

/*! Same as GetRateValue(). */
double SharedInterface::RateStrToFloat(QString text)
{
    return GetRateValue(text);
}

/*!
  The number written before the "%" or "‰" sign ("5%" gives 5); 0.0 without a
  sign, or when the number does not parse or overflows a double.
*/
double SharedInterface::GetRateRealValue(QString text)
{
    double divisor = 0.0;
    return rateNumber(text, &divisor);
}

/*! \a text without its "%" signs, else without its "‰" signs, else unchanged. */
QString SharedInterface::GetRateStrValue(QString text)
{
    if (text.contains(kPercent))
        return text.remove(kPercent);
    if (text.contains(kPerMille))
        return text.remove(kPerMille);
    return text;
}

/*!
  Normalises a rate text in place: surrounding white space goes, the number
  is written with 6 significant digits and a final "%" or "‰" is kept
  (" 3.000% " becomes "3%"). Empty text, or a sign alone, is accepted as it
  is. Returns false, leaving \a text unchanged, when the number does not parse.
*/
bool SharedInterface::RateFormatExpre(QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    QString suffix;
    if (t.endsWith(kPercent) || t.endsWith(kPerMille)) {
        suffix = t.right(1);
        t.chop(1);
        if (t.isEmpty())
            return true;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok)
        return false;
    text = QString::number(d, 'g', 6) + suffix;
    return true;
}

/*!
  Splits a unit into its letters and its digits: returns \a unit without its
  digits ("100t" gives "t") and sets \a numberPart to \a unit with every
  occurrence of that result cut out ("100"). Only digits leave the unit; when
  what is left does not occur in one piece ("12.5kg" leaves ".kg"),
  \a numberPart keeps the whole unit.
*/
QString SharedInterface::DwToJbDw(const QString& unit, QString& numberPart)
{
    QString rest = unit;
    numberPart.clear();
    // One pass removes the first occurrence of each digit; a unit of n
    // characters needs at most n passes that remove something and one more
    // that finds nothing.
    for (int pass = 0; pass <= unit.size(); ++pass) {
        bool removed = false;
        for (char d = '0'; d <= '9'; ++d) {
            const int at = rest.indexOf(QLatin1Char(d));
            if (at >= 0) {
                rest.remove(at, 1);
                removed = true;
            }
        }
        if (!removed) {
            numberPart = unit;
            if (!rest.isEmpty())
                numberPart.remove(rest);
            return rest;
        }
    }
    return QString();
}

/*! \a unit for printing: "m2" becomes "㎡" and "m3" becomes "m³". */
QString SharedInterface::DwToPrintDw(const QString& unit)
{
    QString s = unit;
    s.replace(QStringLiteral("m2"), QStringLiteral("㎡"));
    s.replace(QStringLiteral("m3"), QStringLiteral("m³"));
    return s;
}

/*!
  A formula as typed, normalised: spaces (also ideographic) removed,
  full-width brackets and operators and "×" made ASCII, "--" made "+" and
  repeated "+" collapsed.
*/
QString SharedInterface::ReplaceFormulaItem(QString formula)
{
    formula.remove(QLatin1Char(' '));
    formula.remove(QChar(0x3000));
    formula.replace(QChar(0xFF08), QLatin1Char('('));
    formula.replace(QChar(0xFF09), QLatin1Char(')'));
    formula.replace(QChar(0xFF0B), QLatin1Char('+'));
    formula.replace(QChar(0xFF0D), QLatin1Char('-'));
    formula.replace(QChar(0x00D7), QLatin1Char('*'));
    formula.replace(QChar(0xFF0F), QLatin1Char('/'));
    while (formula.contains(QLatin1String("--")))
        formula.replace(QLatin1String("--"), QLatin1String("+"));
    while (formula.contains(QLatin1String("++")))
        formula.replace(QLatin1String("++"), QLatin1String("+"));
    return formula;
}

/*!
  Classifies a bracketed text: \a kind 1 for "<…>", 2 for "{…}", 3 for
  "[…]", and \a text becomes the part inside; otherwise kind 0 and the text
  stays. False only for empty text (kind untouched).
*/
bool SharedInterface::ZBGsfx(QString& text, int& kind)
{
    if (text.isEmpty())
        return false;
    kind = 0;
    if (text.startsWith(QLatin1Char('<')) && text.endsWith(QLatin1Char('>')))
        kind = 1;
    else if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')))
        kind = 2;
    else if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        kind = 3;
    if (kind != 0)
        text = text.mid(1, text.size() - 2);
    return true;
}

/*!
  The altitude band of a height in metres ("≤2000m" … "4500m<h≤5000m", the
  last band also above 5000 m); the text itself when it is not a number.
*/
QString SharedInterface::GetAltitudeExplain(QString height)
{
    bool ok = false;
    const double h = height.toDouble(&ok);
    if (!ok)
        return height;
    if (h <= 2000)
        return QStringLiteral("≤2000m");
    if (h <= 2500)
        return QStringLiteral("2000m<h≤2500m");
    if (h <= 3000)
        return QStringLiteral("2500m<h≤3000m");
    if (h <= 3500)
        return QStringLiteral("3000m<h≤3500m");
    if (h <= 4000)
        return QStringLiteral("3500m<h≤4000m");
    if (h <= 4500)
        return QStringLiteral("4000m<h≤4500m");
    return QStringLiteral("4500m<h≤5000m");
}

/*!
  The project scopes of \a bits joined by ",": "全部" for 0; empty text
  when only bits above 5 are set.
*/
QString SharedInterface::GetSpcpByBit(int bits)
{
    if (bits == 0)
        return QStringLiteral("全部");
    static const QStringList names = {QStringLiteral("预算"), QStringLiteral("总承包"), QStringLiteral("全过程"),
                                      QStringLiteral("结算"), QStringLiteral("估算"),   QStringLiteral("成本造价")};
    QStringList set;
    for (int i = 0; i < names.size(); ++i) {
        if (bits & (1 << i))
            set << names.at(i);
    }
    return set.join(QLatin1Char(','));
}

/*!
  The amount in capital numerals with 角 and 分, closed by "整" unless it
  ends with 分 ("壹佰元整", "壹元伍角整", "伍分"); "负" in front of a
  negative amount. Empty text for an amount that rounds to zero, for amounts
  of 10^16 and more, for values that are not finite, and for every amount
  when the service library is missing.
*/
QString SharedInterface::NumToChar_(double amount)
{
    return amountInWords(amount, plainRows(), false);
}

/*!
  As NumToChar_, without the zero after 万 or 亿 ("壹佰万伍仟元整") and
  without "整" after 角 ("壹元伍角").
*/
QString SharedInterface::NumToChar_YN(double amount)
{
    return amountInWords(amount, ynRows(), true);
}

/*!
  The whole-yuan amount in the fixed positions of printed vouchers: every
  position from 拾(亿) (or higher) down to 元 is written, empty ones as 零
  (1234 gives "零拾(亿)零亿…壹仟贰佰叁拾肆元"). Empty text when the amount
  rounds to zero or the service library is missing; amounts of more than 16
  digits are handed to NumToChar_.
*/
QString SharedInterface::NumToChar_rules(double amount)
{
    if (!std::isfinite(amount))
        return QString();
    const double original = amount;
    QString sign;
    if (amount < 0) {
        sign = QStringLiteral("负");
        amount = -amount;
    }
    QString s = QString::number(TranMiUtilAction::Instance()->RoundFloat(normalise(amount), 0), 'f', 0);
    if (s == QLatin1String("0"))
        return QString();
    if (s.size() < 10)
        s = s.rightJustified(10, QLatin1Char(' '));
    if (s.size() > 16)
        return NumToChar_(original);
    const QStringList& units = formUnits();
    const int n = s.size();
    QString text;
    for (int i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        text += c.isDigit() ? digitChars().at(c.digitValue()) : digitChars().at(0);
        text += units.at(n - i - 1);
    }
    return sign + text;
}
