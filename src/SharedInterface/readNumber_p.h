#pragma once
// Internal: how the number helpers read number texts and bound decimal counts.

#include <QString>

namespace si {

// The most decimals (or significant digits) a number is written with, as the
// service library caps them: a double has no decimal beyond the 1074th, and
// Qt's formatting fails on counts near 2^30.
constexpr int kMaxDecimals = 1000;

// n bounded to 0 .. kMaxDecimals.
inline int boundedDecimals(int n)
{
    return n < 0 ? 0 : (n > kMaxDecimals ? kMaxDecimals : n);
}

// text as a number; 0 when Qt does not read it as one, which includes text
// whose value overflows a double ("1e400"), read as infinity otherwise.
inline double readNumber(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace si
