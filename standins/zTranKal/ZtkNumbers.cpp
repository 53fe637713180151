// Stand-in for the service library: the rounding rule.
//
// Pricing users expect the decimal value they read to be rounded, half away
// from zero: 2.675 -> 2.68 and 1.005 -> 1.01 although the nearest doubles lie
// just below those values. So the rule works on the shortest decimal text that
// reads back as the same double (what a user typed or was shown), never on the
// binary value.
#include "zTranKal.h"

#include "ZtkCommon.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Texts are capped at this many decimals either way; a double has no decimal
// digit below 10^-400, so larger counts change nothing but the padding.
constexpr int kMaxDecimals = 1000;

// The shortest decimal form of a finite, non-zero double: value =
// ±d1.d2d3…dk × 10^e.
struct Shortest
{
    bool negative = false;
    char digits[24] = {};
    int count = 0;
    int exponent = 0;
};

Shortest shortestOf(double v)
{
    Shortest s;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    if (p < end && *p == '-') {
        s.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && s.count < int(sizeof s.digits))
            s.digits[s.count++] = *p;
    }
    if (p < end && *p == 'e') {
        ++p;
        if (p < end && *p == '+')
            ++p;
        std::from_chars(p, end, s.exponent);
    }
    return s;
}

int clampDecimals(int n)
{
    return n < -kMaxDecimals ? -kMaxDecimals : (n > kMaxDecimals ? kMaxDecimals : n);
}

// Digits of the magnitude rounded half away from zero at the place 10^-n, as
// an integer M (value = M × 10^-n). exact is set when nothing was cut off.
std::string roundedDigits(const Shortest& s, int n, bool* exact)
{
    const long long keep = (long long)s.exponent + n + 1; // digits at or above 10^-n
    if (keep >= s.count) {
        *exact = true;
        std::string m(s.digits, size_t(s.count));
        m.append(size_t(keep - s.count), '0');
        return m;
    }
    *exact = false;
    if (keep < 0)
        return "0";
    if (keep == 0)
        return s.digits[0] >= '5' ? "1" : "0";
    std::string m(s.digits, size_t(keep));
    if (s.digits[keep] >= '5') {
        int i = int(m.size()) - 1;
        while (i >= 0 && m[size_t(i)] == '9')
            m[size_t(i--)] = '0';
        if (i < 0)
            m.insert(m.begin(), '1');
        else
            ++m[size_t(i)];
    }
    return m;
}

const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common case without decimal text. With P = 10^n exact, y = |v| * P lies
// within about one unit in the last place of d * P, where d is the shortest
// decimal form of v. Unless y is that close to a half, its side of the half
// is the side of d * P, so floor(y) or floor(y) + 1 is the rounded M, and
// M / P is the double nearest to M × 10^-n (one IEEE operation on exact
// operands). Near a half, or out of these ranges, the caller works on the
// decimal text instead.
bool quickRound(double value, int n, double* result)
{
    if (n < 0 || n > 22)
        return false;
    const double p = kPowersOfTen[n];
    const double y = std::fabs(value) * p;
    if (!(y < 0x1p52))
        return false;
    const double f = std::floor(y);
    const double fromHalf = y - f - 0.5;
    if (std::fabs(fromHalf) <= y * 0x1p-50 + 0x1p-1070)
        return false;
    const double m = fromHalf > 0 ? f + 1 : f;
    const double r = m / p;
    *result = m == 0 ? 0.0 : (value < 0 ? -r : r);
    return true;
}

bool allZero(const std::string& m)
{
    return m.find_first_not_of('0') == std::string::npos;
}

// M × 10^-n as text: with exactly n decimals, or with trailing zeros removed.
std::string decimalText(bool negative, std::string m, int n, bool exactlyN)
{
    const bool zero = allZero(m);
    std::string t;
    if (n <= 0) {
        t = zero ? std::string("0") : m.append(size_t(-n), '0');
    } else {
        if (m.size() <= size_t(n))
            m.insert(0, size_t(n) + 1 - m.size(), '0');
        t = m.substr(0, m.size() - size_t(n)) + '.' + m.substr(m.size() - size_t(n));
        if (!exactlyN) {
            while (t.back() == '0')
                t.pop_back();
            if (t.back() == '.')
                t.pop_back();
        }
    }
    return negative && !zero ? '-' + t : t;
}

} // namespace

extern "C" {

/* value rounded to decimals places, half away from zero on the shortest
 * decimal form of value. Negative decimals round to tens, hundreds, ...
 * Zero, infinities and NaN come back unchanged; a result of zero is +0.0. */
double RoundFloat(double value, int decimals)
{
    if (value == 0.0 || !std::isfinite(value))
        return value;
    const int n = clampDecimals(decimals);
    double quick = 0.0;
    if (quickRound(value, n, &quick))
        return quick;
    const Shortest s = shortestOf(value);
    const long long keep = (long long)s.exponent + n + 1; // digits at or above 10^-n
    if (keep >= s.count)
        return value; // nothing to cut off
    if (keep < 0 || (keep == 0 && s.digits[0] < '5'))
        return 0.0;
    // The kept digits as an integer M, rounded up when the first digit cut off
    // is 5 or more; the result is M × 10^-n.
    unsigned long long m = 0;
    for (long long i = 0; i < keep; ++i)
        m = m * 10 + unsigned(s.digits[i] - '0');
    if (s.digits[keep] >= '5')
        ++m;
    if (m == 0)
        return 0.0;
    double r;
    if (m < (1ull << 53) && n >= -22 && n <= 22) {
        // Both operands are exact doubles, so one IEEE operation gives the
        // double nearest to M × 10^-n.
        r = n >= 0 ? double(m) / kPowersOfTen[n] : double(m) * kPowersOfTen[-n];
    } else {
        char text[48];
        char* end = std::to_chars(text, text + 24, m).ptr;
        *end++ = 'e';
        end = std::to_chars(end, text + sizeof text, -n).ptr;
        r = 0.0;
        const auto res = std::from_chars(text, end, r);
        if (res.ec == std::errc::result_out_of_range) // rounded up past the largest double
            r = HUGE_VAL;
    }
    return s.negative ? -r : r;
}

/* The same rounding as text: flag 1 = exactly decimals places ("2.50"),
 * flag 0 = trailing zeros removed ("2.5", "3"). Never "-0". Non-finite values
 * answer empty text. */
int RoundAsStr(double value, int flag, int decimals, char** out)
{
    if (!std::isfinite(value))
        return 0;
    const int n = clampDecimals(decimals);
    std::string text;
    if (value == 0.0) {
        text = decimalText(false, "0", n, flag != 0);
    } else {
        const Shortest s = shortestOf(value);
        bool exact = false;
        text = decimalText(s.negative, roundedDigits(s, n, &exact), n, flag != 0);
    }
    return ztk::giveText(QByteArray(text.data(), int(text.size())), out);
}

/* floor(log10 |value|) of the decimal value: the exponent of its shortest
 * scientific form. 0 for 0, infinities and NaN. */
int Exponent(double value)
{
    if (value == 0.0 || !std::isfinite(value))
        return 0;
    return shortestOf(value).exponent;
}

/* Exponent of the number written in text (surrounding white space allowed);
 * 0 when the text is not a finite number. */
int Exponent0(const char* text, ptrdiff_t len)
{
    bool ok = false;
    const double v = ztk::textArg(text, len).toDouble(&ok);
    return ok ? Exponent(v) : 0;
}

} // extern "C"
