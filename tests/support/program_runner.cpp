/*
 * Runs a program once for each argument list in a sliding window: when the limit is reached, the
 * oldest run is waited for and read before the next one starts, and its result goes to the index
 * of its list.
 */
#include "program_runner.h"

#include <QProcess>
#include <memory>
#include <vector>

namespace testsupport {

QList<ProgramResult> RunPrograms(const QString& program, const QList<QStringList>& argLists, int parallel,
                                 int timeoutMs)
{
    QList<ProgramResult> results(argLists.size());
    std::vector<std::unique_ptr<QProcess>> running(size_t(argLists.size()));
    auto finish = [&](qsizetype i) {
        QProcess& p = *running[size_t(i)];
        ProgramResult& r = results[i];
        // The timeout counts from this wait, not from the program's start. A killed run ends as a
        // crash exit and so gets -1.
        if (!p.waitForFinished(timeoutMs))
            p.kill(), p.waitForFinished(5000);
        r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.Err = QString::fromLocal8Bit(p.readAllStandardError());
        running[size_t(i)].reset();
    };
    for (qsizetype i = 0; i < argLists.size(); ++i) {
        if (i >= parallel)
            finish(i - parallel);
        running[size_t(i)] = std::make_unique<QProcess>();
        running[size_t(i)]->start(program, argLists[i]);
        running[size_t(i)]->waitForStarted();
    }
    // With 5 lists and parallel 2 the loop above has finished runs 0 to 2, which leaves 3 and 4.
    for (qsizetype i = std::max<qsizetype>(0, argLists.size() - parallel); i < argLists.size(); ++i)
        if (running[size_t(i)])
            finish(i);
    return results;
}

} // namespace testsupport
