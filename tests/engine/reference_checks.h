/*
 * Compares a finished render held in a Workspace with a Reference, cell by cell and then tile by
 * tile.
 */
#pragma once
// Checks of the engine's cells against the plain implementation of the rules.

#include "engine/workspace.h"
#include "reference_matching.h"

#include <gtest/gtest.h>

namespace testsupport {

// cols and rows must be those the Reference was made with, since its vectors are indexed without a
// bounds check. The first ASSERT that fails returns from here, so the use counts go uncompared.
inline void ExpectMatchesReference(const Workspace& ws, const Reference& ref, int cols, int rows)
{
    const TRenderState& s = *ws.RenderState;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const TCellRec& cell = s.Cell(c, r);
            // Row by row, as the Reference is filled: with 10 columns, cell 3,2 is entry 23.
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
