#include "engine/painting.h"

#include "engine/drawing.h"
#include "mosaic_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;

namespace {

// A drawn 4 x 3 mosaic of three solid tiles; every cell matched tile 0.
class PaintingCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ws = testsupport::NewWorkspace();
        testsupport::SetSolidTiles(ws->WorkingLib, {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}}, 8, 8);
        ws->FastMap = testsupport::SolidFastMap(ws->WorkingLib, 8, 8);
        ws->CurrentProject() = testsupport::PlainProject(4, 3, 8, 8);
        ws->RenderState->GridCols = 4;
        ws->RenderState->GridRows = 3;
        ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*ws, ws->CurrentProject())));
        ws->RenderState->MosaicReady = 1;
    }
    int32_t TileAt(TCellPos c) const { return ws->RenderState->Cell(c.Col, c.Row).Tile; }

    std::unique_ptr<Workspace> ws;
};

} // namespace

TEST_F(PaintingCore, RefusedWithoutAMosaicABrushOfTheLibraryOrACellOfTheGrid)
{
    struct Case { const char* what; uint8_t ready; int32_t brush; TCellPos cell; };
    const Case cases[] = {{"no mosaic", 0, 1, {1, 1}},     {"negative brush", 1, -1, {1, 1}},
                          {"brush past the tiles", 1, 3, {1, 1}}, {"column past the grid", 1, 1, {4, 0}},
                          {"row past the grid", 1, 1, {0, 3}},    {"negative cell", 1, 1, {-1, 0}}};
    const QImage before = ws->MosaicPicture.copy();
    for (const Case& c : cases) {
        ws->RenderState->MosaicReady = c.ready;
        EXPECT_FALSE(PaintCell(*ws, c.cell, PaintButton::Left, c.brush)) << c.what;
        EXPECT_EQ(TileAt({1, 1}), 0) << c.what;
        EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, before)) << c.what;
    }
}

// An undo step refers to the grid it was painted on: when the cell holds
// another tile by then (the grid was rendered anew), nothing is undone and
// the history is dropped.
TEST_F(PaintingCore, UndoRefusesAGridThatChangedBehindTheHistory)
{
    PaintHistory history;
    PaintStep step;
    ASSERT_TRUE(PaintCell(*ws, {2, 1}, PaintButton::Left, 2, &step));
    EXPECT_EQ(step, (PaintStep{{2, 1}, 0, 2}));
    history.Record(step);
    ASSERT_TRUE(PaintCell(*ws, {3, 2}, PaintButton::Left, 1, &step));
    history.Record(step);

    ws->RenderState->Cell(3, 2).Tile = 0; // a new render
    EXPECT_FALSE(history.Undo(*ws));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(TileAt({2, 1}), 2);

    // Right restores the matched tile and is a step of its own.
    ASSERT_TRUE(PaintCell(*ws, {2, 1}, PaintButton::Right, 1, &step));
    EXPECT_EQ(step, (PaintStep{{2, 1}, 2, 0}));
    history.Record(step);
    TCellPos undone{-1, -1};
    EXPECT_TRUE(history.Undo(*ws, &undone));
    EXPECT_EQ(undone, (TCellPos{2, 1}));
    EXPECT_EQ(TileAt({2, 1}), 2);
    EXPECT_EQ(ws->MosaicPicture.pixel(2 * 8 + 4, 8 + 4), 0xFF0000C8u);
}
