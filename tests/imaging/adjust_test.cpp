/*
 * Checks AdjustPicture against exact colours, mostly on pictures of a single pixel that serve as
 * source and target at once. A table fixes the results for single settings, including rounding and
 * clamping; the other tests compare calls with each other, so that alpha, grayscale and a separate
 * target are covered without further fixed colours. A null picture has to pass through as well.
 */
#include "imaging/adjust.h"

#include "imaging/pixel.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;

namespace {
struct Settings {
    // The defaults are the neutral settings, so {} in a case means no adjustment and a case spells
    // out only what it changes.
    float b = 0, c = 0, s = 1, e = 0;
};

TAlphaColor Adjusted(TAlphaColor in, Settings st, bool gray = false)
{
    QImage img = testsupport::solidImage(1, 1, in);
    AdjustPicture(img, img, gray, st.b, st.c, st.s, st.e);
    return img.pixel(0, 0);
}

TAlphaColor Rgb(int r, int g, int b) { return ColorFromRGBA(uint8_t(r), uint8_t(g), uint8_t(b), 255); }
} // namespace

TEST(AdjustPicture, ExamplesHoldExactly)
{
    struct Case {
        const char* what;
        TAlphaColor in;
        Settings st;
        TAlphaColor out;
    };
    // Exposure 1 doubles each channel: 200 becomes 400 and is cut to 255, 100 gives 200, 50 gives
    // 100. Saturation 0.5 halves the distance to the largest channel: 100 lies 100 below 200 and
    // moves to 150, 50 moves to 125.
    const Case cases[] = {
        {"neutral colour", Rgb(200, 100, 50), {}, Rgb(200, 100, 50)},
        {"neutral grey 21 loses one in the HSV round trip", Rgb(21, 21, 21), {}, Rgb(20, 20, 20)},
        {"neutral white", Rgb(255, 255, 255), {}, Rgb(255, 255, 255)},
        {"neutral black", Rgb(0, 0, 0), {}, Rgb(0, 0, 0)},
        {"brightness 0.5", Rgb(100, 100, 100), {0.5f, 0, 1, 0}, Rgb(227, 227, 227)},
        {"contrast 0.5", Rgb(100, 100, 100), {0, 0.5f, 1, 0}, Rgb(63, 63, 63)},
        {"contrast -0.5", Rgb(100, 100, 100), {0, -0.5f, 1, 0}, Rgb(116, 116, 116)},
        {"saturation 0.5", Rgb(200, 100, 50), {0, 0, 0.5f, 0}, Rgb(200, 150, 125)},
        {"saturation 2 limited to 100", Rgb(10, 200, 30), {0, 0, 2.0f, 0}, Rgb(0, 200, 21)},
        {"exposure 1", Rgb(200, 100, 50), {0, 0, 1, 1.0f}, Rgb(255, 200, 100)},
        {"brightness -0.5 on black", Rgb(0, 0, 0), {-0.5f, 0, 1, 0}, Rgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Adjusted(c.in, c.st), c.out) << std::hex << Adjusted(c.in, c.st);
    }
}

TEST(AdjustPicture, KeepsAlphaAndTreatsGrayscaleAsTheGrayValue)
{
    const Settings strong{0.2f, 0.3f, 1.5f, 0.5f};
    for (uint8_t a : {0, 1, 128, 254, 255}) {
        const TAlphaColor out = Adjusted(ColorFromRGBA(200, 100, 50, a), strong);
        EXPECT_EQ(out >> 24, a);
    }
    // (255, 0, 0) has gray 76.
    EXPECT_EQ(Adjusted(Rgb(255, 0, 0), {}, true), Adjusted(Rgb(76, 76, 76), {}));
    // With strong settings the order shows: the gray value has to be taken before the adjustments
    // for both sides to agree.
    EXPECT_EQ(Adjusted(Rgb(255, 0, 0), strong, true), Adjusted(Rgb(76, 76, 76), strong));
}

TEST(AdjustPicture, IntoAnotherPictureMatchesInPlaceAndKeepsTheSource)
{
    QImage source(7, 5, QImage::Format_ARGB32);
    // The factors keep every channel within a byte (at most 216, 240 and 216), and alpha runs from
    // 255 down to 249.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            source.setPixel(x, y, ColorFromRGBA(uint8_t(x * 36), uint8_t(y * 60), uint8_t(x * y * 9), uint8_t(255 - x)));
    // copy() gives the original its own pixels; a plain assignment would share them with the
    // source.
    const QImage original = source.copy();
    // The target starts with the wrong size on purpose, so the call has to resize it.
    QImage target = testsupport::solidImage(2, 2, 0xFFFFFFFF);
    AdjustPicture(source, target, false, 0.1f, -0.2f, 1.3f, -0.4f);
    EXPECT_EQ(source, original);
    ASSERT_EQ(target.size(), source.size());

    QImage inPlace = source.copy();
    AdjustPicture(inPlace, inPlace, false, 0.1f, -0.2f, 1.3f, -0.4f);
    EXPECT_EQ(inPlace, target);
    // Without this, a call that changed nothing would pass the comparisons above.
    EXPECT_NE(inPlace, original);

    QImage empty;
    AdjustPicture(empty, empty, false, 0.5f, 0.5f, 2.0f, 1.0f);
    EXPECT_TRUE(empty.isNull());
}
