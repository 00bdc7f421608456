#pragma once
// The matching rules written out plainly, independent of the engine's code:
// used to check the engine's matching, and by the benchmarks as the
// straightforward loop the engine is measured against.

#include "engine/render_state.h"
#include "imaging/lookup_tables.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace testsupport {

using namespace pc;

// ---------------------------------------------------------------- reference
// Visit the cells row by row, each row from the left; compare the cell's
// working colour with every enabled tile through the squared-difference
// table and take the first strict minimum (tile 0 when none is enabled);
// count the use; push Round((W - T) * w) into each unvisited neighbour inside
// the grid, clamped to 0..255 at every step, its gray recomputed.
inline int ReferenceNearestTile(const TTileLib& lib, const TPixelRec& w)
{
    int best = 0;
    int bestDist = 16777215;
    for (int i = 0; i < lib.TileCount; ++i) {
        if (!lib.Tiles[i].Enabled)
            continue;
        const TPixelRec& t = lib.Tiles[i].AvgColor;
        const int d = SquaredDiffTable[w.R][t.R] + SquaredDiffTable[w.G][t.G] + SquaredDiffTable[w.B][t.B];
        if (d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

// The cells are reached through work(c, r), which gives the cell's working
// colour, and chosen(c, r, tile), which records the cell's tile.
template <typename WorkAt, typename Chosen>
void ReferenceMatch(int cols, int rows, TTileLib& lib, WorkAt work, Chosen chosen)
{
    const double weights[4] = {7.0 / 16, 3.0 / 16, 5.0 / 16, 1.0 / 16};
    const int offsets[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const TPixelRec w = work(c, r);
            const int best = ReferenceNearestTile(lib, w);
            chosen(c, r, best);
            lib.Tiles[best].UseCount += 1;
            const TPixelRec t = lib.Tiles[best].AvgColor;
            for (int k = 0; k < 4; ++k) {
                const int nc = c + offsets[k][0], nr = r + offsets[k][1];
                if (nc < 0 || nc >= cols || nr >= rows)
                    continue;
                TPixelRec& n = work(nc, nr);
                auto add = [&](uint8_t v, int e) {
                    return uint8_t(std::clamp(v + int(std::nearbyint(e * weights[k])), 0, 255));
                };
                n.R = add(n.R, w.R - t.R);
                n.G = add(n.G, w.G - t.G);
                n.B = add(n.B, w.B - t.B);
                n.Gray = uint8_t(std::min(255.0, std::nearbyint(0.299 * n.R + 0.587 * n.G + 0.114 * n.B)));
            }
        }
}

// The rules on the cells of a render state: Work, Tile and MatchedTile of
// every grid cell, and the tiles' use counts (added to).
inline void ReferenceMatchCells(TRenderState& s, TTileLib& lib)
{
    ReferenceMatch(
        s.GridCols, s.GridRows, lib, [&](int c, int r) -> TPixelRec& { return s.Cell(c, r).Work; },
        [&](int c, int r, int tile) { s.Cell(c, r).Tile = s.Cell(c, r).MatchedTile = tile; });
}

// The result of a whole render, row by row.
struct Reference {
    std::vector<int> Tile;
    std::vector<std::array<int, 3>> Work;   // after matching
    std::vector<std::array<int, 3>> Sample;
    std::vector<int> Uses;                  // per tile
};

// Samples 6 x 6 blocks of the stretched picture (integer averages), then matches.
inline Reference ReferenceRender(const QImage& stretched, int cols, int rows, const TTileLib& lib)
{
    auto l = std::make_unique<TTileLib>(lib);
    for (int i = 0; i < kMaxTiles; ++i)
        l->Tiles[i].UseCount = 0;
    Reference ref;
    std::vector<TPixelRec> work;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            int sum[3] = {0, 0, 0};
            for (int y = 6 * r; y < 6 * r + 6; ++y)
                for (int x = 6 * c; x < 6 * c + 6; ++x) {
                    const QRgb p = stretched.pixel(x, y);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            ref.Sample.push_back({sum[0] / 36, sum[1] / 36, sum[2] / 36});
            work.push_back({uint8_t(sum[0] / 36), uint8_t(sum[1] / 36), uint8_t(sum[2] / 36), 255, 0});
        }
    ref.Tile.assign(work.size(), -1);
    ReferenceMatch(
        cols, rows, *l, [&](int c, int r) -> TPixelRec& { return work[size_t(r * cols + c)]; },
        [&](int c, int r, int tile) { ref.Tile[size_t(r * cols + c)] = tile; });
    for (const TPixelRec& w : work)
        ref.Work.push_back({w.R, w.G, w.B});
    for (int i = 0; i < std::max(1, lib.TileCount); ++i)
        ref.Uses.push_back(l->Tiles[i].UseCount);
    return ref;
}

} // namespace testsupport
