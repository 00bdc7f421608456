#pragma once
// Runs the session's long operations, one at a time. An operation's work runs
// on a worker thread and may only touch what it owns (copies, often a staging
// copy of the workspace); its progress reaches the runner's thread in order,
// through progressChanged; only when the work succeeds does its commit run,
// on the runner's thread, to take the result over. A second start while one
// runs is refused with a Busy status; a cancel or a failure drops the result.

#include "common/progress.h"
#include "common/status.h"
#include "engine/workspace.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QThread;

namespace pc {

enum class Operation {
    None,
    MakeMosaic,
    RenderAgain,
    LoadProject,
    SaveProject,
    ExportPicture,
    WorkplanSheets,
    BuildLibrary,
    PlanExport,
    LoadLibrary,
    RedrawMosaic,
};

// "Make Mosaic", "Load Project", ...: the operation in the user's words.
QString OperationTitle(Operation op);

class OperationRunner : public QObject {
    Q_OBJECT
public:
    explicit OperationRunner(QObject* parent = nullptr);
    // A running operation is cancelled and waited for; its result is dropped.
    ~OperationRunner() override;
    OperationRunner(const OperationRunner&) = delete;
    OperationRunner& operator=(const OperationRunner&) = delete;

    bool IsBusy() const { return op_ != Operation::None; }
    Operation CurrentOperation() const { return op_; }
    QString ProgressText() const { return text_; }
    double ProgressValue() const { return value_; }
    Status LastStatus() const { return last_; }

    // work runs on the worker thread; commit runs on the runner's thread
    // after work succeeded.
    using Work = std::function<Status(ProgressSink&)>;
    using Commit = std::function<void()>;
    // Refused with a Busy status while another operation runs; otherwise the
    // work starts and Ok is returned. The outcome arrives with finished.
    Status Start(Operation op, Work work, Commit commit = {});

    // The same on a staging copy of ws (with its mosaic picture or without),
    // made on the runner's thread before the work starts: work changes the
    // copy, commit takes what it needs from the copy after work succeeded.
    // A copy that memory cannot hold refuses the operation.
    using StagedWork = std::function<Status(Workspace& staged, ProgressSink& progress)>;
    using StagedCommit = std::function<void(Workspace& staged)>;
    Status StartOnCopy(Operation op, const Workspace& ws, bool withMosaicPicture, StagedWork work,
                       StagedCommit commit = {});

    // Runs on the runner's thread whenever a start is accepted, before the
    // staging copy is made and the work begins.
    void SetBeforeStart(std::function<void()> prepare) { beforeStart_ = std::move(prepare); }
    // Runs on the worker before every operation's work (tests hold the
    // worker there to cancel at a known point).
    void SetWorkerStartHook(std::function<void()> hook) { workerStartHook_ = std::move(hook); }

    // Asks the running operation to stop at its next step or row. Safe to
    // call from a signal handler.
    void Cancel() { cancel_.store(true); }
    // Runs the runner thread's events until no operation runs; the outcome
    // of the last operation.
    Status Wait();

signals:
    void busyChanged(bool busy);
    // A progress step: a null text leaves the text as it is, a negative
    // value leaves the value as it is.
    void progressChanged(const QString& text, double value);
    // After the commit (on success) and busyChanged(false).
    void finished(pc::Operation op, const pc::Status& status);

private:
    friend class WorkerProgress;
    // A Busy refusal while an operation runs; otherwise the preparation
    // (SetBeforeStart) runs and the start may go ahead.
    Status Admit();
    // Starts an admitted operation on the worker.
    Status Launch(Operation op, Work work, Commit commit);
    void Report(const QString& text, double value);
    void Finish(const Status& status, const Commit& commit);

    Operation op_ = Operation::None;
    QString text_;
    double value_ = 0;
    std::atomic<bool> cancel_{false};
    QThread* thread_ = nullptr;
    std::function<void()> beforeStart_;
    std::function<void()> workerStartHook_;
    Status last_;
};

} // namespace pc
