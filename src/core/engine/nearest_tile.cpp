#include "engine/nearest_tile.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace pc {

namespace {
// Below this many distinct colours a plain scan is as fast as any index.
constexpr size_t kBlockIndexFrom = 24;

int32_t Sq(int32_t v) { return v * v; }
} // namespace

std::vector<int> DistinctEnabledTiles(const TTileLib& lib)
{
    std::vector<int> tiles;
    std::unordered_set<uint32_t> seen;
    for (int i = 0; i < UsedTileCount(lib); ++i) {
        const TTileRec& t = lib.Tiles[i];
        if (t.Enabled != 0 && seen.insert(ColorFromRGBA(t.AvgColor.R, t.AvgColor.G, t.AvgColor.B, 0)).second)
            tiles.push_back(i);
    }
    return tiles;
}

NearestTileIndex::NearestTileIndex(const TTileLib& lib)
{
    for (int i : DistinctEnabledTiles(lib)) {
        const TPixelRec& c = lib.Tiles[i].AvgColor;
        tiles_.push_back({c.R, c.G, c.B, 0, i});
    }
    if (tiles_.empty()) {
        // Tile 0 is the answer, and its colour the one errors are measured against.
        const TPixelRec& c = lib.Tiles[0].AvgColor;
        tiles_.push_back({c.R, c.G, c.B, 0, 0});
        noneEnabled_ = true;
    }
    if (tiles_.size() < kBlockIndexFrom)
        return;
    useBlocks_ = true;
    for (int level = 0; level < kLevels; ++level)
        levels_[level].Lists.resize(size_t(1) << (3 * (8 - kShift[level])));
}

void NearestTileIndex::Candidates(const Entry* from, size_t n, int loR, int loG, int loB, int side,
                                  std::vector<Entry>& out)
{
    const int hiR = loR + side - 1, hiG = loG + side - 1, hiB = loB + side - 1;
    // Per channel, the distance from v to the nearest and to the farthest level of [lo, hi].
    auto nearest = [](int v, int lo, int hi) { return std::max(lo - v, 0) + std::max(v - hi, 0); };
    auto farthest = [](int v, int lo, int hi) { return std::max(v - lo, hi - v); };

    // Every colour of the block lies within `bound` of the tile `bounding`,
    // so a tile farther than that from the whole block is never the nearest;
    // one exactly at the bound may tie and is kept. The tile nearest to the
    // block's centre (coordinates doubled to stay whole) helps to rule out more.
    int32_t bound = INT32_MAX, centreDist = INT32_MAX;
    size_t bounding = 0, central = 0;
    const int cR = loR + hiR, cG = loG + hiG, cB = loB + hiB;
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = from[i];
        const int32_t far = Sq(farthest(e.R, loR, hiR)) + Sq(farthest(e.G, loG, hiG)) + Sq(farthest(e.B, loB, hiB));
        if (far < bound) {
            bound = far;
            bounding = i;
        }
        const int32_t centre = Sq(2 * e.R - cR) + Sq(2 * e.G - cG) + Sq(2 * e.B - cB);
        if (centre < centreDist) {
            centreDist = centre;
            central = i;
        }
    }
    // Tile t is never chosen inside the block when another tile u is at least
    // as near at every colour of it, and nearer wherever u's index is not the
    // lower one. |p - t|^2 - |p - u|^2 is linear in each channel of p, so its
    // smallest value over the block is found channel by channel at an end.
    auto beaten = [&](const Entry& t, const Entry& u) {
        auto least = [](int tv, int uv, int lo, int hi) {
            const int p = tv < uv ? lo : hi;
            return Sq(p - tv) - Sq(p - uv);
        };
        const int32_t m = least(t.R, u.R, loR, hiR) + least(t.G, u.G, loG, hiG) + least(t.B, u.B, loB, hiB);
        return m > 0 || (m == 0 && u.Index < t.Index);
    };
    out.clear();
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = from[i];
        if (Sq(nearest(e.R, loR, hiR)) + Sq(nearest(e.G, loG, hiG)) + Sq(nearest(e.B, loB, hiB)) > bound)
            continue;
        if ((i != bounding && beaten(e, from[bounding])) || (i != central && beaten(e, from[central])))
            continue;
        out.push_back(e);
    }
}

void NearestTileIndex::MakeList(int level, uint32_t block)
{
    const int bits = 8 - kShift[level], side = 1 << kShift[level];
    const uint32_t mask = (1u << bits) - 1;
    const int rb = int(block >> (2 * bits)), gb = int((block >> bits) & mask), bb = int(block & mask);
    const Entry* from = tiles_.data();
    size_t n = tiles_.size();
    if (level > 0) {
        // The block one size up that holds this one.
        const int up = kShift[level - 1] - kShift[level], upBits = bits - up;
        const uint32_t outer = (uint32_t(rb >> up) << (2 * upBits)) | (uint32_t(gb >> up) << upBits) | uint32_t(bb >> up);
        Level& above = levels_[level - 1];
        if (above.Lists[outer].Start < 0)
            MakeList(level - 1, outer);
        from = above.Pool.data() + above.Lists[outer].Start;
        n = size_t(above.Lists[outer].Count);
    }
    Candidates(from, n, rb * side, gb * side, bb * side, side, scratch_);
    Level& here = levels_[level];
    here.Lists[block] = {int32_t(here.Pool.size()), int32_t(scratch_.size())};
    here.Pool.insert(here.Pool.end(), scratch_.begin(), scratch_.end());
}

} // namespace pc
