// Numeric rounding and display formatting.
//
// The rounding rule itself belongs to the service library (TranMiUtilAction);
// this file normalises values before they go there and formats what comes
// back. Without the service library every rounded value is 0, so display texts
// are empty and DzbFloatToStr answers "0".
#include "SharedInterface/SharedInterface.h"

#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/normalise_p.h"
#include "SharedInterface/readNumber_p.h"

#include <cmath>

int SharedInterface::mZcxXswIndex = 0;

namespace {

// Below this a rounded value is shown as empty text.
constexpr double kDisplayZero = 1e-9;

using si::normalise;

// Fixed notation with n decimals; a negative count is taken as 0 (the
// value has already been rounded to tens, hundreds, ... by then), and a count
// above si::kMaxDecimals as that many (Qt's formatting fails on counts near
// 2^30; a double has no decimal beyond the 1074th).
QString fixed(double value, int n)
{
    return QString::number(value, 'f', si::boundedDecimals(n));
}

// Equality of doubles as Qt's fuzzy compare: |a - b| * 1e12 <= min(|a|, |b|).
// Against zero only an exact zero is equal.
bool fuzzyEqual(double a, double b)
{
    return std::fabs(a - b) * 1000000000000. <= std::fmin(std::fabs(a), std::fabs(b));
}

} // namespace

/*!
  The display rounding: \a value normalised, rounded to \a n decimals by the
  service library and written in fixed notation with \a n decimals; trailing
  zeros after the point are removed (with a final point) unless \a keepZeros.
  A rounded value below 1e-9 in magnitude, and every value when the service
  library is missing, gives empty text.
*/
QString SharedInterface::Round(double value, int n, bool keepZeros)
{
    const double r = TranMiUtilAction::Instance()->RoundFloat(normalise(value), n);
    if (std::fabs(r) < kDisplayZero)
        return QString();
    QString s = fixed(r, n);
    if (!keepZeros && s.contains(QLatin1Char('.'))) {
        int end = s.size();
        while (end > 0 && s.at(end - 1) == QLatin1Char('0'))
            --end;
        if (end > 0 && s.at(end - 1) == QLatin1Char('.'))
            --end;
        s.truncate(end);
    }
    return s;
}

/*! Same as Round(double, int, bool). */
QString SharedInterface::FloatFormatToStr(double value, int n, bool keepZeros)
{
    return Round(value, n, keepZeros);
}

/*! Same as Round(double, int, bool). */
QString SharedInterface::RadixFormatToStr(double value, int n, bool keepZeros)
{
    return Round(value, n, keepZeros);
}

/*!
  Empty text for an exact zero (without asking the service library);
  otherwise Round(value, n, keepZeros).
*/
QString SharedInterface::FloatFormatToModelStr(double value, int n, bool keepZeros)
{
    if (fuzzyEqual(value, 0.0))
        return QString();
    return Round(value, n, keepZeros);
}

/*! \a value normalised and rounded to \a n decimals; 0.0 without the service library. */
double SharedInterface::Round(double value, int n)
{
    return TranMiUtilAction::Instance()->RoundFloat(normalise(value), n);
}

/*! As Round(double, int); the bool is not used. */
double SharedInterface::FloatFormatToFloat(double value, int n, bool)
{
    return TranMiUtilAction::Instance()->RoundFloat(normalise(value), n);
}

/*!
  \a text parsed as a number (0 when it is not one or overflows a double),
  normalised and rounded to \a n decimals; 0.0 without the service library.
  The bool is not used.
*/
double SharedInterface::FloatFormatToFloat(QString text, int n, bool)
{
    return TranMiUtilAction::Instance()->RoundFloat(normalise(si::readNumber(text)), n);
}

/*! Same as FloatFormatToFloat(QString, int, bool). */
double SharedInterface::StrToFloat(QString text, int n, bool flag)
{
    return FloatFormatToFloat(text, n, flag);
}

/*!
  \a text rounded to \a n decimals and written with exactly \a n decimals
  (zero reads "0.00" for n = 2, never empty text); a copy of \a fallback when
  the text is not a number.
*/
QString SharedInterface::Round(QString text, int n, const QString& fallback)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        return fallback;
    return fixed(Round(d, n), n);
}

/*! Round(double, int, bool) of \a text; a copy of \a fallback when it is not a number. */
QString SharedInterface::Round(QString text, int n, bool keepZeros, const QString& fallback)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        return fallback;
    return Round(d, n, keepZeros);
}

/*! The service library's rounded text of \a value; empty text without it. */
QString SharedInterface::RoundAsStr(double value, bool flag, int n)
{
    return TranMiUtilAction::Instance()->RoundAsStr(value, flag, n);
}

/*!
  The service library's rounded text of \a value with 6 decimals; \a i is
  passed on as the flag (non-zero = set), not as a number of decimals.
*/
QString SharedInterface::RoundAsStr(double value, int i)
{
    return TranMiUtilAction::Instance()->RoundAsStr(value, i != 0, 6);
}

/*!
  \a value rounded to \a n decimals as text without trailing zeros; "0" when
  the service library answers nothing (never empty text).
*/
QString SharedInterface::DzbFloatToStr(double value, int n)
{
    TranMiUtilAction* lib = TranMiUtilAction::Instance();
    const double r = lib->RoundFloat(normalise(value), n);
    const QString s = lib->RoundAsStr(r, false, n);
    return s.isEmpty() ? QStringLiteral("0") : s;
}

/*!
  \a text parsed as a number (0 when it is not one or overflows a double) in
  fixed notation with \a n decimals (at most 1000), by Qt's own formatting
  (no service library). The bool is not used.
*/
QString SharedInterface::StrFormatToStr(QString text, int n, bool)
{
    return fixed(si::readNumber(text), n);
}

/*! \a value with 15 significant digits ("0.3" for 0.1 + 0.2). */
QString SharedInterface::FloatToStr(double value)
{
    return QString::number(value, 'g', 15);
}

/*! \a value with \a precision significant digits (at most 1000). */
QString SharedInterface::FloatToStr(double value, int precision)
{
    return QString::number(value, 'g', si::boundedDecimals(precision));
}

/*! \a value with 15 significant digits; empty text for zero. */
QString SharedInterface::FloatToDisPlayStr(double value)
{
    const QString s = QString::number(value, 'g', 15);
    if (s == QLatin1String("0")) // also what -0.0 reads
        return QString();
    return s;
}

/*! \a value normalised to 15 significant digits. */
double SharedInterface::GjdToFloat(double value)
{
    return normalise(value);
}

/*!
  The number of significant decimals of \a value among the first ten (0 to
  10): 1.25 gives 2, 1/3 gives 10, 1e-11 gives 0. 0 for zero and for values
  that are not finite.
*/
int SharedInterface::GetYXXSW(double value)
{
    if (value == 0.0)
        return 0;
    const QString s = QString::number(value, 'f', 11);
    const int point = s.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    const QStringRef decimals = s.midRef(point + 1);
    for (int i = qMin(9, decimals.size() - 1); i >= 0; --i) {
        if (decimals.at(i) != QLatin1Char('0'))
            return i + 1;
    }
    return 0;
}

/*! floor(log10 |value|) of the normalised value by the service library; 0 without it. */
int SharedInterface::Exponent(double value)
{
    return TranMiUtilAction::Instance()->Exponent(normalise(value));
}

/*! The exponent of the number in \a text by the service library; 0 without it. */
int SharedInterface::Exponent0(QString text)
{
    return TranMiUtilAction::Instance()->Exponent0(text);
}

/*!
  True when the texts are equal, or when their numbers are equal within
  Qt's fuzzy tolerance. Texts that are not numbers, or overflow a double,
  count as 0, so two different words compare equal.
*/
bool SharedInterface::Compare(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return fuzzyEqual(si::readNumber(a), si::readNumber(b));
}

/*! \a text as a base-10 integer; 0 when it is not one. */
int SharedInterface::StrToInt(QString text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

/*! Same as StrToInt(). */
int SharedInterface::StrToQInt32(QString text)
{
    return StrToInt(text);
}

/*! \a text as a base-10 64-bit integer; 0 when it is not one. */
qint64 SharedInterface::StrToQInt64(QString text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? v : 0;
}

/*! \a text as a number; 0.0 when it is not one. */
double SharedInterface::getDoubleFromQString(QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0.0;
}

/*! Whether \a text contains "费率" (a rate). */
bool SharedInterface::FLContains(const QString& text)
{
    return text.contains(QStringLiteral("费率"));
}

/*! Always false. */
bool SharedInterface::IntIn(const int&)
{
    return false;
}

/*! Always false. */
bool SharedInterface::FloatIn(const double&)
{
    return false;
}

/*! Always false. */
bool SharedInterface::StrIn(const QString&)
{
    return false;
}

/*! Whether mZcxXswIndex is non-zero. */
bool SharedInterface::GetZcxXswIndex()
{
    return mZcxXswIndex != 0;
}

/*! Sets mZcxXswIndex (callers' flag, stored only). */
void SharedInterface::SetZcxXswIndex(int index)
{
    mZcxXswIndex = index;
}
