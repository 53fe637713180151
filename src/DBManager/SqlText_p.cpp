/*
 * Checks table names before they are put into SQL text, and quotes values for ODBC connection
 * strings. isTableName calls readIdentifier once, or twice around a ".", with both calls moving
 * one shared position, and succeeds only when the whole string is used. odbcValue returns plain
 * values unchanged and wraps all others in braces.
 */
#include "DBManager/SqlText_p.h"

namespace DBM {
namespace sqltext {

namespace {

bool isBareStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isBarePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Reads one identifier starting at pos; on success pos is just past it.
bool readIdentifier(const QString& s, int& pos)
{
    const int n = s.size();
    // An empty name, or nothing after "schema.", fails here.
    if (pos >= n)
        return false;
    const QChar c = s.at(pos);
    if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
        // Quoted; the quote character inside is written twice.
        int i = pos + 1;
        bool any = false;
        while (i < n) {
            if (s.at(i) == c) {
                if (i + 1 < n && s.at(i + 1) == c) {
                    i += 2;
                    any = true;
                    continue;
                }
                pos = i + 1;
                // An empty quoted name such as "" is refused because any is still false.
                return any;
            }
            // A NUL character inside quotes makes the name fail.
            if (s.at(i).isNull())
                return false;
            any = true;
            ++i;
        }
        return false;
    }
    if (c == QLatin1Char('[')) {
        const int close = s.indexOf(QLatin1Char(']'), pos + 1);
        // This refuses both a missing "]" (indexOf gives -1) and an empty "[]". The first "]"
        // always ends the name.
        if (close <= pos + 1 || s.midRef(pos + 1, close - pos - 1).contains(QChar(0)))
            return false;
        pos = close + 1;
        return true;
    }
    if (!isBareStart(c))
        return false;
    ++pos;
    while (pos < n && isBarePart(s.at(pos)))
        ++pos;
    return true;
}

} // namespace

bool isTableName(const QString& name)
{
    int pos = 0;
    if (!readIdentifier(name, pos))
        return false;
    if (pos == name.size())
        return true;
    if (name.at(pos) != QLatin1Char('.'))
        return false;
    ++pos;
    // For "main.t", the first read stops at 4, pos moves to 5, and the second read ends at 6,
    // which equals the size.
    return readIdentifier(name, pos) && pos == name.size();
}

QString odbcValue(const QString& value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
                       !value.contains(QLatin1Char('}')) && value.trimmed().size() == value.size();
    if (plain)
        return value;
    QString quoted = value;
    // For example, "a;b}" becomes "{a;b}}}".
    quoted.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + quoted + QLatin1Char('}');
}

} // namespace sqltext
} // namespace DBM
