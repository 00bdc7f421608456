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
    coarse_.resize(size_t(1) << (3 * kCoarseBits));
    fine_.resize(size_t(1) << (3 * kFineBits));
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

void NearestTileIndex::MakeCoarseList(uint32_t coarse)
{
    constexpr int side = 1 << kCoarseShift;
    const int r = int(coarse >> (2 * kCoarseBits)) * side;
    const int g = int((coarse >> kCoarseBits) & ((1u << kCoarseBits) - 1)) * side;
    const int b = int(coarse & ((1u << kCoarseBits) - 1)) * side;
    Candidates(tiles_.data(), tiles_.size(), r, g, b, side, scratch_);
    coarse_[coarse] = {int32_t(coarsePool_.size()), int32_t(scratch_.size())};
    coarsePool_.insert(coarsePool_.end(), scratch_.begin(), scratch_.end());
}

void NearestTileIndex::MakeFineList(uint32_t fine)
{
    constexpr int side = 1 << kFineShift;
    const int rb = int(fine >> (2 * kFineBits)), gb = int((fine >> kFineBits) & ((1u << kFineBits) - 1)),
              bb = int(fine & ((1u << kFineBits) - 1));
    // A fine block lies inside one coarse block, and a tile that can be chosen
    // somewhere in the fine block can be chosen somewhere in the coarse one.
    constexpr int down = kCoarseShift - kFineShift;
    const uint32_t coarse = (uint32_t(rb >> down) << (2 * kCoarseBits)) | (uint32_t(gb >> down) << kCoarseBits) |
                            uint32_t(bb >> down);
    if (coarse_[coarse].Start < 0)
        MakeCoarseList(coarse);
    Candidates(coarsePool_.data() + coarse_[coarse].Start, size_t(coarse_[coarse].Count), rb * side, gb * side,
               bb * side, side, scratch_);
    fine_[fine] = {int32_t(finePool_.size()), int32_t(scratch_.size())};
    finePool_.insert(finePool_.end(), scratch_.begin(), scratch_.end());
}

} // namespace pc
