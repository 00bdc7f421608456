#include "session/session.h"

#include "common/file_io.h"
#include "common/folder_commit.h"
#include "engine/drawing.h"
#include "engine/flowing_render.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace pc {

Session::Session(QObject* parent) : QObject(parent), ws_(std::make_unique<Workspace>())
{
    // Every operation ends an open stroke as it starts (Undo and Redo do
    // too): the stroke is then an undoable step of its own, before the
    // operation's, and the operation's staging copy holds all of it.
    runner_.SetBeforeStart([this] { EndStroke(); });
    connect(&runner_, &OperationRunner::busyChanged, this, &Session::busyChanged);
    connect(&runner_, &OperationRunner::progressChanged, this, &Session::progressChanged);
    // Not forwarded directly like the two above: Finished sends a pending mosaicChanged first.
    connect(&runner_, &OperationRunner::finished, this, &Session::Finished);
}

Session::~Session() = default;

Status Session::Start(Operation op, Work work, Commit commit)
{
    return runner_.Start(op, std::move(work), std::move(commit));
}

Status Session::Wait() { return runner_.Wait(); }

// The continuation takes the next finished signal, whichever operation sends it, so call this only
// after a start was accepted. It is dropped if context is destroyed first.
void Session::WhenFinished(QObject* context, Continuation then)
{
    // Queued: it runs once every handler of finished has run, where the code
    // after a nested wait would run; single-shot, so it belongs to this one
    // operation.
    connect(
        this, &Session::finished, context, [then = std::move(then)](Operation, const Status& status) { then(status); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void Session::Finished(Operation op, const Status& status)
{
    // Commits run while the runner is still busy, so they only set the flag. Here the runner is
    // idle, and handlers of mosaicChanged can act on the mosaic. The flag is cleared before the
    // signal, so a handler that starts another operation does not cause a second one.
    if (std::exchange(mosaicChangePending_, false))
        emit mosaicChanged();
    emit finished(op, status);
}

bool Session::IsModified() const
{
    // Guide lines drawn since a flowing mosaic was laid, saved or opened are
    // unsaved work too.
    const bool guidesDrawn = ws_->Flowing && !(SavedGuidesOf(*ws_->Flowing) == Guides());
    return !hasCleanState_ || outsideEdit_ || guidesDrawn || history_.StateId() != cleanState_;
}

void Session::ModifiedMayHaveChanged()
{
    const bool modified = IsModified();
    // modifiedTold_ is the answer listeners last heard, so a long series of edits sends one signal
    // and not one per edit.
    if (std::exchange(modifiedTold_, modified) != modified)
        emit documentChanged();
}

void Session::SetDocument(const QString& projectFile, bool clean)
{
    projectFile_ = projectFile;
    hasCleanState_ = clean;
    // The history's present state becomes the clean one, so callers clear the history before they
    // call this. With clean false, the document counts as modified until it is saved or another
    // one is loaded.
    cleanState_ = history_.StateId();
    outsideEdit_ = false;
    modifiedTold_ = IsModified();
    emit documentChanged();
}

// Paints the cells and adds the changes to step. The result is true when PaintCell accepted at
// least one cell, even if no tile changed, because such cells have been drawn again and still need
// cellsRepainted.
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
        // TileBefore stays that of the first crossing and only TileAfter moves on: tile 4 painted
        // as 7 and then as 9 is recorded as 4 to 9.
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
    // A cell that ended on its first tile, such as 4 to 7 to 4, is no change. If no cell is left,
    // nothing is recorded, but the thumbnail and mosaicChanged still follow because cells were
    // drawn.
    step.Cells.removeIf([](const CellEdit& e) { return e.TileBefore == e.TileAfter; });
    if (!step.Cells.isEmpty()) {
        history_.Record(std::move(step));
        ModifiedMayHaveChanged();
    }
    RefreshMosaicThumbnail(*ws_);
    emit mosaicChanged();
}

bool Session::Paint(const QList<TCellPos>& cells, PaintButton button, int32_t brushTile)
{
    if (!ReadyToPaint())
        return false;
    if (inStroke_) {
        // Called on its own line, since behind the || below it would be skipped once the stroke
        // had painted something. During a stroke the thumbnail and mosaicChanged wait for
        // EndStroke.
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

bool Session::PaintAsOneStep(const QList<TCellPos>& cells, int32_t tile)
{
    EndStroke();
    if (!ReadyToPaint() || !CanPaint(*ws_, tile) || cells.isEmpty())
        return false;
    EditStep step;
    if (!PaintInto(step, cells, PaintButton::Left, tile))
        return false;
    const bool changed = std::any_of(step.Cells.cbegin(), step.Cells.cend(),
                                     [](const CellEdit& e) { return e.TileBefore != e.TileAfter; });
    RecordStep(std::move(step));
    return changed;
}

bool Session::ReplaceTileEverywhere(int32_t from, int32_t to)
{
    if (!HasMosaic() || from == to)
        return false;
    const TRenderState& state = *ws_->RenderState;
    QList<TCellPos> cells;
    for (int r = 0; r < state.GridRows; ++r)
        for (int c = 0; c < state.GridCols; ++c)
            if (state.Cell(c, r).Tile == from)
                cells.append(TCellPos{c, r});
    return PaintAsOneStep(cells, to);
}

bool Session::FillCellRect(TCellPos a, TCellPos b, int32_t tile)
{
    if (!HasMosaic())
        return false;
    const TRenderState& state = *ws_->RenderState;
    QList<TCellPos> list;
    for (int r = std::max(0, std::min(a.Row, b.Row)); r <= std::min(state.GridRows - 1, std::max(a.Row, b.Row)); ++r)
        for (int c = std::max(0, std::min(a.Col, b.Col)); c <= std::min(state.GridCols - 1, std::max(a.Col, b.Col));
             ++c)
            list.append(TCellPos{c, r});
    return PaintAsOneStep(list, tile);
}

QList<TCellPos> Session::ConnectedCells(TCellPos start) const
{
    QList<TCellPos> cells;
    if (!HasMosaic() || !CellInGrid(*ws_->RenderState, start))
        return cells;
    const TRenderState& state = *ws_->RenderState;
    const int32_t tile = state.Cell(start.Col, start.Row).Tile;
    std::vector<char> seen(size_t(state.GridCols) * size_t(state.GridRows), 0);
    auto visit = [&](TCellPos cell) {
        if (!CellInGrid(state, cell) || state.Cell(cell.Col, cell.Row).Tile != tile)
            return;
        char& mark = seen[size_t(cell.Row) * size_t(state.GridCols) + size_t(cell.Col)];
        if (!std::exchange(mark, char(1)))
            cells.append(cell);
    };
    visit(start);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const TCellPos at = cells[i];
        visit({at.Col - 1, at.Row});
        visit({at.Col + 1, at.Row});
        visit({at.Col, at.Row - 1});
        visit({at.Col, at.Row + 1});
    }
    return cells;
}

bool Session::FillConnectedCells(TCellPos start, int32_t tile) { return PaintAsOneStep(ConnectedCells(start), tile); }

bool Session::PaintFlowingTiles(const QList<int>& laidTiles, int slot)
{
    if (slot < 0 || slot >= UsedTileCount(ws_->WorkingLib))
        return false;
    return EditFlowingTiles(laidTiles, [slot](int) { return slot; }, 1);
}

bool Session::RestoreFlowingTiles(const QList<int>& laidTiles)
{
    const FlowingMosaic* mosaic = ws_->Flowing.get();
    return mosaic && EditFlowingTiles(laidTiles, [mosaic](int i) { return MatchedSlot(*mosaic, i); }, 0);
}

bool Session::EditFlowingTiles(const QList<int>& laidTiles, const std::function<int32_t(int)>& slotOf,
                               uint8_t painted)
{
    EndStroke();
    const FlowingMosaic* mosaic = ws_->Flowing.get();
    if (IsBusy() || !mosaic)
        return false;
    EditStep step;
    std::vector<uint8_t> named(mosaic->Tiles.size(), 0);
    for (int i : laidTiles) {
        if (i < 0 || size_t(i) >= mosaic->Tiles.size() || std::exchange(named[size_t(i)], uint8_t(1)))
            continue;
        const uint8_t was = size_t(i) < mosaic->Painted.size() ? mosaic->Painted[size_t(i)] : 0;
        const int32_t slot = slotOf(i);
        if (mosaic->Tiles[size_t(i)] != slot || was != painted)
            step.Laid.append(LaidTileEdit{i, mosaic->Tiles[size_t(i)], slot, was, painted});
    }
    if (step.Laid.isEmpty() || !ApplyLaidTileEdits(*ws_, step.Laid, true))
        return false;
    ++mosaicVersion_;
    QList<int> repainted;
    for (const LaidTileEdit& e : step.Laid)
        repainted.append(e.Tile);
    emit laidTilesRepainted(repainted);
    history_.Record(std::move(step));
    ModifiedMayHaveChanged();
    RefreshMosaicThumbnail(*ws_);
    emit mosaicChanged();
    return true;
}

void Session::BeginStroke()
{
    // A stroke still open becomes a step of its own and does not run into the new one.
    EndStroke();
    inStroke_ = true;
}

void Session::EndStroke()
{
    if (!inStroke_)
        return;
    // The stroke's state is reset before RecordStep emits signals, so a handler that comes back to
    // EndStroke, for instance by starting an operation, finds no open stroke.
    inStroke_ = false;
    EditStep step = std::exchange(stroke_, EditStep());
    // Tests whether anything was painted and not whether the step has cells: a stroke that painted
    // the same tiles again has none, yet RecordStep must refresh the thumbnail.
    if (std::exchange(strokePainted_, false))
        RecordStep(std::move(step));
}

bool Session::Undo(TCellPos* cell, Status* failure) { return TakeStep(true, cell, failure); }

bool Session::Redo(TCellPos* cell, Status* failure) { return TakeStep(false, cell, failure); }

bool Session::TakeStep(bool undo, TCellPos* cell, Status* failure)
{
    EndStroke();
    if (IsBusy() || (!HasMosaic() && !ws_->Flowing))
        return false;
    // The cells or laid tiles a step of painting draws again (a Render Again draws the whole picture).
    QList<TCellPos> cells;
    QList<int> laid;
    if (const EditStep* next = undo ? history_.NextUndo() : history_.NextRedo(); next && !next->WholePicture) {
        for (const CellEdit& e : next->Cells)
            cells.append(e.Cell);
        for (const LaidTileEdit& e : next->Laid)
            laid.append(e.Tile);
    }
    if (!(undo ? history_.Undo(*ws_, cell, failure) : history_.Redo(*ws_, cell, failure)))
        return false;
    ++mosaicVersion_;
    if (!cells.isEmpty())
        emit cellsRepainted(cells);
    if (!laid.isEmpty())
        emit laidTilesRepainted(laid);
    RefreshMosaicThumbnail(*ws_);
    ModifiedMayHaveChanged();
    emit mosaicChanged();
    return true;
}

// ------------------------------------------------------------------ the operations

Status Session::StartOnCopy(Operation op, bool withMosaicPicture, OperationRunner::StagedWork work,
                            OperationRunner::StagedCommit commit)
{
    return runner_.StartOnCopy(op, *ws_, withMosaicPicture, std::move(work), std::move(commit));
}

Status Session::StartMakeMosaic(const MakeMosaicSettings& settings)
{
    auto result = std::make_shared<MakeMosaicResult>();
    return StartOnCopy(
        Operation::MakeMosaic, false,
        [settings, result](Workspace& staged, ProgressSink& progress) {
            return MakeMosaic(staged, settings, progress, result.get());
        },
        [this, result](Workspace& staged) { TakeMadeMosaic(staged, *result); });
}

void Session::TakeMadeMosaic(Workspace& staged, const MakeMosaicResult& result)
{
    ws_->TakeEngineState(staged);
    makeResult_ = result;
    history_.Clear();
    SetDocument(QString(), false);
    mosaicChangePending_ = true;
    ++mosaicVersion_;
}

Status Session::StartMakeFlowingMosaic(const MakeMosaicSettings& settings, int flowDetail)
{
    auto result = std::make_shared<MakeMosaicResult>();
    auto mosaic = std::make_shared<FlowingMosaic>();
    return StartOnCopy(
        Operation::MakeMosaic, false,
        [settings, flowDetail, result, mosaic](Workspace& staged, ProgressSink& progress) {
            if (Status s = MakeFlowingMosaic(staged, settings, flowDetail, *mosaic, progress, result.get()); !s)
                return s;
            staged.Flowing = mosaic;
            return Status::Ok();
        },
        [this, result](Workspace& staged) {
            TakeMadeMosaic(staged, *result);
            // The lines the tiles were laid along are the lines drawn now.
            if (ws_->Flowing)
                PushGuides(SavedGuidesOf(*ws_->Flowing));
        });
}

Status Session::StartRenderAgain(const QList<TileEnabledFlag>& flags)
{
    auto report = std::make_shared<RenderAgainReport>();
    return StartOnCopy(
        Operation::RenderAgain, false,
        [flags, report, flowing = ws_->Flowing != nullptr](Workspace& staged, ProgressSink& progress) {
            return flowing ? RenderFlowingAgain(staged, flags, progress, report.get())
                           : RenderAgain(staged, flags, progress, report.get());
        },
        [this, report](Workspace& staged) {
            // One undoable step: every cell (or laid tile) it changed and the
            // tiles it switched on or off.
            if (ws_->Flowing && staged.Flowing && ws_->Flowing != staged.Flowing)
                history_.Record(DiffLaidTiles(*ws_->Flowing, ws_->WorkingLib, *staged.Flowing, staged.WorkingLib));
            else if (ws_->RenderState->MosaicReady != 0 && staged.RenderState->GridCols == ws_->RenderState->GridCols &&
                staged.RenderState->GridRows == ws_->RenderState->GridRows)
                history_.Record(DiffGrids(*ws_->RenderState, ws_->WorkingLib, *staged.RenderState, staged.WorkingLib));
            else
                history_.Clear();
            ws_->TakeEngineState(staged);
            renderReport_ = *report;
            ModifiedMayHaveChanged();
            mosaicChangePending_ = true;
            ++mosaicVersion_;
        });
}

bool Session::SetAllTilesEnabled(bool on)
{
    QList<TileEnabledFlag> flags;
    for (int t = 0; t < UsedTileCount(ws_->WorkingLib); ++t)
        flags.append(TileEnabledFlag{t, on});
    return SetTilesEnabled(flags);
}

bool Session::SetTilesEnabled(const QList<TileEnabledFlag>& flags)
{
    if (IsBusy())
        return false;
    EndStroke();
    TTileLib& lib = ws_->WorkingLib;
    const int n = UsedTileCount(lib);
    EditStep step;
    for (int t = 0; t < n; ++t)
        step.EnabledBefore.append(char(lib.Tiles[t].Enabled));
    for (const TileEnabledFlag& f : flags)
        if (f.Tile >= 0 && f.Tile < n)
            lib.Tiles[f.Tile].Enabled = f.Enabled ? 1 : 0;
    for (int t = 0; t < n; ++t)
        step.EnabledAfter.append(char(lib.Tiles[t].Enabled));
    if (step.EnabledBefore == step.EnabledAfter)
        return true;
    if (HasMosaic())
        history_.Record(std::move(step));
    else
        outsideEdit_ = true;
    ModifiedMayHaveChanged();
    emit mosaicChanged();
    return true;
}

bool Session::SetStock(const QMap<int, int>& stock)
{
    if (IsBusy())
        return false;
    if (stock == ws_->Matching.Stock)
        return true;
    ws_->Matching.Stock = stock;
    outsideEdit_ = true;
    ModifiedMayHaveChanged();
    emit stockChanged();
    return true;
}

bool Session::UseSourcePicture(const QImage& picture)
{
    if (IsBusy())
        return false;
    ws_->SourcePicture = picture;
    emit sourcePictureChanged();
    return true;
}

bool Session::SetCurrentProject(const TMosaicProject& project)
{
    if (IsBusy())
        return false;
    // Neither the history nor the modified state is touched, and no signal is sent.
    ws_->CurrentProject() = project;
    return true;
}

void Session::ForgetMosaic()
{
    EndStroke();
    if (ws_->RenderState->MosaicReady == 0 && !ws_->Flowing)
        return;
    ws_->RenderState->MosaicReady = 0;
    ws_->Flowing.reset();
    history_.Clear();
    ++mosaicVersion_;
    emit mosaicChanged();
    emit documentChanged();
}

void Session::StartFolders(const QString& programFolder, const QString& documentsFolder)
{
    if (programFolder.isEmpty() && documentsFolder.isEmpty())
        ws_->Start();
    else
        ws_->Start(programFolder, documentsFolder);
}

QStringList Session::ListLibraries(QList<SkippedTileLib>* skipped) { return ws_->ListTileLibs(skipped); }

Status Session::StartLoadLibrary(int listed)
{
    if (listed < 0 || listed >= ws_->LibraryCount() || listed >= kLibraryListCapacity)
        return Status::Error(QStringLiteral("There is no library number %1 in the list of %2 libraries")
                                 .arg(listed + 1)
                                 .arg(ws_->LibraryCount()));
    const QString folder = ws_->ListedFolder(listed);
    struct Loaded {
        std::unique_ptr<TTileLib> Lib = MakeZeroed<TTileLib>();
        QImage SourceMap, FastMap, PickerMap;
        std::optional<TilePack> Pack;
        bool Found = false;
    };
    auto loaded = std::make_shared<Loaded>();
    return Start(
        Operation::LoadLibrary,
        [folder, loaded](ProgressSink& progress) {
            if (!TileLibExists(folder))
                return Status::Ok(); // nothing to load: the library in use stays
            loaded->Found = true;
            Status s = LoadTileLib(*loaded->Lib, &loaded->SourceMap, &loaded->FastMap, &loaded->PickerMap,
                                   TileLibFileName(folder));
            // A pack file that cannot be read leaves the library without a pack.
            if (s)
                loaded->Pack = ReadTilePackOrNone(folder);
            progress.ProcessEvents(); // a cancel drops what was read
            return s;
        },
        [this, loaded] {
            if (!loaded->Found)
                return;
            std::memcpy(static_cast<void*>(&ws_->WorkingLib), loaded->Lib.get(), sizeof(TTileLib));
            ws_->WorkingParts = SingleLibraryParts(ws_->WorkingLib, loaded->Pack);
            ws_->SourceMap.swap(loaded->SourceMap);
            ws_->FastMap.swap(loaded->FastMap);
            ws_->PickerMap.swap(loaded->PickerMap);
            emit libraryChanged();
        });
}

Status Session::StartRedrawMosaic(MosaicDrawing drawing)
{
    // The numbers are drawn over the picture as it is: that drawing needs it.
    return StartOnCopy(
        Operation::RedrawMosaic, drawing == MosaicDrawing::Ids,
        [drawing](Workspace& staged, ProgressSink& progress) {
            if (staged.Flowing) {
                // A flowing mosaic is drawn from its laid tiles, never from the cells.
                const TMosaicProject& p = staged.CurrentProject();
                if (Status s = drawing == MosaicDrawing::Ids
                                   ? DrawFlowingIds(*staged.Flowing, staged.WorkingLib, nullptr, p.PictureWidth,
                                                    p.PictureHeight, p.GapColor, staged.MosaicPicture)
                                   : DrawFlowingMosaic(*staged.Flowing, staged.WorkingLib, staged.SourceMap,
                                                       p.PictureWidth, p.PictureHeight, p.GapColor,
                                                       staged.MosaicPicture);
                    !s)
                    return s;
                staged.Drawing = drawing;
            } else if (drawing == MosaicDrawing::Ids) {
                staged.RenderState->IDFontSize = 16;
                DrawMosaicAsID(staged, staged.CurrentProject());
            } else if (Status s = DrawMosaicAsPhoto(staged, staged.CurrentProject()); !s) {
                return s;
            }
            // The thumbnail shows what the mosaic view shows.
            RefreshMosaicThumbnail(staged);
            progress.ProcessEvents(); // a cancel keeps the picture as it was
            return Status::Ok();
        },
        [this](Workspace& staged) {
            ws_->TakeEngineState(staged);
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
            // The use counts follow the cells (or the laid tiles), whatever the file said.
            if (ws_->Flowing) {
                RecountFlowingUses(*ws_->Flowing, ws_->WorkingLib);
                GuidesOfOpenedMosaic();
            } else
                RecountUses(*ws_->RenderState, ws_->WorkingLib);
            history_.Clear();
            SetDocument(QFileInfo(fileName).absoluteFilePath(), true);
            mosaicChangePending_ = true;
            ++mosaicVersion_;
        });
}

Status Session::StartSaveProject(const QString& fileName, bool replaceOthers)
{
    // A flowing mosaic is saved with the guide lines drawn now, which may
    // differ from those its tiles were laid with: they are the artist's.
    const FlowingGuides guides = Guides();
    return StartOnCopy(
        Operation::SaveProject, true,
        [fileName, replaceOthers, guides](Workspace& staged, ProgressSink& progress) {
            if (staged.Flowing && !(SavedGuidesOf(*staged.Flowing) == guides)) {
                auto withGuides = std::make_shared<FlowingMosaic>(*staged.Flowing);
                withGuides->Layout.Settings.GuideLines = guides.Lines;
                withGuides->Layout.Settings.AutomaticEdges = guides.AutomaticEdges;
                staged.Flowing = std::move(withGuides);
            }
            return SaveProjectFolder(staged, fileName, replaceOthers, progress);
        },
        [this, fileName, guides](Workspace& staged) {
            if (ws_->Flowing) {
                ws_->Flowing->Layout.Settings.GuideLines = guides.Lines;
                ws_->Flowing->Layout.Settings.AutomaticEdges = guides.AutomaticEdges;
            }
            // The library in use now belongs to the saved project's folder.
            ws_->WorkingLib.Header = staged.WorkingLib.Header;
            SetDocument(QFileInfo(fileName).absoluteFilePath(), true);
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

// Gives the JPEG written by the last save if it still shows this picture, otherwise a null text,
// and the caller then encodes the picture itself.
QString Session::SavedJpegOf(const QImage& picture) const
{
    if (savedJpeg_.File.isEmpty() || (!ws_->PictureOnDemand && picture.isNull()) ||
        PictureKey(picture) != savedJpeg_.PictureKey)
        return QString();
    const QFileInfo now(savedJpeg_.File);
    // The file may have been removed or rewritten since the save, and then it is not used.
    if (!now.isFile() || now.size() != savedJpeg_.Size || now.lastModified() != savedJpeg_.Modified)
        return QString();
    return savedJpeg_.File;
}

Status Session::StartExportPicture(const QString& fileName)
{
    const QImage picture = ws_->MosaicPicture; // shared, not copied: nothing paints while the export runs
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Only a JPEG target can take the saved file as it is. Copying spares a second encoding, and
    // the suffix is compared in lower case, so "JPG" counts too.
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

Status Session::StartExportPicture(const QString& fileName, double scale)
{
    if (std::abs(scale - 1.0) < 1e-9)
        return StartExportPicture(fileName);
    const QImage picture = ws_->MosaicPicture;
    const QSize size(std::max(1, int(std::lround(picture.width() * scale))),
                     std::max(1, int(std::lround(picture.height() * scale))));
    if (picture.isNull() || ws_->PictureOnDemand || scale <= 0)
        return Status::Error(QStringLiteral("\"%1\": this mosaic picture can be saved only at its own size")
                                 .arg(QDir::toNativeSeparators(fileName)));
    if (qint64(size.width()) * size.height() > kMaxExportPixels)
        return Status::Error(QStringLiteral("\"%1\": %2 x %3 pixels is larger than a picture may be (%4 million "
                                            "pixels); choose fewer pixels per cell")
                                 .arg(QDir::toNativeSeparators(fileName))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(kMaxExportPixels / 1000000));
    return Start(Operation::ExportPicture, [picture, size, fileName](ProgressSink& progress) {
        const QImage scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull())
            return Status::Error(QStringLiteral("\"%1\": not enough memory for a picture of %2 x %3 pixels")
                                     .arg(QDir::toNativeSeparators(fileName))
                                     .arg(size.width())
                                     .arg(size.height()));
        return SaveImageAtomic(scaled, fileName, progress);
    });
}

Status Session::StartWorkplanSheets(const TWorkplanSettings& settings, const QString& folder,
                                    const PlanChoices& choices)
{
    return StartOnCopy(Operation::WorkplanSheets, false, [this, settings, folder, choices](Workspace& w,
                                                                                        ProgressSink& progress) {
        // The run's files are one set: written into a hidden folder beside the
        // target, then moved in while the older sheets are removed, under the
        // folder's lock and commit record.
        PlanChoices plan = choices;
        plan.Parts = &w.WorkingParts;
        const WorkplanInputs in{*w.RenderState, w.RenderState->CurrentProject, w.WorkingLib, w.PickerMap,
                                w.MosaicThumbnail, plan};
        const auto onSheet = [this, &progress](int n, int total, const QImage& sheet) {
            progress.ProcessEvents(); // a cancel stops the run between sheets
            QMetaObject::invokeMethod(this, [this, n, total, sheet] { emit sheetWritten(n, total, sheet); },
                                      Qt::QueuedConnection);
        };
        return WriteSheetSet(folder, [&](const QString& hidden, QStringList& written) {
            if (Status s = GenerateSheets(in, settings, hidden, &written, onSheet); !s)
                return s;
            progress.ProcessEvents();
            return Status::Ok();
        });
    });
}

} // namespace pc
