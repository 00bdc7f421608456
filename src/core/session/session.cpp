#include "session/session.h"

#include "common/file_io.h"
#include "common/folder_commit.h"
#include "engine/drawing.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <new>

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
    }
    return QString();
}

// The worker's progress: every report is queued to the session's thread (so
// the order is kept), and every report is a point where a cancel stops the
// work.
class WorkerProgress : public ProgressSink {
public:
    explicit WorkerProgress(Session& session) : session_(session) {}
    void ReportProgress(const QString& text, double value) override { Post(text, value); }
    void ProgressText(const QString& text) override { Post(text, -1); }
    void ProgressValue(double value) override { Post(QString(), value); }
    void ProcessEvents() override { ThrowIfCancelled(); }
    bool Cancelled() const override { return session_.cancel_.load(); }

private:
    void ThrowIfCancelled() const
    {
        if (Cancelled())
            throw OperationCancelled();
    }
    void Post(const QString& text, double value)
    {
        ThrowIfCancelled();
        Session* s = &session_;
        QMetaObject::invokeMethod(s, [s, text, value] { s->Report(text, value); }, Qt::QueuedConnection);
    }
    Session& session_;
};

Session::Session(QObject* parent) : QObject(parent), ws_(std::make_unique<Workspace>()) {}

Session::~Session()
{
    if (thread_) {
        Cancel();
        thread_->wait();
        delete thread_;
    }
}

void Session::Report(const QString& text, double value)
{
    if (!IsBusy())
        return; // a report that arrived after the operation ended
    if (!text.isNull())
        text_ = text;
    if (value >= 0)
        value_ = value;
    emit progressChanged(text, value);
}

Status Session::BusyStatus() const
{
    return Status::Error(Status::Code::Busy,
                         QStringLiteral("%1 is still running: wait until it has finished or cancel it first")
                             .arg(OperationTitle(op_)));
}

Status Session::Start(Operation op, Work work, Commit commit)
{
    if (IsBusy())
        return BusyStatus();
    EndStroke();
    op_ = op;
    text_ = OperationTitle(op);
    value_ = 0;
    cancel_.store(false);
    auto outcome = std::make_shared<Status>();
    thread_ = QThread::create([this, outcome, work = std::move(work), hook = workerStartHook_] {
        if (hook)
            hook();
        WorkerProgress progress(*this);
        Status s;
        try {
            s = work(progress);
        } catch (const OperationCancelled&) {
            s = Status::Cancelled();
        } catch (const std::bad_alloc&) {
            s = Status::Error(QStringLiteral("There is not enough memory for %1").arg(OperationTitle(op_)));
        }
        // Work that stopped on its own (an encoder whose file refused the
        // rest) after a cancel was cancelled, not failed.
        if (!s && cancel_.load())
            s = Status::Cancelled();
        *outcome = s;
    });
    connect(thread_, &QThread::finished, this, [this, outcome, commit = std::move(commit)] { Finish(*outcome, commit); },
            Qt::QueuedConnection);
    emit busyChanged(true);
    thread_->start();
    return Status::Ok();
}

void Session::Finish(const Status& status, const Commit& commit)
{
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    const Operation op = op_;
    if (status && commit)
        commit();
    op_ = Operation::None;
    last_ = status;
    emit busyChanged(false);
    if (std::exchange(mosaicChangePending_, false))
        emit mosaicChanged();
    emit finished(op, status);
}

void Session::SetModified(bool modified)
{
    if (modified_ == modified)
        return;
    modified_ = modified;
    emit documentChanged();
}

void Session::SetDocument(const QString& projectFile, bool modified)
{
    projectFile_ = projectFile;
    modified_ = modified;
    emit documentChanged();
}

bool Session::PaintInto(EditStep& step, const QList<TCellPos>& cells, PaintButton button, int32_t brushTile)
{
    QList<TCellPos> repainted;
    for (const TCellPos& cell : cells) {
        PaintStep one;
        if (!PaintCell(*ws_, cell, button, brushTile, &one))
            continue;
        repainted.append(cell);
        if (one.Before == one.After)
            continue;
        ++mosaicVersion_;
        // A cell crossed twice in one stroke is one change.
        auto same = std::find_if(step.Cells.begin(), step.Cells.end(),
                                 [&](const CellEdit& e) { return e.Cell == cell; });
        if (same != step.Cells.end())
            same->TileAfter = one.After;
        else
            step.Cells.append(CellEdit{cell, one.Before, one.After, -1, -1});
    }
    if (repainted.isEmpty())
        return false;
    emit cellsRepainted(repainted);
    return true;
}

void Session::RecordStep(EditStep step)
{
    step.Cells.removeIf([](const CellEdit& e) { return e.TileBefore == e.TileAfter; });
    if (!step.Cells.isEmpty()) {
        history_.Record(std::move(step));
        SetModified(true);
    }
    RefreshMosaicThumbnail(*ws_);
    emit mosaicChanged();
}

bool Session::Paint(const QList<TCellPos>& cells, PaintButton button, int32_t brushTile)
{
    if (!ReadyToPaint())
        return false;
    if (inStroke_) {
        const bool painted = PaintInto(stroke_, cells, button, brushTile);
        strokePainted_ = strokePainted_ || painted;
        return painted;
    }
    EditStep step;
    if (!PaintInto(step, cells, button, brushTile))
        return false;
    RecordStep(std::move(step));
    return true;
}

void Session::BeginStroke()
{
    EndStroke();
    inStroke_ = true;
}

void Session::EndStroke()
{
    if (!inStroke_)
        return;
    inStroke_ = false;
    EditStep step = std::exchange(stroke_, EditStep());
    if (std::exchange(strokePainted_, false))
        RecordStep(std::move(step));
}

bool Session::Undo(TCellPos* cell, Status* failure) { return TakeStep(true, cell, failure); }

bool Session::Redo(TCellPos* cell, Status* failure) { return TakeStep(false, cell, failure); }

bool Session::TakeStep(bool undo, TCellPos* cell, Status* failure)
{
    EndStroke();
    if (!ReadyToPaint())
        return false;
    // The cells a step of painting draws again (a Render Again draws the whole picture).
    QList<TCellPos> cells;
    if (const EditStep* next = undo ? history_.NextUndo() : history_.NextRedo(); next && !next->WholePicture)
        for (const CellEdit& e : next->Cells)
            cells.append(e.Cell);
    if (!(undo ? history_.Undo(*ws_, cell, failure) : history_.Redo(*ws_, cell, failure)))
        return false;
    ++mosaicVersion_;
    if (!cells.isEmpty())
        emit cellsRepainted(cells);
    RefreshMosaicThumbnail(*ws_);
    SetModified(true);
    emit mosaicChanged();
    return true;
}

Status Session::Wait()
{
    if (IsBusy()) {
        QEventLoop loop;
        connect(this, &Session::busyChanged, &loop, [&loop](bool busy) {
            if (!busy)
                loop.quit();
        });
        loop.exec();
    }
    return last_;
}

// ------------------------------------------------------------------ the operations

namespace {
// Copies of the engine state are made on the session's thread, where nothing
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

Status Session::StartOnCopy(Operation op, bool withMosaicPicture, StagedWork work, StagedCommit commit)
{
    if (IsBusy())
        return BusyStatus();
    EndStroke(); // the copy takes the whole stroke
    std::shared_ptr<Workspace> staged;
    if (Status s = StagingCopy(*ws_, withMosaicPicture, staged); !s)
        return s;
    Commit takeOver;
    if (commit)
        takeOver = [staged, commit = std::move(commit)] { commit(*staged); };
    return Start(
        op, [staged, work = std::move(work)](ProgressSink& progress) { return work(*staged, progress); },
        std::move(takeOver));
}

Status Session::StartMakeMosaic(const MakeMosaicSettings& settings)
{
    auto result = std::make_shared<MakeMosaicResult>();
    return StartOnCopy(
        Operation::MakeMosaic, false,
        [settings, result](Workspace& staged, ProgressSink& progress) {
            return MakeMosaic(staged, settings, progress, result.get());
        },
        [this, result](Workspace& staged) {
            ws_->TakeEngineState(staged);
            makeResult_ = *result;
            readyToPaint_ = true;
            history_.Clear();
            SetDocument(QString(), true);
            mosaicChangePending_ = true;
            ++mosaicVersion_;
        });
}

Status Session::StartRenderAgain(const QList<TileEnabledFlag>& flags)
{
    auto report = std::make_shared<RenderAgainReport>();
    return StartOnCopy(
        Operation::RenderAgain, false,
        [flags, report](Workspace& staged, ProgressSink& progress) {
            return RenderAgain(staged, flags, progress, report.get());
        },
        [this, report](Workspace& staged) {
            // One undoable step: every cell it changed and the tiles it
            // switched on or off.
            if (ws_->RenderState->MosaicReady != 0 && staged.RenderState->GridCols == ws_->RenderState->GridCols &&
                staged.RenderState->GridRows == ws_->RenderState->GridRows)
                history_.Record(DiffGrids(*ws_->RenderState, ws_->WorkingLib, *staged.RenderState, staged.WorkingLib));
            else
                history_.Clear();
            ws_->TakeEngineState(staged);
            renderReport_ = *report;
            readyToPaint_ = true;
            SetModified(true);
            mosaicChangePending_ = true;
            ++mosaicVersion_;
        });
}

Status Session::StartLoadProject(const QString& fileName)
{
    auto report = std::make_shared<ProjectLoadReport>();
    return StartOnCopy(
        Operation::LoadProject, false,
        [fileName, report](Workspace& staged, ProgressSink& progress) {
            return LoadProjectFolder(staged, fileName, report.get(), progress);
        },
        [this, report, fileName](Workspace& staged) {
            ws_->TakeEngineState(staged);
            loadReport_ = *report;
            readyToPaint_ = ws_->RenderState->MosaicReady == 1;
            // The use counts follow the cells, whatever the file said.
            RecountUses(*ws_->RenderState, ws_->WorkingLib);
            history_.Clear();
            SetDocument(QFileInfo(fileName).absoluteFilePath(), false);
            mosaicChangePending_ = true;
            ++mosaicVersion_;
        });
}

Status Session::StartSaveProject(const QString& fileName, bool replaceOthers)
{
    return StartOnCopy(
        Operation::SaveProject, true,
        [fileName, replaceOthers](Workspace& staged, ProgressSink& progress) {
            return SaveProjectFolder(staged, fileName, replaceOthers, progress);
        },
        [this, fileName](Workspace& staged) {
            // The library in use now belongs to the saved project's folder.
            ws_->WorkingLib.Header = staged.WorkingLib.Header;
            SetDocument(QFileInfo(fileName).absoluteFilePath(), false);
            savedJpeg_ = {};
            QString target;
            const bool drawn = staged.PictureOnDemand ? staged.CurrentProject().PictureWidth > 0 &&
                                                            staged.CurrentProject().PictureHeight > 0
                                                      : !staged.MosaicPicture.isNull();
            if (drawn && ResolveProjectFile(fileName, target)) {
                const QFileInfo saved(MosaicPictureFileName(DirectoryOf(target)));
                savedJpeg_ = {PictureKey(staged.MosaicPicture), saved.absoluteFilePath(), saved.size(),
                              saved.lastModified()};
            }
        });
}

qint64 Session::PictureKey(const QImage& picture) const
{
    // A picture's key changes with every change of its pixels, and a new
    // picture never has an old one's key. A picture drawn on demand is known
    // by the changes of the cells (painting has been the only change to the
    // cells between operations).
    return ws_->PictureOnDemand ? -qint64(mosaicVersion_) - 1 : picture.cacheKey();
}

QString Session::SavedJpegOf(const QImage& picture) const
{
    if (savedJpeg_.File.isEmpty() || (!ws_->PictureOnDemand && picture.isNull()) ||
        PictureKey(picture) != savedJpeg_.PictureKey)
        return QString();
    const QFileInfo now(savedJpeg_.File);
    if (!now.isFile() || now.size() != savedJpeg_.Size || now.lastModified() != savedJpeg_.Modified)
        return QString();
    return savedJpeg_.File;
}

Status Session::StartExportPicture(const QString& fileName)
{
    const QImage picture = ws_->MosaicPicture; // shared, not copied: nothing paints while the export runs
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        if (const QString saved = SavedJpegOf(picture); !saved.isEmpty())
            return Start(Operation::ExportPicture, [saved, fileName](ProgressSink& progress) {
                return CopyFileAtomic(saved, fileName, progress);
            });
    if (ws_->PictureOnDemand) {
        // Nothing changes the cells while the export runs.
        const PictureBands bands = MosaicPictureBands(*ws_);
        return Start(Operation::ExportPicture, [bands, fileName](ProgressSink& progress) {
            return SaveImageAtomic(bands, fileName, progress);
        });
    }
    return Start(Operation::ExportPicture, [picture, fileName](ProgressSink& progress) {
        return SaveImageAtomic(picture, fileName, progress);
    });
}

Status Session::StartWorkplanSheets(const TWorkplanSettings& settings, const QString& folder)
{
    return StartOnCopy(Operation::WorkplanSheets, false, [this, settings, folder](Workspace& w, ProgressSink& progress) {
        // The run's files are one set: written into a hidden folder beside the
        // target, then moved in while the older sheets are removed, under the
        // folder's lock and commit record.
        FolderLock lock;
        if (Status s = LockFolderForWriting(lock, folder); !s)
            return s;
        QTemporaryDir hidden(JoinPath(folder, QLatin1String(kSaveTemporaryPrefix) + QStringLiteral("XXXXXX")));
        if (!hidden.isValid())
            return Status::Error(QStringLiteral("Cannot write into the folder \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(folder), hidden.errorString()));
        const WorkplanInputs in{*w.RenderState, w.RenderState->CurrentProject, w.WorkingLib, w.PickerMap,
                                w.MosaicThumbnail};
        QStringList written;
        const auto onSheet = [this, &progress](int n, int total, const QImage& sheet) {
            progress.ProcessEvents(); // a cancel stops the run between sheets
            QMetaObject::invokeMethod(this, [this, n, total, sheet] { emit sheetWritten(n, total, sheet); },
                                      Qt::QueuedConnection);
        };
        if (Status s = GenerateSheets(in, settings, hidden.path(), &written, onSheet); !s)
            return s.cancelled() ? s : Status::Error(QString(s.message()).replace(hidden.path(), folder));
        progress.ProcessEvents();
        return CommitFolderChanges(folder, WorkplanFolderChanges(folder, written));
    });
}

} // namespace pc
