#pragma once
// The matching rules written out plainly, independent of the engine's code:
// used to check the engine's matching on real pictures.

#include "engine/render_state.h"
#include "engine/workspace.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace testsupport {

using namespace pc;

// ---------------------------------------------------------------- reference
// The matching rules written out plainly: sample 6 x 6 blocks, then visit the
// cells row by row, take the first enabled tile at the smallest squared RGB
// distance, and push Round((W - T) * w) into each unvisited neighbour,
// clamped to 0..255 at every step.
struct Reference {
    std::vector<int> Tile;                  // row-major
    std::vector<std::array<int, 3>> Work;   // row-major, after matching
    std::vector<std::array<int, 3>> Sample; // row-major
    std::vector<int> Uses;                  // per tile
};

inline Reference ReferenceRender(const QImage& stretched, int cols, int rows, const TTileLib& lib)
{
    Reference ref;
    ref.Uses.assign(size_t(std::max(1, lib.TileCount)), 0);
    ref.Sample.resize(size_t(cols * rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            int s[3] = {0, 0, 0};
            for (int y = 6 * r; y < 6 * r + 6; ++y)
                for (int x = 6 * c; x < 6 * c + 6; ++x) {
                    const QRgb p = stretched.pixel(x, y);
                    s[0] += qRed(p);
                    s[1] += qGreen(p);
                    s[2] += qBlue(p);
                }
            ref.Sample[size_t(r * cols + c)] = {s[0] / 36, s[1] / 36, s[2] / 36};
        }
    ref.Work = ref.Sample;
    ref.Tile.assign(size_t(cols * rows), -1);
    const double weights[4] = {7.0 / 16, 3.0 / 16, 5.0 / 16, 1.0 / 16};
    const int offsets[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const auto w = ref.Work[size_t(r * cols + c)];
            int best = 0;
            long bestDist = -1;
            for (int i = 0; i < lib.TileCount; ++i) {
                if (!lib.Tiles[i].Enabled)
                    continue;
                const TPixelRec& t = lib.Tiles[i].AvgColor;
                const long d = long(w[0] - t.R) * (w[0] - t.R) + long(w[1] - t.G) * (w[1] - t.G) +
                               long(w[2] - t.B) * (w[2] - t.B);
                if (bestDist < 0 || d < bestDist) {
                    best = i;
                    bestDist = d;
                }
            }
            ref.Tile[size_t(r * cols + c)] = best;
            ref.Uses[size_t(best)]++;
            const TPixelRec& t = lib.Tiles[best].AvgColor;
            const int tc[3] = {t.R, t.G, t.B};
            for (int k = 0; k < 4; ++k) {
                const int nc = c + offsets[k][0], nr = r + offsets[k][1];
                if (nc < 0 || nc >= cols || nr >= rows)
                    continue;
                auto& n = ref.Work[size_t(nr * cols + nc)];
                for (int ch = 0; ch < 3; ++ch)
                    n[ch] = std::clamp(n[ch] + int(std::nearbyint((w[ch] - tc[ch]) * weights[k])), 0, 255);
            }
        }
    return ref;
}

inline void ExpectMatchesReference(const Workspace& ws, const Reference& ref, int cols, int rows)
{
    const TRenderState& s = *ws.RenderState;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const TCellRec& cell = s.Cell(c, r);
            const size_t k = size_t(r * cols + c);
            ASSERT_EQ(cell.Tile, ref.Tile[k]) << "cell " << c << "," << r;
            ASSERT_EQ(cell.MatchedTile, ref.Tile[k]);
            ASSERT_EQ(cell.Sample.R, ref.Sample[k][0]);
            ASSERT_EQ(cell.Sample.G, ref.Sample[k][1]);
            ASSERT_EQ(cell.Sample.B, ref.Sample[k][2]);
            ASSERT_EQ(cell.SampleCopy, cell.Sample);
            ASSERT_EQ(cell.SampleColor, ColorFromRGBA(cell.Sample.R, cell.Sample.G, cell.Sample.B, 255));
            ASSERT_EQ(cell.Work.R, ref.Work[k][0]) << "cell " << c << "," << r;
            ASSERT_EQ(cell.Work.G, ref.Work[k][1]);
            ASSERT_EQ(cell.Work.B, ref.Work[k][2]);
            ASSERT_EQ(cell.Work.Gray, MakePixel(cell.Work.R, cell.Work.G, cell.Work.B, 255).Gray);
        }
    for (int i = 0; i < ws.WorkingLib.TileCount; ++i)
        EXPECT_EQ(ws.WorkingLib.Tiles[i].UseCount, ref.Uses[size_t(i)]) << "tile " << i;
}

} // namespace testsupport
