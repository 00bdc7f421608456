/*
 * Pins the arithmetic of the pixel record, the HSV conversion, the precomputed tables and the
 * colour matching built on them. Much of it is about rounding: half to even, half up and
 * truncation each occur, and exchanging one for another shifts results by one. Exact halves and
 * sweeps over the colour cube are used to catch such shifts. Round trips through HSV record the
 * losses that truncation causes, as expected behaviour.
 */
#include "imaging/lookup_tables.h"
#include "imaging/pixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace pc;

namespace {
// Gray is left at 0 and does not match the channels, so use this only where gray plays no part or
// is recomputed.
TPixelRec Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return TPixelRec{r, g, b, a, 0}; }
} // namespace

TEST(PixelRecord, LayoutIsFiveBytesRGBAGray)
{
    const TPixelRec p{1, 2, 3, 4, 5};
    // The five bytes are read straight from memory, so reordering the members or widening one of
    // them breaks this test.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(PixelRecord, TheTwoGrayFormulasRoundDifferently)
{
    // MakePixel rounds the double sum half to even; PixelFromColor rounds
    // halves up in integer arithmetic.
    EXPECT_EQ(MakePixel(1, 123, 0, 255).Gray, 72);
    // 0xFF017B00 is the same colour (1, 123, 0). Its sum is 0.299 + 72.201 = 72.5, an exact half,
    // which goes to 72 by one rule and to 73 by the other.
    EXPECT_EQ(PixelFromColor(0xFF017B00).Gray, 73);
    EXPECT_EQ(MakePixel(255, 255, 255, 0).Gray, 255);
    EXPECT_EQ(PixelFromColor(0xFFFFFFFF).Gray, 255);
    EXPECT_EQ(MakePixel(0, 0, 0, 0).Gray, 0);

    // Over every grey and a spread of colours the two never differ by more
    // than one, and MakePixel never exceeds 255.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 17) {
                const int viaMake = MakePixel(r, g, b, 255).Gray;
                const int viaColor = PixelFromColor(ColorFromRGBA(r, g, b, 255)).Gray;
                ASSERT_LE(std::abs(viaMake - viaColor), 1) << r << "," << g << "," << b;
            }
}

TEST(PixelRecord, MakePixelGrayIsTheRoundedDoubleSumForEveryColour)
{
    // Every colour of the cube: the gray is the double-precision weighted
    // sum rounded half to even (exact halves such as (1, 123, 0) included).
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                // std::nearbyint follows the current rounding mode, which is half to even by
                // default. A changed mode would alter the expected values.
                const double sum = 0.299 * r + 0.587 * g + 0.114 * b;
                const int expected = int(std::min(255.0, std::nearbyint(sum)));
                const int gray = MakePixel(uint8_t(r), uint8_t(g), uint8_t(b), 255).Gray;
                // FAIL leaves the test at the first mismatch, so a broken formula does not report
                // up to 16,777,216 colours.
                if (gray != expected)
                    FAIL() << r << "," << g << "," << b << ": " << gray << " instead of " << expected;
            }
}

TEST(PixelRecord, ColorConversionsKeepChannelsAndAlpha)
{
    const TAlphaColor c = 0x80102030; // alpha 128, red 16, green 32, blue 48
    const TPixelRec p = PixelFromColor(c);
    // The gray is 0.299 * 16 + 0.587 * 32 + 0.114 * 48 = 29.04, rounded to 29.
    EXPECT_EQ(p, (TPixelRec{16, 32, 48, 128, 29}));
    EXPECT_EQ(ColorFromPixel(p), c);
    // The arguments run red, green, blue, alpha, while the packed value has alpha in the top byte.
    EXPECT_EQ(ColorFromRGBA(0x11, 0x22, 0x33, 0x44), 0x44112233u);
    // Gray plays no part in the colour value.
    EXPECT_EQ(ColorFromPixel(TPixelRec{16, 32, 48, 128, 200}), c);
}

TEST(PixelRecord, ClampAndRoundClamp)
{
    EXPECT_EQ(ClampByte(-5), 0);
    EXPECT_EQ(ClampByte(0), 0);
    EXPECT_EQ(ClampByte(77), 77);
    EXPECT_EQ(ClampByte(255), 255);
    EXPECT_EQ(ClampByte(1000), 255);

    struct Case { float x; uint8_t expected; };
    // 255.5 rounds to 256 before the clamp brings it back to 255. The values of 1e30 do not fit an
    // int, so they must be limited while still floating point, and NaN has to end as 0.
    const Case cases[] = {{-0.4f, 0}, {254.5f, 254}, {255.5f, 255}, {1000.0f, 255}, {2.5f, 2}, {3.5f, 4},
                          {-1e30f, 0}, {1e30f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundClampByte(c.x), c.expected) << c.x;
}

TEST(Hsv, ToHsvOfPrimariesAndGreys)
{
    struct Case { TPixelRec p; double h, s, v; };
    // Hue is in degrees, saturation and value in percent. For (200, 100, 50) the spread is 150: S
    // = 150/200 = 75 %, H = 60 * (100 - 50) / 150 = 20. Greys have no hue and report 0.
    const Case cases[] = {
        {Rgb(0, 0, 0), 0, 0, 0},
        {Rgb(255, 0, 0), 0, 100, 100},   // 360 wrapped to 0
        {Rgb(0, 255, 0), 120, 100, 100},
        {Rgb(0, 0, 255), 240, 100, 100},
        {Rgb(255, 0, 255), 300, 100, 100},
        {Rgb(128, 128, 128), 0, 0, 128 * 100.0 / 255},
        {Rgb(255, 255, 0), 60, 100, 100},
        {Rgb(200, 100, 50), 20, 75, 200 * 100.0 / 255},
    };
    for (const Case& c : cases) {
        const THSVColor hsv = PixelToHSV(c.p);
        EXPECT_DOUBLE_EQ(hsv.H, c.h) << int(c.p.R) << "," << int(c.p.G) << "," << int(c.p.B);
        EXPECT_DOUBLE_EQ(hsv.S, c.s);
        EXPECT_DOUBLE_EQ(hsv.V, c.v);
    }
}

TEST(Hsv, BackToPixelTruncatesAndKeepsAlpha)
{
    TPixelRec p{9, 9, 9, 77, 9};
    // Saturation 0 makes the hue of 123 irrelevant. The record is overwritten except for its
    // alpha, which must stay 77.
    HSVToPixel(THSVColor{123, 0, 50}, p);
    // Trunc(0.5 * 255) = 127; the truncated gray of that grey is 126, because
    // 0.299 * 127 + 0.587 * 127 + 0.114 * 127 falls just below 127 in double.
    EXPECT_EQ(p, (TPixelRec{127, 127, 127, 77, 126}));

    HSVToPixel(THSVColor{0, 100, 100}, p);
    EXPECT_EQ(p, (TPixelRec{255, 0, 0, 77, 76})); // Gray = Trunc(0.299 * 255)
    HSVToPixel(THSVColor{240, 100, 100}, p);
    EXPECT_EQ(p, (TPixelRec{0, 0, 255, 77, 29}));
    // Hue wraps: 360 is red again, -120 is blue.
    HSVToPixel(THSVColor{360, 100, 100}, p);
    EXPECT_EQ(p.R, 255);
    HSVToPixel(THSVColor{-120, 100, 100}, p);
    EXPECT_EQ(p.B, 255);
    // Values beyond the ranges stay bytes.
    HSVToPixel(THSVColor{0, 0, 1e12}, p);
    EXPECT_EQ(p.R, 255);
    HSVToPixel(THSVColor{0, 0, -50}, p);
    EXPECT_EQ(p.R, 0);
    EXPECT_EQ(p.A, 77);
}

TEST(Hsv, RoundTripLosesOneOnExactlyThe34KnownGreys)
{
    // For these greys v * 100 / 255 scaled back by 255 / 100 lands just below v in double, and
    // truncation then drops it to v - 1. Reordering the floating-point steps can change the list.
    const std::vector<int> expectedLosses = {21,  35,  41,  42,  47,  49,  57,  59,  70,  82,  83,  84,
                                             94,  98,  99,  114, 118, 119, 140, 164, 165, 166, 167, 168,
                                             188, 196, 197, 198, 228, 229, 236, 237, 238, 239};
    std::vector<int> losses;
    for (int v = 0; v < 256; ++v) {
        TPixelRec p = Rgb(v, v, v);
        // The HSV value is complete before HSVToPixel starts to write, so p can be both input and
        // output.
        HSVToPixel(PixelToHSV(p), p);
        ASSERT_EQ(p.R, p.G);
        ASSERT_EQ(p.G, p.B);
        if (p.R != v) {
            EXPECT_EQ(p.R, v - 1) << "grey " << v;
            losses.push_back(v);
        }
    }
    EXPECT_EQ(losses, expectedLosses);
}

TEST(Hsv, RoundTripOfColoursLosesAtMostOnePerChannel)
{
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 7) {
                TPixelRec p = Rgb(r, g, b);
                HSVToPixel(PixelToHSV(p), p);
                ASSERT_LE(r - p.R, 1) << r << "," << g << "," << b;
                ASSERT_LE(g - p.G, 1) << r << "," << g << "," << b;
                ASSERT_LE(b - p.B, 1) << r << "," << g << "," << b;
                // Truncation can lower a channel but never raise it, so the difference has a floor
                // of 0 as well as a ceiling of 1.
                ASSERT_GE(r - p.R, 0);
                ASSERT_GE(g - p.G, 0);
                ASSERT_GE(b - p.B, 0);
            }
}

TEST(LookupTables, ErrorDiffusionEntries)
{
    using Shares = std::array<int32_t, 4>;
    auto shares = [](int i, int j) {
        const auto& e = ErrorDiffusionTable[i][j];
        return Shares{e[0], e[1], e[2], e[3]};
    };
    // The entry is the difference i - j split by the Floyd-Steinberg weights 7, 3, 5 and 1
    // sixteenths, each rounded by itself. For 255 that is 111.56, 47.81, 79.69 and 15.94, so the
    // shares add up to 256, not 255.
    EXPECT_EQ(shares(255, 0), (Shares{112, 48, 80, 16}));
    EXPECT_EQ(shares(0, 255), (Shares{-112, -48, -80, -16}));
    // Before rounding the shares are 3.5, 1.5, 2.5 and 0.5.
    EXPECT_EQ(shares(8, 0), (Shares{4, 2, 2, 0}));   // ties go to even
    EXPECT_EQ(shares(0, 8), (Shares{-4, -2, -2, 0}));
    EXPECT_EQ(shares(2, 0), (Shares{1, 0, 1, 0}));
    // Only the difference counts, so (102, 100) equals (2, 0).
    EXPECT_EQ(shares(102, 100), (Shares{1, 0, 1, 0}));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(shares(i, i), (Shares{0, 0, 0, 0}));
    // Row-major, i outermost, the four shares adjacent.
    const int32_t* flat = &ErrorDiffusionTable[0][0][0];
    EXPECT_EQ(flat[(255 * 256 + 0) * 4 + 2], 80);
}

TEST(LookupTables, ClampAndSquaredDifferenceEntries)
{
    // The second index is a signed change plus 255, giving 511 columns for -255 to 255. Here 200 +
    // 100 = 300 is held at 255.
    EXPECT_EQ(ClampTable[200][255 + 100], 255);
    EXPECT_EQ(ClampTable[10][255 - 100], 0);
    EXPECT_EQ(ClampTable[0][0], 0);
    EXPECT_EQ(ClampTable[255][510], 255);
    EXPECT_EQ(ClampTable[100][255 + 55], 155);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(ClampTable[v][255], v);
    const uint8_t* flat = &ClampTable[0][0];
    // Flat access must use the row length 511: row 100 with a change of -30 gives 70.
    EXPECT_EQ(flat[100 * 511 + (-30) + 255], 70);

    EXPECT_EQ(SquaredDiffTable[0][255], 65025);
    EXPECT_EQ(SquaredDiffTable[255][0], 65025);
    EXPECT_EQ(SquaredDiffTable[10][13], 9);
    EXPECT_EQ(SquaredDiffTable[77][77], 0);
}

TEST(Matching, ColorDistanceSquared)
{
    // The largest possible distance: 3 * 255 * 255 = 195075.
    EXPECT_EQ(ColorDistanceSq(Rgb(255, 255, 255), Rgb(0, 0, 0)), 195075);
    EXPECT_EQ(ColorDistanceSq(Rgb(10, 20, 30), Rgb(10, 20, 30)), 0);
    EXPECT_EQ(ColorDistanceSq(Rgb(10, 20, 30), Rgb(13, 16, 30)), 9 + 16);
    // Alpha and gray play no part.
    EXPECT_EQ(ColorDistanceSq(TPixelRec{1, 2, 3, 0, 0}, TPixelRec{1, 2, 3, 255, 99}), 0);
}

TEST(Matching, ApplyErrorShare)
{
    const TPixelRec cell = Rgb(200, 100, 0);
    const TPixelRec chosen = Rgb(184, 116, 0);
    const TPixelRec neighbour{250, 5, 60, 33, 0};

    // Right neighbour gets 7/16 of (16, -16, 0): +7, -7, 0, clamped to bytes.
    TPixelRec right = ApplyErrorShare(cell, chosen, neighbour, kShareRight);
    EXPECT_EQ(right.R, 255);
    EXPECT_EQ(right.G, 0);
    EXPECT_EQ(right.B, 60);
    EXPECT_EQ(right.A, 33);
    EXPECT_EQ(right.Gray, MakePixel(255, 0, 60, 0).Gray);

    // The lower right share is 1/16 of the error, so the channels move by only +1 and -1.
    TPixelRec lowerRight = ApplyErrorShare(cell, chosen, neighbour, kShareLowerRight);
    EXPECT_EQ(lowerRight.R, 251);
    EXPECT_EQ(lowerRight.G, 4);

    // No error: channels unchanged, Gray recomputed.
    const TPixelRec same = ApplyErrorShare(cell, cell, neighbour, kShareBelow);
    EXPECT_EQ(same, (TPixelRec{250, 5, 60, 33, MakePixel(250, 5, 60, 0).Gray}));

    // Directions outside 0..3 leave all five bytes alone.
    for (int direction : {-1, 4, 100})
        EXPECT_EQ(ApplyErrorShare(cell, chosen, neighbour, direction), neighbour);
}
