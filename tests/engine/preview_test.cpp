// The wizard's mosaic preview: cells matched as Make Mosaic matches them, each
// drawn in its tile's colour at the pattern's place, gaps in the gap colour,
// at the preview's size; refusals that leave the preview as it was.
#include "engine/preview.h"

#include "engine/drawing.h"
#include "engine/render_state.h"
#include "library_fixtures.h"
#include "mosaic_fixtures.h"
#include "tilelib/builders.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <memory>

using namespace pc;
using namespace testsupport;

namespace {

constexpr TAlphaColor kRed = 0xFFC81E1E;
constexpr TAlphaColor kBlue = 0xFF1E1EC8;
constexpr TAlphaColor kGreenGap = 0xFF20C020;
constexpr int kCellPx = 20;

// Which tile cell (c, r) is painted with in the picture: a checkerboard.
int CheckerTile(int c, int r) { return (c + r) % 2; }

// A picture of cols x rows blocks of 6 x 6 pixels (the sampling grid), block
// (c, r) in the colour of tile CheckerTile(c, r).
QImage CheckerPicture(int cols, int rows)
{
    QImage picture(cols * 6, rows * 6, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, CheckerTile(x / 6, y / 6) == 0 ? kRed : kBlue);
    return picture;
}

// A hexagon-like layout: rows three quarters of a cell apart, every second
// row shifted by half a cell, so that the rows overlap.
TPatternRec OverlappingRowsPattern()
{
    TPatternRec pat = HalfOffsetPattern();
    pat.StepFactorY = 0.75f;
    for (auto& row : pat.Cells)
        for (auto& cell : row)
            cell.ScaleY = 0.75;
    return pat;
}

// A project of cols x rows cells of 20 pixels with a wide gap (4 mm between
// 10 mm tiles) in green; the picture extent as the pattern's step gives it.
TMosaicProject Project(const TPatternRec& pattern, int cols, int rows)
{
    TMosaicProject p = PlainProject(cols, rows, kCellPx, kCellPx);
    p.Pattern = pattern;
    p.GapSize = 4.0f;
    p.GapColor = kGreenGap;
    p.PictureWidth = int(std::lround(kCellPx * pattern.StepFactorX)) * cols;
    p.PictureHeight = int(std::lround(kCellPx * pattern.StepFactorY)) * rows;
    return p;
}

// The mean colour of a picture, per channel.
std::array<double, 3> MeanColour(const QImage& picture)
{
    std::array<double, 3> sum{};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    for (double& v : sum)
        v /= double(picture.width()) * picture.height();
    return sum;
}

int ChannelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

class PreviewTest : public ::testing::Test {
protected:
    TestLibrary lib = MakeTestLibrary(QStringLiteral("two"), {kRed, kBlue}, kCellPx);
};

} // namespace

// At the mosaic's own size the preview is the mosaic drawn with one-colour
// tiles: the same cells, the same places, the same tile shapes and gaps.
TEST_F(PreviewTest, AtFullSizeItIsTheMosaicDrawnWithOneColourTiles)
{
    const struct {
        const char* name;
        TPatternRec pattern;
    } cases[] = {
        {"plain grid", DefaultPattern()},
        {"brick", HalfOffsetPattern()},
        {"overlapping rows", OverlappingRowsPattern()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const TMosaicProject p = Project(k.pattern, 8, 4);
        QImage preview;
        ASSERT_TRUE(RenderMosaicPreview(CheckerPicture(8, 4), p, *lib.Lib, MatchSettings(),
                                        QSize(p.PictureWidth, p.PictureHeight), preview));
        ASSERT_EQ(preview.size(), QSize(p.PictureWidth, p.PictureHeight));

        std::unique_ptr<TRenderState> cells(new TRenderState);
        FillCells(*cells, 8, 4, CheckerTile);
        QImage fastMap, mosaic;
        BuildFastMap(*lib.Lib, lib.SourceMap, fastMap, p.GapSize, kMosaicBuildBackground);
        ASSERT_TRUE(DrawMosaicAsPhoto(*cells, *lib.Lib, fastMap, mosaic, p));
        EXPECT_EQ(preview.convertToFormat(QImage::Format_ARGB32), mosaic.convertToFormat(QImage::Format_ARGB32));

        // And what that means: the cells' middles in their tiles' colours,
        // the left end of a shifted row and the cells' edges in the gap colour.
        for (int r = 0; r < p.Rows; ++r)
            for (int c = 0; c < p.Cols; ++c) {
                const TRectF32 rect = CellRect(c, r, p);
                if (rect.Left + kCellPx / 2 >= p.PictureWidth)
                    continue; // the half cell a shifted row puts beyond the edge
                EXPECT_EQ(preview.pixel(int(rect.Left) + kCellPx / 2, int(rect.Top) + kCellPx / 3),
                          CheckerTile(c, r) == 0 ? kRed : kBlue)
                    << c << "," << r;
                EXPECT_EQ(preview.pixel(int(rect.Left) + kCellPx / 2, int(rect.Top)), kGreenGap) << c << "," << r;
            }
        if (k.pattern.PeriodRows == 2) {
            EXPECT_EQ(preview.pixel(2, int(CellRect(0, 1, p).Top) + kCellPx / 2), kGreenGap);
        }
    }
}

// Smaller than the mosaic, the preview keeps its proportions inside the
// size asked for, every cell's middle keeps its tile's colour, and tiles and
// gaps keep their shares of the picture (its mean colour stays).
TEST_F(PreviewTest, SmallerPreviewsKeepTheProportionsAndTheCellColours)
{
    const struct {
        QSize box;
        QSize expected;
        bool middles; // cells large enough for a pixel wholly inside a tile
    } cases[] = {
        {QSize(80, 400), QSize(80, 40), true},    // half the mosaic: the width limits
        {QSize(400, 40), QSize(80, 40), true},    // the height limits
        {QSize(120, 120), QSize(120, 60), true},  // three quarters, cells of 15 pixels
        {QSize(40, 400), QSize(40, 20), true},    // cells of 5 pixels, drawn at 10
        {QSize(24, 400), QSize(24, 12), false},   // cells of 3 pixels, drawn at 6
    };
    const TMosaicProject p = Project(HalfOffsetPattern(), 8, 4);
    QImage full;
    ASSERT_TRUE(RenderMosaicPreview(CheckerPicture(8, 4), p, *lib.Lib, MatchSettings(),
                                    QSize(p.PictureWidth, p.PictureHeight), full));
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.box.width() << "x" << k.box.height());
        QImage preview;
        ASSERT_TRUE(RenderMosaicPreview(CheckerPicture(8, 4), p, *lib.Lib, MatchSettings(), k.box, preview));
        ASSERT_EQ(preview.size(), k.expected);
        const double s = double(k.expected.width()) / p.PictureWidth;
        for (int r = 0; r < p.Rows; ++r)
            for (int c = 0; c < p.Cols; ++c) {
                const TRectF32 rect = CellRect(c, r, p);
                const QPoint mid(int((rect.Left + kCellPx / 2.0) * s), int((rect.Top + kCellPx / 2.0) * s));
                if (!k.middles || !preview.rect().contains(mid))
                    continue;
                EXPECT_LE(ChannelDistance(preview.pixel(mid), CheckerTile(c, r) == 0 ? kRed : kBlue), 8)
                    << c << "," << r;
            }
        const std::array<double, 3> mean = MeanColour(preview), fullMean = MeanColour(full);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(mean[size_t(i)], fullMean[size_t(i)], 6.0) << "channel " << i;
        // The left end of the shifted second row is gap.
        if (k.middles) {
            const int y = int((CellRect(0, 1, p).Top + kCellPx / 2.0) * s);
            EXPECT_LE(ChannelDistance(preview.pixel(0, y), kGreenGap), 8);
        }
    }
}

// The cells follow the matching: a switched-off tile is never shown, the
// error of a colour between the tiles is spread over its neighbours.
TEST_F(PreviewTest, CellsAreMatchedAsTheMosaicMatchesThem)
{
    const TMosaicProject p = Project(DefaultPattern(), 8, 4);
    const QSize full(p.PictureWidth, p.PictureHeight);
    auto middle = [&](const QImage& preview, int c, int r) {
        return preview.pixel(c * kCellPx + kCellPx / 2, r * kCellPx + kCellPx / 2);
    };

    lib.Lib->Tiles[0].Enabled = 0;
    QImage preview;
    ASSERT_TRUE(RenderMosaicPreview(CheckerPicture(8, 4), p, *lib.Lib, MatchSettings(), full, preview));
    for (int r = 0; r < p.Rows; ++r)
        for (int c = 0; c < p.Cols; ++c)
            EXPECT_EQ(middle(preview, c, r), kBlue) << c << "," << r;
    lib.Lib->Tiles[0].Enabled = 1;

    // Purple halfway between red and blue: diffusion mixes both tiles; without it every cell takes the first.
    QImage purple(48, 24, QImage::Format_ARGB32);
    purple.fill(qRgb(115, 30, 115));
    int redCells = 0;
    ASSERT_TRUE(RenderMosaicPreview(purple, p, *lib.Lib, MatchSettings(), full, preview));
    for (int r = 0; r < p.Rows; ++r)
        for (int c = 0; c < p.Cols; ++c)
            redCells += middle(preview, c, r) == kRed;
    EXPECT_GT(redCells, 8);
    EXPECT_LT(redCells, 24);

    MatchSettings plain;
    plain.Dither = Diffusion::None;
    ASSERT_TRUE(RenderMosaicPreview(purple, p, *lib.Lib, plain, full, preview));
    for (int r = 0; r < p.Rows; ++r)
        for (int c = 0; c < p.Cols; ++c)
            EXPECT_EQ(middle(preview, c, r), kRed) << c << "," << r;
}

TEST_F(PreviewTest, RefusalsSayWhyAndLeaveThePreviewAsItWas)
{
    const TMosaicProject good = Project(DefaultPattern(), 8, 4);
    TMosaicProject noCells = good;
    noCells.Cols = 0;
    TestLibrary empty = MakeTestLibrary(QStringLiteral("empty"), {}, kCellPx);
    MatchSettings shortStock;
    shortStock.Stock.insert(0, 1);
    shortStock.Stock.insert(1, 1);
    const QImage picture = CheckerPicture(8, 4);
    const struct {
        const char* name;
        QImage picture;
        TMosaicProject project;
        const TTileLib* lib;
        MatchSettings matching;
        QSize size;
        const char* says;
    } cases[] = {
        {"no picture", QImage(), good, lib.Lib.get(), MatchSettings(), QSize(100, 100), "no picture"},
        {"empty size", picture, good, lib.Lib.get(), MatchSettings(), QSize(0, 100), "0 x 100"},
        {"no cells", picture, noCells, lib.Lib.get(), MatchSettings(), QSize(100, 100), "no cells"},
        {"no tiles", picture, good, empty.Lib.get(), MatchSettings(), QSize(100, 100), "no tiles"},
        {"short stock", picture, good, lib.Lib.get(), shortStock, QSize(100, 100), "short"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QImage preview(3, 3, QImage::Format_ARGB32);
        preview.fill(0xFF123456u);
        const QImage before = preview;
        const Status s = RenderMosaicPreview(k.picture, k.project, *k.lib, k.matching, k.size, preview);
        ASSERT_FALSE(s);
        EXPECT_TRUE(s.message().contains(QLatin1String(k.says))) << s.message().toStdString();
        EXPECT_EQ(preview, before);
    }
}
