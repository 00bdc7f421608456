#include "engine/pipeline.h"

#include "engine/crop.h"
#include "engine/library_choice.h"
#include "engine/matching.h"
#include "imaging/adjust.h"
#include "imaging/fitting.h"
#include "tilelib/builders.h"

#include <algorithm>
#include <cstring>

namespace pc {

TMosaicProject ProjectForSettings(const MakeMosaicSettings& settings, const TTileLibHeader& header)
{
    TMosaicProject p = settings.Project;
    UpdateSizeInfo(p, header, settings.Width, settings.Height, settings.Gap, settings.GapColor);
    return p;
}

void MakeFinalMainImage(Workspace& ws, const MakeMosaicSettings& s)
{
    RenderCrop(ws.SourcePicture, s.Crop, ws.ReadyPicture, kReadyPictureMaxSize, kReadyPictureMaxSize);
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
    progress.ProcessEvents();
}

// The listed library whose header the working library will have after
// ChooseWorkingLib: the last checked library that has a file (a merge keeps
// the last header), else the selected one; null when nothing will be loaded.
const TTileLibHeader* LibraryToLoad(const Workspace& ws, const LibraryChoice& choice)
{
    const int count = ws.LibraryCount();
    auto usable = [&](int i) {
        return i >= 0 && i < count && TileLibExists(ws.LibraryList[i].Folder.ToQString());
    };
    if (count == 0)
        return nullptr;
    int last = -1;
    for (int i : choice.Checked)
        if (usable(i))
            last = std::max(last, i);
    if (last >= 0)
        return &ws.LibraryList[last];
    if (choice.Checked.isEmpty() && usable(choice.Selected))
        return &ws.LibraryList[choice.Selected];
    return nullptr;
}

} // namespace

Status MakeMosaic(Workspace& ws, const MakeMosaicSettings& settings, ProgressSink& progress,
                  MakeMosaicResult* result)
{
    QString error;
    if (ws.SourcePicture.isNull() || ws.SourcePicture.width() <= 0 || ws.SourcePicture.height() <= 0)
        return Status::Error(QStringLiteral("There is no source picture: load a picture first"));
    // The library and the sizes first: a project without cells has no
    // proportions, so its crop frame is empty too.
    const TTileLibHeader* listed = LibraryToLoad(ws, settings.Library);
    // Without a library the mosaic would be all gap.
    if (ws.LibraryCount() > 0 && !listed)
        return Status::Error(QStringLiteral("No tile library is checked or selected: choose one in the list first"));
    if (ws.LibraryCount() == 0 && UsedTileCount(ws.WorkingLib) == 0)
        return Status::Error(QStringLiteral("There is no tile library to make the mosaic from"));
    if (Status s = CheckMerge({ws.LibraryList.get(), size_t(ws.LibraryCount())}, settings.Library.Checked); !s)
        return s;
    QString reason;
    if (listed && !CellPixelSizeIsUsable(*listed, &reason))
        return Status::Error(QStringLiteral("The tile library \"%1\" cannot be used: %2")
                               .arg(TileLibFileName(listed->Folder.ToQString()), reason));
    if (!ProjectIsRenderable(ProjectForSettings(settings, listed ? *listed : ws.WorkingLib.Header), &reason))
        return Status::Error(reason);
    if (!(settings.Crop.width() > 0) || !(settings.Crop.height() > 0))
        return Status::Error(QStringLiteral("The crop frame on the source picture is empty"));

    progress.ProgressValue(0);
    progress.ProcessEvents();

    MergeReport merge;
    if (!ChooseWorkingLib(ws, settings.Library, progress, &merge, &error))
        return Status::Error(error);
    // From here on the library, the sizes and the pictures change step by
    // step; until the new mosaic is complete there is none to paint on or to
    // plan from (the steps let window events through).
    ws.RenderState->MosaicReady = 0;
    if (result) {
        result->Warnings.clear();
        const QString warning = merge.Warning();
        if (!warning.isEmpty())
            result->Warnings << warning;
    }
    Report(progress, "Lib selection done", 20);

    const TMosaicProject project = ProjectForSettings(settings, ws.WorkingLib.Header);
    if (!ProjectIsRenderable(project, &reason))
        return Status::Error(reason);
    std::memcpy(static_cast<void*>(&ws.CurrentProject()), &project, sizeof project);
    Report(progress, "updatesizeinfo done", 25);

    BuildFastMap(ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.CurrentProject().GapSize, kMosaicBuildBackground,
                 progress);
    Report(progress, "rebuildtilemap done", 30);

    MakeFinalMainImage(ws, settings);
    Report(progress, "MakeFinalMainImage_FAS done", 40);

    ws.Matching = settings.Matching;
    if (!RenderMosaic(ws, ws.CurrentProject(), ws.ReadyPicture, &error))
        return Status::Error(error);
    if (result)
        result->Match = ws.LastMatch;
    Report(progress, "Mosaic done, finalizing", 80);

    RefreshMosaicThumbnail(ws);
    progress.ProgressValue(100);
    progress.ProcessEvents();
    ws.RenderState->MosaicReady = 1;
    return Status::Ok();
}

Status RenderAgain(Workspace& ws, const QList<TileEnabledFlag>& flags, ProgressSink& progress)
{
    QString error;
    if (ws.ReadyPicture.isNull() || ws.ReadyPicture.width() <= 0 || ws.ReadyPicture.height() <= 0)
        return Status::Error(QStringLiteral("There is no picture to match: make the mosaic first"));
    QString reason;
    if (!ProjectIsRenderable(ws.CurrentProject(), &reason))
        return Status::Error(reason);
    const int count = UsedTileCount(ws.WorkingLib);
    for (const TileEnabledFlag& f : flags)
        if (f.Tile >= 0 && f.Tile < count)
            ws.WorkingLib.Tiles[f.Tile].Enabled = f.Enabled ? 1 : 0;
    progress.ProcessEvents();
    if (!RenderMosaic(ws, ws.CurrentProject(), ws.ReadyPicture, &error))
        return Status::Error(error);
    progress.ProcessEvents();
    RefreshMosaicThumbnail(ws);
    return Status::Ok();
}

} // namespace pc
