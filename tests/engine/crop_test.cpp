/*
 * Checks two crop helpers: ResetCropRect places a starting rectangle in a view, and RenderCrop
 * scales part of a picture into a target image bounded by a box. Cases run from tables under
 * SCOPED_TRACE, so a failed expectation names its case. Solid colours let single pixels tell which
 * part of the source arrived.
 */
#include "engine/crop.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;

TEST(ResetCropRect, KeepsMosaicProportionsFillsNinetyPercentAndCentres)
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
        const QRectF r = ResetCropRect(c.viewW, c.viewH, c.realW, c.realH);
        EXPECT_NEAR(r.width() / r.height(), c.realW / c.realH, 1e-9);
        // The proportions decide which side reaches 90 percent: 1991/1595 is about 1.25, below
        // 400/300, so the height becomes 270; 2000/500 is 4, so the width becomes 360.
        const bool widthLimits = c.realW / c.realH > c.viewW / c.viewH;
        if (widthLimits)
            EXPECT_NEAR(r.width(), 0.9 * c.viewW, 1e-9);
        else
            EXPECT_NEAR(r.height(), 0.9 * c.viewH, 1e-9);
        EXPECT_NEAR(r.center().x(), c.viewW / 2, 1e-9);
        EXPECT_NEAR(r.center().y(), c.viewH / 2, 1e-9);
    }
    EXPECT_TRUE(ResetCropRect(400, 300, 0, 0).isEmpty());
    EXPECT_TRUE(ResetCropRect(0, 0, 10, 10).isEmpty());
}

TEST(RenderCrop, SizeTouchesTheBoxAndIsTruncated)
{
    struct Case {
        QRectF src;
        int maxW, maxH;
        int wantW, wantH;
    };
    const Case cases[] = {
        {QRectF(100, 0, 100, 50), 320, 320, 320, 160},
        {QRectF(0, 0, 300, 200), 1000, 1000, 1000, 666}, // 666.67 truncated
        {QRectF(0, 0, 100, 200), 320, 320, 160, 320},
        {QRectF(10, 10, 10, 5), 320, 320, 320, 160}, // small parts are scaled up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wantW << "x" << c.wantH);
        QImage target;
        // The smaller of the two scales counts: 100 x 50 in a 320 box allows 3.2 across and 6.4
        // down, so 3.2 gives 320 x 160.
        RenderCrop(testsupport::solidImage(400, 400, 0xFF336699), c.src, target, c.maxW, c.maxH);
        EXPECT_EQ(target.width(), c.wantW);
        EXPECT_EQ(target.height(), c.wantH);
    }
}

TEST(RenderCrop, DrawsThePartOfTheSourceInsideTheRectangle)
{
    QImage source = testsupport::solidImage(200, 100, 0xFFFF0000);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            source.setPixel(x, y, 0xFF0000FF);
    QImage target;
    // This rectangle stays 10 pixels inside the blue half, so smoothing at its edges has no red to
    // blend in and even the corner pixels must be pure blue.
    RenderCrop(source, QRectF(110, 10, 80, 80), target, 320, 320);
    ASSERT_EQ(target.size(), QSize(320, 320));
    for (QPoint p : {QPoint(0, 0), QPoint(160, 160), QPoint(319, 319)})
        EXPECT_EQ(target.pixel(p), 0xFF0000FFu) << p.x() << "," << p.y();
    RenderCrop(source, QRectF(10, 10, 60, 60), target, 320, 320);
    EXPECT_EQ(target.pixel(160, 160), 0xFFFF0000u);
}

TEST(RenderCrop, LeavesTheTargetAloneWithoutPictureOrRectangle)
{
    const QImage before = testsupport::solidImage(7, 5, 0xFF00FF00);
    QImage target = before;
    RenderCrop(QImage(), QRectF(0, 0, 10, 10), target, 320, 320);
    // Zero width makes the rectangle empty, although it has a height and lies inside the picture.
    RenderCrop(testsupport::solidImage(10, 10, 0xFF000000), QRectF(5, 5, 0, 4), target, 320, 320);
    EXPECT_EQ(target, before);
}
