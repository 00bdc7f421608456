#pragma once
// Render Again of a flowing mosaic: the same laid tiles matched anew with
// the tiles switched on or off, the tiles painted by hand keeping their
// library tile while it stays switched on.

#include "common/progress.h"
#include "common/status.h"
#include "engine/painting.h"
#include "engine/pipeline.h"
#include "engine/workspace.h"

namespace pc {

// Sets the Enabled flags, matches the workspace's flowing mosaic anew with
// its matching choices into a new FlowingMosaic (put in ws.Flowing: staging
// copies share the old one), gives the painted tiles whose library tile is
// still on their tile back, and draws the mosaic picture, its thumbnail and
// colour error. Refused with a message, nothing changed: no flowing mosaic,
// every tile switched off, a stock short of the tiles.
Status RenderFlowingAgain(Workspace& ws, const QList<TileEnabledFlag>& flags, ProgressSink& progress,
                          RenderAgainReport* report);

// The step that turns a flowing mosaic and its library before into the ones
// after: every laid tile whose library tile or painted flag differs, and the
// Enabled flags. Both must be laid alike (the same tiles in the same order).
EditStep DiffLaidTiles(const FlowingMosaic& before, const TTileLib& libBefore, const FlowingMosaic& after,
                       const TTileLib& libAfter);

} // namespace pc
