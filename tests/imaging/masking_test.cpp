/*
 * Checks the per-pixel mask operations, the clipped pixel copy and the 8 x 8 average colour. The
 * mask functions take their decision from one picture and change the other in place, within the
 * area both share. Inputs are mostly single rows or flat pictures with hand-picked ARGB values, so
 * each expected result can be read off the hex digits. The averaging tests work on pictures of 8 x
 * 8 pixels where single cells matter, so that scaling does not blur the numbers.
 */
#include "imaging/masking.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;

namespace {
QImage Row(std::initializer_list<TAlphaColor> pixels)
{
    // A picture one pixel high, with the list's first colour at x = 0.
    QImage img(int(pixels.size()), 1, QImage::Format_ARGB32);
    int x = 0;
    for (TAlphaColor c : pixels)
        img.setPixel(x++, 0, c);
    return img;
}
} // namespace

TEST(MaskOperations, AlphaRulesPerPixel)
{
    // Mask as alpha: blue of the mask becomes the alpha, colour stays.
    QImage target = Row({0x11223344, 0xFF556677, 0x00ABCDEF});
    // The old alpha is replaced, not multiplied: 0x11 becomes 0xFF under blue 0xFF. The mask's own
    // alpha and its red and green have no effect.
    ApplyMaskAsAlpha(Row({0xFFFFFFFF, 0xFF000080, 0xFF000000}), target);
    EXPECT_EQ(target.pixel(0, 0), 0xFF223344u);
    EXPECT_EQ(target.pixel(1, 0), 0x80556677u);
    EXPECT_EQ(target.pixel(2, 0), 0x00ABCDEFu);

    // Threshold: only blue 255 counts as inside.
    target = Row({0x00102030, 0xFF102030, 0x80102030});
    // The outcome is either 0 or 255. Blue 0xFE is already outside, and a target alpha of 0x80
    // does not survive.
    ApplyMaskThresholdAlpha(Row({0xFF0000FF, 0xFFFFFFFE, 0xFF000000}), target);
    EXPECT_EQ(target.pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(target.pixel(1, 0), 0x00102030u);
    EXPECT_EQ(target.pixel(2, 0), 0x00102030u);

    // Opaque colours copied, every result transparent.
    target = Row({0xFFFFFFFF, 0xFFFFFFFF, 0x12345678});
    // Alpha 0xFE does not count as opaque, so the second pixel keeps its own white and only loses
    // its alpha.
    CopyOpaqueColors(Row({0xFF102030, 0xFE102030, 0x00000000}), target);
    EXPECT_EQ(target.pixel(0, 0), 0x00102030u);
    EXPECT_EQ(target.pixel(1, 0), 0x00FFFFFFu);
    EXPECT_EQ(target.pixel(2, 0), 0x00345678u);
}

TEST(MaskOperations, MaskMayBeTheTargetItself)
{
    QImage img = Row({0xFF0000FF, 0x80123480});
    // Blue is read and only alpha is written, so sharing one picture is harmless. Both pixels have
    // alpha equal to blue and must come out unchanged.
    ApplyMaskAsAlpha(img, img);
    EXPECT_EQ(img.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(img.pixel(1, 0), 0x80123480u);
}

TEST(MaskOperations, UnequalSizesUseTheCommonArea)
{
    const QImage mask = testsupport::solidImage(3, 2, 0xFF000000);
    QImage target = testsupport::solidImage(5, 4, 0xFF445566);
    // The common area is 3 x 2: (2, 1) is its last pixel, (3, 1) lies just right of it and (0, 2)
    // just below.
    ApplyMaskAsAlpha(mask, target);
    EXPECT_EQ(target.pixel(2, 1), 0x00445566u);
    EXPECT_EQ(target.pixel(3, 1), 0xFF445566u);
    EXPECT_EQ(target.pixel(0, 2), 0xFF445566u);

    QImage small = testsupport::solidImage(2, 2, 0xFF445566);
    ApplyMaskThresholdAlpha(testsupport::solidImage(9, 9, 0xFF000000), small);
    EXPECT_EQ(small.size(), QSize(2, 2));
    EXPECT_EQ(small.pixel(1, 1), 0x00445566u);

    // The source has a single row, so row 1 still holds the result of the threshold call above.
    CopyOpaqueColors(testsupport::solidImage(9, 1, 0xFF010203), small);
    EXPECT_EQ(small.pixel(1, 0), 0x00010203u);
    EXPECT_EQ(small.pixel(1, 1), 0x00445566u);
}

TEST(CopyPixelRect, CopiesUnblendedAndClipsToBothPictures)
{
    QImage source(4, 4, QImage::Format_ARGB32);
    // Alpha runs from 0x00 to 0xF0 in steps of 0x10, so blending instead of copying would change
    // the values. Pixel (3, 2), for example, is 0xB0000032.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixel(x, y, 0x10000000u * uint32_t(x + 4 * y) + uint32_t(x * 16 + y));
    QImage target = testsupport::solidImage(3, 3, 0xFFFFFFFF);
    // The rectangle reaches past the 4 x 4 source and is cut to 2 x 2. The target point of -1 then
    // drops source column 2.
    CopyPixelRect(source, QRect(2, 2, 4, 4), target, QPoint(-1, 1));
    // Source (2..3, 2..3) lands at (-1..0, 1..2): only column 0 is inside.
    EXPECT_EQ(target.pixel(0, 1), source.pixel(3, 2));
    EXPECT_EQ(target.pixel(0, 2), source.pixel(3, 3));
    EXPECT_EQ(target.pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(target.pixel(0, 0), 0xFFFFFFFFu);
    CopyPixelRect(source, QRect(-5, -5, 2, 2), target, QPoint(0, 0)); // nothing inside the source
    EXPECT_EQ(target.pixel(0, 0), 0xFFFFFFFFu);
}

TEST(AverageColor8x8, UniformPicturesGiveTheirColour)
{
    for (QSize size : {QSize(8, 8), QSize(37, 91), QSize(300, 7), QSize(1, 1)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        for (bool inner : {true, false}) {
            const TPixelRec p = AverageColor8x8(testsupport::solidImage(size.width(), size.height(), 0xFF0CC863), inner);
            EXPECT_EQ(p, MakePixel(0x0C, 0xC8, 0x63, 255));
        }
    }
    // A null picture gives opaque black.
    const TPixelRec none = AverageColor8x8(QImage(), true);
    EXPECT_EQ(none, MakePixel(0, 0, 0, 255));
}

TEST(AverageColor8x8, FrameCountsOnlyWhenNotInnerOnly)
{
    QImage img = testsupport::solidImage(8, 8, 0xFFC80000); // frame (200, 0, 0)
    for (int y = 1; y <= 6; ++y)
        for (int x = 1; x <= 6; ++x)
            img.setPixel(x, y, 0xFF646464); // inside (100, 100, 100)
    EXPECT_EQ(AverageColor8x8(img, true), MakePixel(100, 100, 100, 255));
    // 28 frame pixels of 64: R = (28*200 + 36*100)/64 = 143.75, G = B = 56.25.
    EXPECT_EQ(AverageColor8x8(img, false), MakePixel(144, 56, 56, 255));
}

TEST(AverageColor8x8, HalfwaySumsRoundToEven)
{
    // Inner red values 2 and 3, eighteen each: 90 / 36 = 2.5 -> 2;
    // green 4 and 5: 162 / 36 = 4.5 -> 4; blue 3 and 4: 126 / 36 = 3.5 -> 4.
    QImage img = testsupport::solidImage(8, 8, 0xFF000000);
    for (int y = 1; y <= 6; ++y)
        for (int x = 1; x <= 6; ++x)
            img.setPixel(x, y, y <= 3 ? 0xFF020403u : 0xFF030504u);
    // Rounding halves up would give 3 and 5 for red and green, and truncation would give 3 for
    // blue.
    const TPixelRec p = AverageColor8x8(img, true);
    EXPECT_EQ(p.R, 2);
    EXPECT_EQ(p.G, 4);
    EXPECT_EQ(p.B, 4);
    EXPECT_EQ(p.A, 255);
}
