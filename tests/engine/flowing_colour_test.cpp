// The colours of a flowing mosaic: a colour budget of N tiles uses at most
// those N and renders the picture no worse than the N tiles a free matching
// uses most; stock limits are never exceeded and a short tile is spread over
// the laying order instead of running out at its start.
#include "engine/flowing_mosaic.h"

#include "imaging/colour_space.h"
#include "mosaic_fixtures.h"
#include "test_support.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

using namespace pc;

namespace {

// Tiles of 10 mm laid over a colour gradient of 200 x 160 mm, matched from
// twelve solid tiles.
struct Fixture {
    std::unique_ptr<Workspace> Ws = testsupport::NewWorkspace();
    FlowingMosaic Mosaic;
    Fixture()
    {
        testsupport::SetSolidTiles(Ws->WorkingLib,
                                   {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {30, 200, 30}, {30, 30, 200},
                                    {128, 128, 128}, {220, 200, 40}, {40, 200, 200}, {200, 40, 200}, {90, 60, 30},
                                    {250, 150, 150}, {60, 90, 140}},
                                   4, 4);
        const QImage picture = testsupport::gradientImage(200, 160);
        FlowingLayoutSettings s;
        s.Width = 200;
        s.Height = 160;
        s.TileWidth = s.TileHeight = 10;
        EXPECT_TRUE(LayFlowingTiles(picture, s, Mosaic.Layout).ok());
        Mosaic.Sampled = SampleTileColours(picture, Mosaic.Layout);
    }
    TTileLib& Lib() { return Ws->WorkingLib; }
    double MeanError() const
    {
        double sum = 0;
        for (size_t i = 0; i < Mosaic.Tiles.size(); ++i) {
            const TPixelRec& s = Mosaic.Sampled[i];
            const TPixelRec& c = Ws->WorkingLib.Tiles[Mosaic.Tiles[i]].AvgColor;
            sum += DeltaE2000Rgb(s.R, s.G, s.B, c.R, c.G, c.B);
        }
        return sum / double(Mosaic.Tiles.size());
    }
};

} // namespace

TEST(FlowingColour, ABudgetOfNUsesAtMostNTilesAndNoWorseThanTheNMostUsed)
{
    for (const Diffusion dither : {Diffusion::None, Diffusion::FloydSteinberg})
        for (int n : {1, 3, 6}) {
            SCOPED_TRACE(testing::Message() << "budget " << n << ", diffusion " << int(dither));
            Fixture f;
            MatchSettings free;
            free.Dither = Diffusion::None;
            ASSERT_TRUE(MatchFlowingTiles(f.Lib(), free, f.Mosaic).ok());
            std::vector<int> byUse(12);
            std::iota(byUse.begin(), byUse.end(), 0);
            std::stable_sort(byUse.begin(), byUse.end(),
                             [&](int a, int b) { return f.Lib().Tiles[a].UseCount > f.Lib().Tiles[b].UseCount; });
            // The N most used tiles alone, without diffusion: what a budget must at least match.
            for (int t = 0; t < 12; ++t)
                f.Lib().Tiles[t].Enabled = std::find(byUse.begin(), byUse.begin() + n, t) != byUse.begin() + n;
            ASSERT_TRUE(MatchFlowingTiles(f.Lib(), free, f.Mosaic).ok());
            const double mostUsed = f.MeanError();
            for (int t = 0; t < 12; ++t)
                f.Lib().Tiles[t].Enabled = 1;

            MatchSettings budget;
            budget.Dither = dither;
            budget.MaxColors = n;
            QList<int> chosen;
            ASSERT_TRUE(MatchFlowingTiles(f.Lib(), budget, f.Mosaic, &chosen).ok());
            EXPECT_EQ(chosen.size(), n);
            const QSet<int> used(f.Mosaic.Tiles.begin(), f.Mosaic.Tiles.end());
            EXPECT_LE(used.size(), n);
            for (int t : used)
                EXPECT_TRUE(chosen.contains(t)) << "tile " << t << " is not of the budget";
            int counted = 0;
            for (int t = 0; t < 12; ++t)
                counted += f.Lib().Tiles[t].UseCount;
            EXPECT_EQ(counted, int(f.Mosaic.Tiles.size())) << "the use counts follow the tiles";
            if (dither == Diffusion::None)
                EXPECT_LE(f.MeanError(), mostUsed + 1e-9);
        }
}

TEST(FlowingColour, StockIsNeverExceededAndAShortTileIsSpreadOverTheLayingOrder)
{
    Fixture f;
    MatchSettings free;
    ASSERT_TRUE(MatchFlowingTiles(f.Lib(), free, f.Mosaic).ok());
    const int n = int(f.Mosaic.Tiles.size());
    std::vector<int> wanted(12);
    for (int t = 0; t < 12; ++t)
        wanted[size_t(t)] = f.Lib().Tiles[t].UseCount;
    const int most = int(std::max_element(wanted.begin(), wanted.end()) - wanted.begin());
    ASSERT_GE(wanted[size_t(most)], 8);
    std::vector<int> wantedAt; // where the tile is laid without a limit, in laying order
    for (int i = 0; i < n; ++i)
        if (f.Mosaic.Tiles[size_t(i)] == most)
            wantedAt.push_back(i);

    for (const Diffusion dither : {Diffusion::None, Diffusion::FloydSteinberg}) {
        SCOPED_TRACE(int(dither));
        MatchSettings limited;
        limited.Dither = dither;
        limited.Stock = {{most, wanted[size_t(most)] / 4}, {1, 0}, {0, 2}};
        ASSERT_TRUE(MatchFlowingTiles(f.Lib(), limited, f.Mosaic).ok());
        std::vector<int> uses(12, 0), places;
        for (int i = 0; i < n; ++i) {
            ++uses[size_t(f.Mosaic.Tiles[size_t(i)])];
            if (f.Mosaic.Tiles[size_t(i)] == most)
                places.push_back(i);
        }
        for (auto it = limited.Stock.begin(); it != limited.Stock.end(); ++it)
            EXPECT_LE(uses[size_t(it.key())], it.value()) << "tile " << it.key();
        EXPECT_EQ(f.Lib().Tiles[most].UseCount, uses[size_t(most)]);
        // Rationed, the short tile is still laid in the last third of the
        // stretch of the laying order that wants it.
        ASSERT_FALSE(places.empty());
        EXPECT_GT(places.back(), wantedAt[wantedAt.size() * 2 / 3]) << "the short tile ran out early";
    }

    // Too little stock for the tiles: refused, nothing matched anew.
    const std::vector<int32_t> before = f.Mosaic.Tiles;
    MatchSettings shortStock;
    for (int t = 0; t < 12; ++t)
        shortStock.Stock.insert(t, 1);
    const Status refused = MatchFlowingTiles(f.Lib(), shortStock, f.Mosaic);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.message().contains("short")) << refused.message().toStdString();
    EXPECT_EQ(f.Mosaic.Tiles, before);
}
