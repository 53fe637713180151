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
    const long long keep = (long long)s.exponent + n + 1;  // digits at or above 10^-n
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
    const Shortest s = shortestOf(value);
    const int n = clampDecimals(decimals);
    bool exact = false;
    const std::string m = roundedDigits(s, n, &exact);
    if (exact)
        return value;
    if (allZero(m))
        return 0.0;
    std::string text = s.negative ? '-' + m : m;
    text += 'e';
    text += std::to_string(-n);
    double r = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), r);
    if (res.ec == std::errc::result_out_of_range)  // rounded up past the largest double
        return s.negative ? -HUGE_VAL : HUGE_VAL;
    return r;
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
