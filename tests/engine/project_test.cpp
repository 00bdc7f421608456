/*
 * Checks how a project's sizes follow from the wanted width, height and gap together with a tile
 * library's header. UpdateSizeInfo turns tile plus gap, stretched by the pattern's step factor,
 * into a cell step, and the whole steps that fit into cell counts; real size and picture size
 * follow from those counts. TotalCells and ProjectIsRenderable then judge the result, so they are
 * called after it. The two helpers supply zeroed records, so a test sets just the values it is
 * about.
 */
#include "engine/project.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace pc;

namespace {

// The second pixel size, 16, differs from the first, 32, so that taking the wrong pair would
// change the expected picture size.
TTileLibHeader Header(float tileW, float tileH, int cellW = 32, int cellH = 32)
{
    TTileLibHeader h;
    std::memset(static_cast<void*>(&h), 0, sizeof h);
    h.SizeUnit = suMM;
    h.Shape = tsSquare;
    h.TileWidth = tileW;
    h.TileHeight = tileH;
    h.CellWidthPx = cellW;
    h.CellHeightPx = cellH;
    h.CellWidthPx2 = 16;
    h.CellHeightPx2 = 16;
    return h;
}

TMosaicProject Project(float fx = 1.0f, float fy = 1.0f)
{
    TMosaicProject p;
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    p.Pattern = DefaultPattern();
    p.Pattern.StepFactorX = fx;
    p.Pattern.StepFactorY = fy;
    return p;
}

} // namespace

// 2000 / 11 = 181.8 and 1600 / 11 = 145.5 are cut to 181 and 145 whole cells. The real size counts
// those cells, gaps included: 181 x 11 = 1991 and 145 x 11 = 1595, a little less than asked for.
TEST(ComputeSizes, TenMillimetreTilesOnTwoByOnePointSixMetres)
{
    TMosaicProject p = Project();
    UpdateSizeInfo(p, Header(10, 10), 2000, 1600, 1, 0xFFFFFFFF);
    EXPECT_EQ(p.CellPitchX, 11.0f);
    EXPECT_EQ(p.CellPitchY, 11.0f);
    EXPECT_EQ(p.Cols, 181);
    EXPECT_EQ(p.Rows, 145);
    EXPECT_EQ(p.RealWidth, 1991.0f);
    EXPECT_EQ(p.RealHeight, 1595.0f);
    EXPECT_EQ(TotalCells(p), 26245);
    EXPECT_EQ(p.TileSizeMode, 1);
    EXPECT_EQ(p.CellWidthPx, 32);
    EXPECT_EQ(p.PictureWidth, 32 * 181);
    EXPECT_EQ(p.PictureHeight, 32 * 145);
    EXPECT_TRUE(ProjectIsRenderable(p));
}

TEST(ComputeSizes, PixelStepIsRoundedHalfEvenOnceThenMultiplied)
{
    struct Case { int cellPx; float factor; int step; };
    // Ties go to the even neighbour: 30 x 0.75 = 22.5 gives 22, but 34 x 0.75 = 25.5 gives 26.
    // Rounding comes before multiplying, so 242 columns of 22 make 5324 pixels, not 242 x 22.5 =
    // 5445.
    const Case cases[] = {{30, 0.75f, 22}, {34, 0.75f, 26}, {47, 0.5f, 24}, {45, 0.5f, 22}, {32, 1.0f, 32}};
    for (const Case& c : cases) {
        TMosaicProject p = Project(c.factor, c.factor);
        UpdateSizeInfo(p, Header(10, 10, c.cellPx, c.cellPx), 2000, 1600, 1, 0);
        // With no columns both sides of the width check would be 0 and it would pass without
        // testing anything.
        ASSERT_GT(p.Cols, 0);
        EXPECT_EQ(p.PictureWidth, c.step * p.Cols) << c.cellPx << " x " << c.factor;
        EXPECT_EQ(p.PictureHeight, c.step * p.Rows) << c.cellPx << " x " << c.factor;
    }
    // The factor also stretches the cell step of the counts: 2000 / (11 x 0.75) = 242.4.
    TMosaicProject p = Project(0.75f, 1.0f);
    UpdateSizeInfo(p, Header(10, 10, 30, 30), 2000, 1600, 1, 0);
    EXPECT_EQ(p.Cols, 242);
    EXPECT_EQ(p.Rows, 145);
    EXPECT_EQ(p.RealWidth, float(242 * 8.25));
}

// 1100 / 11 is exactly 100; cutting to whole cells must not lose the last one to a rounding error.
TEST(ComputeSizes, ExactMultipleGivesThatManyCells)
{
    TMosaicProject p = Project();
    UpdateSizeInfo(p, Header(10, 10), 1100, 1100, 1, 0);
    EXPECT_EQ(p.Cols, 100);
    EXPECT_EQ(p.Rows, 100);
    EXPECT_EQ(p.RealWidth, 1100.0f);
}

TEST(ComputeSizes, NoFiniteCellStepGivesNoCells)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One value serves both axes: the tile's width and height, the wanted width and height, and
    // both step factors.
    struct Case { const char* name; float tile; double gap; double width; float fx; };
    const Case cases[] = {
        {"all-zero library, no gap", 0, 0, 2000, 1},
        {"zero step factor", 10, 1, 2000, 0},
        {"negative step", 10, -20, 2000, 1},
        {"NaN gap", 10, nan, 2000, 1},
        {"NaN tile size", nan, 1, 2000, 1},
        {"infinite tile size", inf, 1, 2000, 1},
        {"NaN step factor", 10, 1, 2000, nan},
        {"infinite width", 10, 1, inf, 1},
        {"NaN width", 10, 1, nan, 1},
        {"zero width", 10, 1, 0, 1},
        {"negative width", 10, 1, -500, 1},
    };
    for (const Case& c : cases) {
        TMosaicProject p = Project(c.fx, c.fx);
        UpdateSizeInfo(p, Header(c.tile, c.tile), c.width, c.width, c.gap, 0);
        // Converting NaN or infinity to an integer is undefined in C++, so such steps and sizes
        // have to end as zero counts before a conversion takes place.
        EXPECT_EQ(p.Cols, 0) << c.name;
        EXPECT_EQ(p.Rows, 0) << c.name;
        EXPECT_EQ(p.RealWidth, 0.0f) << c.name;
        EXPECT_EQ(p.PictureWidth, 0) << c.name;
        EXPECT_EQ(TotalCells(p), 0) << c.name;
        EXPECT_FALSE(ProjectIsRenderable(p)) << c.name;
    }
}

TEST(ComputeSizes, HugeCountsSaturateAndAreNotRenderable)
{
    TMosaicProject p = Project();
    // 10000 / 1e-30 is about 1e34, far beyond an int32. The count stops at the largest value
    // instead of wrapping round, and so does its product with 32 pixels.
    UpdateSizeInfo(p, Header(1e-30f, 1e-30f), 10000, 10000, 0, 0);
    EXPECT_EQ(p.Cols, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(p.PictureWidth, std::numeric_limits<int32_t>::max());
    QString reason;
    EXPECT_FALSE(ProjectIsRenderable(p, &reason));
    EXPECT_FALSE(reason.isEmpty());

    // Beyond the 1000 x 1000 cell grid.
    UpdateSizeInfo(p, Header(1, 1, 2, 2), 1001, 10, 0, 0);
    EXPECT_EQ(p.Cols, 1001);
    EXPECT_FALSE(ProjectIsRenderable(p, &reason));
    EXPECT_TRUE(reason.contains("1001")) << reason.toStdString();
    // The limit itself is allowed: 1000 x 1000 cells still fit the grid, one column more does not.
    UpdateSizeInfo(p, Header(1, 1, 2, 2), 1000, 1000, 0, 0);
    EXPECT_TRUE(ProjectIsRenderable(p));
}

TEST(UpdateSizeInfo, TakesBoxesAndLibraryFieldsAndNothingElse)
{
    TMosaicProject p = Project(1.0f, 1.0f);
    // The reserved bytes get recognisable values, because the update must leave them alone.
    std::memset(p.Reserved, 0x77, sizeof p.Reserved);
    p.Pattern.Reserved[0] = 42;
    TTileLibHeader h = Header(12.5f, 8, 40, 24);
    h.SizeUnit = suInch;
    h.Shape = tsHexagon;
    UpdateSizeInfo(p, h, 100.1, 50, 0.3, 0x80FF0000);
    EXPECT_EQ(p.SizeUnit, suInch);
    EXPECT_EQ(p.TileShape, tsHexagon);
    EXPECT_EQ(p.Width, float(100.1));
    EXPECT_EQ(p.Height, 50.0f);
    EXPECT_EQ(p.GapSize, float(0.3));
    EXPECT_EQ(p.GapColor, 0x80FF0000u);
    // The gap is rounded to float first, then added in double, and the sum is rounded once more.
    // Another order could differ in the last bit and fail this exact comparison.
    EXPECT_EQ(p.CellPitchX, float(12.5 + double(float(0.3))));
    EXPECT_EQ(p.CellHeightPx, 24);
    EXPECT_EQ(p.Pattern.Reserved[0], 42);
    EXPECT_EQ(p.Reserved[3], 0x77);

    // The second pixel-size pair of the library never matters.
    TMosaicProject q = p;
    q.TileSizeMode = 0;
    h.CellWidthPx2 = 999;
    h.CellHeightPx2 = -3;
    UpdateSizeInfo(q, h, 100.1, 50, 0.3, 0x80FF0000);
    EXPECT_EQ(q.TileSizeMode, 1);
    // The copy differed just in TileSizeMode, which the update sets back to 1, so with the odd
    // second pair ignored both projects are equal byte for byte.
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
}
