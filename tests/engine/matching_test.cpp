// Tile matching: nearest enabled tile, error diffusion, use counts, and the
// whole render against a straightforward implementation of the rules.
#include "engine/matching.h"

#include "common/large_memory.h"
#include "engine/workspace.h"
#include "imaging/fitting.h"
#include "mosaic_fixtures.h"
#include "reference_checks.h"
#include "test_support.h"

#include <QPainter>
#include <QRandomGenerator>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace pc;
using testsupport::Rgb;
using testsupport::Reference;
using testsupport::ReferenceRender;
using testsupport::ExpectMatchesReference;

namespace {

// Equal channels give equal errors in all three, so one number describes a whole case. Values must
// lie in 0..255, as the cast would wrap others.
TPixelRec Grey(int v) { return MakePixel(uint8_t(v), uint8_t(v), uint8_t(v), 255); }

// A grid of the given size whose cells all work with the given colours (row by row).
void SetGrid(TRenderState& s, int cols, int rows, const std::vector<TPixelRec>& work)
{
    s.GridCols = cols;
    s.GridRows = rows;
    // The vector must hold cols * rows colours. In a 3 x 2 grid, cell (1, 1) takes entry 1 * 3 + 1
    // = 4. Only the working colour is written; the other fields of the cell stay as they were.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            s.Cell(c, r).Work = work[size_t(r * cols + c)];
}

// A picture with smooth gradients and a few hard edges.
QImage TestPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // Red grows with x and green with y, while blue jumps by 97 modulo 256 from one pixel to the
    // next, so neighbouring pixels differ strongly in one channel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, ((x + y) * 97) % 256));
    QPainter p(&img);
    p.fillRect(QRect(w / 3, h / 4, w / 5, h / 6), QColor(250, 250, 10));
    return img;
}

// Needs at least two levels, as the step divides by levels - 1. Four levels give a step of 85 and
// channels of 0, 85, 170 or 255. The braces fix the order of the draws to red, green, blue, so a
// seed gives the same colours on every run.
std::vector<Rgb> RandomColours(QRandomGenerator& rng, int n, int levels)
{
    std::vector<Rgb> out;
    const int step = 255 / (levels - 1);
    for (int i = 0; i < n; ++i)
        out.push_back({int(rng.bounded(levels)) * step, int(rng.bounded(levels)) * step,
                       int(rng.bounded(levels)) * step});
    return out;
}

} // namespace

// ---------------------------------------------------------------- nearest tile

TEST(FindNearestTile, TiesDisabledTilesAndEmptyLibraries)
{
    auto ws = testsupport::NewWorkspace();
    TTileLib& lib = ws->WorkingLib;
    struct Case {
        const char* what;
        std::vector<Rgb> tiles;
        std::vector<int> disabled;
        int value;
        int expected;
    };
    // Ties go to the lower index, but only among enabled tiles: for 50 between 40 and 60 both are
    // 10 away, so tile 0 wins until it is disabled. With nothing to choose from, the answer is 0
    // and not an error value, so callers get an index in every case.
    const Case cases[] = {
        {"nearest wins", {{0, 0, 0}, {100, 100, 100}, {255, 255, 255}}, {}, 90, 1},
        {"same colour twice: lower index", {{0, 0, 0}, {50, 50, 50}, {50, 50, 50}}, {}, 50, 1},
        {"equal distance on both sides: lower index", {{40, 40, 40}, {60, 60, 60}}, {}, 50, 0},
        {"equal distance, lower index disabled", {{40, 40, 40}, {60, 60, 60}}, {0}, 50, 1},
        {"exact match disabled", {{0, 0, 0}, {50, 50, 50}, {255, 255, 255}}, {1}, 50, 0},
        {"first tiles disabled", {{50, 50, 50}, {50, 50, 50}, {255, 255, 255}}, {0, 1}, 50, 2},
        {"no tile enabled", {{0, 0, 0}, {50, 50, 50}}, {0, 1}, 50, 0},
        {"empty library", {}, {}, 50, 0},
    };
    for (const Case& c : cases) {
        // The tiles are set up anew for each case, before the disabling, so that nothing of the
        // previous library decides the result.
        testsupport::SetSolidTiles(lib, c.tiles, 8, 8);
        for (int d : c.disabled)
            lib.Tiles[d].Enabled = 0;
        EXPECT_EQ(FindNearestTile(lib, Grey(c.value)), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------- error diffusion

TEST(DiffuseError, SharesRoundHalfToEvenAndClampAtEveryStep)
{
    auto ws = testsupport::NewWorkspace();
    TRenderState& s = *ws->RenderState;
    struct Case {
        int cell, tile, neighbour, expected;
    };
    // Right neighbour, share 7/16.
    const Case cases[] = {
        {108, 100, 100, 104}, // error 8: 3.5 -> 4
        {124, 100, 100, 110}, // error 24: 10.5 -> 10
        {100, 124, 100, 90},  // error -24: -10.5 -> -10
        {100, 0, 100, 144},   // error 100: 43.75 -> 44
        {146, 100, 250, 255}, // +20 into 250: the excess is lost
        {0, 100, 5, 0},       // -44 into 5: clamped at 0
        {77, 77, 77, 77},     // no error
    };
    // A 2 x 1 grid leaves the first cell only its right neighbour, so the 7/16 share can be read
    // off alone. 3.5 going to 4 and 10.5 going to 10 tell rounding to even from rounding halves up
    // or cutting them off.
    for (const Case& c : cases) {
        // The error is added into the neighbour's working colour, so the grid has to be refilled
        // or the cases would add up.
        SetGrid(s, 2, 1, {Grey(c.cell), Grey(c.neighbour)});
        DiffuseError(s, 0, 0, Grey(c.tile));
        EXPECT_EQ(s.Cell(1, 0).Work, Grey(c.expected)) << c.cell << " - " << c.tile << " into " << c.neighbour;
        EXPECT_EQ(s.Cell(0, 0).Work, Grey(c.cell)) << "the cell itself keeps its working colour";
    }
}

TEST(DiffuseError, ReachesOnlyTheUnvisitedNeighboursInsideTheGrid)
{
    auto ws = testsupport::NewWorkspace();
    TRenderState& s = *ws->RenderState;
    // Error 160 gives 70, 30, 50 and 10 for the four directions.
    struct Case {
        const char* what;
        int c, r;
        std::vector<int> expected; // 3 x 2 grid, row-major, starting from 100 everywhere
    };
    // The shares are 7/16 to the right, 3/16 lower left, 5/16 below and 1/16 lower right. From the
    // middle of the top row, cell 2 becomes 100 + 70, cell 3 becomes 100 + 30, cell 4 becomes 100
    // + 50 and cell 5 becomes 100 + 10. A share that would leave the grid is dropped, not given to
    // another cell.
    const Case cases[] = {
        {"middle of the top row", 1, 0, {100, 100, 170, 130, 150, 110}},
        {"first column: no lower-left", 0, 0, {100, 170, 100, 150, 110, 100}},
        {"last column: no right, no lower-right", 2, 0, {100, 100, 100, 100, 130, 150}},
        {"last row: only to the right", 0, 1, {100, 100, 100, 100, 170, 100}},
        {"last cell: nothing", 2, 1, {100, 100, 100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        std::vector<TPixelRec> work(6, Grey(100));
        // Working colour 160 against a black tile makes the error exactly 160, which divides by 16
        // without rounding.
        work[size_t(c.r * 3 + c.c)] = Grey(160);
        SetGrid(s, 3, 2, work);
        DiffuseError(s, c.c, c.r, Grey(0));
        for (int k = 0; k < 6; ++k) {
            // The source cell keeps its 160, while the table shows 100 in its place, so it is left
            // out of the comparison.
            if (k == c.r * 3 + c.c)
                continue;
            EXPECT_EQ(s.Cell(k % 3, k / 3).Work.R, c.expected[size_t(k)]) << c.what << ", cell " << k;
        }
    }
}

// ---------------------------------------------------------------- matching pass

TEST(MatchCells, TwoCellExampleDiffusesIntoTheSecondCell)
{
    auto ws = testsupport::NewWorkspace();
    testsupport::SetSolidTiles(ws->WorkingLib, {{0, 0, 0}, {255, 255, 255}}, 8, 8);
    TRenderState& s = *ws->RenderState;
    // Grey 100 is nearer to black (100 away) than to white (155). The error of 100 passes on
    // 43.75, rounded to 44, and the second cell at 144 is then nearer to white (111 against 144).
    // Without diffusion both cells would get tile 0.
    SetGrid(s, 2, 1, {Grey(100), Grey(100)});
    MatchCells(s, ws->WorkingLib);
    EXPECT_EQ(s.Cell(0, 0).Tile, 0);
    EXPECT_EQ(s.Cell(0, 0).MatchedTile, 0);
    EXPECT_EQ(s.Cell(1, 0).Work, Grey(144));
    EXPECT_EQ(s.Cell(1, 0).Tile, 1);
    EXPECT_EQ(s.Cell(1, 0).MatchedTile, 1);
    EXPECT_EQ(ws->WorkingLib.Tiles[0].UseCount, 1);
    EXPECT_EQ(ws->WorkingLib.Tiles[1].UseCount, 1);
}

TEST(MatchCells, WithoutEnabledTilesEveryCellGetsTileZero)
{
    auto ws = testsupport::NewWorkspace();
    TRenderState& s = *ws->RenderState;
    // Zero tiles and three disabled ones have to end alike: tile 0 in all cells, with no search
    // result outside the library.
    for (int tiles : {0, 3}) {
        testsupport::SetSolidTiles(ws->WorkingLib, std::vector<Rgb>(size_t(tiles), Rgb{9, 9, 9}), 8, 8);
        for (int i = 0; i < tiles; ++i)
            ws->WorkingLib.Tiles[i].Enabled = 0;
        // Cleared so that the six counted below come from this pass alone. The record of tile 0 is
        // used even when the library is empty.
        ws->WorkingLib.Tiles[0].UseCount = 0;
        SetGrid(s, 3, 2, std::vector<TPixelRec>(6, Grey(200)));
        MatchCells(s, ws->WorkingLib);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(s.Cell(k % 3, k / 3).Tile, 0);
        EXPECT_EQ(ws->WorkingLib.Tiles[0].UseCount, 6) << tiles << " tiles";
    }
}

// ---------------------------------------------------------------- whole render

TEST(RenderMosaic, MatchesAStraightforwardImplementationOfTheRules)
{
    // A fixed seed keeps the colours and the disabled tiles the same on each run, so a failing
    // case can be repeated.
    QRandomGenerator rng(4711);
    // 173 x 131 is no multiple of the grids with several columns and rows, so the stretching has
    // real work to do.
    const QImage picture = TestPicture(173, 131);
    struct Case {
        int cols, rows, tiles, levels, disabled;
    };
    // Few colour levels make many ties; disabled tiles include near matches.
    const Case cases[] = {{1, 1, 2, 2, 0}, {23, 17, 40, 4, 10}, {40, 9, 200, 6, 50}, {7, 30, 12, 3, 11}};
    for (const Case& c : cases) {
        auto ws = testsupport::NewWorkspace();
        testsupport::SetSolidTiles(ws->WorkingLib, RandomColours(rng, c.tiles, c.levels), 4, 4);
        // The same tile may be drawn twice, so the number is an upper limit. It stays below the
        // tile count in each case (11 of 12 in the last), which leaves at least one tile enabled.
        for (int k = 0; k < c.disabled; ++k)
            ws->WorkingLib.Tiles[rng.bounded(c.tiles)].Enabled = 0;
        ws->WorkingLib.Tiles[0].UseCount = 99; // reset by the render
        ws->FastMap = testsupport::SolidFastMap(ws->WorkingLib, 4, 4);
        const TMosaicProject project = testsupport::PlainProject(c.cols, c.rows, 4, 4);

        ASSERT_TRUE(Ok(RenderMosaic(*ws, project, picture)));
        QImage stretched;
        // Each cell covers 6 x 6 pixels of the work picture, so 23 x 17 cells need 138 x 102. The
        // reference starts from the same stretched picture, and a difference can then only come
        // from the steps after the stretching.
        StretchToSize(picture, stretched, c.cols * 6, c.rows * 6);
        const Reference ref = ReferenceRender(stretched, c.cols, c.rows, ws->WorkingLib);
        ExpectMatchesReference(*ws, ref, c.cols, c.rows);
        EXPECT_EQ(ws->RenderState->GridCols, c.cols);
        EXPECT_EQ(ws->RenderState->GridRows, c.rows);
        // The project has to be stored byte for byte, not just with the same grid size.
        EXPECT_EQ(std::memcmp(&ws->CurrentProject(), &project, sizeof project), 0);
        EXPECT_EQ(ws->MosaicPicture.size(), QSize(c.cols * 4, c.rows * 4));

        // A second render with unchanged inputs gives the same cells and counts.
        std::vector<int32_t> before;
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.cols; ++col)
                before.push_back(ws->RenderState->Cell(col, r).Tile);
        // The project handed in is the workspace's own record, so storing it must also work when
        // source and target are the same.
        ASSERT_TRUE(Ok(RenderMosaic(*ws, ws->CurrentProject(), picture)));
        ExpectMatchesReference(*ws, ref, c.cols, c.rows);
    }
}

TEST(RenderMosaic, RefusesProjectsThatDoNotFitTheGridAndChangesNothing)
{
    auto ws = testsupport::NewWorkspace();
    testsupport::SetSolidTiles(ws->WorkingLib, {{0, 0, 0}, {255, 255, 255}}, 4, 4);
    // A mark that would be lost if the counts were cleared before the project is checked.
    ws->WorkingLib.Tiles[1].UseCount = 5;
    const QImage picture = TestPicture(50, 50);
    struct Case {
        const char* what;
        int cols, rows;
        bool emptyPicture;
    };
    // Both sides of the grid must be 1 to 1000: 0 and 1001 are the first values outside. One
    // workspace serves all the cases because a refusal must leave it as new.
    const Case cases[] = {{"no columns", 0, 10, false},
                          {"no rows", 10, 0, false},
                          {"1001 columns", 1001, 1, false},
                          {"1001 rows", 1, 1001, false},
                          {"negative columns", -5, 3, false},
                          {"no picture", 3, 3, true}};
    for (const Case& c : cases) {
        TMosaicProject p = testsupport::PlainProject(c.cols, c.rows, 4, 4);
        QString error;
        EXPECT_FALSE(RenderMosaic(*ws, p, c.emptyPicture ? QImage() : picture).ToError(&error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(ws->RenderState->GridCols, 0) << c.what;
        EXPECT_EQ(ws->CurrentProject().Cols, 0) << c.what;
        EXPECT_EQ(ws->WorkingLib.Tiles[1].UseCount, 5) << c.what;
        EXPECT_TRUE(ws->MosaicPicture.isNull()) << c.what;
    }
}

TEST(RenderMosaic, RunningOutOfMemoryForTheWorkPictureIsAMessage)
{
    // Without its work picture the cells would keep whatever colours they
    // had and the mosaic would be matched from those.
    auto ws = testsupport::NewWorkspace();
    testsupport::SetSolidTiles(ws->WorkingLib, {{0, 0, 0}, {255, 255, 255}}, 2, 2);
    ws->FastMap = testsupport::SolidFastMap(ws->WorkingLib, 2, 2);
    // The destructor sets the limit back to 0 on every way out of the test, so that later tests do
    // not run under it.
    struct LimitGuard {
        ~LimitGuard() { SetLargeBlockLimit(0); }
    } guard;
    // Room for the 400 x 400 mosaic picture, not for the 1200 x 1200 work picture.
    SetLargeBlockLimit(4 << 20);
    const Status s = RenderMosaic(*ws, testsupport::PlainProject(200, 200, 2, 2), TestPicture(50, 50));
    EXPECT_FALSE(s.ok());
    // 200 cells at 6 pixels each make the 1200 in the message.
    EXPECT_TRUE(s.message().contains("not enough memory for the picture of 1200 x 1200 pixels"))
        << s.message().toStdString();
}

TEST(RenderMosaic, LargestGridStaysInside)
{
    auto ws = testsupport::NewWorkspace();
    testsupport::SetSolidTiles(ws->WorkingLib, {{0, 0, 0}, {255, 255, 255}, {128, 0, 0}}, 1, 1);
    ws->FastMap = testsupport::SolidFastMap(ws->WorkingLib, 1, 1);
    // 1000 columns is the last width accepted. Tiles of 1 x 1 pixel keep the mosaic picture small.
    const TMosaicProject project = testsupport::PlainProject(1000, 3, 1, 1);
    ASSERT_TRUE(Ok(RenderMosaic(*ws, project, TestPicture(300, 20))));
    // Each cell counts for exactly one tile, so the counts have to add up to 1000 * 3 however the
    // tiles are spread.
    int64_t total = 0;
    for (int i = 0; i < 3; ++i)
        total += ws->WorkingLib.Tiles[i].UseCount;
    EXPECT_EQ(total, 3000);
}
