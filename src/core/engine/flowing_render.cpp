/*
 * Matches the tiles of a laid mosaic again and works out what changed between two mosaics as an
 * edit step. RenderFlowingAgain works on copies of the mosaic and the library, and writes them to
 * the workspace after the matching and the drawing have succeeded. DiffLaidTiles compares two such
 * states tile by tile and leaves both as they are.
 */
#include "engine/flowing_render.h"

#include "engine/flowing_file.h"
#include "engine/flowing_mosaic.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace pc {

Status RenderFlowingAgain(Workspace& ws, const QList<TileEnabledFlag>& flags, ProgressSink& progress,
                          RenderAgainReport* report)
{
    if (!ws.Flowing)
        return Status::Error(QStringLiteral("There is no flowing mosaic to match again"));
    const int count = UsedTileCount(ws.WorkingLib);
    std::vector<uint8_t> enabled;
    if (Status s = EnabledFlagsAfter(ws.WorkingLib, flags, enabled); !s)
        return s;
    auto mosaic = std::make_shared<FlowingMosaic>(*ws.Flowing);
    const std::vector<int32_t> before = mosaic->Tiles;
    // Taken before the matching, because the loop below needs the flags as they were; a tile
    // beyond the end of a short list counts as not painted.
    std::vector<uint8_t> painted = mosaic->Painted;
    painted.resize(before.size(), 0);
    // The library is changed only once the matching has succeeded.
    auto lib = std::make_unique<TTileLib>(ws.WorkingLib);
    for (int t = 0; t < count; ++t)
        lib->Tiles[t].Enabled = enabled[size_t(t)];
    progress.ProcessEvents();
    if (Status s = MatchFlowingTiles(*lib, ws.Matching, *mosaic); !s)
        return s;
    RenderAgainReport done;
    for (size_t i = 0; i < before.size() && i < mosaic->Tiles.size(); ++i) {
        if (!painted[i])
            continue;
        const int32_t slot = before[i];
        // A painted tile goes back only if its slot exists and is still switched on. With slots 0
        // to 9 and slot 4 switched off, a tile painted with 4 keeps its new match and counts as
        // rematched.
        if (slot >= 0 && slot < count && enabled[size_t(slot)] != 0) {
            mosaic->Tiles[i] = slot;
            mosaic->Painted[i] = 1;
            ++done.KeptPainted;
        } else {
            ++done.RematchedPainted;
        }
    }
    // Putting painted tiles back changes how often library tiles are shown, so the matching's
    // counts no longer hold.
    RecountFlowingUses(*mosaic, *lib);
    if (done.KeptPainted > 0) // the figure of the tiles as they are shown, painted ones included
        mosaic->Error = MeasureFlowingError(*mosaic, *lib);
    const TMosaicProject& p = ws.CurrentProject();
    QImage picture;
    if (Status s = DrawFlowingMosaic(*mosaic, *lib, ws.SourceMap, p.PictureWidth, p.PictureHeight, p.GapColor,
                                     picture);
        !s)
        return s;
    ws.WorkingLib = *lib;
    ws.MosaicPicture = picture;
    ws.Drawing = MosaicDrawing::Photo;
    // Must come before the move below, which leaves mosaic empty.
    ws.LastMatch = MatchReport{mosaic->Error, {}};
    ws.Flowing = std::move(mosaic);
    RefreshMosaicThumbnail(ws);
    progress.ProcessEvents();
    if (report)
        *report = done;
    return Status::Ok();
}

EditStep DiffLaidTiles(const FlowingMosaic& before, const TTileLib& libBefore, const FlowingMosaic& after,
                       const TTileLib& libAfter)
{
    EditStep step;
    const size_t n = std::min(before.Tiles.size(), after.Tiles.size());
    const auto flag = [](const FlowingMosaic& m, size_t i) { return i < m.Painted.size() ? m.Painted[i] : uint8_t(0); };
    for (size_t i = 0; i < n; ++i) {
        const int32_t matchedBefore = MatchedSlot(before, int(i)), matchedAfter = MatchedSlot(after, int(i));
        const bool rematched = matchedBefore != matchedAfter;
        // The tile shown may be equal while the matched one differs, for instance under a painted
        // tile, so that is compared as well. The step carries -1 for both matched tiles when they
        // are the same.
        if (before.Tiles[i] != after.Tiles[i] || flag(before, i) != flag(after, i) || rematched)
            step.Laid.append(LaidTileEdit{int32_t(i), before.Tiles[i], after.Tiles[i], flag(before, i), flag(after, i),
                                          rematched ? matchedBefore : -1, rematched ? matchedAfter : -1});
    }
    DiffEnabledFlags(step, libBefore, libAfter);
    return step;
}

} // namespace pc
