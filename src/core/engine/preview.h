#pragma once
// The mosaic preview: what Make Mosaic would make of the wizard's current
// choices, drawn small and fast enough to follow every change. The cells are
// sampled and matched as the mosaic's are; each cell is then filled with its
// tile's average colour in the tile's shape at the pattern's place, the gaps
// in the gap colour, instead of with the tile's photograph.

#include "common/status.h"
#include "engine/colour_matching.h"
#include "engine/project.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QSize>

namespace pc {

// Draws the preview of a mosaic into preview: the project's picture
// (PictureWidth x PictureHeight) fitted into size, proportions kept.
//
// picture is the adjusted crop the wizard shows (any size: it is stretched
// to 6 x 6 pixels a cell and sampled as Make Mosaic samples its 1000-pixel
// picture, so a small picture gives the same cells up to its own detail);
// project holds the computed sizes, pattern, gap and gap colour; lib the
// tiles (their average colours and Enabled flags; its header the tile shape
// and size); matching the matching choices.
//
// The cells are drawn as the mosaic is drawn, at a whole cell pixel size near
// twice the preview's (at most the mosaic's own): each cell's rectangle
// (rounded to whole pixels) gets its tile's colour where the tile covers it
// (the pixels the tile photographs are cut to for the project's gap, reduced
// to the small cell by area, so that tiles and gaps keep their share of it),
// later cells over earlier ones; the rest shows the gap colour. That picture
// is then reduced to the preview's size with smooth scaling. At the mosaic's
// own cell size it is the mosaic drawn with one-colour tiles.
//
// Refused with a message, preview unchanged: an empty picture or size, a
// project that cannot be matched, a library without tiles, or matching
// choices the tiles cannot meet (a stock short of the cells).
Status RenderMosaicPreview(const QImage& picture, const TMosaicProject& project, const TTileLib& lib,
                           const MatchSettings& matching, QSize size, QImage& preview);

// The size of the preview of a project inside size: the project's picture
// proportions, touching the width or the height; empty when either is empty.
QSize MosaicPreviewSize(const TMosaicProject& project, QSize size);

} // namespace pc
