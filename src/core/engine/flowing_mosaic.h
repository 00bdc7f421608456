#pragma once
// A flowing mosaic's colours and picture: every laid tile takes the average
// colour of the picture under it, is matched to a tile of the library (the
// grid's distances, stock limits and error diffusion over the neighbours
// instead of the grid's kernels) and drawn with that tile's photograph, cut
// to its shape and turned to its angle.

#include "common/status.h"
#include "engine/colour_matching.h"
#include "engine/flowing_layout.h"
#include "imaging/pixel.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <cstdint>
#include <vector>

namespace pc {

struct FlowingMosaic {
    FlowingLayout Layout;
    std::vector<TPixelRec> Sampled; // the picture's average colour under each laid tile
    std::vector<int32_t> Tiles;     // the library's tile of each laid tile
    std::vector<uint8_t> Painted;   // 1 for a laid tile painted by hand (kept by a new matching)
    std::vector<int32_t> Matched;   // the library's tile the last matching chose for each laid tile
    ColourError Error;              // Delta E 2000 between Sampled and the tiles' colours
};

// The average colour of the picture (stretched over the whole mosaic) under
// each tile: of the pixels whose centres the tile covers, else of the pixel
// under its centre. Spread over the cores; the same on any number of them.
std::vector<TPixelRec> SampleTileColours(const QImage& picture, const FlowingLayout& layout);

// Matches every laid tile in laying order with the settings' distance.
// Stock limits are kept and rationed over the laying order as over a grid's
// scan (a tile whose stock is short of what the picture asks for is handed
// out evenly), and unless the diffusion is none, each tile's error (its
// working colour less the chosen tile's colour) is spread over its
// neighbours not yet matched, by closeness (weights 1 / distance, summing to
// 1). A colour budget (settings.MaxColors) first chooses its tiles as for a
// grid (ChooseBudgetTilesFor; with diffusion judged by the colours blurred
// over the neighbours), given in budgetTiles, and only those are used. The
// tiles' use counts are set to the tiles chosen. Refused with a message when
// the stock cannot cover the tiles (or the budget's tiles cannot).
Status MatchFlowingTiles(TTileLib& lib, const MatchSettings& settings, FlowingMosaic& mosaic,
                         QList<int>* budgetTiles = nullptr);

// The picture of width x height pixels spread over the mosaic: the gap
// colour, and over it every laid tile's photograph from the source map (its
// slot of the library's tile), cut to the tile's shape and turned to its
// angle; a tile without a photograph is filled with its average colour.
Status DrawFlowingMosaic(const FlowingMosaic& mosaic, const TTileLib& lib, const QImage& sourceMap, int width,
                         int height, uint32_t gapColor, QImage& picture);

// The pixels of a picture of width x height spread over the mosaic that
// laid tile i reaches into, with a pixel more on every side for its smoothed
// edge; empty for a tile the layout does not have.
QRect FlowingTileArea(const FlowingLayout& layout, int i, int width, int height);

// Draws the part `area` of a picture DrawFlowingMosaic drew again, after
// tiles changed: the gap colour, then every laid tile that reaches into the
// area, in laying order and cut at its edge. The pixels are those a whole new
// drawing gives there. False when the picture is empty.
bool RedrawFlowingArea(const FlowingMosaic& mosaic, const TTileLib& lib, const QImage& sourceMap, uint32_t gapColor,
                       const QRect& area, QImage& picture);

// The library tile the last matching chose for laid tile i: its Matched
// entry, else (a mosaic without them) the tile it shows; -1 for a tile the
// mosaic does not have.
int32_t MatchedSlot(const FlowingMosaic& mosaic, int i);

// The mosaic drawn with numbers: the gap colour, every tile's outline at its
// place and angle filled white and its key (per slot; none: its slot
// number) upright at its centre, into a picture of width x height pixels
// spread over the whole mosaic. The keys' font is sized for the longest key
// the mosaic shows.
Status DrawFlowingIds(const FlowingMosaic& mosaic, const TTileLib& lib, const std::vector<QString>* keys, int width,
                      int height, uint32_t gapColor, QImage& picture);

// The pixels of a picture of width x height drawn with numbers that laid
// tile i reaches into: its outline and its key's box.
QRect FlowingIdArea(const FlowingLayout& layout, int i, int width, int height);

// Draws the part `area` of a picture DrawFlowingIds drew again, as
// RedrawFlowingArea does for the photographs: the pixels a whole new
// drawing gives there while the longest key shown is as long as before.
// False when the picture is empty.
bool RedrawFlowingAreaAsID(const FlowingMosaic& mosaic, const TTileLib& lib, const std::vector<QString>* keys,
                           uint32_t gapColor, const QRect& area, QImage& picture);

// Sets every tile's UseCount to the number of laid tiles showing it.
void RecountFlowingUses(const FlowingMosaic& mosaic, TTileLib& lib);

} // namespace pc
