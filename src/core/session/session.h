#pragma once
// The engine session: owns the workspace and is the one door through which
// the windows and the command-line program start long operations (Make
// Mosaic, Render Again, project load and save, picture export, workplan
// sheets, library builds). One operation runs at a time; a second one is
// refused with a message while the first runs.
//
// An operation runs on a worker thread on a copy of what it changes. Its
// progress reaches the session's thread in order, through progressChanged.
// Only when it succeeds is its result taken into the workspace, on the
// session's thread, before finished is emitted; a failure or a cancel leaves
// the workspace, and every file, as it was. The session's OperationRunner
// does the running; the session says what each operation does and takes
// its results over, and keeps the open mosaic's document and painting.

#include "common/progress.h"
#include "common/status.h"
#include "engine/flowing_guides.h"
#include "engine/flowing_mosaic.h"
#include "engine/painting.h"
#include "engine/pipeline.h"
#include "engine/project_file.h"
#include "engine/workspace.h"
#include "outputs/workplan.h"
#include "session/operation_runner.h"

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace pc {

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(QObject* parent = nullptr);
    // A running operation is cancelled and waited for; its result is dropped.
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // What the windows read: every change goes through the session's
    // operations and named edits below.
    const Workspace& workspace() const { return *ws_; }
    // The command-line program drives the engine itself, step by step, on
    // the session's workspace (and tests set their fixtures through it).
    Workspace& MutableWorkspace() { return *ws_; }

    bool IsBusy() const { return runner_.IsBusy(); }
    Operation CurrentOperation() const { return runner_.CurrentOperation(); }
    QString ProgressText() const { return runner_.ProgressText(); }
    double ProgressValue() const { return runner_.ProgressValue(); }
    // Whether the workspace holds a finished mosaic that may be painted on:
    // a mosaic was made or loaded and no operation is running.
    bool ReadyToPaint() const { return HasMosaic() && !IsBusy(); }

    // Starting an operation: refused with a Busy status while another runs;
    // otherwise the work starts on a worker thread and Ok is returned. The
    // outcome arrives with finished.
    Status StartMakeMosaic(const MakeMosaicSettings& settings);
    // The flowing mosaic (MakeFlowingMosaic) instead of the grid: its tiles
    // are then LastFlowingMosaic, its picture the workspace's.
    Status StartMakeFlowingMosaic(const MakeMosaicSettings& settings, int flowDetail);
    Status StartRenderAgain(const QList<TileEnabledFlag>& flags);
    Status StartLoadProject(const QString& fileName);
    // A folder that holds another project ends with a FolderInUse status
    // (nothing written); ask the user, then start again with replaceOthers
    // or with ProjectSubFolderFile(fileName).
    Status StartSaveProject(const QString& fileName, bool replaceOthers);
    // The mosaic picture as it is now, in the format the extension names. A
    // JPEG export of the picture a project save has just written as its
    // Mosaic.JPG copies that file (the same encoder with the same settings
    // writes the same bytes) instead of encoding the picture again.
    Status StartExportPicture(const QString& fileName);
    // The mosaic picture drawn larger or smaller by scale (each cell then
    // about scale times its pixels), smoothly. A picture drawn in bands on
    // demand, or a result beyond kMaxExportPixels, is refused with a message.
    Status StartExportPicture(const QString& fileName, double scale);
    static constexpr qint64 kMaxExportPixels = 400LL * 1000 * 1000;
    // The cover map and sheets are written into a hidden folder beside the
    // target first and moved into place when all are written, together with
    // the removal of an earlier run's sheets, so that the folder then holds
    // this run's sheets only, and a cancel, failure or crash leaves the
    // previous set whole. sheetWritten reports every sheet.
    // choices: what the sheets print for a tile (their parts are the
    // working library's own).
    Status StartWorkplanSheets(const TWorkplanSettings& settings, const QString& folder,
                               const PlanChoices& choices = {});
    // Loads entry i of the library list (ListLibraries) as the library in
    // use, with its maps: the library the program starts with, before any
    // mosaic is made. libraryChanged follows its success.
    Status StartLoadLibrary(int listed);
    // Draws the mosaic picture again from the cells, with the tiles'
    // photographs or with their numbers, and its thumbnail; a flowing mosaic
    // from its laid tiles (with photographs only: numbers are refused).
    Status StartRedrawMosaic(MosaicDrawing drawing);

    // Any other long work: work runs on the worker thread and may only touch
    // what it owns (copies); commit runs on the session's thread after work
    // succeeded and takes the result over.
    using Work = OperationRunner::Work;
    using Commit = OperationRunner::Commit;
    Status Start(Operation op, Work work, Commit commit = {});

    // Asks the running operation to stop at its next step or row. Safe to
    // call from a signal handler.
    void Cancel() { runner_.Cancel(); }
    // Runs then with the outcome once the operation started last has ended,
    // queued after every handler of finished, on context's thread; nothing
    // runs when context is gone by then. Windows continue this way.
    using Continuation = std::function<void(const Status& status)>;
    void WhenFinished(QObject* context, Continuation then);
    // Runs the session thread's events until no operation runs; the outcome
    // of the last operation. For the command-line program and tests; a
    // window continues with WhenFinished instead of nesting an event loop.
    Status Wait();
    Status LastStatus() const { return runner_.LastStatus(); }

    // Runs on the worker before every operation's work (tests hold the
    // worker there to cancel at a known point).
    void SetWorkerStartHook(std::function<void()> hook) { runner_.SetWorkerStartHook(std::move(hook)); }

    // What the last successful Make Mosaic, Render Again and project load
    // reported. The colour error of the mosaic as it is now (after Make
    // Mosaic, Render Again or a load) is workspace().LastMatch.Error; after
    // painting, ask MeasureColourError again.
    const MakeMosaicResult& LastMakeResult() const { return makeResult_; }
    // The flowing mosaic open now, as made, loaded from a project or painted
    // since: its laid tiles (place, angle, slot, painted flag), the colours
    // sampled under them and its layout settings; workspace().MosaicPicture
    // is its picture and the working library's use counts are its own. Null
    // for a grid mosaic, after ForgetMosaic and before any mosaic. The
    // pointer stays valid until an operation that replaces the mosaic (make,
    // load, Render Again) ends or ForgetMosaic; read it on the session's
    // thread only.
    const FlowingMosaic* LastFlowingMosaic() const { return ws_->Flowing.get(); }
    const RenderAgainReport& LastRenderAgainReport() const { return renderReport_; }
    const ProjectLoadReport& LastLoadReport() const { return loadReport_; }

    // ---------------------------------------------------------------- the open mosaic
    // Whether a mosaic was made or loaded.
    bool HasMosaic() const { return ws_->RenderState->MosaicReady != 0; }
    // The project file the mosaic was last saved to or loaded from; empty for
    // a mosaic never saved.
    const QString& ProjectFile() const { return projectFile_; }
    // Whether the mosaic changed since it was last saved or loaded (a new
    // mosaic counts as changed until it is saved): the edit history is not
    // at the step it was at then (undoing back to it counts as unchanged), or
    // an edit outside the history (the stock) was made since.
    bool IsModified() const;
    // The cells painted by hand (tile other than the matched one).
    int PaintedCellCount() const { return HasMosaic() ? CountPaintedCells(*ws_->RenderState) : 0; }

    // Hand painting on the session's thread, while no operation runs: the
    // cells get the brush tile (left), their matched tile back (right) or are
    // only redrawn (middle), as one undoable step. False when nothing could
    // be painted.
    bool Paint(const QList<TCellPos>& cells, PaintButton button, int32_t brushTile);
    // A stroke of the brush: the cells painted between BeginStroke and
    // EndStroke are one undoable step. They are redrawn in the mosaic picture
    // at once (whoever shows it updates the view); the thumbnail and
    // mosaicChanged follow once, at EndStroke. Undo, Redo and every long
    // operation end an open stroke first.
    void BeginStroke();
    void EndStroke();
    bool InStroke() const { return inStroke_; }
    // Takes back or makes again the last edit: a painting step (of cells or
    // of a flowing mosaic's tiles) or a whole Render Again. cell receives the last cell it changed. False when there
    // is nothing to take; an edit that could not be taken (no memory to draw
    // the picture again) changes nothing and says why in failure.
    bool Undo(TCellPos* cell = nullptr, Status* failure = nullptr);
    bool Redo(TCellPos* cell = nullptr, Status* failure = nullptr);
    const PaintHistory& History() const { return history_; }

    // ---------------------------------------------------------------- named edits
    // Tile edits of the cell grid, each one undoable step of the paint
    // history, on the session's thread while no operation runs (an open
    // stroke is ended first). False when no cell changed.
    // Every cell showing tile from gets tile to.
    bool ReplaceTileEverywhere(int32_t from, int32_t to);
    // Every cell of the rectangle with the corner cells a and b (in any
    // order, clipped to the grid) gets the tile.
    bool FillCellRect(TCellPos a, TCellPos b, int32_t tile);
    // The cell and every cell joined to it through cells of the same tile
    // (side by side in the grid) get the tile.
    bool FillConnectedCells(TCellPos start, int32_t tile);
    // The cells joined to start through cells of its tile, start first.
    QList<TCellPos> ConnectedCells(TCellPos start) const;
    // Paints laid tiles of the flowing mosaic (LastFlowingMosaic) by hand: each
    // tile named (by its place in the laying order) gets the library slot
    // and is marked painted, as one undoable step of the paint history (Undo
    // gives back their slots and flags). Their area of the mosaic picture is
    // drawn again in place, the same pixels a whole new drawing gives; the
    // use counts follow. laidTilesRepainted, then mosaicChanged follow
    // (and documentChanged when IsModified changes, as for cells). Tiles the
    // mosaic does not have are skipped, a tile named twice is painted once.
    // False, changing nothing, while an operation runs, without a flowing
    // mosaic, for a slot outside the working library, or when no tile
    // changed (every named tile painted with that slot already).
    bool PaintFlowingTiles(const QList<int>& laidTiles, int slot);
    // The same for the right button: each named laid tile gets back the tile
    // the matching chose for it and is no longer marked painted, one step.
    // False, changing nothing, while an operation runs, without a flowing
    // mosaic, or when every named tile shows its matched tile already.
    bool RestoreFlowingTiles(const QList<int>& laidTiles);
    // Switches every tile of the library on or off, as one undoable step when
    // a mosaic exists (a following Render Again then starts from these
    // flags, and its Undo comes back to them). False while an operation runs.
    bool SetAllTilesEnabled(bool on);
    // Switches the named tiles on or off, the same way (one undoable step).
    bool SetTilesEnabled(const QList<TileEnabledFlag>& flags);
    // The stock of each tile (by tile number; a tile not named is not
    // limited), which Make Mosaic and Render Again keep to. Not undoable;
    // a change marks the mosaic changed. False while an operation runs.
    bool SetStock(const QMap<int, int>& stock);
    // The picture a mosaic is made from. False while an operation runs.
    bool UseSourcePicture(const QImage& picture);
    // The project's sizes, pattern and gap as the wizard sets them up.
    // False while an operation runs.
    bool SetCurrentProject(const TMosaicProject& project);
    // The lines the tiles of the next flowing mosaic follow and whether the
    // picture's own outlines are followed too, as the user draws them (the
    // wizard passes them to Make Mosaic in MakeMosaicSettings). Each change is one step of their own history, taken back
    // and made again with UndoGuides and RedoGuides; false when nothing
    // changed or while an operation runs.
    const FlowingGuides& Guides() const { return guides_.Steps[size_t(guides_.At)]; }
    bool SetGuides(const FlowingGuides& guides);
    bool UndoGuides();
    bool RedoGuides();
    bool CanUndoGuides() const { return guides_.At > 0; }
    bool CanRedoGuides() const { return guides_.At + 1 < int(guides_.Steps.size()); }
    // No mosaic until one is made or loaded again; the edit history goes.
    void ForgetMosaic();
    // The program's folders (the libraries, the user's documents); empty
    // folders take the standard places.
    void StartFolders(const QString& programFolder, const QString& documentsFolder);
    // Refills the list of libraries from the library folders; its texts, in
    // the order of workspace().LibraryList.
    QStringList ListLibraries(QList<SkippedTileLib>* skipped = nullptr);

signals:
    void busyChanged(bool busy);
    // A progress step: a null text leaves the text as it is, a negative
    // value leaves the value as it is.
    void progressChanged(const QString& text, double value);
    // A workplan sheet was written (n of total), with its picture.
    void sheetWritten(int n, int total, const QImage& sheet);
    void finished(pc::Operation op, const pc::Status& status);
    // The cells, the use counts or the mosaic picture changed: a mosaic was
    // made or loaded, Render Again ran, cells were painted, undone or redone.
    // Emitted after busyChanged(false) and before finished.
    void mosaicChanged();
    // These cells were drawn again in the mosaic picture in place (painted,
    // undone or redone cell by cell), before the mosaicChanged that follows;
    // a picture drawn anew as a whole is told by mosaicChanged alone.
    void cellsRepainted(const QList<pc::TCellPos>& cells);
    // These laid tiles of the flowing mosaic were drawn again in the mosaic
    // picture in place (painted, undone or redone), before the mosaicChanged
    // that follows.
    void laidTilesRepainted(const QList<int>& laidTiles);
    // ProjectFile or IsModified changed.
    void documentChanged();
    // Another library is in use (StartLoadLibrary).
    void libraryChanged();
    // The stock list was replaced (SetStock).
    void stockChanged();
    // The picture a mosaic is made from was replaced.
    void sourcePictureChanged();
    // Guides() changed (set, undone or redone).
    void guidesChanged();

private:
    // Gives the named laid tiles slotOf(tile) and the painted flag, one step (PaintFlowingTiles).
    bool EditFlowingTiles(const QList<int>& laidTiles, const std::function<int32_t(int)>& slotOf, uint8_t painted);
    // Test fixtures mark a mosaic as saved without writing it.
    friend class SessionFixtureAccess;
    // Start on a staging copy of the workspace: work runs on the copy, commit
    // takes what it needs from the copy after work succeeded.
    Status StartOnCopy(Operation op, bool withMosaicPicture, OperationRunner::StagedWork work,
                       OperationRunner::StagedCommit commit = {});
    // After an operation ended: mosaicChanged if it replaced the cells, then finished.
    void Finished(Operation op, const Status& status);
    // The mosaic was saved to or loaded from projectFile (clean: the state
    // now is the saved one), or is a new one (not clean).
    void SetDocument(const QString& projectFile, bool clean);
    // documentChanged when IsModified differs from what was last told.
    void ModifiedMayHaveChanged();
    // The project's Mosaic.JPG when it still holds the JPEG of this very
    // picture (the picture unchanged since that save, the file unchanged on
    // the disk); empty otherwise.
    QString SavedJpegOf(const QImage& picture) const;
    bool TakeStep(bool undo, TCellPos* cell, Status* failure);
    // Adds the painted cells to step (a cell crossed twice is one change);
    // false when none could be painted.
    bool PaintInto(EditStep& step, const QList<TCellPos>& cells, PaintButton button, int32_t brushTile);
    void RecordStep(EditStep step);
    // The cells given the tile as one step (a tile edit).
    bool PaintAsOneStep(const QList<TCellPos>& cells, int32_t tile);

    std::unique_ptr<Workspace> ws_;
    MakeMosaicResult makeResult_;
    RenderAgainReport renderReport_;
    ProjectLoadReport loadReport_;
    QString projectFile_;
    // The history's state when the mosaic was last saved or loaded; none for
    // a new mosaic. An edit outside the history since then sets outsideEdit_.
    bool hasCleanState_ = false;
    quint64 cleanState_ = 0;
    bool outsideEdit_ = false;
    bool modifiedTold_ = false;
    // The Mosaic.JPG the last project save wrote, and of which picture.
    struct SavedJpeg {
        qint64 PictureKey = 0;
        QString File;
        qint64 Size = -1;
        QDateTime Modified;
    };
    SavedJpeg savedJpeg_;
    qint64 PictureKey(const QImage& picture) const;
    // Counts the changes of the cells (operations that replace them, painting, undo, redo).
    quint64 mosaicVersion_ = 0;
    bool mosaicChangePending_ = false;
    PaintHistory history_;
    struct GuideHistory {
        std::vector<FlowingGuides> Steps{FlowingGuides{}};
        int At = 0;
    };
    GuideHistory guides_;
    // A flowing project opened brings the lines its tiles were laid with:
    // they are the guides then, with a history of their own from there.
    void GuidesOfOpenedMosaic();
    // A new step of the guide lines (SetGuides without its busy refusal, for
    // an operation's end); false when they are the same.
    bool PushGuides(const FlowingGuides& guides);
    // A mosaic made on the worker taken over: a new document, no history.
    void TakeMadeMosaic(Workspace& staged, const MakeMosaicResult& result);
    bool inStroke_ = false;
    bool strokePainted_ = false;
    EditStep stroke_;
    // Declared last, so destroyed first: a running operation is cancelled
    // and waited for while everything its work and commit use still exists.
    OperationRunner runner_;
};

} // namespace pc
