/*
 * Sorts a layout's tiles into buckets once and answers point and stroke lookups from them. A tile
 * is entered in each bucket its bounding box touches, so TileAt need read just the bucket holding
 * the point, and TilesAlong asks TileAt along the segment. The outlines are kept from
 * construction, so an index must be built anew when its layout changes.
 */
#include "engine/flowing_pick.h"

#include <algorithm>
#include <cmath>

namespace pc {

FlowingTileIndex::FlowingTileIndex(const FlowingLayout& layout)
{
    const FlowingLayoutSettings& s = layout.Settings;
    side_ = std::max({s.TileWidth, s.TileHeight, 1e-6}) + std::max(s.Gap, 0.0);
    step_ = std::max(std::min(s.TileWidth, s.TileHeight), 1e-6) / 4;
    cols_ = std::max(1, int(std::ceil(s.Width / side_)));
    rows_ = std::max(1, int(std::ceil(s.Height / side_)));
    buckets_.assign(size_t(cols_) * size_t(rows_), {});
    outlines_.reserve(layout.Tiles.size());
    for (int i = 0; i < int(layout.Tiles.size()); ++i) {
        outlines_.push_back(TileOutline(layout, i));
        const QRectF box = outlines_.back().boundingRect();
        // A tile reaching over the mosaic's edge is clamped into the border buckets. With side_
        // 12, a box from 11 to 25 goes into columns 0 to 2.
        const int c0 = std::clamp(int(std::floor(box.left() / side_)), 0, cols_ - 1);
        const int c1 = std::clamp(int(std::floor(box.right() / side_)), 0, cols_ - 1);
        const int r0 = std::clamp(int(std::floor(box.top() / side_)), 0, rows_ - 1);
        const int r1 = std::clamp(int(std::floor(box.bottom() / side_)), 0, rows_ - 1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                buckets_[size_t(r) * size_t(cols_) + size_t(c)].push_back(i);
    }
}

int FlowingTileIndex::TileAt(QPointF point) const
{
    if (buckets_.empty() || !std::isfinite(point.x()) || !std::isfinite(point.y()) || point.x() < 0 ||
        point.y() < 0)
        return -1;
    const int c = int(point.x() / side_), r = int(point.y() / side_);
    if (c >= cols_ || r >= rows_)
        return -1;
    // Indices stand in rising order, so where outlines overlap the tile with the lowest index is
    // returned.
    for (int i : buckets_[size_t(r) * size_t(cols_) + size_t(c)])
        if (outlines_[size_t(i)].containsPoint(point, Qt::OddEvenFill))
            return i;
    return -1;
}

std::vector<int> FlowingTileIndex::TilesAlong(QPointF a, QPointF b) const
{
    std::vector<int> met;
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // At least one step, so both ends are tested even when a and b coincide; the upper bound
    // limits the work on a very long stroke.
    const int steps = std::clamp(int(std::ceil(length / step_)), 1, 1 << 20);
    for (int k = 0; k <= steps; ++k) {
        const double t = double(k) / steps;
        const int i = TileAt(a + (b - a) * t);
        if (i >= 0 && std::find(met.begin(), met.end(), i) == met.end())
            met.push_back(i);
    }
    return met;
}

} // namespace pc
