#pragma once
// Running a built program of the project (the command-line program) as a
// user would, and collecting its exit status and output.

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

struct ProgramResult {
    int ExitCode = -1; // -1 when the program crashed or did not finish in time
    QString Out;
    QString Err;
};

// Runs the program with each argument list, at most `parallel` at a time;
// the results come in the order of the lists.
QList<ProgramResult> RunPrograms(const QString& program, const QList<QStringList>& argLists, int parallel = 2,
                                 int timeoutMs = 300000);

} // namespace testsupport
