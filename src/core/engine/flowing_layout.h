#pragma once
// The flowing layout (andamento): whole tiles laid in rows that follow the
// picture's outlines instead of a grid of cells.
//
// The outlines are the edges of the picture's blurred lightness (Canny, its
// thresholds set by the flow detail) without the pieces that span fewer than
// a few tiles, and the guide lines drawn in as outlines of their own (only
// these when the automatic edges are off). The distance to the nearest
// outline is measured over the whole mosaic (Euclidean distance transform),
// and a row of tiles is chained along each outline on its level line half a
// tile and half the gap away, as in Di Blasi and Gallo's method: the tiles
// follow one another at width + gap, each turned to the direction field
// (the level lines' direction, smoothed; level far from every outline).
// Along the long outlines (spanning sixteen tiles or more) two more rows
// echo the first, each a tile and the gap further out. The
// rest is laid as a grid would be, the tiles level and the gap apart, point
// after point of a fine raster where one fits; what is still free then takes
// tiles turned to the direction field or as near to it as they fit. A tile
// is laid only where it keeps at least the gap to every tile laid before it,
// lies inside the mosaic and covers no outline.
//
// Lengths are in the tile size's unit (mm for the built-in libraries), x to
// the right and y down from the mosaic's top left corner. A tile's angle is
// the direction of its width in degrees, counterclockwise as the picture is
// seen: (-90, 90] for rectangles, (-45, 45] for squares, 0 for round tiles.

#include "common/status.h"

#include <QImage>
#include <QPolygonF>
#include <cstdint>
#include <vector>

namespace pc {

constexpr int kDefaultFlowDetail = 50;

struct FlowingLayoutSettings {
    double Width = 0; // the mosaic
    double Height = 0;
    double TileWidth = 0; // the library's tile size and shape code
    double TileHeight = 0;
    int32_t Shape = 0;
    double Gap = 1;
    int FlowDetail = kDefaultFlowDetail; // 0..100: the more, the fainter the outlines followed
    // Every placement checked against every tile laid (instead of the
    // tiles near it): the same tiles, slower; for checks and measurements.
    bool PlainSearch = false;
    // Lines the tiles must follow as well as the picture's outlines (the
    // artist's strokes): polylines in the mosaic's units.
    std::vector<QPolygonF> GuideLines;
    // Off: only the guide lines and the border are followed, not the
    // outlines found in the picture.
    bool AutomaticEdges = true;
};

// Refuses what the flowing layout cannot lay, with a message: shapes other
// than square, rectangular (a square code with unequal sides) and round, round
// tiles that are not circles, sizes that are not positive and finite, a
// negative gap, a flow detail outside 0..100, a mosaic smaller than a tile.
Status CheckFlowingSettings(const FlowingLayoutSettings& settings);

struct LaidTile {
    double X = 0; // centre
    double Y = 0;
    double AngleDeg = 0;
    int32_t Order = 0; // laying order: the position in the layout's list
};

// A point of an outline of the picture and the outline's direction there
// (degrees, as a tile's angle, in [0, 180)).
struct EdgePoint {
    double X = 0;
    double Y = 0;
    double DirectionDeg = 0;
};

struct FlowingLayout {
    FlowingLayoutSettings Settings;
    std::vector<LaidTile> Tiles; // in laying order
    // For every tile, the tiles whose centres lie within 1.5 tile sizes (the
    // longer side) of its centre, ascending.
    std::vector<std::vector<int32_t>> Neighbours;
    std::vector<EdgePoint> Edges; // the picture's outlines and the guide lines (not the border)
};

// Lays the tiles over the picture (the adjusted, cropped picture stretched
// over the whole mosaic). Refused with a message for settings
// CheckFlowingSettings refuses and for an empty picture.
Status LayFlowingTiles(const QImage& picture, const FlowingLayoutSettings& settings, FlowingLayout& layout);

// The outline of tile i: its four corners (a 64-point polygon for a round
// tile), closed, scaled by `scale` (pixels per unit).
QPolygonF TileOutline(const FlowingLayout& layout, int i, double scale = 1);

// The smallest distance between the outlines of tiles i and j (0 when they overlap).
double TileDistance(const FlowingLayout& layout, int i, int j);

// The figures of a layout.
struct LayoutFigures {
    double Coverage = 0;      // tile area / mosaic area
    double MinGap = 0;        // the smallest distance between two tiles (0 with fewer than two)
    double EdgeAlignment = 0; // of the tiles within 1.5 tile sizes of an outline, the share whose side
                              // nearest to it lies within 10 degrees of its direction (1 without such tiles)
};
LayoutFigures MeasureLayout(const FlowingLayout& layout);

} // namespace pc
