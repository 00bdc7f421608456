/*
 * Checks where the crop frame is placed in a view and how the framed part of a source picture is
 * drawn into a target. The frame is in view units, so RenderCrop needs the view's picture width
 * and the display scale to turn it into source pixels. The output size then follows from the
 * frame's proportions and the limiting box. The pictures have one or two flat colours, so a few
 * pixel reads are enough to show which part was drawn.
 */
#include "imaging/crop.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;

TEST(CenteredCropRect, KeepsMosaicProportionsFillsNinetyPercentAndCentres)
{
    struct Case {
        double viewW, viewH, realW, realH;
    };
    const Case cases[] = {
        {400, 300, 1991, 1595}, // height limits
        {400, 300, 2000, 500},  // width limits
        {480, 360, 100, 100},   // square into landscape
        {120, 480, 3, 1},       // very wide into portrait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewW << "x" << c.viewH << " real " << c.realW << "x" << c.realH);
        const TCropRect r = CenteredCropRect(c.viewW, c.viewH, c.realW, c.realH);
        EXPECT_NEAR(r.Width() / r.Height(), c.realW / c.realH, 1e-4);
        // The wider ratio decides which side limits. In the first case 1991/1595 = 1.248 is below
        // 400/300 = 1.333, so the height limits: 270 high and about 337 wide.
        const bool widthLimits = c.realW / c.realH > c.viewW / c.viewH;
        if (widthLimits)
            EXPECT_NEAR(r.Width(), 0.9 * c.viewW, 1e-3);
        else
            EXPECT_NEAR(r.Height(), 0.9 * c.viewH, 1e-3);
        EXPECT_NEAR(r.Left + r.Width() / 2, c.viewW / 2, 1e-3);
        EXPECT_NEAR(r.Top + r.Height() / 2, c.viewH / 2, 1e-3);
    }
}

TEST(CenteredCropRect, MosaicWithoutRealSizeTakesTheViewProportions)
{
    // A real size of 0 x 0 gives no usable ratio, so the view's 400:200 stands in: 360 x 180, with
    // margins of 20 and 10.
    const TCropRect r = CenteredCropRect(400, 200, 0, 0);
    EXPECT_FLOAT_EQ(r.Left, 20);
    EXPECT_FLOAT_EQ(r.Top, 10);
    EXPECT_FLOAT_EQ(r.Right, 380);
    EXPECT_FLOAT_EQ(r.Bottom, 190);
    EXPECT_FALSE(CenteredCropRect(0, 0, 10, 10).HasArea());
}

TEST(RenderCrop, SizeTouchesTheBoxAndIsTruncated)
{
    struct Case {
        int srcW, srcH;
        TCropRect crop;
        int viewPx;
        double scale;
        int maxW, maxH;
        int wantW, wantH;
    };
    const Case cases[] = {
        // View 100 px for a 200 px source: factor 2; the frame covers 100 x 50 source pixels.
        {200, 100, {50, 0, 100, 25}, 100, 1.0, 320, 320, 320, 160},
        // A 300 x 200 part into 1000 x 1000: 1000 x 666.67, truncated.
        {300, 200, {0, 0, 300, 200}, 300, 1.0, 1000, 1000, 1000, 666},
        // Display scale 2: a view picture of 200 px is 100 view units wide; factor 200/200*2 = 2.
        {200, 200, {0, 0, 50, 100}, 200, 2.0, 320, 320, 160, 320},
        // Small crops are scaled up.
        {1000, 1000, {10, 10, 20, 15}, 1000, 1.0, 320, 320, 320, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " -> " << c.wantW << "x" << c.wantH);
        QImage target;
        // In the last case the factor is 1000/1000 = 1, so the frame covers 10 x 5 source pixels.
        // The box allows min(320/10, 320/5) = 32, which gives 320 x 160.
        RenderCrop(testsupport::solidImage(c.srcW, c.srcH, 0xFF336699), c.viewPx, c.scale, c.crop, target, c.maxW,
                   c.maxH);
        EXPECT_EQ(target.width(), c.wantW);
        EXPECT_EQ(target.height(), c.wantH);
    }
}

TEST(RenderCrop, DrawsThePartOfTheSourceInsideTheFrame)
{
    QImage source = testsupport::solidImage(200, 100, 0xFFFF0000);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            source.setPixel(x, y, 0xFF0000FF);
    QImage target;
    // The crop view is 100 px wide: the frame (55, 5)-(95, 45) is source (110, 10)-(190, 90), all blue.
    RenderCrop(source, 100, 1.0, {55, 5, 95, 45}, target, 320, 320);
    // The 80 x 80 source part is enlarged four times. Its left edge is 10 source pixels away from
    // the colour change at x = 100, so smoothing cannot bring red into the corner pixel.
    ASSERT_EQ(target.size(), QSize(320, 320));
    for (QPoint p : {QPoint(0, 0), QPoint(160, 160), QPoint(319, 319)})
        EXPECT_EQ(target.pixel(p), 0xFF0000FFu) << p.x() << "," << p.y();
    // The left half of the frame (10, 10)-(40, 40) is red.
    RenderCrop(source, 100, 1.0, {10, 10, 40, 40}, target, 320, 320);
    EXPECT_EQ(target.pixel(160, 160), 0xFFFF0000u);
}

TEST(RenderCrop, LeavesTheTargetAloneWithoutPictureViewOrFrame)
{
    // The odd 7 x 5 size makes an unwanted resize show as well as unwanted drawing. The three
    // calls fail on a null source, a view width of 0 and a frame of zero width.
    const QImage before = testsupport::solidImage(7, 5, 0xFF00FF00);
    QImage target = before;
    RenderCrop(QImage(), 100, 1.0, {0, 0, 10, 10}, target, 320, 320);
    RenderCrop(testsupport::solidImage(10, 10, 0xFF000000), 0, 1.0, {0, 0, 10, 10}, target, 320, 320);
    RenderCrop(testsupport::solidImage(10, 10, 0xFF000000), 10, 1.0, {5, 5, 5, 9}, target, 320, 320);
    EXPECT_EQ(target, before);
}
