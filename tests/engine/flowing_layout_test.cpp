#include "engine/flowing_layout.h"
#include "engine/flowing_mosaic.h"
#include "common/parallel.h"

#include "imaging/tile_shape.h"
#include "flowing_checks.h"
#include "test_support.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

using namespace pc;

namespace {

// A dark disc of radius r (in mm) centred on a light square mosaic of side
// mm, the picture one pixel a millimetre.
struct Disc {
    double Side = 300, Radius = 100;
    QImage Picture() const
    {
        const int side = int(Side);
        QImage picture(side, side, QImage::Format_RGB32);
        picture.fill(QColor(230, 230, 230));
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(30, 30, 90));
        painter.drawEllipse(QPointF(Side / 2, Side / 2), Radius, Radius);
        return picture;
    }
};

FlowingLayoutSettings Settings(double w, double h, double tw, double th, int32_t shape = tsSquare, double gap = 1)
{
    FlowingLayoutSettings s;
    s.Width = w;
    s.Height = h;
    s.TileWidth = tw;
    s.TileHeight = th;
    s.Shape = shape;
    s.Gap = gap;
    return s;
}

FlowingLayout Lay(const QImage& picture, const FlowingLayoutSettings& s)
{
    FlowingLayout layout;
    const Status status = LayFlowingTiles(picture, s, layout);
    EXPECT_TRUE(status) << status.message().toStdString();
    return layout;
}

QString Sample(const char* name) { return QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/resources/samples/") + name; }

double Area(const QPolygonF& p)
{
    double twice = 0;
    for (int k = 0; k + 1 < p.size(); ++k)
        twice += p[k].x() * p[k + 1].y() - p[k + 1].x() * p[k].y();
    return std::abs(twice) / 2;
}

// Every tile inside the mosaic, and every pair at least the gap apart: all
// pairs are checked, without the layout's own index.
void ExpectWholeAndApart(const FlowingLayout& layout)
{
    const FlowingLayoutSettings& s = layout.Settings;
    const double eps = 1e-9;
    int outside = 0, tooNear = 0;
    for (int i = 0; i < int(layout.Tiles.size()); ++i) {
        const QRectF box = TileOutline(layout, i).boundingRect();
        if (box.left() < -eps || box.top() < -eps || box.right() > s.Width + eps || box.bottom() > s.Height + eps)
            ++outside;
        for (int j = i + 1; j < int(layout.Tiles.size()); ++j) {
            const LaidTile& a = layout.Tiles[size_t(i)];
            const LaidTile& b = layout.Tiles[size_t(j)];
            if (std::hypot(a.X - b.X, a.Y - b.Y) >= 2 * std::hypot(s.TileWidth, s.TileHeight))
                continue;
            // Without a gap the tiles may touch: they must not overlap.
            const bool overlap = s.Gap == 0 && Area(TileOutline(layout, i).intersected(TileOutline(layout, j))) > 1e-6;
            if (overlap || TileDistance(layout, i, j) < s.Gap - 1e-9)
                ++tooNear;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(tooNear, 0);
}

// How far a square tile is turned from the tangent of a circle round (cx, cy), in degrees.
double OffTangent(const LaidTile& t, double cx, double cy)
{
    const double radial = std::atan2(cy - t.Y, t.X - cx) * 180 / std::numbers::pi;
    const double off = std::fmod(t.AngleDeg - radial - 90, 90.0);
    return std::min(std::abs(off), 90 - std::abs(off));
}

} // namespace

TEST(FlowingLayout, TilesRoundADiscLieAlongItsOutlineAndNeverCrossIt)
{
    const Disc disc;
    const FlowingLayout layout = Lay(disc.Picture(), Settings(disc.Side, disc.Side, 10, 10));
    ASSERT_GT(layout.Tiles.size(), 500u);
    const double c = disc.Side / 2;
    int near = 0, tangential = 0, crossing = 0;
    for (int i = 0; i < int(layout.Tiles.size()); ++i) {
        const LaidTile& t = layout.Tiles[size_t(i)];
        const double r = std::hypot(t.X - c, t.Y - c);
        // How far the tile reaches to either side of the circle, over points spread across it.
        const QPolygonF o = TileOutline(layout, i);
        double inner = 1e9, outer = 0;
        for (int a = 0; a <= 20; ++a)
            for (int b = 0; b <= 20; ++b) {
                const QPointF p = o[0] + (o[1] - o[0]) * (a / 20.0) + (o[3] - o[0]) * (b / 20.0);
                const double d = std::hypot(p.x() - c, p.y() - c);
                inner = std::min(inner, d);
                outer = std::max(outer, d);
            }
        if (std::min(disc.Radius - inner, outer - disc.Radius) > layout.Settings.Gap)
            ++crossing;
        if (std::abs(r - disc.Radius) < 15) {
            ++near;
            if (OffTangent(t, c, c) <= 10)
                ++tangential;
        }
    }
    ASSERT_GT(near, 50);
    EXPECT_GE(double(tangential) / near, 0.9) << tangential << " of " << near;
    EXPECT_EQ(crossing, 0);
    ExpectWholeAndApart(layout);
    EXPECT_GE(MeasureLayout(layout).EdgeAlignment, 0.9);
}

namespace {

// Of the square tiles whose centres lie between `from` and `to` from the
// circle round (cx, cy) of radius r (outside it for positive distances), the
// share turned within 10 degrees of the circle's tangent, and their number.
std::pair<double, int> TangentialShare(const FlowingLayout& layout, double cx, double cy, double r, double from,
                                       double to)
{
    int near = 0, tangential = 0;
    for (const LaidTile& t : layout.Tiles) {
        const double d = std::hypot(t.X - cx, t.Y - cy) - r;
        if (d < from || d > to)
            continue;
        ++near;
        if (OffTangent(t, cx, cy) <= 10)
            ++tangential;
    }
    return {near > 0 ? double(tangential) / near : 0, near};
}

} // namespace

// A long outline is echoed by two more rows to either side, a tile and the
// gap apart (their centres 16.5 and 27.5 mm from it with 10 mm tiles and a
// 1 mm gap); the ground beyond a short one is laid level.
TEST(FlowingLayout, LongOutlinesAreEchoedByMoreRows)
{
    struct Case {
        double radius;
        bool echoed;
    };
    for (const Case c : {Case{100, true}, Case{55, false}}) {
        SCOPED_TRACE(c.radius);
        const Disc disc{300, c.radius};
        const FlowingLayout layout = Lay(disc.Picture(), Settings(disc.Side, disc.Side, 10, 10));
        const double m = disc.Side / 2;
        for (const double row : {16.5, 27.5})
            for (const double side : {1.0, -1.0}) {
                if (!c.echoed && (row > 20 || side < 0))
                    continue;
                SCOPED_TRACE(row * side);
                const auto [share, tiles] =
                    TangentialShare(layout, m, m, c.radius, std::min(side * (row - 2.5), side * (row + 2.5)),
                                    std::max(side * (row - 2.5), side * (row + 2.5)));
                ASSERT_GT(tiles, 10);
                // Level ground lies tangential only where the circle runs
                // near the tiles' sides: a fifth or so.
                if (c.echoed)
                    EXPECT_GE(share, 0.7) << tiles;
                else
                    EXPECT_LT(share, 0.4) << tiles;
            }
        ExpectWholeAndApart(layout);
    }
}

TEST(FlowingLayout, SamplePhotosAreCoveredWithWholeTilesApart)
{
    for (const char* name : {"astronaut.png", "chelsea.png", "coffee.png", "rocket.png"}) {
        SCOPED_TRACE(name);
        QImage picture(Sample(name));
        ASSERT_FALSE(picture.isNull());
        const double w = 400, h = 400 * picture.height() / double(picture.width());
        const FlowingLayout layout = Lay(picture, Settings(w, h, 10, 10));
        const LayoutFigures fig = MeasureLayout(layout);
        EXPECT_GE(fig.Coverage, 0.5);
        EXPECT_GE(fig.MinGap, 1 - 1e-9);
        ExpectWholeAndApart(layout);
    }
}

// A grid of 10 mm tiles 1 mm apart covers 100 / 121 of the mosaic (82.6 %);
// flowing tiles must cover at least nine tenths of that on the photos.
TEST(FlowingLayout, SamplePhotosAreCoveredNearlyAsFullyAsByAGrid)
{
    for (const char* name : {"astronaut.png", "chelsea.png", "coffee.png", "rocket.png"}) {
        SCOPED_TRACE(name);
        const QImage picture(Sample(name));
        ASSERT_FALSE(picture.isNull());
        const FlowingLayout layout = Lay(picture, Settings(600, 600, 10, 10));
        EXPECT_GE(MeasureLayout(layout).Coverage, 0.74);
        ExpectWholeAndApart(layout);
    }
}

// An outline too small for a row of tiles to follow is left to the grid;
// more detail follows smaller ones.
TEST(FlowingLayout, OutlinesSpanningFewTilesAreFollowedOnlyWithMoreDetail)
{
    struct Case {
        double radius;
        int detail;
        bool followed;
    };
    const Case cases[] = {{12, 50, false}, {12, 100, true}, {30, 50, true}, {25, 0, false}, {40, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", detail " << c.detail);
        Disc disc;
        disc.Side = 200;
        disc.Radius = c.radius;
        FlowingLayoutSettings s = Settings(disc.Side, disc.Side, 10, 10);
        s.FlowDetail = c.detail;
        const FlowingLayout layout = Lay(disc.Picture(), s);
        EXPECT_EQ(!layout.Edges.empty(), c.followed);
        ExpectWholeAndApart(layout);
    }
}

TEST(FlowingLayout, RefusesWhatItCannotLay)
{
    struct Case {
        const char* what;
        FlowingLayoutSettings settings;
        const char* message;
    };
    FlowingLayoutSettings detail = Settings(100, 100, 10, 10);
    detail.FlowDetail = 101;
    const Case cases[] = {
        {"leaf", Settings(100, 100, 10, 10, tsLeaf), "square, rectangular and round tiles only"},
        {"oval", Settings(100, 100, 10, 6, tsRound), "round tiles of one diameter"},
        {"no size", Settings(100, 100, 0, 10), "both sides must be more than 0"},
        {"negative gap", Settings(100, 100, 10, 10, tsSquare, -1), "must be 0 or more"},
        {"tiny mosaic", Settings(8, 100, 10, 10), "too small for a tile"},
        {"too many", Settings(100000, 100000, 1, 1), "more than"},
        {"a strip", Settings(100, 100, 34, 2), "at most 16 times as long"},
        {"detail", detail, "flow detail 101"},
    };
    const QImage picture = Disc().Picture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowingLayout layout;
        const Status s = LayFlowingTiles(picture, c.settings, layout);
        ASSERT_FALSE(s);
        EXPECT_TRUE(s.message().contains(QLatin1String(c.message))) << s.message().toStdString();
    }
    FlowingLayout layout;
    EXPECT_FALSE(LayFlowingTiles(QImage(), Settings(100, 100, 10, 10), layout));
}

TEST(FlowingLayout, RectanglesAndRoundTilesKeepApartAndNeighboursAreNearAndMutual)
{
    const Disc disc;
    for (const FlowingLayoutSettings& s : {Settings(200, 150, 12, 6), Settings(200, 150, 8, 8, tsRound, 2),
                                           Settings(200, 150, 10, 10, tsSquare, 0)}) {
        SCOPED_TRACE(s.Shape);
        QImage picture = disc.Picture().scaled(200, 150);
        const FlowingLayout layout = Lay(picture, s);
        ASSERT_GT(layout.Tiles.size(), 100u);
        ExpectWholeAndApart(layout);
        EXPECT_GE(MeasureLayout(layout).MinGap, s.Gap - 1e-9);
        const double reach = 1.5 * std::max(s.TileWidth, s.TileHeight);
        for (int i = 0; i < int(layout.Tiles.size()); ++i) {
            EXPECT_EQ(layout.Tiles[size_t(i)].Order, i);
            for (int j : layout.Neighbours[size_t(i)]) {
                const LaidTile& a = layout.Tiles[size_t(i)];
                const LaidTile& b = layout.Tiles[size_t(j)];
                EXPECT_LE(std::hypot(a.X - b.X, a.Y - b.Y), reach + 1e-9);
                const auto& back = layout.Neighbours[size_t(j)];
                EXPECT_TRUE(std::binary_search(back.begin(), back.end(), i));
            }
        }
    }
}

TEST(FlowingLayout, PlainSearchLaysTheSameTiles)
{
    const Disc disc;
    FlowingLayoutSettings s = Settings(disc.Side, disc.Side, 10, 10);
    const FlowingLayout indexed = Lay(disc.Picture(), s);
    s.PlainSearch = true;
    const FlowingLayout plain = Lay(disc.Picture(), s);
    ASSERT_EQ(indexed.Tiles.size(), plain.Tiles.size());
    for (size_t i = 0; i < plain.Tiles.size(); ++i) {
        EXPECT_EQ(indexed.Tiles[i].X, plain.Tiles[i].X);
        EXPECT_EQ(indexed.Tiles[i].Y, plain.Tiles[i].Y);
        EXPECT_EQ(indexed.Tiles[i].AngleDeg, plain.Tiles[i].AngleDeg);
    }
    EXPECT_EQ(indexed.Neighbours, plain.Neighbours);
}

// The same picture and settings lay the same tiles with the same colours
// whatever the number of threads the work is spread over.
TEST(FlowingLayout, TheSameInputLaysTheSameTilesOnAnyNumberOfThreads)
{
    QImage photo(Sample("coffee.png"));
    ASSERT_FALSE(photo.isNull());
    photo = photo.convertToFormat(QImage::Format_RGB32).scaled(300, 300);
    const FlowingLayoutSettings s = Settings(300, 300, 10, 10);
    std::vector<FlowingLayout> layouts;
    std::vector<std::vector<TPixelRec>> colours;
    for (int threads : {1, 2, 7}) {
        WorkerThreadsFor pool(threads);
        layouts.push_back(Lay(photo, s));
        colours.push_back(SampleTileColours(photo, layouts.back()));
    }
    ASSERT_GT(layouts[0].Tiles.size(), 100u);
    for (size_t k = 1; k < layouts.size(); ++k) {
        ASSERT_EQ(layouts[k].Tiles.size(), layouts[0].Tiles.size()) << k;
        for (size_t i = 0; i < layouts[0].Tiles.size(); ++i) {
            const LaidTile& a = layouts[0].Tiles[i];
            const LaidTile& b = layouts[k].Tiles[i];
            ASSERT_TRUE(a.X == b.X && a.Y == b.Y && a.AngleDeg == b.AngleDeg) << "tile " << i;
        }
        ASSERT_EQ(colours[k].size(), colours[0].size());
        for (size_t i = 0; i < colours[0].size(); ++i)
            ASSERT_EQ(0, std::memcmp(&colours[k][i], &colours[0][i], sizeof(TPixelRec))) << "tile " << i;
    }
}

using testsupport::NearestOnLine;
using testsupport::SquareOff;

TEST(FlowingLayout, TilesFollowAGuideLineDrawnAcrossAPlainPicture)
{
    QPolygonF slant, bow;
    slant << QPointF(0, 80) << QPointF(300, 253);
    for (int k = 0; k <= 30; ++k) // a gentle arc from the left side to the right
        bow << QPointF(10 * k, 200 - 90 * std::sin(k / 30.0 * std::numbers::pi));
    QImage plain(300, 300, QImage::Format_RGB32);
    plain.fill(QColor(128, 128, 128));
    for (const QPolygonF& stroke : {slant, bow}) {
        SCOPED_TRACE(stroke.size());
        FlowingLayoutSettings s = Settings(300, 300, 10, 10);
        s.GuideLines = {stroke};
        const FlowingLayout layout = Lay(plain, s);
        ASSERT_FALSE(layout.Edges.empty());
        int near = 0, aligned = 0;
        for (const LaidTile& t : layout.Tiles) {
            const auto [dist, dir] = NearestOnLine(stroke, QPointF(t.X, t.Y));
            if (dist > 10)
                continue;
            ++near;
            aligned += SquareOff(t.AngleDeg, dir) <= 10 ? 1 : 0;
        }
        ASSERT_GT(near, 40);
        EXPECT_GE(double(aligned) / near, 0.9) << aligned << " of " << near;
        EXPECT_GE(MeasureLayout(layout).EdgeAlignment, 0.9);
        ExpectWholeAndApart(layout);
    }
}

// Without the automatic edges the disc's outline is laid over like any
// other part of the picture: the rows run as the border and guide lines say.
TEST(FlowingLayout, WithoutAutomaticEdgesThePicturesOutlinesAreNotFollowed)
{
    const Disc disc;
    FlowingLayoutSettings s = Settings(disc.Side, disc.Side, 10, 10);
    s.AutomaticEdges = false;
    const FlowingLayout layout = Lay(disc.Picture(), s);
    EXPECT_TRUE(layout.Edges.empty());
    const double c = disc.Side / 2;
    int near = 0, tangential = 0;
    for (const LaidTile& t : layout.Tiles) {
        if (std::abs(std::hypot(t.X - c, t.Y - c) - disc.Radius) >= 10)
            continue;
        ++near;
        const double radial = std::atan2(c - t.Y, t.X - c) * 180 / std::numbers::pi;
        tangential += SquareOff(t.AngleDeg, radial + 90) <= 10 ? 1 : 0;
    }
    ASSERT_GT(near, 50);
    EXPECT_LT(double(tangential) / near, 0.5) << tangential << " of " << near;
    ExpectWholeAndApart(layout);

    // A guide line still is followed with them off.
    QPolygonF stroke;
    stroke << QPointF(0, 40) << QPointF(300, 90);
    s.GuideLines = {stroke};
    const FlowingLayout guided = Lay(disc.Picture(), s);
    ASSERT_FALSE(guided.Edges.empty());
    for (const EdgePoint& e : guided.Edges)
        EXPECT_LT(NearestOnLine(stroke, QPointF(e.X, e.Y)).first, 1e-6);
}
