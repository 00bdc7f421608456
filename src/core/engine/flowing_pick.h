#pragma once
// Finding the laid tile of a flowing layout under a point, by the tile's true
// outline (a turned rectangle or a circle), and the tiles a stroke crosses.
// The tiles' bounding boxes are kept in square buckets one tile size (the
// longer side plus the gap) wide, so that a point is tested against the few
// tiles of its bucket only, whatever the zoom it comes from.

#include "engine/flowing_layout.h"

#include <QPointF>
#include <QPolygonF>
#include <vector>

namespace pc {

class FlowingTileIndex {
public:
    FlowingTileIndex() = default;
    explicit FlowingTileIndex(const FlowingLayout& layout);

    // The tile whose outline holds the point (the mosaic's units); -1 over a
    // gap or outside the mosaic.
    int TileAt(QPointF point) const;
    // The tiles the segment from a to b crosses, in the order met, each once.
    std::vector<int> TilesAlong(QPointF a, QPointF b) const;
    // The outline of tile i in the mosaic's units.
    const QPolygonF& Outline(int i) const { return outlines_[size_t(i)]; }
    int TileCount() const { return int(outlines_.size()); }

private:
    std::vector<QPolygonF> outlines_;
    std::vector<std::vector<int>> buckets_;
    double side_ = 1;
    double step_ = 1; // the sampling step along a stroke: a small part of the shorter side
    int cols_ = 0;
    int rows_ = 0;
};

} // namespace pc
