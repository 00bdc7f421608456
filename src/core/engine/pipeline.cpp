/*
 * Makes a mosaic from the source picture and a tile library, as a grid or as a flowing layout, and
 * matches a grid anew after tiles were switched on or off. Both makers start with PrepareMosaic,
 * which checks the settings, loads the working library and sets the project; they then crop and
 * adjust the picture into ReadyPicture, match and draw it, and end with FinishMosaic. RenderAgain
 * loads nothing and relies on the ReadyPicture, project and library already in the workspace.
 * Since progress reports let events run, MosaicReady stays 0 while a grid is being made.
 */
#include "engine/pipeline.h"

#include "engine/colour_matching.h"
#include "engine/crop.h"
#include "engine/flowing_mosaic.h"
#include "engine/flowing_guides.h"
#include "engine/library_choice.h"
#include "engine/matching.h"
#include "engine/painting.h"
#include "imaging/adjust.h"
#include "imaging/fitting.h"
#include "tilelib/builders.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace pc {

TMosaicProject ProjectForSettings(const MakeMosaicSettings& settings, const TTileLibHeader& header)
{
    // Works on a copy, so the same settings can be tried with a listed library's header first and
    // used with the loaded one later.
    TMosaicProject p = settings.Project;
    UpdateSizeInfo(p, header, settings.Width, settings.Height, settings.Gap, settings.GapColor);
    return p;
}

void MakeFinalMainImage(Workspace& ws, const MakeMosaicSettings& s)
{
    RenderCrop(ws.SourcePicture, s.Crop, ws.ReadyPicture, kReadyPictureMaxSize, kReadyPictureMaxSize);
    // The settings are in hundredths: a Contrast of 25 is passed as 0.25. The crop is adjusted in
    // place, so each call has to start from a fresh RenderCrop or the adjustments would add up.
    AdjustPicture(ws.ReadyPicture, ws.ReadyPicture, false, float(s.Brightness * 0.01), float(s.Contrast * 0.01),
                  float(s.Saturation * 0.01), float(s.Exposure * 0.01));
}

void RefreshMosaicThumbnail(Workspace& ws)
{
    FitIntoBox(ws.MosaicPicture, ws.MosaicThumbnail, kMosaicThumbnailSize, kMosaicThumbnailSize, 0xFFFFFFFF);
}

namespace {

void Report(ProgressSink& progress, const char* text, double value)
{
    progress.ReportProgress(QString::fromLatin1(text), value);
    // Events may run here, so between two reports other code can see the workspace half changed.
    progress.ProcessEvents();
}

// The listed library whose header the working library will have after
// ChooseWorkingLib: the last checked library that has a file (a merge keeps
// the last header), else the selected one; null when nothing will be loaded.
const TTileLibHeader* LibraryToLoad(const Workspace& ws, const LibraryChoice& choice)
{
    const int count = ws.LibraryCount();
    auto usable = [&](int i) {
        return i >= 0 && i < count && TileLibExists(ws.ListedFolder(i));
    };
    if (count == 0)
        return nullptr;
    // The highest usable index wins, whatever the order of the choice: with 4, 1 and 2 checked and
    // no file for 4, the result is library 2.
    int last = -1;
    for (int i : choice.Checked)
        if (usable(i))
            last = std::max(last, i);
    if (last >= 0)
        return &ws.LibraryList[last];
    // The selected library counts only when nothing is checked. If libraries are checked but none
    // has a file, the result is null even though the selected one could be loaded.
    if (choice.Checked.isEmpty() && usable(choice.Selected))
        return &ws.LibraryList[choice.Selected];
    return nullptr;
}

} // namespace

namespace {

// The steps every layout starts with: the checks, the working library and
// the project, with the progress values 0, 20 and 25. check, when given,
// refuses a library header before anything changes.
Status PrepareMosaic(Workspace& ws, const MakeMosaicSettings& settings, ProgressSink& progress,
                     MakeMosaicResult* result, const std::function<Status(const TTileLibHeader&)>& check = {})
{
    if (ws.SourcePicture.isNull() || ws.SourcePicture.width() <= 0 || ws.SourcePicture.height() <= 0)
        return Status::Error(QStringLiteral("There is no source picture: load a picture first"));
    // The library and the sizes first: a project without cells has no
    // proportions, so its crop frame is empty too.
    const TTileLibHeader* listed = LibraryToLoad(ws, settings.Library);
    // Without a library the mosaic would be all gap.
    if (ws.LibraryCount() > 0 && !listed)
        return Status::Error(QStringLiteral("No tile library is checked or selected: choose one in the list first"));
    // With an empty list the working library already in memory is used, so it must have tiles.
    if (ws.LibraryCount() == 0 && UsedTileCount(ws.WorkingLib) == 0)
        return Status::Error(QStringLiteral("There is no tile library to make the mosaic from"));
    if (Status s = CheckMerge({ws.LibraryList.get(), size_t(ws.LibraryCount())}, settings.Library.Checked); !s)
        return s;
    QString reason;
    if (listed && !CellPixelSizeIsUsable(*listed, &reason))
        return Status::Error(QStringLiteral("The tile library \"%1\" cannot be used: %2")
                               .arg(TileLibFileName(ws.ListedFolder(int(listed - ws.LibraryList.get()))), reason));
    // The sizes are worked out from the header alone, so settings that cannot be rendered are
    // refused before a library is loaded.
    if (!ProjectIsRenderable(ProjectForSettings(settings, listed ? *listed : ws.WorkingLib.Header), &reason))
        return Status::Error(reason);
    // Written as a negated comparison so that a size that is not a number is refused as well.
    if (!(settings.Crop.width() > 0) || !(settings.Crop.height() > 0))
        return Status::Error(QStringLiteral("The crop frame on the source picture is empty"));
    // The layout's own conditions come last among the checks, still ahead of the loading that
    // replaces the working library.
    if (check)
        if (Status s = check(listed ? *listed : ws.WorkingLib.Header); !s)
            return s;

    progress.ProgressValue(0);
    progress.ProcessEvents();

    MergeReport merge;
    if (Status s = ChooseWorkingLib(ws, settings.Library, progress, &merge); !s)
        return s;
    // A library without tiles would give a mosaic of gaps only.
    if (UsedTileCount(ws.WorkingLib) == 0)
        return Status::Error(QStringLiteral("The tile library \"%1\" has no tiles: choose another library or add "
                                            "tiles to it in the library editor")
                                 .arg(ws.WorkingLib.Header.LibName.ToQString()));
    // From here on the library, the sizes and the pictures change step by
    // step; until the new mosaic is complete there is none to paint on or to
    // plan from (the steps let window events through).
    ws.RenderState->MosaicReady = 0;
    // The list is emptied first, so a result object used again does not keep the warnings of an
    // earlier run.
    if (result) {
        result->Warnings.clear();
        const QString warning = merge.Warning();
        if (!warning.isEmpty())
            result->Warnings << warning;
    }
    Report(progress, "Lib selection done", 20);

    // Worked out again, now from the header actually loaded. A refusal at this point leaves
    // MosaicReady at 0, since the library has already changed.
    const TMosaicProject project = ProjectForSettings(settings, ws.WorkingLib.Header);
    if (!ProjectIsRenderable(project, &reason))
        return Status::Error(reason);
    std::memcpy(static_cast<void*>(&ws.CurrentProject()), &project, sizeof project);
    Report(progress, "updatesizeinfo done", 25);
    return Status::Ok();
}

// The steps every layout ends with: the report, the thumbnail, the progress 80 and 100.
void FinishMosaic(Workspace& ws, ProgressSink& progress, MakeMosaicResult* result)
{
    // LastMatch and MosaicPicture must both be final when this is called: the one is copied into
    // the result, the other is scaled down to the thumbnail.
    if (result)
        result->Match = ws.LastMatch;
    Report(progress, "Mosaic done, finalizing", 80);
    RefreshMosaicThumbnail(ws);
    progress.ProgressValue(100);
    progress.ProcessEvents();
}

} // namespace

Status MakeMosaic(Workspace& ws, const MakeMosaicSettings& settings, ProgressSink& progress,
                  MakeMosaicResult* result)
{
    if (Status s = PrepareMosaic(ws, settings, progress, result); !s)
        return s;

    // Needs the working library and the gap size of the project, both of which PrepareMosaic has
    // just set.
    BuildFastMap(ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.CurrentProject().GapSize, kMosaicBuildBackground,
                 progress);
    Report(progress, "rebuildtilemap done", 30);

    MakeFinalMainImage(ws, settings);
    Report(progress, "MakeFinalMainImage_FAS done", 40);

    // Stored before the call, because RenderMosaic is not handed the matching settings as an
    // argument.
    ws.Matching = settings.Matching;
    if (Status s = RenderMosaic(ws, ws.CurrentProject(), ws.ReadyPicture); !s)
        return s;
    FinishMosaic(ws, progress, result);
    // Set after FinishMosaic, which lets events run: until the thumbnail is done, CanPaint still
    // refuses to paint.
    ws.RenderState->MosaicReady = 1;
    ws.Flowing.reset(); // the picture is the grid's now
    return Status::Ok();
}

namespace {

FlowingLayoutSettings FlowingSettingsFor(const MakeMosaicSettings& settings, const TTileLibHeader& header,
                                         int flowDetail)
{
    // Used for the check before loading and again for the laying, so both derive the layout
    // settings in the same way, first from the listed header and then from the loaded one.
    FlowingLayoutSettings f = FlowingSettingsForProject(ProjectForSettings(settings, header), header, flowDetail,
                                                        FlowingGuides{settings.GuideLines, settings.AutomaticEdges});
    f.Gap = settings.Gap;
    return f;
}

} // namespace

// The new mosaic is handed over in mosaic, not in ws.Flowing, and MosaicReady stays 0, because the
// cell grid does not describe this picture.
Status MakeFlowingMosaic(Workspace& ws, const MakeMosaicSettings& settings, int flowDetail, FlowingMosaic& mosaic,
                         ProgressSink& progress, MakeMosaicResult* result)
{
    const auto check = [&](const TTileLibHeader& header) {
        return CheckFlowingSettings(FlowingSettingsFor(settings, header, flowDetail));
    };
    if (Status s = PrepareMosaic(ws, settings, progress, result, check); !s)
        return s;
    MakeFinalMainImage(ws, settings);
    Report(progress, "MakeFinalMainImage_FAS done", 40);

    // Built in a local, so that a failure in laying, matching or drawing leaves the caller's
    // mosaic as it was.
    FlowingMosaic made;
    if (Status s = LayFlowingTiles(ws.ReadyPicture, FlowingSettingsFor(settings, ws.WorkingLib.Header, flowDetail),
                                   made.Layout);
        !s)
        return s;
    Report(progress, "Tiles laid", 60);
    // The colours are sampled where the tiles lie, so this has to follow the laying and precede
    // the matching.
    made.Sampled = SampleTileColours(ws.ReadyPicture, made.Layout);
    ws.Matching = settings.Matching;
    QList<int> budget;
    if (Status s = MatchFlowingTiles(ws.WorkingLib, settings.Matching, made, &budget); !s)
        return s;
    const TMosaicProject& p = ws.CurrentProject();
    if (Status s = DrawFlowingMosaic(made, ws.WorkingLib, ws.SourceMap, p.PictureWidth, p.PictureHeight, p.GapColor,
                                     ws.MosaicPicture);
        !s)
        return s;
    // ApplyLaidTileEdits reads this to choose between photographs and numbers when it draws edited
    // tiles again.
    ws.Drawing = MosaicDrawing::Photo;
    // Set ahead of FinishMosaic, which copies it into the result.
    ws.LastMatch = MatchReport{made.Error, budget};
    FinishMosaic(ws, progress, result);
    mosaic = std::move(made);
    return Status::Ok();
}

QString RenderAgainReport::Notice() const
{
    if (RematchedPainted == 0)
        return QString();
    return RematchedPainted == 1
               ? QStringLiteral("1 cell painted with a tile now switched off was matched anew.")
               : QStringLiteral("%1 cells painted with tiles now switched off were matched anew.").arg(RematchedPainted);
}

// Works out the flags in a separate array and leaves the library alone, so a refusal changes
// nothing there.
Status EnabledFlagsAfter(const TTileLib& lib, const QList<TileEnabledFlag>& flags, std::vector<uint8_t>& enabled)
{
    const int count = UsedTileCount(lib);
    enabled.assign(size_t(std::max(count, 0)), 0);
    for (int t = 0; t < count; ++t)
        enabled[size_t(t)] = lib.Tiles[t].Enabled;
    // Later entries win: with tile 1 listed as off and then as on, it ends up on. Numbers outside
    // the library are ignored.
    for (const TileEnabledFlag& f : flags)
        if (f.Tile >= 0 && f.Tile < count)
            enabled[size_t(f.Tile)] = f.Enabled ? 1 : 0;
    // none_of is true for an empty range, so a library without tiles is refused here too.
    if (std::none_of(enabled.begin(), enabled.end(), [](uint8_t e) { return e != 0; }))
        return Status::Error(QStringLiteral("Every tile is switched off: switch on at least one tile to match the "
                                            "mosaic with"));
    return Status::Ok();
}

Status RenderAgain(Workspace& ws, const QList<TileEnabledFlag>& flags, ProgressSink& progress,
                   RenderAgainReport* report)
{
    if (ws.ReadyPicture.isNull() || ws.ReadyPicture.width() <= 0 || ws.ReadyPicture.height() <= 0)
        return Status::Error(QStringLiteral("There is no picture to match: make the mosaic first"));
    QString reason;
    if (!ProjectIsRenderable(ws.CurrentProject(), &reason))
        return Status::Error(reason);
    const int count = UsedTileCount(ws.WorkingLib);
    std::vector<uint8_t> enabled;
    if (Status s = EnabledFlagsAfter(ws.WorkingLib, flags, enabled); !s)
        return s;
    // The cells painted by hand, to be given their tiles back after matching.
    struct Painted {
        TCellPos Cell;
        int32_t Tile;
    };
    QList<Painted> painted;
    const TRenderState& state = *ws.RenderState;
    // Collected before RenderMosaic, which matches the cells anew. Without a finished grid mosaic
    // there are no painted cells to keep.
    if (state.MosaicReady != 0)
        for (int c = 0; c < UsedGridCols(state); ++c)
            for (int r = 0; r < UsedGridRows(state); ++r)
                if (state.Cell(c, r).Tile != state.Cell(c, r).MatchedTile)
                    painted.append({{c, r}, state.Cell(c, r).Tile});
    for (int t = 0; t < count; ++t)
        ws.WorkingLib.Tiles[t].Enabled = enabled[size_t(t)];
    progress.ProcessEvents();
    if (Status s = RenderMosaic(ws, ws.CurrentProject(), ws.ReadyPicture); !s)
        return s;
    RenderAgainReport done;
    for (const Painted& p : painted) {
        // A cell painted with tile 5 gets it back if tile 5 is still switched on; otherwise it
        // keeps the tile just matched and is counted for the notice. A painted tile outside the
        // library goes the second way too.
        if (p.Tile >= 0 && p.Tile < count && enabled[size_t(p.Tile)] != 0) {
            // Only Tile is set. MatchedTile keeps the new match, so the right button later gives
            // the cell that one, and a cell whose new match is its painted tile no longer counts
            // as painted.
            ws.RenderState->Cell(p.Cell.Col, p.Cell.Row).Tile = p.Tile;
            RepaintCell(ws, p.Cell.Col, p.Cell.Row, ws.CurrentProject());
            ++done.KeptPainted;
        } else {
            ++done.RematchedPainted;
        }
    }
    // Counted only now, because the loop above changed tiles without adjusting their counts.
    RecountUses(*ws.RenderState, ws.WorkingLib);
    if (!painted.isEmpty()) // the figure of the cells as they are shown, painted ones included
        ws.LastMatch.Error = MeasureColourError(*ws.RenderState, ws.WorkingLib);
    progress.ProcessEvents();
    // Follows the repainting, so that the thumbnail shows the painted cells as well.
    RefreshMosaicThumbnail(ws);
    ws.Flowing.reset(); // the picture is the grid's now
    // Written on success only; after an error the caller's report is unchanged.
    if (report)
        *report = done;
    return Status::Ok();
}

} // namespace pc
