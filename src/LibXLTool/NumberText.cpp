#include "LibXLTool/NumberText_p.h"

#include "LibXLTool/Workbook_p.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace xl {

namespace {
bool hasNonZero(const QString& s)
{
    for (QChar c : s)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}
} // namespace

QString fixedText(double v, int decimals)
{
    if (!std::isfinite(v))
        return QString();
    const bool negative = v < 0;
    // 15 significant digits: "d.ddddddddddddddde+XX".
    const QString e = QString::number(std::fabs(v), 'e', 14);
    const int ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(ePos + 1).toInt();
    // The value is 0.digits * 10^(exponent + 1).
    const int point = exponent + 1; // digits before the decimal point
    QString intPart, fracPart;
    if (point <= 0) {
        intPart = QStringLiteral("0");
        fracPart = QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        intPart = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        intPart = digits.left(point);
        fracPart = digits.mid(point);
    }
    while (fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    if (decimals >= 0) {
        if (fracPart.size() > decimals) {
            const bool up = fracPart.at(decimals) > QLatin1Char('4');
            fracPart.truncate(decimals);
            if (up) {
                // Carry through the fraction and into the integer part.
                QString all = intPart + fracPart;
                int i = all.size() - 1;
                for (; i >= 0; --i) {
                    if (all.at(i) == QLatin1Char('9')) {
                        all[i] = QLatin1Char('0');
                    } else {
                        all[i] = QChar(all.at(i).unicode() + 1);
                        break;
                    }
                }
                if (i < 0)
                    all.prepend(QLatin1Char('1'));
                intPart = all.left(all.size() - decimals);
                fracPart = all.right(decimals);
            }
        }
        fracPart += QString(decimals - fracPart.size(), QLatin1Char('0'));
    }
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    QString out = intPart;
    if (!fracPart.isEmpty())
        out += QLatin1Char('.') + fracPart;
    const bool zero = !hasNonZero(out);
    return negative && !zero ? QLatin1Char('-') + out : out;
}

namespace {

QString dateText(double v, bool date1904, bool timeOnly)
{
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = std::floor(v);
    qint64 ms = qint64(std::llround((v - days) * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        days += 1;
    }
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(ms));
    const QString time = t.toString(t.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
    if (timeOnly || (std::fabs(days) < 1 && ms))
        return time;
    if (std::fabs(days) > 3e6)
        return fixedText(v, -1);
    const QString date = epoch.addDays(qint64(days)).toString(QStringLiteral("yyyy-MM-dd"));
    return ms ? date + QLatin1Char(' ') + time : date;
}

// Splits a code into its sections at ";" outside quotes and escapes.
QStringList sections(const QString& code)
{
    QStringList out;
    QString cur;
    bool quote = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (quote) {
            quote = ch != QLatin1Char('"');
        } else if (ch == QLatin1Char('"')) {
            quote = true;
        } else if (ch == QLatin1Char('\\') && i + 1 < code.size()) {
            cur += ch;
            cur += code.at(++i);
            continue;
        } else if (ch == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += ch;
    }
    out << cur;
    return out;
}

QString group(const QString& intPart)
{
    QString out;
    const int n = intPart.size();
    for (int i = 0; i < n; ++i) {
        if (i && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += intPart.at(i);
    }
    return out;
}

QString customNumber(double v, const QString& fullCode)
{
    const QStringList secs = sections(fullCode);
    QString code = secs.value(0);
    double a = v;
    bool sign = v < 0;
    if (v < 0 && secs.size() > 1 && !secs.at(1).isEmpty()) {
        code = secs.at(1);
        a = -v;
        sign = false; // the negative section shows its own sign or parentheses
    } else if (v == 0 && secs.size() > 2 && !secs.at(2).isEmpty()) {
        code = secs.at(2);
    }
    if (sign)
        a = -v;

    QString prefix, suffix;
    int intZeros = 0, intDigits = 0, fracZeros = 0, fracHashes = 0, expDigits = 0;
    bool seenDigit = false, inFrac = false, grouping = false, percent = false, sci = false, text = false;
    int scaleCommas = 0;
    auto literal = [&](const QString& s) { (seenDigit ? suffix : prefix) += s; };
    for (int i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        const char c = ch.toLatin1();
        if (c == '"') {
            const int end = code.indexOf(QLatin1Char('"'), i + 1);
            literal(code.mid(i + 1, end < 0 ? -1 : end - i - 1));
            i = end < 0 ? code.size() : end;
        } else if (c == '\\' && i + 1 < code.size()) {
            literal(code.at(++i));
        } else if (c == '_' && i + 1 < code.size()) {
            ++i;
            literal(QStringLiteral(" "));
        } else if (c == '*' && i + 1 < code.size()) {
            ++i; // fill character: nothing in text
        } else if (c == '[') {
            const int end = code.indexOf(QLatin1Char(']'), i);
            const QString inner = code.mid(i + 1, end < 0 ? -1 : end - i - 1);
            if (inner.startsWith(QLatin1Char('$')))
                literal(inner.mid(1).section(QLatin1Char('-'), 0, 0));
            i = end < 0 ? code.size() : end;
        } else if ((c == 'E' || c == 'e') && i + 1 < code.size() &&
                   (code.at(i + 1) == QLatin1Char('+') || code.at(i + 1) == QLatin1Char('-')) && seenDigit) {
            sci = true;
            i += 1;
            while (i + 1 < code.size() && (code.at(i + 1) == QLatin1Char('0') || code.at(i + 1) == QLatin1Char('#'))) {
                ++expDigits;
                ++i;
            }
        } else if (c == '0' || c == '#' || c == '?') {
            if (!seenDigit && !prefix.isEmpty() && suffix.isEmpty()) {
            }
            seenDigit = true;
            if (!suffix.isEmpty() && !inFrac) {
                // Digits after literal text (as in "000-0000"): the text moves before the number's end.
                prefix += suffix;
                suffix.clear();
            }
            if (inFrac) {
                if (c == '0')
                    ++fracZeros;
                else
                    ++fracHashes;
            } else {
                ++intDigits;
                if (c == '0')
                    ++intZeros;
                if (scaleCommas) {
                    grouping = true;
                    scaleCommas = 0;
                }
            }
        } else if (c == '.' && !inFrac) {
            inFrac = true;
            seenDigit = true;
        } else if (c == ',') {
            if (seenDigit && !inFrac)
                ++scaleCommas; // grouping when more digits follow, scaling when not
        } else if (c == '%') {
            percent = true;
            literal(QStringLiteral("%"));
        } else if (c == '@') {
            text = true;
        } else {
            literal(QString(ch));
        }
    }
    if (!seenDigit && !text)
        return prefix + suffix; // a section of text only
    if (text && !seenDigit)
        return prefix + fixedText(v, -1) + suffix;
    if (percent)
        a *= 100;
    for (int k = 0; k < scaleCommas; ++k)
        a /= 1000;

    QString number;
    if (sci) {
        int exp = a == 0 ? 0 : int(std::floor(std::log10(std::fabs(a))));
        if (intDigits > 1 && intDigits > intZeros) // engineering forms such as ##0.0E+0
            exp = int(std::floor(double(exp) / intDigits)) * intDigits;
        double mant = a / std::pow(10.0, exp);
        QString m = fixedText(mant, fracZeros + fracHashes);
        if (m.startsWith(QStringLiteral("10")) && intDigits <= 1) {
            exp += 1;
            m = fixedText(mant / 10, fracZeros + fracHashes);
        }
        QString e = QString::number(std::abs(exp));
        while (e.size() < std::max(1, expDigits))
            e.prepend(QLatin1Char('0'));
        number = m + QStringLiteral("E") + (exp < 0 ? QStringLiteral("-") : QStringLiteral("+")) + e;
    } else {
        QString t = fixedText(a, fracZeros + fracHashes);
        QString intPart = t.section(QLatin1Char('.'), 0, 0);
        QString fracPart = t.section(QLatin1Char('.'), 1);
        bool neg = intPart.startsWith(QLatin1Char('-'));
        if (neg)
            intPart.remove(0, 1);
        while (fracPart.size() > fracZeros && fracPart.endsWith(QLatin1Char('0')))
            fracPart.chop(1);
        if (intPart == QLatin1String("0") && intZeros == 0)
            intPart.clear();
        while (intPart.size() < intZeros)
            intPart.prepend(QLatin1Char('0'));
        if (grouping)
            intPart = group(intPart);
        number = intPart;
        if (!fracPart.isEmpty())
            number += QLatin1Char('.') + fracPart;
        if (number.isEmpty())
            number = QStringLiteral("0");
        if (neg)
            number.prepend(QLatin1Char('-'));
    }
    if (sign && !number.startsWith(QLatin1Char('-')) && hasNonZero(number))
        number.prepend(QLatin1Char('-'));
    return prefix + number + suffix;
}

} // namespace

QString formatNumber(double v, int id, const QString& codeIn, bool isDate, bool date1904)
{
    if (!std::isfinite(v))
        return QString();
    if (isDate) {
        const bool timeOnly = (id >= 18 && id <= 21) || id == 45 || id == 46 || id == 47 ||
                              (!codeIn.isEmpty() && !codeIn.contains(QRegularExpression(QStringLiteral("[dDyY]"))) &&
                               !codeIn.contains(QStringLiteral("mmm")) && std::fabs(v) < 1);
        return dateText(v, date1904, timeOnly);
    }
    switch (id) {
    case 0:
    case 49:
        return fixedText(v, -1);
    case 1:
    case 3:
        return fixedText(v, 0);
    case 2:
    case 4:
        return fixedText(v, 2);
    default:
        break;
    }
    QString code = codeIn;
    code.remove(QStringLiteral("\\ ")); // escaped spaces are padding, not digits
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return fixedText(v, -1);
    return customNumber(v, code);
}

QString cellText(const Book& book, const Cell& c)
{
    switch (c.kind) {
    case CellKind::String:
    case CellKind::Error:
        return c.text;
    case CellKind::Boolean:
        return c.num != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellKind::Number: {
        const int id = c.fmt ? c.fmt->numFmt : 0;
        return formatNumber(c.num, id, book.numFmtCode(id), book.isDateFormat(id), book.date1904);
    }
    default:
        return QString();
    }
}

} // namespace xl
