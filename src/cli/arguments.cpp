/*
 * Sorts the words after the command into option values, flags and positionals in a single pass,
 * then hands them out through typed readers. The constructor checks names but not numbers or
 * repeats, so a bad or doubled value surfaces only when a reader asks for it. Number, Integer and
 * Pair go through Value: an absent option comes back as nullopt, leaving the default to the
 * caller.
 */
#include "arguments.h"

#include <cmath>

namespace pccli {

Arguments::Arguments(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions)
    : Arguments(args, valueOptions, flagOptions, {})
{
}

Arguments::Arguments(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions,
                     const QMap<QString, QStringList>& flagValues)
{
    // For a name without listed values the lookup gives an empty list, so the answer is false.
    auto takes = [&](const QString& name, const QString& value) {
        for (const QString& v : flagValues.value(name))
            if (v.compare(value, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // "-o" is an option, while "-" alone and longer single-dash words such as "-50" are
        // positional.
        if (a.startsWith(QLatin1String("--")) || (a.startsWith(QLatin1Char('-')) && a.size() == 2 && a != "-")) {
            QString name = a;
            QString inlineValue;
            bool hasInline = false;
            const int eq = a.indexOf(QLatin1Char('='));
            // Only the first "=" splits, so "--note=a=b" has the value "a=b". "--note=" has an
            // empty value, which hasInline tells apart from none.
            if (eq > 0) {
                name = a.left(eq);
                inlineValue = a.mid(eq + 1);
                hasInline = true;
            }
            if (valueOptions.contains(name)) {
                if (!hasInline) {
                    if (i + 1 >= args.size())
                        throw UsageError{QStringLiteral("option %1 needs a value").arg(name)};
                    // The next word is taken even if it starts with a dash, so "--brightness -20"
                    // works.
                    inlineValue = args[++i];
                }
                values_[name].append(inlineValue);
            } else if (flagValues.contains(name) && hasInline) {
                if (!takes(name, inlineValue))
                    throw UsageError{QStringLiteral("%1=%2: expected %3")
                                         .arg(name, inlineValue, flagValues.value(name).join(QLatin1Char('|')))};
                values_[name].append(inlineValue.toLower());
            } else if (flagValues.contains(name) && i + 1 < args.size() && takes(name, args[i + 1])) {
                // Lower-cased because matching ignores case: "--ids KEY" stores "key". With "--ids
                // a.png" the test fails, the flag branch below takes over and a.png becomes
                // positional.
                values_[name].append(args[++i].toLower());
            } else if (flagOptions.contains(name) && !hasInline) {
                if (!flags_.contains(name))
                    flags_.append(name);
            } else {
                throw UsageError{QStringLiteral("unknown option %1").arg(a)};
            }
        } else {
            positional_.append(a);
        }
    }
}

std::optional<QString> Arguments::Value(const QString& name) const
{
    const QStringList v = values_.value(name);
    if (v.isEmpty())
        return std::nullopt;
    // Repeatable options must be read with Values, since two entries throw here.
    if (v.size() > 1)
        throw UsageError{QStringLiteral("option %1 is given more than once").arg(name)};
    return v.first();
}

std::optional<double> Arguments::Number(const QString& name, double lo, double hi) const
{
    const auto v = Value(name);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const double d = v->toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < lo || d > hi)
        throw UsageError{QStringLiteral("%1 %2: expected a number from %3 to %4").arg(name, *v).arg(lo).arg(hi)};
    return d;
}

std::optional<int> Arguments::Integer(const QString& name, int lo, int hi) const
{
    const auto v = Value(name);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const int n = v->toInt(&ok);
    if (!ok || n < lo || n > hi)
        throw UsageError{
            QStringLiteral("%1 %2: expected a whole number from %3 to %4").arg(name, *v).arg(lo).arg(hi)};
    return n;
}

std::optional<std::pair<double, double>> Arguments::Pair(const QString& name, double lo, double hi) const
{
    const auto v = Value(name);
    if (!v)
        return std::nullopt;
    const QStringList parts = v->toLower().split(QLatin1Char('x'));
    bool ok1 = false, ok2 = false;
    double a = 0, b = 0;
    // "30X20" gives 30 and 20; "30" or "1x2x3" leaves ok1 and ok2 false and is refused below.
    if (parts.size() == 2) {
        a = parts[0].toDouble(&ok1);
        b = parts[1].toDouble(&ok2);
    }
    if (!ok1 || !ok2 || !std::isfinite(a) || !std::isfinite(b) || a < lo || a > hi || b < lo || b > hi)
        throw UsageError{
            QStringLiteral("%1 %2: expected WxH with both numbers from %3 to %4").arg(name, *v).arg(lo).arg(hi)};
    return std::make_pair(a, b);
}

} // namespace pccli
