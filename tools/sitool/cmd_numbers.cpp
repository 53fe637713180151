// sitool commands for numbers: display rounding, amounts in words, rates.
#include "SitoolCommand.h"

#include "SharedInterface/SharedInterface.h"

#include <QMap>

#include <functional>

namespace {

// Filled by parse. Because QMap::insert replaces, a repeated option keeps only its last value.
struct Parsed
{
    QStringList positional;
    // Insertion keys are the option names, each still starting with "--".
    QMap<QString, QString> options; // "--name" -> value ("" for a flag)
};

// Splits words into positional arguments and options. Options are the words
// beginning with "--"; those in withValue take a value ("--form yn" or
// "--form=yn"). A lone "-" and negative numbers are positional.
bool parse(const QStringList& args, const QStringList& flags, const QStringList& withValue, Parsed* p, QString* error)
{
    // A lone "-" and negative numbers do not start with "--", so they land in positional.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (!a.startsWith(QLatin1String("--"))) {
            p->positional << a;
            continue;
        }
        QString name = a;
        QString value;
        const int eq = a.indexOf(QLatin1Char('='));
        // "--form=yn" splits into the name "--form" and the value "yn".
        if (eq > 0) {
            name = a.left(eq);
            value = a.mid(eq + 1);
        }
        // A flag written with '=' (such as "--keep-zeros=1") does not match here. It is an error
        // unless the name is also in withValue.
        if (flags.contains(name) && eq < 0) {
            p->options.insert(name, QString());
        } else if (withValue.contains(name)) {
            if (eq < 0) {
                if (i + 1 >= args.size()) {
                    *error = QStringLiteral("%1 needs a value").arg(name);
                    return false;
                }
                // The next word is taken even if it begins with "--", so "--form --x" sets form to
                // "--x".
                value = args.at(++i);
            }
            p->options.insert(name, value);
        } else {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
    }
    return true;
}

// Runs fn on VALUE, or on each line of standard input for "-". Lines that
// are empty give empty lines; lines that are not numbers give empty lines and
// a note on standard error, and make the exit code 1.
int forEachNumber(const QString& value, sitool::Io& io, const std::function<QString(double)>& fn)
{
    // A single VALUE that is not a number is a usage error, while a bad line under "-" is only
    // noted.
    if (value != QLatin1String("-")) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            return io.usage(QStringLiteral("not a number: '%1'").arg(value));
        io.out << fn(v) << '\n';
        return 0;
    }
    // Counts input lines from 1 for the notes, including empty lines.
    int line = 0;
    bool bad = false;
    const int rc = sitool::forEachValue(value, io, [&](const QString& text) {
        ++line;
        // Lines of only whitespace also count as empty.
        if (text.trimmed().isEmpty())
            return QString();
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok) {
            bad = true;
            io.err << "sitool: line " << line << ": not a number: '" << text << "'\n";
            return QString();
        }
        return fn(v);
    });
    // A non-zero code from forEachValue takes precedence over the 1 for bad lines.
    return rc != 0 ? rc : (bad ? 1 : 0);
}

int runRound(const QStringList& args, sitool::Io& io)
{
    Parsed p;
    QString error;
    if (!parse(args, {QStringLiteral("--keep-zeros")}, {}, &p, &error))
        return io.usage(error);
    if (p.positional.size() != 2)
        return io.usage(QStringLiteral("usage: sitool round VALUE N [--keep-zeros]"));
    bool ok = false;
    const int n = p.positional.at(1).toInt(&ok);
    // N is limited to -20..20 before it reaches Round. "round 3.14159 2" calls Round with v =
    // 3.14159 and n = 2.
    if (!ok || n < -20 || n > 20)
        return io.usage(QStringLiteral("N must be a whole number from -20 to 20, not '%1'").arg(p.positional.at(1)));
    const bool keepZeros = p.options.contains(QStringLiteral("--keep-zeros"));
    // n and keepZeros are captured by value for every number read.
    return forEachNumber(p.positional.at(0), io, [=](double v) { return SharedInterface::Round(v, n, keepZeros); });
}

int runAmount(const QStringList& args, sitool::Io& io)
{
    Parsed p;
    QString error;
    if (!parse(args, {}, {QStringLiteral("--form")}, &p, &error))
        return io.usage(error);
    if (p.positional.size() != 1)
        return io.usage(QStringLiteral("usage: sitool amount VALUE [--form plain|yn|rules]"));
    // Without --form the plain writer is used.
    const QString form = p.options.value(QStringLiteral("--form"), QStringLiteral("plain"));
    QString (*writer)(double) = nullptr;
    if (form == QLatin1String("plain"))
        writer = &SharedInterface::NumToChar_;
    else if (form == QLatin1String("yn"))
        writer = &SharedInterface::NumToChar_YN;
    else if (form == QLatin1String("rules"))
        writer = &SharedInterface::NumToChar_rules;
    else
        return io.usage(QStringLiteral("--form must be plain, yn or rules, not '%1'").arg(form));
    // The plain function pointer converts to the std::function that forEachNumber takes.
    return forEachNumber(p.positional.at(0), io, writer);
}

int runRate(const QStringList& args, sitool::Io& io)
{
    Parsed p;
    QString error;
    // Empty lists for flags and values make every "--" word an error.
    if (!parse(args, {}, {}, &p, &error))
        return io.usage(error);
    if (p.positional.size() != 1)
        return io.usage(QStringLiteral("usage: sitool rate TEXT"));
    // Unlike round and amount, the text is not checked to be a number. Whatever GetRateValue
    // returns for it is formatted with FloatToStr.
    return sitool::forEachValue(p.positional.at(0), io, [](const QString& text) {
        return SharedInterface::FloatToStr(SharedInterface::GetRateValue(text));
    });
}

} // namespace

SITOOL_COMMAND("round", "round VALUE N [--keep-zeros]", "display rounding of VALUE to N decimals", runRound)
SITOOL_COMMAND("amount", "amount VALUE [--form plain|yn|rules]", "the amount in capital numerals", runAmount)
SITOOL_COMMAND("rate", "rate TEXT", "the value of a rate written with % or \u2030", runRate)
