// The operation runner: one operation at a time, the work on a worker thread,
// the commit on the runner's thread and only after the work succeeded.

#include "session/operation_runner.h"

#include "test_support.h"

#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>
#include <new>

using namespace pc;

namespace {

// What the runner said, in order.
struct Heard {
    // The lambdas capture this and have no context object, so they run directly in the emitting
    // thread and stay connected as long as the runner lives. A Heard must therefore not be moved,
    // and nothing may be emitted once it is gone.
    explicit Heard(OperationRunner& runner)
    {
        QObject::connect(&runner, &OperationRunner::busyChanged,
                         [this](bool busy) { Events << (busy ? QStringLiteral("busy") : QStringLiteral("idle")); });
        // A report without text leaves a leading space, as in " 60".
        QObject::connect(&runner, &OperationRunner::progressChanged,
                         [this](const QString& text, double value) { Events << text + ' ' + QString::number(value); });
        QObject::connect(&runner, &OperationRunner::finished, [this](Operation op, const Status& s) {
            Events << QStringLiteral("finished ") + OperationTitle(op) + (s ? QString() : ' ' + s.message());
        });
    }
    QStringList Events;
};

TEST(OperationRunner, ASecondStartIsRefusedWhileOneRunsAndThePreparationRunsOnlyForAcceptedStarts)
{
    OperationRunner runner;
    int prepared = 0, committed = 0;
    runner.SetBeforeStart([&] { ++prepared; });
    // With no permits at first, the work blocks until the test releases it, which keeps the runner
    // busy for the checks below without relying on timing.
    QSemaphore release;
    ASSERT_TRUE(Ok(runner.Start(
        Operation::SaveProject,
        [&release](ProgressSink&) {
            release.acquire();
            return Status::Ok();
        },
        [&] { ++committed; })));
    EXPECT_TRUE(runner.IsBusy());
    EXPECT_EQ(runner.CurrentOperation(), Operation::SaveProject);
    // Before the first report the text is the title of the operation.
    EXPECT_EQ(runner.ProgressText(), QStringLiteral("Save Project"));

    bool secondRan = false;
    Workspace ws;
    // Both ways of starting are tried; the message must name the operation that is running, not
    // the one refused.
    const Status refused[] = {
        runner.Start(Operation::ExportPicture, [&](ProgressSink&) { secondRan = true; return Status::Ok(); }),
        runner.StartOnCopy(Operation::RenderAgain, ws, false, [&](Workspace&, ProgressSink&) {
            secondRan = true;
            return Status::Ok();
        }),
    };
    for (const Status& s : refused) {
        EXPECT_EQ(s.code(), Status::Code::Busy);
        EXPECT_EQ(s.message(),
                  QStringLiteral("Save Project is still running: wait until it has finished or cancel it first"));
    }
    // Still 1 after two refusals: the preparation belongs to the accepted start alone.
    EXPECT_EQ(prepared, 1);
    release.release();
    EXPECT_TRUE(Ok(runner.Wait()));
    EXPECT_FALSE(runner.IsBusy());
    EXPECT_EQ(runner.CurrentOperation(), Operation::None);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(committed, 1);
}

TEST(OperationRunner, TheWorkRunsOnAWorkerAndTheCommitOnTheRunnersThreadBeforeTheEnd)
{
    OperationRunner runner;
    Heard heard(runner);
    QThread* workThread = nullptr;
    QThread* commitThread = nullptr;
    ASSERT_TRUE(Ok(runner.Start(
        Operation::MakeMosaic,
        [&](ProgressSink& progress) {
            workThread = QThread::currentThread();
            // The three kinds of report: text with value, value alone (heard with an empty text)
            // and text alone (heard with -1 as its value).
            progress.ReportProgress(QStringLiteral("Matching"), 10);
            progress.ProgressValue(60);
            progress.ProgressText(QStringLiteral("Drawing"));
            return Status::Ok();
        },
        [&] {
            commitThread = QThread::currentThread();
            heard.Events << QStringLiteral("commit");
        })));
    ASSERT_TRUE(Ok(runner.Wait()));
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(commitThread, QThread::currentThread());
    // The order matters to listeners: the commit comes before idle, and idle before finished, so a
    // finished handler finds the result taken over and the runner free.
    EXPECT_EQ(heard.Events, (QStringList{"busy", "Matching 10", " 60", "Drawing -1", "commit", "idle",
                                         "finished Make Mosaic"}));
    EXPECT_EQ(runner.ProgressText(), QStringLiteral("Drawing"));
    // Text and value are kept separately: "Drawing" came without a value and leaves the 60
    // standing.
    EXPECT_EQ(runner.ProgressValue(), 60);
}

TEST(OperationRunner, AFailureACancelOrNoMemoryDropTheResult)
{
    OperationRunner runner;
    int committed = 0;
    const auto commit = [&] { ++committed; };

    ASSERT_TRUE(Ok(runner.Start(
        Operation::PlanExport, [](ProgressSink&) { return Status::Error(QStringLiteral("no room")); }, commit)));
    EXPECT_EQ(runner.Wait().message(), QStringLiteral("no room"));

    // The exception must be caught on the worker and turned into a status that names the
    // operation. The return type is spelled out because a lambda that only throws would be deduced
    // as returning void.
    ASSERT_TRUE(Ok(runner.Start(
        Operation::RenderAgain, [](ProgressSink&) -> Status { throw std::bad_alloc(); }, commit)));
    EXPECT_EQ(runner.Wait().message(), QStringLiteral("There is not enough memory for Render Again"));

    // Work that stops at a report once cancelled, and work that gives up on
    // its own after the cancel (a file that refused the rest): both cancelled.
    QSemaphore cancelled;
    // Holds the worker back until a permit arrives. Each round of the loop cancels first and
    // releases afterwards, so this short work cannot finish before the cancel is in.
    runner.SetWorkerStartHook([&cancelled] { cancelled.acquire(); });
    // This work never asks about the cancel and would return Ok; its report alone has to bring the
    // cancel about.
    const OperationRunner::Work stopsAtAReport = [](ProgressSink& progress) {
        progress.ProgressValue(50);
        return Status::Ok();
    };
    // Here the work returns an error of its own, and the outcome must still read as cancelled
    // rather than "write failed".
    const OperationRunner::Work givesUp = [](ProgressSink& progress) {
        return progress.Cancelled() ? Status::Error(QStringLiteral("write failed")) : Status::Ok();
    };
    for (const OperationRunner::Work& work : {stopsAtAReport, givesUp}) {
        ASSERT_TRUE(Ok(runner.Start(Operation::ExportPicture, work, commit)));
        runner.Cancel();
        cancelled.release();
        EXPECT_TRUE(runner.Wait().cancelled());
        EXPECT_EQ(runner.LastStatus().code(), Status::Code::Cancelled);
    }
    // Four starts so far, one failed, one out of memory and two cancelled, and none reached the
    // commit.
    EXPECT_EQ(committed, 0);

    // A cancel before a start does not carry over to it.
    runner.SetWorkerStartHook({});
    // Nothing is running at this point. The hook had to be removed first, or the next worker would
    // wait for a permit that nobody releases. The same work now passes its report at 50 and is
    // committed.
    runner.Cancel();
    ASSERT_TRUE(Ok(runner.Start(Operation::ExportPicture, stopsAtAReport, commit)));
    EXPECT_TRUE(Ok(runner.Wait()));
    EXPECT_EQ(committed, 1);
}

TEST(OperationRunner, WorkOnACopyChangesTheWorkspaceOnlyThroughTheCommit)
{
    OperationRunner runner;
    Workspace ws;
    ws.SourcePicture = testsupport::solidImage(4, 4, 0xFF102030);
    // The preparation runs before the copy is made: the copy holds what it did.
    runner.SetBeforeStart([&ws] { ws.RenderState->GridCols = 7; });
    // Only the picture is taken over; whatever else the work changes in the staged workspace is
    // dropped with it.
    const auto takeOver = [&ws](Workspace& staged) { ws.SourcePicture = staged.SourcePicture; };

    ASSERT_TRUE(Ok(runner.StartOnCopy(
        Operation::LoadProject, ws, false,
        [](Workspace& staged, ProgressSink&) {
            // QImage detaches before filling, so even a copy that shares its pixels with the
            // original leaves the original's colour alone.
            staged.SourcePicture.fill(0xFF000000);
            return Status::Error(QStringLiteral("unreadable"));
        },
        takeOver)));
    EXPECT_FALSE(runner.Wait());
    EXPECT_EQ(ws.SourcePicture.pixel(0, 0), 0xFF102030u) << "a failed copy is dropped";

    ASSERT_TRUE(Ok(runner.StartOnCopy(
        Operation::LoadProject, ws, false,
        [](Workspace& staged, ProgressSink&) {
            staged.SourcePicture.fill(0xFFFFFFFF);
            // What the worker saw in its copy is carried out through the status, so a wrong grid
            // width appears as a failed Wait on the test's thread.
            return staged.RenderState->GridCols == 7 ? Status::Ok() : Status::Error(QStringLiteral("stale copy"));
        },
        takeOver)));
    EXPECT_TRUE(Ok(runner.Wait()));
    EXPECT_EQ(ws.SourcePicture.pixel(0, 0), 0xFFFFFFFFu);
}

} // namespace
