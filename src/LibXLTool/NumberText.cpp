/*
 * Turns a cell's number into the text its number format shows. makeNumFormat parses a format id
 * and code once into a NumFormat of kind General, Fixed, Date or Custom; Book::numFormat keeps one
 * per id, and formatNumber sends a value to generalText, fixedText, dateText or customText by that
 * kind. A Custom format holds up to three Sections of tokens from parseSection; customText picks
 * one by the value's sign or by the sections' conditions and writes it with renderNumber or
 * renderFraction. Every digit string comes from decimalDigits, which rounds the value's 15
 * significant digits into fixed Digits buffers. cellText is the entry point for one cell.
 */
#include "LibXLTool/NumberText_p.h"

#include "LibXLTool/Workbook_p.h"

#include <QDate>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace xl {

namespace {

// The parts of a section of a number format code, in the order they show.
enum class Tok : uint8_t {
    Lit,     // literal text
    Int,     // a digit place before the decimal point
    Frac,    // a digit place after it
    Point,   // the decimal point
    ExpMark, // "E+" or "E-"
    Exp,     // a digit place of the exponent
    Num,     // a digit place of a fraction's numerator
    Slash,   // the fraction bar
    Den,     // a digit place of the denominator, or (text set) a fixed denominator
    Sep,     // literal text between the whole number and a fraction
    General, // the number as General shows it ("General", or "@" in a number section)
};

// One piece of a parsed section: ph holds the placeholder character of a digit place, and text
// holds literal text, a separator or the digits of a fixed denominator.
struct Token
{
    Tok t = Tok::Lit;
    char ph = 0; // '0', '#' or '?' for digit places
    QString text;
};

// Elapsed shows total hours that may pass 24 (a bracketed [h], [m] or [s]); Date shows only the
// day, Time only the clock, and DateTime both.
enum class DateKind : uint8_t { Date, Time, DateTime, Elapsed };

// One ";"-separated part of a custom code, built by parseSection and read token by token by
// renderNumber or renderFraction.
struct Section
{
    std::vector<Token> toks;
    bool cond = false; // [>100] and the like
    int condOp = 0;    // 0 =, 1 <>, 2 <, 3 <=, 4 >, 5 >=
    double condValue = 0;
    bool number = false; // shows the number (digit places or General)
    bool grouping = false;
    bool sci = false, expPlus = false, engineering = false;
    bool fraction = false, wholePart = false, fractionSpaces = false;
    bool hasQFrac = false;
    // "0.0,," ends with two commas after a place, so scale is 2 and 1234567 is divided by 10^6 and
    // shows "1.2".
    int scale = 0;   // thousands divided away by trailing commas
    int percent = 0; // times 100 for each "%"
    // Counts of digit places per area; nExpZeros counts only the '0' places of the exponent, the
    // least number of exponent digits shown.
    int nInt = 0, nFrac = 0, nExpZeros = 0, nNum = 0, nDen = 0;
    // Set only when the bar is followed by digits ("?/8" gives 8); 0 when denominator places
    // follow instead.
    long long fixedDen = 0;
};

} // namespace

// A parsed number format, shared and cached per id by Book::numFormat.
struct NumFormat
{
    // Fixed is written by fixedText, without group separators; Custom is the only kind that uses
    // sections.
    enum Kind : uint8_t { General, Fixed, Custom, Date } kind = General;
    int decimals = 0; // Fixed
    DateKind date = DateKind::Date;
    int secDecimals = 0; // digits of a second shown ("ss.00")
    bool conditions = false;
    std::vector<Section> sections; // the number sections, at most three
};

namespace {

// Decimal digits in place: a number's text is built without the heap.
class Digits
{
public:
    static constexpr size_t kMax = 400; // 309 whole digits, or 15 significant ones 323 places after the point
    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    // Reading past the end gives '0', so a place beyond the stored digits reads as a zero digit.
    char operator[](size_t i) const { return i < n ? b[i] : '0'; }
    const char* data() const { return b; }
    void clear() { n = 0; }
    // Characters beyond kMax are dropped, so the buffer never grows past its fixed size.
    void push(char c)
    {
        if (n < kMax)
            b[n++] = c;
    }
    void append(const char* p, size_t k)
    {
        while (k--)
            push(*p++);
    }
    void fill(size_t k, char c)
    {
        while (k-- && n < kMax)
            b[n++] = c;
    }

private:
    char b[kMax];
    size_t n = 0;
};

// |v| as decimal digits: its 15 significant digits, then rounded half away
// from zero at decimals places (decimals < 0 keeps every significant digit).
// ip gets the integer digits without leading zeros ("" for 0), fp exactly
// decimals digits (for decimals < 0 the significant ones).
void decimalDigits(double v, int decimals, Digits& ip, Digits& fp)
{
    ip.clear();
    fp.clear();
    // The cap leaves room in fp for the padding zeros added below.
    decimals = std::min(decimals, int(Digits::kMax) - 20);
    const double a = std::fabs(v);
    // Zero and non-finite values have no significant digits: ip stays empty and fp is only the
    // padding zeros.
    if (a == 0 || !std::isfinite(a)) {
        if (decimals > 0)
            fp.fill(size_t(decimals), '0');
        return;
    }
    char buf[48];
    // Precision 14 in scientific form gives one digit before the point and 14 after, the 15
    // significant digits.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific, 14);
    *res.ptr = 0;
    // buf holds "d.ddddddddddddddde+XX": the digits go to sig[1..15], sig[0]
    // is room for a carry.
    char sig[17];
    sig[1] = buf[0];
    std::memcpy(sig + 2, buf + 2, 14);
    char* s = sig + 1;
    int ns = 15;
    const char* e = std::strchr(buf, 'e');
    // For 0.05 the text ends "e-02", so point is -1: the first significant digit sits one place
    // after the decimal point.
    int point = (e ? std::atoi(e + 1) : 0) + 1; // digits of s before the decimal point
    // Trailing zeros are dropped so that the layout below and the rounding see only real digits.
    while (ns > 0 && s[ns - 1] == '0')
        --ns;
    if (decimals >= 0) {
        // For 2.5 with 0 decimals: s is "25", point 1, keep 1; s[1] is '5', so s becomes "3" and
        // the result is ip "3", fp "".
        const int keep = point + decimals;
        if (keep < 0) {
            ns = 0;
        } else if (keep < ns) {
            const bool up = s[keep] >= '5';
            ns = keep;
            // Carry: 9.96 at 1 decimal keeps "99", rounds up, all nines become zeros and a '1'
            // goes into sig[0], so s is "100" with point 2, giving ip "10" and fp "0".
            if (up) {
                int i = ns - 1;
                while (i >= 0 && s[i] == '9')
                    s[i--] = '0';
                if (i >= 0) {
                    ++s[i];
                } else {
                    *--s = '1';
                    ++ns;
                    ++point;
                }
            }
            while (ns > 0 && s[ns - 1] == '0')
                --ns;
        }
    }
    // Three layouts: 0.05 gives fp "05" (leading zeros, then digits); 1200 gives ip "12" plus
    // "00"; 12.5 splits into ip "12" and fp "5".
    if (ns > 0) {
        if (point <= 0) {
            fp.fill(size_t(-point), '0');
            fp.append(s, size_t(ns));
        } else if (point >= ns) {
            ip.append(s, size_t(ns));
            ip.fill(size_t(point - ns), '0');
        } else {
            ip.append(s, size_t(point));
            fp.append(s + point, size_t(ns - point));
        }
    }
    // Pads fp to exactly decimals digits, so 1.5 at 3 decimals gives fp "500".
    if (decimals >= 0 && int(fp.size()) < decimals)
        fp.fill(size_t(decimals) - fp.size(), '0');
}

// True when a digit 1 to 9 appears; used to leave the minus sign off values that show only zeros.
bool anyNonZero(const Digits& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] >= '1' && s[i] <= '9')
            return true;
    return false;
}

// The number as General shows it: 3.0 gives "3", 0.1 + 0.2 gives "0.3" after 15-digit rounding,
// and a negative value keeps its "-".
QString generalText(double v)
{
    const double a = std::fabs(v);
    // Whole values below 1e15 print as integers and need no rounding.
    if (v == std::floor(v) && a < 1e15)
        return QString::number(qlonglong(v));
    if (a >= 1e-4 && a < 1e15) {
        // 15 significant digits without exponent: what "%.15g" writes here.
        char buf[40];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        // The shortest 15-digit form is used only when it has no exponent; otherwise the code
        // falls through to fixedText.
        if (res.ec == std::errc() && !std::memchr(buf, 'e', size_t(res.ptr - buf)))
            return QString::fromLatin1(buf, int(res.ptr - buf));
    }
    // Very small or large values print in full without exponent: 1e-5 gives "0.00001" and 1e20 a 1
    // with twenty zeros.
    return fixedText(v, -1);
}

// ---- dates and times ----

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// h:mm:ss of units (10^-decimals seconds), hours at least two digits.
QString clockText(qint64 units, int decimals, qint64 perSecond)
{
    // units counts tenths, hundredths or thousandths of a second by decimals; 3725 units at
    // perSecond 1 give "01:02:05", and hours are capped so the int conversion cannot overflow.
    const qint64 seconds = units / perSecond;
    QString out = twoDigits(int(std::min<qint64>(seconds / 3600, 2000000000))) + QLatin1Char(':') +
                  twoDigits(int(seconds / 60 % 60)) + QLatin1Char(':') + twoDigits(int(seconds % 60));
    if (decimals > 0)
        out += QLatin1Char('.') + QString::number(units % perSecond).rightJustified(decimals, QLatin1Char('0'));
    return out;
}

// The date of a serial day number; empty when no calendar date shows it.
QString dayText(qint64 days, bool date1904)
{
    // In the 1900 system serial 60 is a day the QDate calendar lacks, so its text is written out
    // here.
    if (!date1904 && days == 60)
        return QStringLiteral("1900-02-29"); // the day the 1900 date system counts
    QDate d;
    // Below serial 60 the count starts one day later to absorb that extra day: serial 59 gives
    // 1900-02-28 and serial 61 gives 1900-03-01.
    if (date1904)
        d = QDate(1904, 1, 1).addDays(days);
    else if (days < 60)
        d = QDate(1899, 12, 31).addDays(days); // serial 1 is 1900-01-01
    else
        d = QDate(1899, 12, 30).addDays(days);
    // Years outside 1 to 9999 give an empty text, and the callers then fall back to General.
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return QString();
    int y = 0, m = 0, dd = 0;
    d.getDate(&y, &m, &dd);
    return QString::number(y).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + twoDigits(m) + QLatin1Char('-') +
           twoDigits(dd);
}

QString dateText(double v, const NumFormat& f, bool date1904)
{
    // Second decimals are capped at three, so perSecond is 1, 10, 100 or 1000 and perDay fits in
    // qint64.
    const int dec = std::min(f.secDecimals, 3);
    qint64 perSecond = 1;
    for (int i = 0; i < dec; ++i)
        perSecond *= 10;
    const qint64 perDay = 86400 * perSecond;
    // Beyond this size no four-digit year can show the value, so it is written as General instead.
    if (std::fabs(v) > 3e6) // past the year 9999
        return generalText(v);
    if (f.date == DateKind::Elapsed) {
        // Elapsed time counts from zero without a calendar: 1.5 days gives 129600 seconds, shown
        // as "36:00:00"; the "-" appears only when some unit is left after rounding.
        const qint64 units = std::llround(std::fabs(v) * double(perDay));
        return (v < 0 && units ? QStringLiteral("-") : QString()) + clockText(units, dec, perSecond);
    }
    // A DateTime value below one day has no date part, so only its clock is shown.
    const bool timeOnly = f.date == DateKind::Time || (f.date == DateKind::DateTime && std::fabs(v) < 1);
    if (timeOnly) {
        qint64 units = std::llround((v - std::floor(v)) * double(perDay));
        // Rounding can reach a full day (0.99999999 gives 86400 seconds), which wraps to
        // "00:00:00".
        if (units >= perDay)
            units -= perDay;
        return clockText(units, dec, perSecond);
    }
    if (f.date == DateKind::Date) {
        const QString d = dayText(qint64(std::floor(v)), date1904);
        return d.isEmpty() ? generalText(v) : d;
    }
    // Rounds the whole value once so that a clock that rounds up to midnight carries into the next
    // day; for -1.25 the truncating division gives days -1 and rest -21600, corrected to days -2
    // and rest 64800 ("18:00:00").
    const qint64 units = std::llround(v * double(perDay));
    qint64 days = units / perDay, rest = units % perDay;
    if (rest < 0) {
        rest += perDay;
        --days;
    }
    const QString d = dayText(days, date1904);
    return d.isEmpty() ? generalText(v) : d + QLatin1Char(' ') + clockText(rest, dec, perSecond);
}

// What a date format shows, from the letters of its first section.
DateKind dateKind(const QString& code, int& secDecimals)
{
    // afterHour records that the last date or time letter was an hour, which makes a following "m"
    // or "mm" a minute.
    bool hasDate = false, hasTime = false, elapsed = false, afterHour = false;
    const int n = code.size();
    auto lower = [&](int i) { return code.at(i).toLower().toLatin1(); };
    // The next date or time letter after i, outside quoted text.
    auto nextLetter = [&](int i) {
        for (; i < n; ++i) {
            const char c = lower(i);
            if (c == '"') {
                const int end = code.indexOf(QLatin1Char('"'), i + 1);
                if (end < 0)
                    return char(0);
                i = end;
            } else if (c == '\\' || c == '_' || c == '*') {
                ++i;
            } else if (c == ';') {
                return char(0);
            } else if (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') {
                return c;
            }
        }
        return char(0);
    };
    for (int i = 0; i < n; ++i) {
        const char c = lower(i);
        if (c == ';')
            break;
        if (c == '"') {
            const int end = code.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                break;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const int end = code.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                break;
            // A bracket holding only one repeated letter among h, m and s ([h], [mm], [ss]) marks
            // elapsed time; only [h] makes a later "mm" a minute.
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (!inner.isEmpty() && QStringLiteral("hms").contains(inner.at(0)) &&
                inner.count(inner.at(0)) == inner.size()) {
                elapsed = hasTime = true;
                afterHour = inner.at(0) == QLatin1Char('h');
            }
            i = end;
        } else if (code.midRef(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            hasTime = true;
            i += 4;
        } else if (code.midRef(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            hasTime = true;
            i += 2;
        } else if (c == 'y' || c == 'd') {
            hasDate = true;
            afterHour = false;
        } else if (c == 'h') {
            hasTime = afterHour = true;
        } else if (c == 's') {
            hasTime = true;
            afterHour = false;
            // Counts the zeros after "ss."; "ss.00" sets secDecimals to 2.
            int j = i;
            while (j + 1 < n && lower(j + 1) == 's')
                ++j;
            if (j + 1 < n && code.at(j + 1) == QLatin1Char('.')) {
                int k = j + 2;
                while (k < n && code.at(k) == QLatin1Char('0'))
                    ++k;
                secDecimals = k - (j + 2);
                j = k - 1;
            }
            i = j;
        } else if (c == 'm') {
            int j = i;
            while (j + 1 < n && lower(j + 1) == 'm')
                ++j;
            // A run of one or two m is a minute after an hour or when the next date or time letter
            // is s: "h:mm" and "mm:ss" give minutes, "yyyy-mm-dd" and "mmm" give a month.
            const bool minute = j - i < 2 && (afterHour || nextLetter(j + 1) == 's');
            if (minute)
                hasTime = true;
            else
                hasDate = true;
            afterHour = false;
            i = j;
        }
    }
    if (elapsed)
        return DateKind::Elapsed;
    if (hasDate && hasTime)
        return DateKind::DateTime;
    return hasTime ? DateKind::Time : DateKind::Date;
}

// ---- custom number formats ----

// Splits a code into its sections at ";" outside quotes, escapes and brackets.
QStringList sectionsOf(const QString& code)
{
    // "0.00;[Red]-0.00" gives two sections; a ";" inside quotes or brackets or after an escape
    // stays in its section.
    QStringList out;
    int start = 0;
    const int n = code.size();
    for (int i = 0; i < n; ++i) {
        const QChar ch = code.at(i);
        if (ch == QLatin1Char('"')) {
            const int end = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote or bracket takes the rest of the code into the current section.
            i = end < 0 ? n : end;
        } else if (ch == QLatin1Char('[')) {
            const int end = code.indexOf(QLatin1Char(']'), i + 1);
            i = end < 0 ? n : end;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else if (ch == QLatin1Char(';')) {
            out << code.mid(start, i - start);
            start = i + 1;
        }
    }
    out << code.mid(start);
    return out;
}

// Whether a section holds "@" (the place of a text) outside quoted text.
bool holdsAt(const QString& section)
{
    // An unclosed quote ends the search with false.
    for (int i = 0; i < section.size(); ++i) {
        const QChar ch = section.at(i);
        if (ch == QLatin1Char('"')) {
            const int end = section.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return false;
            i = end;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else if (ch == QLatin1Char('@')) {
            return true;
        }
    }
    return false;
}

bool isPlace(QChar ch)
{
    return ch == QLatin1Char('0') || ch == QLatin1Char('#') || ch == QLatin1Char('?');
}

bool parseCondition(const QString& inner, Section& sec)
{
    // Two-character operators are tried first so that "<=" is not read as "<" followed by "=100";
    // codes maps each operator to Section::condOp.
    static const char* const ops[] = {"<=", ">=", "<>", "<", ">", "="};
    static const int codes[] = {3, 5, 1, 2, 4, 0};
    for (int k = 0; k < 6; ++k) {
        const QLatin1String op(ops[k]);
        if (!inner.startsWith(op))
            continue;
        bool ok = false;
        // "[>=100]" gives condOp 5 and 100; a colour name starts with no operator and sets
        // nothing, and a non-numeric value after an operator returns false.
        const double v = inner.mid(op.size()).trimmed().toDouble(&ok);
        if (!ok)
            return false;
        sec.cond = true;
        sec.condOp = codes[k];
        sec.condValue = v;
        return true;
    }
    return false;
}

bool meets(const Section& s, double v)
{
    switch (s.condOp) {
    case 0:
        return v == s.condValue;
    case 1:
        return v != s.condValue;
    case 2:
        return v < s.condValue;
    case 3:
        return v <= s.condValue;
    case 4:
        return v > s.condValue;
    default:
        return v >= s.condValue;
    }
}

// The name Chinese spreadsheet programs write for General.
const QString kGeneralZh = QStringLiteral("G/通用格式");

// Walks the section once, turning digit places into tokens of the current area (Int, then Frac
// after ".", Exp after "E+", Num and Den around "/") and merging the rest into literal tokens;
// counts and flags for rendering are gathered on the way.
Section parseSection(const QString& s)
{
    Section sec;
    auto lit = [&](const QString& text) {
        if (text.isEmpty())
            return;
        if (!sec.toks.empty() && sec.toks.back().t == Tok::Lit)
            sec.toks.back().text += text;
        else
            sec.toks.push_back(Token{Tok::Lit, 0, text});
    };
    Tok area = Tok::Int;
    // Commas held after a digit place: a following whole-number place makes them grouping
    // ("#,##0"), anything else adds them to scale.
    int pendingCommas = 0;
    bool afterPlace = false;
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        const QChar ch = s.at(i);
        if (isPlace(ch)) {
            if (pendingCommas && area == Tok::Int)
                sec.grouping = true;
            pendingCommas = 0;
            const char ph = char(ch.toLatin1());
            sec.toks.push_back(Token{area, ph, QString()});
            switch (area) {
            case Tok::Int:
                ++sec.nInt;
                break;
            case Tok::Frac:
                ++sec.nFrac;
                sec.hasQFrac = sec.hasQFrac || ph == '?';
                break;
            case Tok::Exp:
                sec.nExpZeros += ph == '0';
                break;
            case Tok::Den:
                ++sec.nDen;
                sec.fractionSpaces = sec.fractionSpaces || ph == '?';
                break;
            default:
                break;
            }
            afterPlace = true;
            continue;
        }
        // A comma counts only right after a place or another held comma; elsewhere it falls
        // through to literal text.
        if (ch == QLatin1Char(',') && (afterPlace || pendingCommas) && (area == Tok::Int || area == Tok::Frac)) {
            ++pendingCommas; // grouping when a digit place follows, thousands scaled away when not
            continue;
        }
        sec.scale += pendingCommas;
        pendingCommas = 0;
        afterPlace = false;
        const char c = ch.toLatin1();
        if (c == '"') {
            const int end = s.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote takes the rest of the section as literal text.
            lit(s.mid(i + 1, end < 0 ? -1 : end - i - 1));
            i = end < 0 ? n : end;
        } else if (c == '\\') {
            if (i + 1 < n)
                lit(QString(s.at(++i)));
        } else if (c == '_') {
            if (i + 1 < n) {
                ++i;
                // "_x" keeps room for x, here as a single space.
                lit(QStringLiteral(" "));
            }
        } else if (c == '*') {
            ++i; // a fill character: nothing in text
        } else if (c == '[') {
            const int end = s.indexOf(QLatin1Char(']'), i);
            const QString inner = s.mid(i + 1, end < 0 ? -1 : end - i - 1);
            // "[$€]" shows "€"; text after "-" only names a locale and is dropped.
            if (inner.startsWith(QLatin1Char('$')))
                lit(inner.mid(1).section(QLatin1Char('-'), 0, 0)); // a currency; "[$-804]" only names a locale
            else
                parseCondition(inner, sec); // colours, [DBNum1] and the like show nothing
            i = end < 0 ? n : end;
        } else if (c == '.' && area == Tok::Int && !sec.fraction) {
            sec.toks.push_back(Token{Tok::Point, 0, QString()});
            area = Tok::Frac;
        } else if (c == '%') {
            ++sec.percent;
            lit(QStringLiteral("%"));
        } else if ((c == 'E' || c == 'e') && i + 1 < n &&
                   (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-')) && !sec.sci && !sec.fraction &&
                   sec.nInt + sec.nFrac > 0) {
            sec.sci = true;
            sec.expPlus = s.at(i + 1) == QLatin1Char('+');
            sec.toks.push_back(Token{Tok::ExpMark, 0, QString(ch)});
            ++i;
            area = Tok::Exp;
        } else if (c == '/' && area == Tok::Int && !sec.fraction && !sec.sci && !sec.toks.empty() &&
                   sec.toks.back().t == Tok::Int && i + 1 < n &&
                   (isPlace(s.at(i + 1)) || (s.at(i + 1) >= QLatin1Char('1') && s.at(i + 1) <= QLatin1Char('9')))) {
            // The digit places just before the bar are the numerator; places
            // before them, apart by some text, the whole number.
            sec.fraction = true;
            int k = int(sec.toks.size()) - 1;
            for (; k >= 0 && sec.toks[size_t(k)].t == Tok::Int; --k) {
                sec.toks[size_t(k)].t = Tok::Num;
                sec.fractionSpaces = sec.fractionSpaces || sec.toks[size_t(k)].ph == '?';
                --sec.nInt;
                ++sec.nNum;
            }
            int m = k;
            while (m >= 0 && sec.toks[size_t(m)].t == Tok::Lit)
                --m;
            if (m >= 0 && sec.toks[size_t(m)].t == Tok::Int) {
                sec.wholePart = true;
                for (int j = m + 1; j <= k; ++j)
                    sec.toks[size_t(j)].t = Tok::Sep;
            }
            sec.toks.push_back(Token{Tok::Slash, 0, QString()});
            // A digit after the bar begins a fixed denominator of at most nine digits, stored both
            // in fixedDen and as the Den token's text.
            if (!isPlace(s.at(i + 1))) {
                int j = i + 1;
                while (j < n && s.at(j).isDigit() && j - i <= 9)
                    ++j;
                const QString digits = s.mid(i + 1, j - i - 1);
                sec.fixedDen = digits.toLongLong();
                sec.toks.push_back(Token{Tok::Den, 0, digits});
                i = j - 1;
            }
            area = Tok::Den;
        } else if (c == '@') {
            // "@" in a number section writes the number as General shows it.
            sec.toks.push_back(Token{Tok::General, 0, QString()});
        } else if ((c == 'G' || c == 'g') &&
                   s.midRef(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            sec.toks.push_back(Token{Tok::General, 0, QString()});
            i += 6;
        } else if (c == 'G' && s.midRef(i, kGeneralZh.size()) == kGeneralZh) {
            sec.toks.push_back(Token{Tok::General, 0, QString()});
            i += kGeneralZh.size() - 1;
        } else {
            lit(QString(ch));
        }
    }
    sec.scale += pendingCommas;
    // A section with no digit place and no General token is only text, which customText writes
    // without the number.
    for (const Token& t : sec.toks)
        if (t.t != Tok::Lit && t.t != Tok::Point && t.t != Tok::Sep)
            sec.number = true;
    // With several whole places the exponent goes in steps of their number
    // ("##0.0E+0" in steps of three, "00.0E+0" of two).
    sec.engineering = sec.sci && sec.nInt > 1;
    return sec;
}

// The fraction n/d nearest to f (0 <= f < 1e15) with d at most maxDen. Up
// to 99 every d is tried (the smallest d wins a tie); beyond, the continued
// fraction of f gives the nearest one in a few steps, so a hostile format
// with many denominator places costs no more than a short one.
void nearestFraction(double f, long long maxDen, long long& num, long long& den)
{
    // The integer nearest to f is the starting answer and its error the one to beat.
    num = std::llround(f);
    den = 1;
    double err = std::fabs(f - double(num));
    // For f 0.3 and maxDen 9 each d from 2 is tried; 2/7 misses by about 0.014 and is the best, so
    // 2.3 in "# ?/?" shows "2 2/7".
    if (maxDen <= 99) {
        for (long long d = 2; d <= maxDen && err > 0; ++d) {
            const long long n = std::llround(f * double(d));
            const double e = std::fabs(f - double(n) / double(d));
            if (e < err) {
                err = e;
                num = n;
                den = d;
            }
        }
        return;
    }
    // Convergents p1/q1 of the continued fraction, with p0/q0 the previous one; the start values
    // make the first step give floor(f)/1.
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = f;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(x);
        // Stops before the next convergent's denominator would pass maxDen, which also keeps the
        // products below in range.
        if (a * double(q1) + double(q0) > double(maxDen)) {
            // The best semiconvergent below the bound may be nearer than p1/q1.
            const long long k = (maxDen - q0) / q1;
            // For the fractional part of pi at maxDen 999 the convergents reach 16/113; the next
            // would exceed the bound, k is 7, and 127/897 is farther from f, so 16/113 stays.
            const long long ps = p0 + k * p1, qs = q0 + k * q1;
            if (k > 0 && std::fabs(f - double(ps) / double(qs)) < std::fabs(f - double(p1) / double(q1))) {
                p1 = ps;
                q1 = qs;
            }
            break;
        }
        const long long ai = (long long)a; // the bound keeps a * q1 and a * p1 in range
        const long long p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        if (x == a)
            break;
        x = 1 / (x - a);
    }
    // The convergent replaces the rounded integer only when it is strictly nearer.
    if (q1 > 0 && std::fabs(f - double(p1) / double(q1)) < err) {
        num = p1;
        den = q1;
    }
}

// Text built on the stack, made a QString once.
class TextBuffer
{
public:
    TextBuffer& operator+=(QChar c)
    {
        a.append(c);
        return *this;
    }
    TextBuffer& operator+=(QLatin1Char c) { return *this += QChar(c); }
    TextBuffer& operator+=(const QString& s)
    {
        a.append(s.constData(), s.size());
        return *this;
    }
    QString toString() const { return QString(a.constData(), a.size()); }

private:
    // Up to 96 characters stay inline; longer texts move to the heap.
    QVarLengthArray<QChar, 96> a;
};

// Shared output and digit placement for renderNumber and renderFraction; nonZero tells whether any
// written digit is not zero.
class Renderer
{
public:
    explicit Renderer(const Section& sec)
        : s(sec)
    {
    }
    TextBuffer out;
    bool nonZero = false;

    void digit(char c, int fromRight)
    {
        out += QLatin1Char(c);
        if (c != '0')
            nonZero = true;
        // A comma follows each digit whose count from the right is a positive multiple of three:
        // 1234567 in "#,##0" gives "1,234,567".
        if (s.grouping && fromRight > 0 && fromRight % 3 == 0)
            out += QLatin1Char(',');
    }
    // The whole number's digits D into place k of n (from the left): places
    // fill from the right, the first takes every digit left over.
    void intPlace(const Digits& D, int k, int n, char ph)
    {
        // The first place also writes every digit beyond the number of places, so 12345 in "00"
        // shows "12345"; missing digits give '0' for a '0' place, a space for '?' and nothing for
        // '#', so 5 in "000" shows "005".
        const int len = int(D.size());
        const int fromRight = n - 1 - k;
        if (k == 0)
            for (int q = 0; q < len - n; ++q)
                digit(D[size_t(q)], len - 1 - q);
        if (fromRight < len)
            digit(D[size_t(len - 1 - fromRight)], fromRight);
        else if (ph == '0')
            digit('0', fromRight);
        else if (ph == '?')
            out += QLatin1Char(' ');
    }

private:
    const Section& s;
};

// Writes x, already positive and scaled, through a section without a fraction; nonZero reports
// whether a non-zero digit was written.
QString renderNumber(const Section& s, double x, bool& nonZero)
{
    Renderer r(s);
    Digits ip, fp;
    std::string expDigits;
    int exp = 0;
    if (s.sci) {
        if (x != 0) {
            // In engineering form the exponent moves in steps of the number of whole places, and
            // the mantissa may use that many whole digits.
            const int step = s.engineering ? s.nInt : 1;
            const int width = s.engineering ? s.nInt : 1;
            // 12345 in "##0.0E+0": log10 gives 4, rounded down to a multiple of 3 gives 3, so the
            // mantissa 12.345 shows "12.3E+3".
            exp = int(std::floor(std::log10(x)));
            if (s.engineering)
                exp = int(std::floor(double(exp) / step)) * step;
            decimalDigits(x / std::pow(10.0, exp), s.nFrac, ip, fp);
            // 9.999 in "0.00E+00" rounds to mantissa "10.00", too wide, so exp becomes 1 and the
            // text is "1.00E+01".
            if (int(ip.size()) > width || ip.empty()) {
                // The mantissa rounded up to the next power (9.999 to 10.00),
                // or the logarithm fell just short of a power of ten.
                exp += ip.empty() ? -step : step;
                decimalDigits(x / std::pow(10.0, exp), s.nFrac, ip, fp);
            }
        } else {
            decimalDigits(0, s.nFrac, ip, fp);
            ip.push('0'); // a zero mantissa shows its 0 even in a "#" place
        }
        expDigits = std::to_string(std::abs(exp));
        // The exponent is padded with zeros to the number of its '0' places.
        if (int(expDigits.size()) < s.nExpZeros)
            expDigits.insert(0, size_t(s.nExpZeros) - expDigits.size(), '0');
    } else {
        decimalDigits(x, s.nFrac, ip, fp);
    }
    // The last decimal place that shows a digit; later '#' show nothing, '?' a space.
    int sig = -1;
    {
        // Scans decimal places from the right: trailing zero digits in '#' or '?' places are not
        // shown. For "0.0#", 1.5 shows "1.5" and 1.25 shows "1.25".
        int k = s.nFrac - 1;
        for (auto it = s.toks.rbegin(); it != s.toks.rend(); ++it) {
            if (it->t != Tok::Frac)
                continue;
            if (fp[size_t(k)] != '0' || it->ph == '0') {
                sig = k;
                break;
            }
            --k;
        }
    }
    // The point is written when some decimal shows or a '?' decimal keeps room for one.
    const bool pointShown = sig >= 0 || s.hasQFrac;
    int intK = 0, fracK = 0;
    bool expDone = false;
    for (const Token& t : s.toks) {
        switch (t.t) {
        case Tok::Lit:
        case Tok::Sep:
            r.out += t.text;
            break;
        case Tok::Int:
            r.intPlace(ip, intK++, s.nInt, t.ph);
            break;
        case Tok::Point:
            // With no whole places (".0") the whole digits go just before the point: 12.5 shows
            // "12.5" and 0.5 shows ".5".
            if (s.nInt == 0)
                for (size_t q = 0; q < ip.size(); ++q)
                    r.digit(ip[q], int(ip.size() - 1 - q));
            if (pointShown)
                r.out += QLatin1Char('.');
            break;
        case Tok::Frac: {
            const int k = fracK++;
            if (k <= sig) {
                r.out += QLatin1Char(fp[size_t(k)]);
                r.nonZero = r.nonZero || fp[size_t(k)] != '0';
            } else if (t.ph == '?') {
                r.out += QLatin1Char(' ');
            }
            break;
        }
        case Tok::ExpMark:
            r.out += t.text;
            // A negative exponent always shows "-"; "+" shows only for an "E+" code.
            if (exp < 0)
                r.out += QLatin1Char('-');
            else if (s.expPlus)
                r.out += QLatin1Char('+');
            break;
        case Tok::Exp:
            // Every exponent digit is written at the first exponent place; later places add
            // nothing.
            if (!expDone)
                r.out += QString::fromLatin1(expDigits.c_str());
            expDone = true;
            break;
        case Tok::General: {
            const QString g = generalText(x);
            r.out += g;
            r.nonZero = r.nonZero || g != QLatin1String("0");
            break;
        }
        default:
            break;
        }
    }
    nonZero = r.nonZero;
    return r.out.toString();
}

QString renderFraction(const Section& s, double x, bool& nonZero)
{
    // Values from 1e15 up are written as General with no fraction.
    if (x >= 1e15) { // no fraction shows beside 15 significant digits
        nonZero = true;
        return generalText(x);
    }
    Renderer r(s);
    double whole = 0, f = x;
    // Without a whole-number part the whole value becomes the fraction, so 2.5 in "?/?" shows
    // "5/2".
    if (s.wholePart) {
        whole = std::floor(x);
        f = x - whole;
    }
    long long num = 0, den = 1;
    // A fixed denominator only rounds the numerator: 0.3 in "?/8" shows "2/8".
    if (s.fixedDen > 0) {
        den = s.fixedDen;
        num = std::llround(f * double(den));
    } else {
        // n denominator places allow denominators up to 10^n - 1, with n capped at 5; one place
        // allows at most 9.
        long long maxDen = 1;
        for (int i = 0; i < std::min(s.nDen, 5); ++i)
            maxDen *= 10;
        maxDen = std::max<long long>(1, maxDen - 1);
        // When f times the bound passes 1e15 the search is dropped and only the rounded integer
        // remains.
        if (f * double(maxDen) > 1e15)
            maxDen = 1;
        nearestFraction(f, maxDen, num, den);
    }
    // A fraction that rounds to a whole carries into the whole number: 2.99 in "# ?/?" gives 1/1,
    // so the text is "3" and the fraction is dropped.
    if (s.wholePart && num >= den) {
        whole += double(num / den);
        num %= den;
    }
    Digits ip, fp;
    decimalDigits(whole, 0, ip, fp);
    // With a whole part and no fraction the separator, bar and denominator are blanked, so 3 in "#
    // ?/?" gives "3" followed by four spaces.
    const bool noFraction = s.wholePart && num == 0;
    if (noFraction && ip.empty())
        ip.push('0'); // zero shows its whole number
    const std::string numText = std::to_string(num), denText = std::to_string(den);
    r.nonZero = anyNonZero(ip) || num != 0;
    const auto blank = [&](int width) {
        // Blank room is kept only when a '?' place appears in the numerator or denominator.
        if (s.fractionSpaces)
            r.out += QString(width, QLatin1Char(' '));
    };
    int intK = 0, numK = 0, denK = 0;
    for (const Token& t : s.toks) {
        switch (t.t) {
        case Tok::Lit:
            r.out += t.text;
            break;
        case Tok::Sep:
            if (noFraction)
                blank(t.text.size());
            else
                r.out += t.text;
            break;
        case Tok::Int:
            r.intPlace(ip, intK++, s.nInt, t.ph);
            break;
        case Tok::Num:
            if (noFraction) {
                numK++;
                if (t.ph == '?')
                    r.out += QLatin1Char(' ');
            } else {
                const int k = numK++;
                // Numerator digits align to the right like whole digits, without grouping.
                const int len = int(numText.size()), fromRight = s.nNum - 1 - k;
                if (k == 0)
                    for (int q = 0; q < len - s.nNum; ++q)
                        r.out += QLatin1Char(numText[size_t(q)]);
                if (fromRight < len)
                    r.out += QLatin1Char(numText[size_t(len - 1 - fromRight)]);
                else if (t.ph == '0')
                    r.out += QLatin1Char('0');
                else if (t.ph == '?')
                    r.out += QLatin1Char(' ');
            }
            break;
        case Tok::Slash:
            if (noFraction)
                blank(1);
            else
                r.out += QLatin1Char('/');
            break;
        case Tok::Den:
            if (!t.text.isEmpty()) { // a fixed denominator: no room kept for it
                if (!noFraction)
                    r.out += t.text;
            } else if (noFraction) {
                denK++;
                if (t.ph == '?')
                    r.out += QLatin1Char(' ');
            } else {
                const int k = denK++;
                const int len = int(denText.size());
                if (k < len)
                    r.out += k == s.nDen - 1 ? QString::fromLatin1(denText.c_str() + k)
                                             : QString(QLatin1Char(denText[size_t(k)]));
                else if (t.ph == '0')
                    r.out += QLatin1Char('0');
                else if (t.ph == '?')
                    r.out += QLatin1Char(' ');
            }
            break;
        case Tok::General:
            r.out += generalText(x);
            break;
        default:
            break;
        }
    }
    nonZero = r.nonZero;
    return r.out.toString();
}

// Picks the section for v and writes it.
QString customText(double v, const NumFormat& f)
{
    const std::vector<Section>& secs = f.sections;
    const size_t n = secs.size();
    const Section* s = nullptr;
    bool sign = false;
    // Without conditions: one section serves every value and keeps its sign; with two or more,
    // negatives take the second section as their magnitude, zero takes the third when present, and
    // all else the first.
    if (!f.conditions) {
        if (n == 1) {
            s = &secs[0];
            sign = v < 0;
        } else if (v < 0) {
            s = &secs[1];
        } else if (v == 0 && n >= 3) {
            s = &secs[2];
        } else {
            s = &secs[0];
        }
    } else if (secs[0].cond && meets(secs[0], v)) {
        s = &secs[0];
    } else if (n >= 2 && secs[1].cond && meets(secs[1], v)) {
        s = &secs[1];
    } else if (n >= 3) {
        s = &secs[2];
    } else if (n == 2 && !secs[1].cond) {
        s = &secs[1];
    } else if (!secs[0].cond) {
        s = &secs[0];
    } else {
        return generalText(v); // no section takes the value
    }
    // A text-only section shows its literal text alone, with the point as ".".
    if (!s->number) {
        QString out;
        for (const Token& t : s->toks)
            out += t.t == Tok::Point ? QStringLiteral(".") : t.text;
        return out;
    }
    // 0.1234 in "0.0%" becomes 12.34 and shows "12.3%".
    double x = std::fabs(v);
    for (int i = 0; i < s->percent; ++i)
        x *= 100;
    for (int i = 0; i < s->scale; ++i)
        x /= 1000;
    if (!std::isfinite(x)) // a percent past the largest number
        return generalText(v);
    bool nonZero = false;
    const QString text = s->fraction ? renderFraction(*s, x, nonZero) : renderNumber(*s, x, nonZero);
    // Only a single unconditional section adds "-": -0.001 in "0.00" shows "0.00".
    return sign && nonZero ? QLatin1Char('-') + text : text; // what shows as zero has no sign
}

} // namespace

// v at a fixed number of decimals, or at every significant digit for decimals < 0; empty for NaN
// or infinity.
QString fixedText(double v, int decimals)
{
    if (!std::isfinite(v))
        return QString();
    Digits ip, fp;
    decimalDigits(v, decimals, ip, fp);
    // Room for a sign, all integer digits, the point and all decimals.
    char out[2 * Digits::kMax + 4];
    size_t n = 0;
    // The sign is left off when every shown digit is zero: -0.004 at 2 decimals gives "0.00".
    if (v < 0 && (anyNonZero(ip) || anyNonZero(fp)))
        out[n++] = '-';
    if (ip.empty()) {
        out[n++] = '0';
    } else {
        std::memcpy(out + n, ip.data(), ip.size());
        n += ip.size();
    }
    if (!fp.empty()) {
        out[n++] = '.';
        std::memcpy(out + n, fp.data(), fp.size());
        n += fp.size();
    }
    return QString::fromLatin1(out, int(n));
}

// A date format keeps only its DateKind and second decimals; other formats become General, Fixed
// or Custom.
std::shared_ptr<const NumFormat> makeNumFormat(int id, const QString& code, bool isDate)
{
    auto f = std::make_shared<NumFormat>();
    if (isDate) {
        f->kind = NumFormat::Date;
        // Built-in date ids may have no code, so their kind is chosen from the id alone.
        if (!code.isEmpty()) {
            f->date = dateKind(code, f->secDecimals);
        } else {
            // Built-in dates of East Asian locales, which files name by id only.
            const bool time =
                (id >= 18 && id <= 21) || (id >= 32 && id <= 35) || id == 45 || id == 47 || id == 55 || id == 56;
            f->date = id == 46   ? DateKind::Elapsed
                      : id == 22 ? DateKind::DateTime
                      : time     ? DateKind::Time
                                 : DateKind::Date;
        }
        return f;
    }
    // These ids skip the code entirely.
    switch (id) {
    case 0:
    case 49:
        return f;
    case 1:
    case 3:
        f->kind = NumFormat::Fixed;
        return f;
    case 2:
    case 4:
        f->kind = NumFormat::Fixed;
        f->decimals = 2;
        return f;
    default:
        break;
    }
    QString c = code;
    c.remove(QStringLiteral("\\ ")); // escaped spaces are padding, not text
    if (c.isEmpty() || c.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || c == QLatin1String("@") ||
        c == kGeneralZh)
        return f;
    // A last section holding "@" is dropped, and past three sections the rest are dropped.
    QStringList parts = sectionsOf(c);
    // A last section holding "@" is for text, never for numbers.
    if (parts.size() > 1 && holdsAt(parts.last()))
        parts.removeLast();
    while (parts.size() > 3)
        parts.removeLast();
    f->kind = NumFormat::Custom;
    for (const QString& p : parts) {
        f->sections.push_back(parseSection(p));
        // Any section with a condition switches customText to choosing by condition.
        f->conditions = f->conditions || f->sections.back().cond;
    }
    return f;
}

// Non-finite values give an empty text for every kind.
QString formatNumber(double v, const NumFormat& f, bool date1904)
{
    if (!std::isfinite(v))
        return QString();
    switch (f.kind) {
    case NumFormat::General:
        return generalText(v);
    case NumFormat::Fixed:
        return fixedText(v, f.decimals);
    case NumFormat::Date:
        return dateText(v, f, date1904);
    default:
        return customText(v, f);
    }
}

// Finds the parsed format of an id, building it on the first request from numFmtCode and
// isDateFormat and storing it, so each code is parsed once; the returned reference points into the
// shared object held by the map.
const NumFormat& Book::numFormat(int id) const
{
    auto it = numFormats.find(id);
    if (it == numFormats.end())
        it = numFormats.emplace(id, makeNumFormat(id, numFmtCode(id), isDateFormat(id))).first;
    return *it->second;
}

// Strings and errors return their stored text, booleans read num, and any other kind gives an
// empty text.
QString cellText(const Book& book, const Cell& c)
{
    switch (c.kind) {
    case CellKind::String:
    case CellKind::Error:
        return c.text;
    case CellKind::Boolean:
        return c.num != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellKind::Number: {
        // A cell without a format, or with id 0, is written as General without using the cache.
        const int id = c.fmt ? c.fmt->numFmt : 0;
        if (id == 0)
            return std::isfinite(c.num) ? generalText(c.num) : QString();
        return formatNumber(c.num, book.numFormat(id), book.date1904);
    }
    default:
        return QString();
    }
}

} // namespace xl
