#pragma once
// The commands of pebblecraft-cli.

#include <QString>
#include <QStringList>

namespace pccli {

QString UsageText();

// Runs one command line (without the program name); returns the exit status.
// Throws UsageError or Failure.
int Run(const QStringList& args);

} // namespace pccli
