#include "imaging/reduce.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace pc;

namespace {

// Pixels of every value in every channel, alpha included.
QImage Noise(int w, int h, quint32 seed, QImage::Format format = QImage::Format_ARGB32)
{
    QImage img(w, h, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, random.generate());
    return img;
}

// The mean of the 2 x 2 block of src at (2x, 2y), channel by channel, rounded to nearest.
QRgb BlockMean(const QImage& src, int x, int y)
{
    int sum[4] = {};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const QRgb p = src.pixel(2 * x + dx, 2 * y + dy);
            sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
        }
    return qRgba((sum[1] + 2) / 4, (sum[2] + 2) / 4, (sum[3] + 2) / 4, (sum[0] + 2) / 4);
}

qint64 Bytes(const std::vector<QImage>& levels)
{
    qint64 bytes = 0;
    for (const QImage& level : levels)
        bytes += level.sizeInBytes();
    return bytes;
}

} // namespace

// Each level pixel is the rounded mean of the four below it, every channel on
// its own (sums of four that reach past one byte do not spill into the next
// channel); an odd last row or column is left out.
TEST(ReducedLevels, EachPixelIsTheMeanOfItsTwoByTwoBlock)
{
    const QImage picture = Noise(1031, 517, 7);
    const std::vector<QImage> levels = MakeReducedLevels(picture);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].size(), QSize(515, 258));
    EXPECT_EQ(levels[1].size(), QSize(257, 129));
    const QImage* source = &picture;
    for (const QImage& level : levels) {
        EXPECT_EQ(level.format(), picture.format());
        int wrong = 0;
        for (int y = 0; y < level.height(); ++y)
            for (int x = 0; x < level.width(); ++x)
                wrong += level.pixel(x, y) != BlockMean(*source, x, y) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << level.width() << " x " << level.height();
        source = &level;
    }
    // All white and all black: no rounding drift at either end.
    for (const QRgb colour : {0xFFFFFFFFu, 0x00000000u}) {
        QImage solid(1024, 600, QImage::Format_ARGB32);
        solid.fill(colour);
        for (const QImage& level : MakeReducedLevels(solid))
            EXPECT_EQ(level.pixel(level.width() - 1, level.height() - 1), colour);
    }
}

// A small picture has none; a large one stops halving once the last level is
// no longer than kUnreducedSide; together the levels stay below a third of
// the picture's memory, however its sides are shaped.
TEST(ReducedLevels, OnlyLargePicturesHaveThemAndTheyTakeLessThanAThird)
{
    struct Case {
        QSize size;
        int levels;
    };
    const Case cases[] = {{{512, 512}, 0}, {{300, 40}, 0},    {{513, 2}, 1},     {{513, 1}, 0},
                          {{1024, 1024}, 1}, {{1025, 700}, 1}, {{1026, 700}, 2}, {{4097, 3}, 1},   {{3000, 2500}, 3},
                          {{8193, 33}, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReducedLevelCount(c.size), c.levels) << c.size.width() << " x " << c.size.height();
        QImage picture(c.size, QImage::Format_ARGB32);
        picture.fill(0xFF808080);
        const std::vector<QImage> levels = MakeReducedLevels(picture);
        ASSERT_EQ(int(levels.size()), c.levels) << c.size.width() << " x " << c.size.height();
        EXPECT_LE(Bytes(levels) * 3, picture.sizeInBytes()) << c.size.width() << " x " << c.size.height();
        if (!levels.empty() && levels.back().height() >= 2 && levels.back().width() >= 2) {
            EXPECT_LE(std::max(levels.back().width(), levels.back().height()), kUnreducedSide);
        }
    }
    // Formats other than 32-bit pixels get none.
    EXPECT_TRUE(MakeReducedLevels(Noise(1100, 600, 1, QImage::Format_RGB888)).empty());
    EXPECT_FALSE(MakeReducedLevels(Noise(1100, 600, 1, QImage::Format_RGB32)).empty());
    // Cancelled before it is done: nothing.
    const std::atomic<bool> cancel(true);
    EXPECT_TRUE(MakeReducedLevels(Noise(1100, 600, 1), &cancel).empty());
}

// After changes in place, updating the levels over the changed regions gives
// the levels made anew: regions at odd places, on the odd last column the
// levels leave out, across the whole picture, and outside it.
TEST(ReducedLevels, UpdatingAChangedRegionGivesTheLevelsMadeAnew)
{
    QImage picture = Noise(1537, 1031, 3);
    std::vector<QImage> levels = MakeReducedLevels(picture);
    ASSERT_EQ(levels.size(), 2u);
    const QRect regions[] = {QRect(101, 57, 33, 9), QRect(0, 0, 1, 1), QRect(1536, 0, 1, 1031),
                             QRect(1530, 1020, 20, 20), QRect(-5, 400, 12, 3), QRect(0, 0, 1537, 1031)};
    quint32 seed = 10;
    for (const QRect& region : regions) {
        const QImage patch = Noise(region.width(), region.height(), ++seed);
        for (int y = 0; y < region.height(); ++y)
            for (int x = 0; x < region.width(); ++x)
                if (picture.rect().contains(region.x() + x, region.y() + y))
                    picture.setPixel(region.x() + x, region.y() + y, patch.pixel(x, y));
        UpdateReducedLevels(picture, levels, region);
        const std::vector<QImage> fresh = MakeReducedLevels(picture);
        for (size_t k = 0; k < levels.size(); ++k)
            EXPECT_EQ(levels[k], fresh[k]) << "level " << k + 1 << " after a change at " << region.x() << ","
                                           << region.y();
    }
}
