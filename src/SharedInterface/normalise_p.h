#pragma once
// Internal: the value normalisation applied before a value is rounded.

#include <QString>

#include <charconv>
#include <cmath>

namespace si {

// The number obtained by writing value with 15 significant digits and reading
// it back, exactly as QString::number(value, 'g', 15).toDouble(): drops binary
// noise such as 0.1 + 0.2 -> 0.3.
//
// Qt's text round trip is the slowest step of every rounding, so the same
// result is reached more directly:
//  - when the shortest text that reads back as value has at most 15
//    significant digits, writing value with 15 digits gives that same text,
//    and the value comes back unchanged;
//  - otherwise both std::to_chars and Qt round the exact binary value to 15
//    digits correctly, and differ only on an exact tie (Qt rounds it away from
//    zero, to_chars to even). A tie needs a value whose exact decimal form has
//    16 digits ending in 5, and then that is its shortest text; only such
//    values take Qt's own round trip.
inline double normalise(double value)
{
    if (!std::isfinite(value))
        return value;
    char buf[48];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    int digits = 0;
    char last = '0';
    for (const char* p = buf; p < res.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            ++digits;
            last = *p;
        }
    }
    if (digits <= 15)
        return value;
    if (digits == 16 && last == '5')
        return QString::number(value, 'g', 15).toDouble();
    res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    double out = value;
    if (std::from_chars(buf, res.ptr, out).ec != std::errc())
        return QString::number(value, 'g', 15).toDouble(); // out of range: as Qt reads it
    return out;
}

} // namespace si
