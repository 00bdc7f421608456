#pragma once
// The wizard's preview of a flowing mosaic: the tiles laid over the adjusted
// crop as Make Mosaic lays them, matched to the library's colours and drawn
// in those colours at their angles (no photographs).

#include "common/status.h"
#include "engine/colour_matching.h"
#include "engine/flowing_guides.h"
#include "engine/project.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QSize>

namespace pc {

// Draws the preview fitted into size (proportions kept, as
// MosaicPreviewSize). coarse lays tiles twice the size (a quarter of the
// tiles, a fraction of the time) for following a slider while it moves.
// Refused with a message, preview unchanged: an empty picture or size, a
// library without tiles, tiles the layout cannot lay, or a stock (or a
// colour budget's tiles) short of the tiles.
// laidTiles, when given, receives the number of tiles laid.
Status RenderFlowingPreview(const QImage& picture, const TMosaicProject& project, const TTileLib& lib,
                            const MatchSettings& matching, int flowDetail, const FlowingGuides& guides, bool coarse,
                            QSize size, QImage& preview, int* laidTiles = nullptr);

} // namespace pc
