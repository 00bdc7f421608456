#pragma once
// Command-line parsing of pebblecraft-cli: a command word, positional
// arguments and options, some repeatable.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace pccli {

// Raised for any usage error; main prints the message and the usage text and exits with 2.
struct UsageError {
    QString Message;
};

// Raised for any other failure; main prints the one-line message and exits with 1.
struct Failure {
    QString Message;
};

// Ctrl+C (SIGINT) stopped the running operation; nothing was written.
struct Interrupted {};

class Arguments {
public:
    // Parses argv after the command word. valueOptions take a value
    // ("--lib X"), flagOptions take none.
    Arguments(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions);
    // The same, where some flags may also take one of a few values:
    // "--ids" alone is the flag, "--ids key" (or "--ids=key") gives it the
    // value "key" and is no flag. A following word that is none of the
    // values is left to stand on its own.
    Arguments(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions,
              const QMap<QString, QStringList>& flagValues);

    const QStringList& Positional() const { return positional_; }
    bool Has(const QString& name) const { return values_.contains(name) || flags_.contains(name); }
    bool Flag(const QString& name) const { return flags_.contains(name); }
    QStringList Values(const QString& name) const { return values_.value(name); }
    std::optional<QString> Value(const QString& name) const;

    // Typed access with range checks; failures are usage errors naming the option.
    std::optional<double> Number(const QString& name, double lo, double hi) const;
    std::optional<int> Integer(const QString& name, int lo, int hi) const;
    // "WxH" (or "CxR") pairs of numbers.
    std::optional<std::pair<double, double>> Pair(const QString& name, double lo, double hi) const;

private:
    QStringList positional_;
    QMap<QString, QStringList> values_;
    QStringList flags_;
};

} // namespace pccli
