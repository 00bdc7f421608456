/*
 * Checks four ways of bringing a picture to a wanted size: cropping to the target aspect,
 * stretching, scaling by one factor, and scaling into a box with a background. The crop is tested
 * twice, first as the computed rectangle and then through the pixels it yields. Flat colours and
 * bands make exact comparison possible after resampling, while a gradient reveals shifts between
 * two results. The size tests pin truncation, which also decides where FitIntoBox places its
 * picture.
 */
#include "imaging/fitting.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;
using namespace testsupport;

namespace {

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// A picture whose colour changes with position, so that any shift or
// different crop shows in the result.
QImage Gradient(int w, int h)
{
    // Red and green rise with x and y, and blue steps by 7 per column and 3 per row, wrapping at
    // 256, so neighbouring pixels differ even where red or green moves slowly.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, (x * 7 + y * 3) % 256, 255));
    return img;
}

// Columns [0, band) red, [w - band, w) green, the rest blue.
QImage Bands(int w, int h, int band, bool vertical)
{
    QImage img = solidImage(w, h, kBlue);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With vertical set the bands run along y, so they become the top and bottom rows
            // instead of the side columns.
            const int pos = vertical ? y : x, extent = vertical ? h : w;
            if (pos < band)
                img.setPixel(x, y, kRed);
            else if (pos >= extent - band)
                img.setPixel(x, y, kGreen);
        }
    return img;
}

bool AllPixels(const QImage& img, const QRect& area, QRgb colour)
{
    // The bottom and right of a QRect are inclusive, hence <=. An empty area passes without a
    // single comparison, so callers that test the whole picture assert its size first.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != colour)
                return false;
    return true;
}

} // namespace

TEST(FitCropToAspect, CropRectangleIsTheLargestCentredPart)
{
    struct Case { int sw, sh, w, h; QRectF crop; };
    // Example: 101 x 100 to a square keeps 100 columns and leaves (101 - 100) / 2 = 0.5 on each
    // side. The rectangle stays fractional; rounding it would move the crop off centre.
    const Case cases[] = {
        {400, 300, 8, 8, QRectF(QPointF(50, 0), QPointF(350, 300))},
        {300, 400, 8, 8, QRectF(QPointF(0, 50), QPointF(300, 350))},
        {640, 480, 4, 3, QRectF(0, 0, 640, 480)},       // already the target aspect
        {101, 100, 2, 2, QRectF(QPointF(0.5, 0), QPointF(100.5, 100))}, // starts inside a pixel
        {100, 33, 3, 1, QRectF(QPointF(0.5, 0), QPointF(99.5, 33))},
        {80, 100, 80, 80, QRectF(QPointF(0, 10), QPointF(80, 90))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropRectForAspect(c.sw, c.sh, c.w, c.h), c.crop) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
}

TEST(FitCropToAspect, DrawsOnlyTheCentredPart)
{
    // The 50-pixel side bands of a 400 x 300 picture lie outside the crop.
    QImage out;
    // The crop runs from x = 50 to 350, right up to the bands. Exact blue therefore also proves
    // that resampling does not read across the crop edge.
    FitCropToAspect(Bands(400, 300, 50, false), out, 8, 8);
    ASSERT_EQ(out.size(), QSize(8, 8));
    EXPECT_TRUE(AllPixels(out, out.rect(), kBlue));

    FitCropToAspect(Bands(300, 400, 50, true), out, 8, 8);
    EXPECT_TRUE(AllPixels(out, out.rect(), kBlue));
}

TEST(FitCropToAspect, SameResultInPlaceAndIntoAnotherPicture)
{
    // Both operations accept the source as their target.
    using Resize = void (*)(const QImage&, QImage&, int, int);
    for (Resize resize : {&FitCropToAspect, &StretchToSize}) {
        const QImage source = Gradient(97, 61);
        QImage separate;
        resize(source, separate, 20, 30);
        // The copy shares its pixels with source until one of them is written. In the next call
        // input and output are the same object, so the input must not be lost when the target is
        // resized.
        QImage inPlace = source;
        resize(inPlace, inPlace, 20, 30);
        EXPECT_EQ(inPlace.size(), QSize(20, 30));
        EXPECT_TRUE(SamePixels(separate, inPlace));
    }
}

TEST(StretchToSize, UsesTheWholePicture)
{
    QImage stretched;
    // Each target column stands for 50 source columns, so 0 is red, 3 is blue and 5 is green. A
    // crop to the square aspect would have left only blue.
    StretchToSize(Bands(300, 30, 100, false), stretched, 6, 6);
    ASSERT_EQ(stretched.size(), QSize(6, 6));
    EXPECT_EQ(stretched.pixel(0, 3), kRed);
    EXPECT_EQ(stretched.pixel(3, 3), kBlue);
    EXPECT_EQ(stretched.pixel(5, 3), kGreen);
}

TEST(ScaleToFit, OneFactorTruncatedSizes)
{
    struct Case { int sw, sh, maxW, maxH, w, h; };
    // One factor serves both sides. For 300 x 900 it is 320/900, and 300 * 320/900 = 106.67 is cut
    // to 106.
    const Case cases[] = {
        {1600, 1200, 800, 800, 800, 600},
        {50, 40, 800, 800, 800, 640}, // enlarged
        {97, 50, 800, 800, 799, 412}, // the binding side falls one pixel short
        {300, 900, 320, 320, 106, 320},
        {640, 480, 640, 480, 640, 480},
    };
    for (const Case& c : cases) {
        QImage out;
        ScaleToFit(solidImage(c.sw, c.sh, kRed), out, c.maxW, c.maxH);
        EXPECT_EQ(out.size(), QSize(c.w, c.h)) << c.sw << "x" << c.sh;
    }
}

TEST(ScaleToFit, DrawsOnWhiteAndLeavesTargetAloneForAnEmptySource)
{
    QImage out;
    // The source is fully transparent, so only the white ground can show.
    ScaleToFit(solidImage(10, 10, 0x00000000), out, 20, 20);
    ASSERT_EQ(out.size(), QSize(20, 20));
    EXPECT_TRUE(AllPixels(out, out.rect(), kWhite));

    QImage kept = solidImage(3, 3, kGreen);
    ScaleToFit(QImage(), kept, 20, 20);
    EXPECT_EQ(kept.size(), QSize(3, 3));
    EXPECT_EQ(kept.pixel(1, 1), kGreen);
}

TEST(FitIntoBox, CentresTheFittedPictureOnTheBackground)
{
    QImage box;
    // The picture fits as 800 x 600, and (800 - 600) / 2 = 100 rows of background remain above and
    // below it.
    FitIntoBox(solidImage(1600, 1200, kRed), box, 800, 800, kGreen);
    ASSERT_EQ(box.size(), QSize(800, 800));
    EXPECT_TRUE(AllPixels(box, QRect(0, 0, 800, 100), kGreen));
    EXPECT_TRUE(AllPixels(box, QRect(0, 100, 800, 600), kRed));
    EXPECT_TRUE(AllPixels(box, QRect(0, 700, 800, 100), kGreen));
}

TEST(FitIntoBox, OddLeftoverGoesToTheRightAndBottom)
{
    // 97 x 50 fits as 799 x 412: placed at x = 0 (1 div 2), y = 194 (388 div 2).
    QImage box;
    FitIntoBox(solidImage(97, 50, kRed), box, 800, 800, kBlue);
    ASSERT_EQ(box.size(), QSize(800, 800));
    EXPECT_TRUE(AllPixels(box, QRect(0, 194, 799, 412), kRed));
    EXPECT_TRUE(AllPixels(box, QRect(799, 0, 1, 800), kBlue));
    EXPECT_TRUE(AllPixels(box, QRect(0, 0, 800, 194), kBlue));
    EXPECT_TRUE(AllPixels(box, QRect(0, 606, 800, 194), kBlue));
}

TEST(FitIntoBox, EmptySourceGivesABackgroundBox)
{
    QImage box = solidImage(5, 5, kRed);
    // Unlike ScaleToFit, an empty source still replaces the target: it takes the box size and the
    // background colour with its alpha of 0x80.
    FitIntoBox(QImage(), box, 30, 20, 0x80123456);
    ASSERT_EQ(box.size(), QSize(30, 20));
    EXPECT_TRUE(AllPixels(box, box.rect(), 0x80123456));
}
