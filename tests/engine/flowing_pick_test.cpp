// Finding the laid tile under a point by its true outline, and the tiles a
// stroke crosses.
#include "engine/flowing_pick.h"

#include "imaging/tile_shape.h"
#include "test_support.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace pc;

namespace {

// Laid tiles placed by hand: 10 x 10 mm squares (or 10 mm circles), 1 mm gap.
FlowingLayout HandLaid(int32_t shape, std::initializer_list<LaidTile> tiles)
{
    FlowingLayout layout;
    layout.Settings.Width = 100;
    layout.Settings.Height = 40;
    layout.Settings.TileWidth = 10;
    layout.Settings.TileHeight = 10;
    layout.Settings.Shape = shape;
    layout.Settings.Gap = 1;
    layout.Tiles = tiles;
    for (size_t i = 0; i < layout.Tiles.size(); ++i)
        layout.Tiles[i].Order = int32_t(i);
    return layout;
}

// A point at distance r from (cx, cy) in the direction deg (counterclockwise as seen, y down).
QPointF Polar(double cx, double cy, double r, double deg)
{
    const double a = deg * std::numbers::pi / 180;
    return QPointF(cx + r * std::cos(a), cy - r * std::sin(a));
}

} // namespace

TEST(FlowingTileIndex, PicksByTheTurnedOutlineNotTheBoundingBox)
{
    // Tile 0 turned by 30 degrees, tile 1 by 45, tile 2 straight: 15 mm apart.
    const FlowingLayout layout =
        HandLaid(tsSquare, {{10, 10, 30, 0}, {25.5, 10, 45, 0}, {40, 10, 0, 0}, {60, 25, -20, 0}});
    const FlowingTileIndex index(layout);
    const double halfDiagonal = 5 * std::sqrt(2.0);
    struct Case {
        const char* what;
        QPointF point;
        int tile;
    };
    const Case cases[] = {
        {"centre", QPointF(10, 10), 0},
        {"inside, toward a turned corner", Polar(10, 10, 0.9 * halfDiagonal, 30 + 45), 0},
        {"just past that corner", Polar(10, 10, 1.05 * halfDiagonal, 30 + 45), -1},
        // The corner of the turned tile's bounding box lies outside the tile.
        {"bounding-box corner of a turned tile", QPointF(10 - 6.5, 10 - 6.5), -1},
        {"inside, near the side, of the diamond", Polar(25.5, 10, 0.9 * halfDiagonal, 0), 1},
        {"the diamond's bounding-box corner", QPointF(25.5 + 6.5, 10 - 6.5), -1},
        {"straight tile's corner, inside", QPointF(44.8, 14.8), 2},
        {"straight tile's corner, outside", QPointF(45.2, 15.2), -1},
        {"tile turned clockwise", Polar(60, 25, 0.95 * halfDiagonal, -20 + 45), 3},
        {"outside the mosaic", QPointF(-1, 5), -1},
        {"beyond the mosaic", QPointF(150, 5), -1},
        {"an empty part", QPointF(90, 35), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index.TileAt(c.point), c.tile) << c.what;
}

TEST(FlowingTileIndex, RoundTilesArePickedInsideTheCircleOnly)
{
    const FlowingLayout layout = HandLaid(tsRound, {{10, 10, 0, 0}, {21, 10, 0, 0}});
    const FlowingTileIndex index(layout);
    EXPECT_EQ(index.TileAt(Polar(10, 10, 4.8, 45)), 0);
    EXPECT_EQ(index.TileAt(Polar(10, 10, 5.3, 45)), -1) << "the square's corner around the circle";
    EXPECT_EQ(index.TileAt(QPointF(15.5, 10)), -1) << "the gap between the circles";
    EXPECT_EQ(index.TileAt(QPointF(16.2, 10)), 1);
}

TEST(FlowingTileIndex, AStrokeMeetsTheTilesItCrossesInOrderEachOnce)
{
    const FlowingLayout layout = HandLaid(tsSquare, {{10, 10, 0, 0}, {21, 10, 0, 0}, {32, 10, 10, 0}, {21, 30, 0, 0}});
    const FlowingTileIndex index(layout);
    EXPECT_EQ(index.TilesAlong(QPointF(6, 10), QPointF(35, 11)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(index.TilesAlong(QPointF(35, 11), QPointF(6, 10)), (std::vector<int>{2, 1, 0}));
    // Back and forth over the same tiles: still each once.
    EXPECT_EQ(index.TilesAlong(QPointF(21, 28), QPointF(21, 12)), (std::vector<int>{3, 1}));
    EXPECT_TRUE(index.TilesAlong(QPointF(50, 30), QPointF(90, 38)).empty());
    EXPECT_EQ(index.TilesAlong(QPointF(10, 10), QPointF(10, 10)), (std::vector<int>{0}));
}

// On a real layout of turned tiles every point gets the tile a search of
// every outline finds.
TEST(FlowingTileIndex, AgreesWithASearchOfEveryOutlineOnALaidMosaic)
{
    QImage picture(200, 160, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(100, 80), 50, 45);
    }
    FlowingLayoutSettings s;
    s.Width = 200;
    s.Height = 160;
    s.TileWidth = 8;
    s.TileHeight = 5;
    s.Shape = tsSquare;
    s.Gap = 1;
    FlowingLayout layout;
    ASSERT_TRUE(Ok(LayFlowingTiles(picture, s, layout)));
    ASSERT_GT(layout.Tiles.size(), 300u);
    const FlowingTileIndex index(layout);
    QRandomGenerator random(7);
    int hits = 0;
    for (int k = 0; k < 4000; ++k) {
        const QPointF p(random.bounded(200.0), random.bounded(160.0));
        int expected = -1;
        for (int i = 0; i < int(layout.Tiles.size()) && expected < 0; ++i)
            if (TileOutline(layout, i).containsPoint(p, Qt::OddEvenFill))
                expected = i;
        ASSERT_EQ(index.TileAt(p), expected) << p.x() << ", " << p.y();
        hits += expected >= 0 ? 1 : 0;
    }
    EXPECT_GT(hits, 2000);
}
