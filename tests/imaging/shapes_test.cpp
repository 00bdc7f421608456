/*
 * Checks the geometry of the tile shapes and its three uses: the outline points, the grey coverage
 * masks, and the coloured previews. Polygon shapes come from ShapeOutline as points, while round
 * and leaf have no points and are drawn as curves. Masks are judged by single pixels and by their
 * mean coverage, which is compared with the area known from geometry. Tolerances leave room for
 * antialiased edges, and exact values are demanded where a pixel lies wholly inside or outside.
 */
#include "imaging/shapes.h"

#include "test_support.h"
#include "tilelib/tilelib.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace pc;

namespace {
TTileLibHeader MaskHeader(int32_t shape, int cellW, int cellH, float tileW, float tileH)
{
    // Fields that are not set here stay zero. The tile size is the real one, while the cell size
    // is the mask's size in pixels.
    TTileLibHeader h{};
    h.Shape = shape;
    h.TileWidth = tileW;
    h.TileHeight = tileH;
    h.CellWidthPx = cellW;
    h.CellHeightPx = cellH;
    return h;
}

// The masks are grey, so one channel is enough to read the coverage.
uint8_t Blue(const QImage& img, int x, int y) { return uint8_t(img.pixel(x, y) & 0xFF); }

// Mean coverage of a mask, 0..1.
double Coverage(const QImage& mask)
{
    // Partly covered edge pixels count by their grey value, so the result approximates the true
    // area better than counting white pixels would.
    double sum = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            sum += Blue(mask, x, y);
    return sum / (255.0 * mask.width() * mask.height());
}

bool AllBlack(const QImage& mask)
{
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.pixel(x, y) != 0xFF000000u)
                return false;
    return true;
}
} // namespace

TEST(ShapeOutline, PointsOfEveryOutlineShape)
{
    struct Case {
        int32_t shape;
        double w, h;
        TPointF center;
        std::vector<TPointF> points;
    };
    // Without rotation the points are the centre plus or minus halves and quarters of the size.
    // For shape 80 at 8 x 4 the corners are cut at x = 2 and y = 1. Order and starting point
    // matter too, as the points are compared by index.
    const Case cases[] = {
        {60, 100, 80, {50, 40}, {{50, 0}, {100, 20}, {100, 60}, {50, 80}, {0, 60}, {0, 20}}},
        {41, 40, 40, {0, 0}, {{0, -20}, {20, 10}, {0, 20}, {-20, 10}}},
        {0, 10, 6, {5, 3}, {{0, 0}, {10, 0}, {10, 6}, {0, 6}}},
        {30, 8, 4, {0, 0}, {{0, -2}, {4, 2}, {-4, 2}}},
        {32, 8, 4, {0, 0}, {{0, 2}, {4, -2}, {-4, -2}}},
        {40, 8, 4, {0, 0}, {{0, -2}, {4, 0}, {0, 2}, {-4, 0}}},
        {42, 8, 4, {0, 0}, {{-2, -2}, {2, -2}, {4, 2}, {-4, 2}}},
        {61, 8, 4, {0, 0}, {{-2, -2}, {2, -2}, {4, 0}, {2, 2}, {-2, 2}, {-4, 0}}},
        {80, 8, 4, {0, 0}, {{-2, -2}, {2, -2}, {4, -1}, {4, 1}, {2, 2}, {-2, 2}, {-4, 1}, {-4, -1}}},
        {10, 8, 4, {0, 0}, {}},
        {20, 8, 4, {0, 0}, {}},
        {99, 8, 4, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const TShapeOutline o = ShapeOutline(c.shape, c.w, c.h, 0.0, c.center);
        // The count is asserted first because the loop indexes both lists with it.
        ASSERT_EQ(o.Count, int(c.points.size()));
        for (int i = 0; i < o.Count; ++i) {
            EXPECT_EQ(o.Points[i].X, c.points[size_t(i)].X) << "point " << i;
            EXPECT_EQ(o.Points[i].Y, c.points[size_t(i)].Y) << "point " << i;
        }
    }
}

TEST(ShapeOutline, RotatesAboutTheCentreBeforeMoving)
{
    // A quarter turn maps the triangle's apex (0, -h/2) to (h/2, 0).
    const TShapeOutline o = ShapeOutline(30, 8, 4, std::numbers::pi / 2, TPointF{10, 20});
    // The apex (0, -2) turns to (2, 0), and adding the centre (10, 20) gives (12, 20). Moving
    // before turning would swing the centre round the origin as well. The tolerance covers the
    // cosine of pi/2, which is not exactly 0 in floating point.
    EXPECT_NEAR(o.Points[0].X, 12.0, 1e-5);
    EXPECT_NEAR(o.Points[0].Y, 20.0, 1e-5);
}

TEST(MakeShapeMask, SquareWithoutGapIsAllWhite)
{
    QImage mask;
    MakeShapeMask(MaskHeader(0, 64, 64, 10, 10), mask, 0.0f);
    ASSERT_EQ(mask.size(), QSize(64, 64));
    EXPECT_DOUBLE_EQ(Coverage(mask), 1.0);
}

TEST(MakeShapeMask, SquareWithGapHasBlackBorderGreyRingWhiteInside)
{
    QImage mask;
    // The cell stands for the tile plus the gap, 12 units over 64 pixels or 5.33 pixels per unit.
    // Half the gap lies on each side, so the square runs from 5.33 to 58.67: pixels 5 and 58 are
    // partly covered and come out grey.
    MakeShapeMask(MaskHeader(0, 64, 64, 10, 10), mask, 2.0f);
    ASSERT_EQ(mask.size(), QSize(64, 64));
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        const bool black = i <= 4 || i >= 59;
        const bool grey = i == 5 || i == 58;
        // Along the middle row and the middle column.
        for (uint8_t v : {Blue(mask, i, 32), Blue(mask, 32, i)}) {
            if (black)
                EXPECT_EQ(v, 0);
            else if (grey)
                EXPECT_TRUE(v > 0 && v < 255) << int(v);
            else
                EXPECT_EQ(v, 255);
        }
    }
    EXPECT_EQ(mask.pixel(0, 0), 0xFF000000u);
    // Masks are opaque grey levels.
    EXPECT_EQ(mask.pixel(5, 32) >> 24, 0xFFu);
    EXPECT_EQ(qRed(mask.pixel(5, 32)), qBlue(mask.pixel(5, 32)));
}

TEST(MakeShapeMask, RoundIsADiscTouchingTheCellEdges)
{
    QImage mask;
    MakeShapeMask(MaskHeader(10, 64, 64, 10, 10), mask, 0.0f);
    EXPECT_EQ(Blue(mask, 32, 32), 255);
    for (QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
        EXPECT_EQ(Blue(mask, corner.x(), corner.y()), 0);
    for (QPoint edge : {QPoint(32, 0), QPoint(0, 32), QPoint(63, 32), QPoint(32, 63)})
        EXPECT_GT(Blue(mask, edge.x(), edge.y()), 128);
    // A disc fills pi/4, about 0.785, of the square around it.
    EXPECT_NEAR(Coverage(mask), std::numbers::pi / 4, 0.01);
}

TEST(MakeShapeMask, PolygonShapesFillTheirOutlines)
{
    struct Case {
        int32_t shape;
        double area; // share of the cell the shape covers
    };
    // Example: shape 80 loses four corner triangles of 1/4 by 1/4, each 1/32 of the cell, which
    // leaves 0.875. Shape 42 is a trapezoid with a top half as long as its base, so it covers (0.5
    // + 1) / 2 = 0.75.
    const Case cases[] = {{30, 0.5}, {40, 0.5}, {41, 0.5}, {42, 0.75}, {60, 0.75}, {80, 0.875}, {32, 0.5}, {61, 0.75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        QImage mask;
        MakeShapeMask(MaskHeader(c.shape, 64, 64, 10, 10), mask, 0.0f);
        EXPECT_FALSE(AllBlack(mask));
        EXPECT_EQ(Blue(mask, 32, 32), 255);
        EXPECT_NEAR(Coverage(mask), c.area, 0.02);
    }
    // The gap shrinks a polygon the same way as a square.
    QImage wide, narrow;
    MakeShapeMask(MaskHeader(60, 64, 64, 10, 10), wide, 0.0f);
    MakeShapeMask(MaskHeader(60, 64, 64, 10, 10), narrow, 2.0f);
    // The gap of 2 shrinks both directions to 10/12, so the area falls to 25/36, about 0.69.
    EXPECT_NEAR(Coverage(narrow) / Coverage(wide), (10.0 / 12) * (10.0 / 12), 0.02);
}

TEST(MakeShapeMask, LeafIsPointedAlongItsLongAxis)
{
    // A tile twice as wide as high: the leaf spans the width and the height.
    QImage mask;
    // The radius of the arcs follows from half the length, 40, and half the height, 20: (40 * 40 +
    // 20 * 20) / (2 * 20) = 50.
    MakeShapeMask(MaskHeader(20, 80, 40, 20, 10), mask, 0.0f);
    ASSERT_EQ(mask.size(), QSize(80, 40));
    EXPECT_EQ(Blue(mask, 40, 20), 255);
    EXPECT_GT(Blue(mask, 40, 1), 0);  // widest at the middle, touching the box
    EXPECT_EQ(Blue(mask, 2, 5), 0);   // corners stay black
    EXPECT_EQ(Blue(mask, 2, 34), 0);
    EXPECT_EQ(Blue(mask, 8, 20), 255); // pointed tip on the long axis
    // Two arcs of radius 50 through both tips and the middle of the long
    // sides cover a lens of about 2236 of the box's 3200 pixels.
    EXPECT_NEAR(Coverage(mask), 2236.5 / 3200, 0.02);

    // Upright tile: the leaf turns with the long axis.
    MakeShapeMask(MaskHeader(20, 40, 80, 10, 20), mask, 0.0f);
    // The same picture with x and y exchanged: (20, 8) lies on the long axis near the tip, (5, 2)
    // beside it.
    EXPECT_EQ(Blue(mask, 20, 8), 255);
    EXPECT_EQ(Blue(mask, 5, 2), 0);
}

TEST(MakeShapeMask, UnknownShapeIsAllBlackAndEmptyCellGivesNoMask)
{
    QImage mask;
    // An unknown shape still gets a mask of the full cell size, only without any white.
    MakeShapeMask(MaskHeader(5, 16, 16, 10, 10), mask, 0.0f);
    ASSERT_EQ(mask.size(), QSize(16, 16));
    EXPECT_TRUE(AllBlack(mask));
    // The mask still holds the 16 x 16 picture from above, so a null result shows that it is
    // cleared and not merely left alone.
    MakeShapeMask(MaskHeader(0, 0, 16, 10, 10), mask, 0.0f);
    EXPECT_TRUE(mask.isNull());
    // A zero tile size with a zero gap divides nothing by zero into the picture.
    MakeShapeMask(MaskHeader(0, 8, 8, 0, 0), mask, 0.0f);
    EXPECT_TRUE(AllBlack(mask));
}

TEST(DrawShapePreview, FitsTheTileBoxAndDrawsTheShapeInside)
{
    // A 20 x 10 tile in 120 x 120: k = 6, box (0, 30)-(120, 90).
    QImage preview(120, 120, QImage::Format_ARGB32);
    // k is the smaller of 120/20 and 120/10. The box is then 120 x 60, centred with (120 - 60) / 2
    // = 30 rows above it.
    DrawShapePreview(preview, 20, 10, 60, 1.0f);
    EXPECT_EQ(preview.pixel(60, 10), 0x00FFFFFFu); // outside the box: transparent white
    EXPECT_EQ(preview.pixel(60, 110), 0x00FFFFFFu);
    // At x = 6 the hexagon's upper edge is at y = 45 - 15 * 6/60 = 43.5, so row 36 is above the
    // shape but below the top of the box at 30.
    const QRgb boxOnly = preview.pixel(6, 36); // inside the box, outside the hexagon
    EXPECT_NEAR(qAlpha(boxOnly), 128, 2);
    EXPECT_EQ(qBlue(boxOnly), 0xFF);
    const QRgb shape = preview.pixel(60, 60);
    // The alphas combine as 0.9 + 0.1 * 0.5 = 0.95, and 0.95 * 255 is about 242.
    EXPECT_NEAR(qAlpha(shape), 242, 2); // 0.9 orange over the half-transparent box
    EXPECT_GT(qRed(shape), 0xF0);
    EXPECT_LT(qBlue(shape), 0x90);
    EXPECT_EQ(preview.pixel(0, 60), 0xFF000000u); // frame round the picture
    // Row 5 lies above the tile box, so the black frame belongs to the whole picture and not to
    // the box.
    EXPECT_EQ(preview.pixel(119, 5), 0xFF000000u);
}

TEST(DrawShape, RoundDrawsTheEllipseLeafItsArcsOthersNothing)
{
    auto draw = [](int32_t shape) {
        QImage img = testsupport::solidImage(40, 40, 0x00000000);
        QPainter p(&img);
        DrawShape(p, QRectF(4, 4, 32, 32), shape, true, 1.0f, 0xFF00FF00, 1.0f);
        // Ending the painter completes the drawing before the picture is returned.
        p.end();
        return img;
    };
    EXPECT_EQ(draw(10).pixel(20, 20), 0xFF00FF00u);
    // Pixel (5, 5) is inside the rectangle but outside the circle of radius 16 about (20, 20), so
    // it must stay transparent.
    EXPECT_EQ(draw(10).pixel(5, 5), 0u);
    EXPECT_EQ(draw(20).pixel(20, 20), 0xFF00FF00u);
    const QImage nothing = draw(99);
    EXPECT_EQ(nothing, testsupport::solidImage(40, 40, 0x00000000));
}

TEST(ShowShapePreview, SizedByScaleAndSkippedForZeroArea)
{
    QImage picture = testsupport::solidImage(3, 3, 0xFF123456);
    // A zero or negative side returns false before the picture is touched, so the caller keeps its
    // old preview.
    EXPECT_FALSE(ShowShapePreview(0, 0, 10, QSize(112, 112), 1.0f, picture));
    EXPECT_FALSE(ShowShapePreview(0, -2, 10, QSize(112, 112), 1.0f, picture));
    EXPECT_EQ(picture.size(), QSize(3, 3));
    EXPECT_EQ(picture.pixel(1, 1), 0xFF123456u);

    ASSERT_TRUE(ShowShapePreview(0, 10, 10, QSize(112, 112), 1.5f, picture));
    EXPECT_EQ(picture.size(), QSize(168, 168));
    // The size is the given one times the scale, in whole pixels: 101 * 0.5 = 50.5 gives 50.
    ASSERT_TRUE(ShowShapePreview(0, 10, 10, QSize(101, 50), 0.5f, picture));
    EXPECT_EQ(picture.size(), QSize(50, 25));
}
