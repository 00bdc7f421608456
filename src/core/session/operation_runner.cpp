/*
 * Runs one operation at a time on a thread of its own and brings the outcome back to the runner's
 * thread. A start is admitted, may copy the workspace, and is then launched; Finish joins the
 * thread, runs the commit on success and tells the listeners. op_ marks the runner as busy from
 * Launch until the commit is done. The outcome crosses threads in a shared Status read only after
 * the join, and a cancel is an atomic flag the worker checks at its progress calls.
 */
#include "session/operation_runner.h"

#include <QEventLoop>
#include <QThread>
#include <memory>
#include <new>
#include <utility>

namespace pc {

QString OperationTitle(Operation op)
{
    switch (op) {
    case Operation::None:
        return QString();
    case Operation::MakeMosaic:
        return QStringLiteral("Make Mosaic");
    case Operation::RenderAgain:
        return QStringLiteral("Render Again");
    case Operation::LoadProject:
        return QStringLiteral("Load Project");
    case Operation::SaveProject:
        return QStringLiteral("Save Project");
    case Operation::ExportPicture:
        return QStringLiteral("Save Picture");
    case Operation::WorkplanSheets:
        return QStringLiteral("Workplan");
    case Operation::BuildLibrary:
        return QStringLiteral("Save Library");
    case Operation::PlanExport:
        return QStringLiteral("Plan Export");
    case Operation::LoadLibrary:
        return QStringLiteral("Load Library");
    case Operation::RedrawMosaic:
        return QStringLiteral("Draw Mosaic");
    }
    // Reached only by a value outside the enumeration. With no default label, a compiler can warn
    // when a new operation has no title.
    return QString();
}

// The worker's progress: every report is queued to the runner's thread (so
// the order is kept), and every report is a point where a cancel stops the
// work.
class WorkerProgress : public ProgressSink {
public:
    explicit WorkerProgress(OperationRunner& runner) : runner_(runner) {}
    void ReportProgress(const QString& text, double value) override { Post(text, value); }
    void ProgressText(const QString& text) override { Post(text, -1); }
    // The null text tells Report to keep the current text, as -1 above tells it to keep the value.
    void ProgressValue(double value) override { Post(QString(), value); }
    void ProcessEvents() override { ThrowIfCancelled(); }
    bool Cancelled() const override { return runner_.cancel_.load(); }

private:
    void ThrowIfCancelled() const
    {
        // The exception unwinds the work up to the handler in Launch, so work code must let it
        // pass.
        if (Cancelled())
            throw OperationCancelled();
    }
    void Post(const QString& text, double value)
    {
        ThrowIfCancelled();
        OperationRunner* r = &runner_;
        // The text is captured by value because the call runs after Post has returned.
        QMetaObject::invokeMethod(r, [r, text, value] { r->Report(text, value); }, Qt::QueuedConnection);
    }
    OperationRunner& runner_;
};

OperationRunner::OperationRunner(QObject* parent) : QObject(parent) {}

OperationRunner::~OperationRunner()
{
    // The worker uses members of this object, so it must have ended before they go. The commit
    // does not run, because it would need a Finish call delivered to this object.
    if (thread_) {
        Cancel();
        thread_->wait();
        delete thread_;
    }
}

void OperationRunner::Report(const QString& text, double value)
{
    if (!IsBusy())
        return; // a report that arrived after the operation ended
    if (!text.isNull())
        text_ = text;
    if (value >= 0)
        value_ = value;
    emit progressChanged(text, value);
}

Status OperationRunner::Admit()
{
    if (IsBusy())
        return Status::Error(Status::Code::Busy,
                             QStringLiteral("%1 is still running: wait until it has finished or cancel it first")
                                 .arg(OperationTitle(op_)));
    // Runs while IsBusy is still false, so the preparation can still use functions that refuse
    // during an operation.
    if (beforeStart_)
        beforeStart_();
    return Status::Ok();
}

Status OperationRunner::Start(Operation op, Work work, Commit commit)
{
    if (Status s = Admit(); !s)
        return s;
    return Launch(op, std::move(work), std::move(commit));
}

namespace {
// Copies of the engine state are made on the runner's thread, where nothing
// changes the workspace meanwhile; a copy that cannot be had refuses the
// operation.
Status StagingCopy(const Workspace& ws, bool withMosaic, std::shared_ptr<Workspace>& out)
{
    try {
        out = ws.StagingCopy(withMosaic);
    } catch (const std::bad_alloc&) {
        return Status::Error(QStringLiteral("There is not enough memory for a working copy of the mosaic"));
    }
    return Status::Ok();
}
} // namespace

Status OperationRunner::StartOnCopy(Operation op, const Workspace& ws, bool withMosaicPicture, StagedWork work,
                                    StagedCommit commit)
{
    if (Status s = Admit(); !s) // the preparation runs before the copy, which takes what it leaves
        return s;
    // Shared by the work and the commit, so the copy lives as long as either of them needs it.
    std::shared_ptr<Workspace> staged;
    if (Status s = StagingCopy(ws, withMosaicPicture, staged); !s)
        return s;
    Commit takeOver;
    if (commit)
        takeOver = [staged, commit = std::move(commit)] { commit(*staged); };
    return Launch(
        op, [staged, work = std::move(work)](ProgressSink& progress) { return work(*staged, progress); },
        std::move(takeOver));
}

Status OperationRunner::Launch(Operation op, Work work, Commit commit)
{
    op_ = op;
    text_ = OperationTitle(op);
    value_ = 0;
    // Drops a cancel left from before, so one asked for while idle does not stop this operation.
    cancel_.store(false);
    auto outcome = std::make_shared<Status>();
    // The hook is copied here, so replacing it later does not touch the running worker.
    thread_ = QThread::create([this, op, outcome, work = std::move(work), hook = workerStartHook_] {
        if (hook)
            hook();
        WorkerProgress progress(*this);
        Status s;
        try {
            s = work(progress);
        } catch (const OperationCancelled&) {
            s = Status::Cancelled();
        } catch (const std::bad_alloc&) {
            s = Status::Error(QStringLiteral("There is not enough memory for %1").arg(OperationTitle(op)));
        }
        // Work that stopped on its own (an encoder whose file refused the
        // rest) after a cancel was cancelled, not failed.
        if (!s && cancel_.load())
            s = Status::Cancelled();
        *outcome = s;
    });
    // Connected before the thread starts, so even work that ends at once is noticed.
    connect(thread_, &QThread::finished, this, [this, outcome, commit = std::move(commit)] { Finish(*outcome, commit); },
            Qt::QueuedConnection);
    emit busyChanged(true);
    thread_->start();
    return Status::Ok();
}

void OperationRunner::Finish(const Status& status, const Commit& commit)
{
    // QThread emits finished slightly before the thread has really ended, and a running QThread
    // must not be deleted.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    const Operation op = op_;
    // The commit still runs as part of the operation: IsBusy is true and a start from inside it is
    // refused.
    if (status && commit)
        commit();
    // The runner is idle and last_ is set before the signals go out, so a handler can start the
    // next operation and Wait returns the right status.
    op_ = Operation::None;
    last_ = status;
    emit busyChanged(false);
    emit finished(op, status);
}

Status OperationRunner::Wait()
{
    if (IsBusy()) {
        QEventLoop loop;
        // quit only asks the loop to end: Finish goes on to emit finished, and its direct handlers
        // have run before exec returns.
        connect(this, &OperationRunner::busyChanged, &loop, [&loop](bool busy) {
            if (!busy)
                loop.quit();
        });
        loop.exec();
    }
    return last_;
}

} // namespace pc
