// The matching choices: each diffusion kernel on a small fixture against
// hand-computed cells, stock limits (never exceeded, a short tile spread over
// the picture, a shortfall refused), the colour budget and the colour error
// figure.
#include "engine/colour_matching.h"

#include "engine/matching.h"
#include "imaging/colour_space.h"
#include "mosaic_fixtures.h"
#include "patterns/pattern.h"

#include <QMap>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>

using namespace pc;
using testsupport::Rgb;

namespace {

// A library of grey tiles: tile i is grey level i.
std::unique_ptr<TTileLib> GreyLevels(int count)
{
    // Because a tile's index is also its grey level, a test can read a cell's Tile straight off as
    // the level that cell was matched at.
    auto lib = std::make_unique<TTileLib>();
    std::vector<Rgb> greys;
    for (int i = 0; i < count; ++i)
        greys.push_back({i, i, i});
    testsupport::SetSolidTiles(*lib, greys, 4, 4);
    return lib;
}

// Lays a cols by rows grid over the state and gives each cell one colour. It calls `colour` once
// per cell, column by column, so a callback that draws random numbers gets them in that order.
// Tile, MatchedTile and the project's pattern are left alone: what an earlier step put there is
// still there afterwards.
void SetGrid(TRenderState& s, int cols, int rows, const std::function<TPixelRec(int c, int r)>& colour)
{
    s.GridCols = cols;
    s.GridRows = rows;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            TCellRec& cell = s.Cell(c, r);
            // Matching adds received error to Work, so the three copies are set together;
            // otherwise a reused state would start with the error of the previous run.
            cell.Sample = cell.Work = cell.SampleCopy = colour(c, r);
        }
}

// An opaque grey. The value is cut to a byte, so callers keep it within 0 to 255.
TPixelRec Grey(int v) { return MakePixel(uint8_t(v), uint8_t(v), uint8_t(v), 255); }

} // namespace

// Runs each kernel under each distance on a grid where a single cell has an error to pass on. The
// table lists the cells that receive a share; the loops also visit the cells it does not list,
// which shows that nothing leaks upwards, backwards or beyond the kernel's reach.
TEST(Diffusion, EveryKernelSendsItsRoundedSharesToTheHandComputedCells)
{
    // Tiles for grey levels 0..191: every cell but one matches exactly and
    // passes nothing on; the cell (2, 1) at 231 takes tile 191 and spreads
    // an error of 40. Shares round half to even (17.5 -> 18, 12.5 -> 12, 2.5 -> 2).
    struct Case {
        const char* Name;
        Diffusion Kernel;
        bool Serpentine;
        std::map<std::pair<int, int>, int> Received; // (c, r) -> grey level after matching
    };
    // The shares are weight / divisor * 40. Jarvis-Judice-Ninke divides by 48: 7 gives 5.83 -> 6,
    // 5 gives 4.17 -> 4, 3 gives 2.5 -> 2 and 1 gives 0.83 -> 1. Sierra divides by 32: 5 gives
    // 6.25 -> 6, 4 gives 5, 3 gives 3.75 -> 4 and 2 gives 2.5 -> 2. Atkinson sends 40 / 8 = 5 to
    // six cells and drops the remaining 10. In the serpentine cases row 1 runs leftwards, so its
    // shares are mirrored about column 2.
    const Case cases[] = {
        {"none", Diffusion::None, false, {}},
        {"floyd-steinberg", Diffusion::FloydSteinberg, false, {{{3, 1}, 18}, {{1, 2}, 8}, {{2, 2}, 12}, {{3, 2}, 2}}},
        {"floyd-steinberg, serpentine (row 1 right to left)",
         Diffusion::FloydSteinberg,
         true,
         {{{1, 1}, 18}, {{3, 2}, 8}, {{2, 2}, 12}, {{1, 2}, 2}}},
        {"jarvis-judice-ninke",
         Diffusion::JarvisJudiceNinke,
         false,
         {{{3, 1}, 6}, {{4, 1}, 4}, {{0, 2}, 2}, {{1, 2}, 4}, {{2, 2}, 6}, {{3, 2}, 4}, {{4, 2}, 2},
          {{0, 3}, 1}, {{1, 3}, 2}, {{2, 3}, 4}, {{3, 3}, 2}, {{4, 3}, 1}}},
        {"sierra",
         Diffusion::Sierra,
         false,
         {{{3, 1}, 6}, {{4, 1}, 4}, {{0, 2}, 2}, {{1, 2}, 5}, {{2, 2}, 6}, {{3, 2}, 5}, {{4, 2}, 2},
          {{1, 3}, 2}, {{2, 3}, 4}, {{3, 3}, 2}}},
        {"atkinson",
         Diffusion::Atkinson,
         false,
         {{{3, 1}, 5}, {{4, 1}, 5}, {{1, 2}, 5}, {{2, 2}, 5}, {{3, 2}, 5}, {{2, 3}, 5}}},
        {"atkinson, serpentine",
         Diffusion::Atkinson,
         true,
         {{{1, 1}, 5}, {{0, 1}, 5}, {{3, 2}, 5}, {{2, 2}, 5}, {{1, 2}, 5}, {{2, 3}, 5}}},
    };
    // Stopping at 191 is what creates the error: 231 has no tile of its own, while the shares, 18
    // at most, do have one and so end the spreading there.
    auto lib = GreyLevels(192);
    auto state = std::make_unique<TRenderState>();
    for (const Case& k : cases)
        for (ColourDistance d : {ColourDistance::Rgb, ColourDistance::Oklab, ColourDistance::Ciede2000}) {
            // Column 2 of 5 and row 1 of 4 leave two cells on either side and two rows below, just
            // enough for the widest kernels in the table. On a smaller grid some shares would fall
            // off the edge and go unchecked.
            SetGrid(*state, 5, 4, [](int c, int r) { return Grey(c == 2 && r == 1 ? 231 : 0); });
            MatchSettings s;
            s.Distance = d;
            s.Dither = k.Kernel;
            s.Serpentine = k.Serpentine;
            // The library is shared by all the cases, so the counts of the previous one are
            // cleared first.
            ResetUseCounts(*lib);
            MatchCellsWith(*state, *lib, s);
            for (int c = 0; c < 5; ++c)
                for (int r = 0; r < 4; ++r) {
                    const TCellRec& cell = state->Cell(c, r);
                    const auto it = k.Received.find({c, r});
                    // The source cell shows the brightest tile, 191; a cell missing from the table
                    // must still be black, tile 0.
                    const int expected = c == 2 && r == 1 ? 191 : (it == k.Received.end() ? 0 : it->second);
                    EXPECT_EQ(cell.Tile, expected) << k.Name << ", " << DistanceName(d).toStdString() << ", cell "
                                                   << c << "," << r;
                    EXPECT_EQ(cell.MatchedTile, cell.Tile);
                    // Work holds the sample plus the error received, not the colour of the tile
                    // chosen. The source cell therefore stays at 231 although it shows 191, and a
                    // receiver holds exactly its rounded share.
                    const int work = c == 2 && r == 1 ? 231 : expected;
                    EXPECT_EQ(cell.Work, Grey(work)) << k.Name << ", cell " << c << "," << r;
                }
        }
}

// Checks the kernel tables themselves, without matching. Weights that add up to the divisor hand
// on the whole error; Atkinson's add up to 6, and None has no shares, so its divisor is not looked
// at.
TEST(Diffusion, KernelsPassOnTheirWholeShareButAtkinsonsThreeQuarters)
{
    for (Diffusion d : {Diffusion::FloydSteinberg, Diffusion::JarvisJudiceNinke, Diffusion::Sierra,
                        Diffusion::Atkinson, Diffusion::None}) {
        const DiffusionKernel k = KernelOf(d);
        int sum = 0;
        for (const KernelShare& s : k.Shares) {
            sum += s.Weight;
            // A share may go to the left only on a row below, because the cells to the left on the
            // same row are already matched. The tables are written for a row that runs left to
            // right; the serpentine cases above show them mirrored.
            EXPECT_TRUE(s.Dy > 0 || s.Dx > 0) << "a share must go to a cell not yet matched";
        }
        const int expected = d == Diffusion::Atkinson ? 6 : d == Diffusion::None ? 0 : k.Divisor;
        EXPECT_EQ(sum, expected) << DiffusionName(d).toStdString();
    }
}

TEST(Stock, ATileInShortSupplyIsSpreadOverThePictureAndNeverExceeded)
{
    // A uniform picture whose nearest tile has stock for half the cells.
    auto lib = std::make_unique<TTileLib>();
    // Tile 1 is exactly the picture's grey, tiles 0 and 2 lie 8 levels to either side as
    // substitutes, and tile 3 is the green with no stock.
    testsupport::SetSolidTiles(*lib, {{120, 120, 120}, {128, 128, 128}, {136, 136, 136}, {20, 200, 20}}, 4, 4);
    auto state = std::make_unique<TRenderState>();
    const int cols = 30, rows = 40;
    for (ColourDistance d : {ColourDistance::Rgb, ColourDistance::Oklab, ColourDistance::Ciede2000})
        for (Diffusion k : {Diffusion::FloydSteinberg, Diffusion::None, Diffusion::Atkinson})
            for (bool serpentine : {false, true}) {
                SetGrid(*state, cols, rows, [](int, int) { return Grey(128); });
                MatchSettings s;
                s.Distance = d;
                s.Dither = k;
                s.Serpentine = serpentine;
                // Tiles 0 and 2 have no entry and so are unlimited. Tile 1 may fill 600 of the
                // 1200 cells. Handing it out first come, first served would use it up in the top
                // 20 rows of 30 cells and leave none for the bottom half, which is what the top
                // and bottom counts below would reveal.
                s.Stock = {{1, cols * rows / 2}, {3, 0}};
                ResetUseCounts(*lib);
                ASSERT_TRUE(MatchWithSettings(*state, *lib, s).ok());
                const std::string what = DistanceName(d).toStdString() + ", " + DiffusionName(k).toStdString() +
                                         (serpentine ? ", serpentine" : "");
                int top = 0, bottom = 0;
                for (int c = 0; c < cols; ++c)
                    for (int r = 0; r < rows; ++r)
                        if (state->Cell(c, r).Tile == 1)
                            ++(r < rows / 2 ? top : bottom);
                EXPECT_LE(top + bottom, cols * rows / 2) << what;
                // Evaluated from left to right in integers: 600 * 9 / 10 = 540. So between 540 and
                // 600 cells must show the tile, and if all 600 do, each half of the picture must
                // hold at least 210 of them.
                EXPECT_GE(top + bottom, cols * rows / 2 * 9 / 10) << what << ": the short tile is used up";
                EXPECT_GE(top, (top + bottom) * 35 / 100) << what;
                EXPECT_GE(bottom, (top + bottom) * 35 / 100) << what;
                // The count kept in the library must agree with the cells themselves, since the
                // stock limit is about tiles really placed.
                EXPECT_EQ(lib->Tiles[1].UseCount, top + bottom);
                EXPECT_EQ(lib->Tiles[3].UseCount, 0) << what << ": a stock of 0 is never used";
            }
}

// Twelve rounds with random tiles, grid sizes and stocks. Each tile gets a stock entry, so none is
// unlimited and the total is a hard limit on the cells that can be filled.
TEST(Stock, RandomStocksAreNeverExceeded)
{
    // The fixed seed makes the rounds repeatable with a given standard library. The draws follow
    // one another, so adding or moving a call to `any` changes the data of everything after it.
    std::mt19937 rng(4242);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto state = std::make_unique<TRenderState>();
    auto lib = std::make_unique<TTileLib>();
    for (int round = 0; round < 12; ++round) {
        std::vector<Rgb> colours;
        const int n = any(2, 40);
        for (int i = 0; i < n; ++i)
            colours.push_back({any(0, 255), any(0, 255), any(0, 255)});
        testsupport::SetSolidTiles(*lib, colours, 4, 4);
        const int cols = any(1, 40), rows = any(1, 30);
        SetGrid(*state, cols, rows, [&](int c, int r) {
            // The ranges stay within a byte: at most 39 * 6 + 20 = 254 for red and 29 * 8 = 232
            // for green.
            return MakePixel(uint8_t(c * 6 + any(0, 20)), uint8_t(r * 8), uint8_t(any(0, 255)), 255);
        });
        MatchSettings s;
        // The casts rely on the enumerators being numbered from 0, three distances and five
        // kernels. Cycling with different periods pairs them differently from round to round.
        s.Distance = ColourDistance(round % 3);
        s.Dither = Diffusion(round % 5);
        s.Serpentine = round % 2 == 1;
        int total = 0;
        for (int t = 0; t < n; ++t) {
            const int stock = any(0, cols * rows / 3 + 1);
            s.Stock.insert(t, stock);
            total += stock;
        }
        // Tops up the last tile so that the total equals the number of cells. For a 10 by 10 grid
        // with stocks adding up to 70, it gets 30 more; then there is no slack at all, and each
        // tile has to be used to its last piece. A total above the cell count is left as it is.
        if (total < cols * rows) // enough in all, some tiles short
            s.Stock[n - 1] += cols * rows - total;
        ResetUseCounts(*lib);
        ASSERT_TRUE(MatchWithSettings(*state, *lib, s).ok());
        int used = 0;
        for (int t = 0; t < n; ++t) {
            EXPECT_LE(lib->Tiles[t].UseCount, s.Stock[t]) << "round " << round << ", tile " << t;
            used += lib->Tiles[t].UseCount;
        }
        // Together with the limits above, this shows that each cell was given a tile of the
        // library and counted once.
        EXPECT_EQ(used, cols * rows);
    }
}

// The 20 by 20 grid has 400 cells. The enabled tiles have 100 + 150 = 250 in stock, so 150 are
// missing; the 1000 of the disabled tile would hide the shortfall if they were counted.
TEST(Stock, AStockShortOfTheCellsIsRefusedWithTheShortfallAndNothingChanges)
{
    auto lib = std::make_unique<TTileLib>();
    testsupport::SetSolidTiles(*lib, {{0, 0, 0}, {255, 255, 255}, {90, 90, 90}}, 4, 4);
    lib->Tiles[2].Enabled = 0; // a disabled tile's stock does not count
    auto state = std::make_unique<TRenderState>();
    SetGrid(*state, 20, 20, [](int c, int) { return Grey(c * 10); });
    // A tile number that is not in this library of three. It must survive the refused call, which
    // shows that the check comes before any cell is written.
    state->Cell(0, 0).Tile = 77;
    MatchSettings s;
    s.Stock = {{0, 100}, {1, 150}, {2, 1000}};
    const Status refused = MatchWithSettings(*state, *lib, s);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.message().contains("150 tiles short")) << refused.message().toStdString();
    EXPECT_TRUE(refused.message().contains("400 cells")) << refused.message().toStdString();
    EXPECT_EQ(state->Cell(0, 0).Tile, 77);
    EXPECT_EQ(lib->Tiles[0].UseCount, 0);

    EXPECT_EQ(StockShortfall(*lib, s.Stock, 400), 150);
    // The boundary: 250 tiles for 250 cells is just enough, and the result is 0.
    EXPECT_EQ(StockShortfall(*lib, s.Stock, 250), 0);
    // Taking the entry out lifts the limit, whereas an entry of 0 would forbid the tile.
    s.Stock.remove(1); // an unlimited tile covers any shortfall
    EXPECT_EQ(StockShortfall(*lib, s.Stock, 400), 0);
    EXPECT_TRUE(MatchWithSettings(*state, *lib, s).ok());
}

// Runs budgets from a single tile to more than the library holds. Of the 60 tiles, tile 5 is
// disabled and tile 7 has a stock of 0, so budgets of 59 and 200 can list no more than 58.
TEST(ColourBudget, NeverUsesMoreThanNTilesAndListsThem)
{
    std::mt19937 rng(99);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto lib = std::make_unique<TTileLib>();
    std::vector<Rgb> colours;
    for (int i = 0; i < 60; ++i)
        colours.push_back({any(0, 255), any(0, 255), any(0, 255)});
    testsupport::SetSolidTiles(*lib, colours, 4, 4);
    lib->Tiles[5].Enabled = 0;
    auto state = std::make_unique<TRenderState>();
    SetGrid(*state, 40, 30, [&](int c, int r) {
        return MakePixel(uint8_t(c * 6), uint8_t(r * 8), uint8_t((c + r) * 3 + any(0, 30)), 255);
    });
    for (ColourDistance d : {ColourDistance::Rgb, ColourDistance::Oklab, ColourDistance::Ciede2000})
        for (int n : {1, 4, 12, 59, 200}) {
            MatchSettings s;
            s.Distance = d;
            s.MaxColors = n;
            s.Stock = {{7, 0}};
            MatchReport report;
            ResetUseCounts(*lib);
            ASSERT_TRUE(MatchWithSettings(*state, *lib, s, &report).ok());
            // The set drops duplicates, so comparing its size with the budget also proves that the
            // report lists no tile twice.
            const std::set<int> chosen(report.BudgetTiles.begin(), report.BudgetTiles.end());
            EXPECT_EQ(int(chosen.size()), std::min(n, 58)) << "58 tiles are enabled and in stock";
            EXPECT_FALSE(chosen.count(5)) << "a disabled tile is never chosen";
            EXPECT_FALSE(chosen.count(7)) << "a tile out of stock is never chosen";
            std::set<int> used;
            for (int c = 0; c < 40; ++c)
                for (int r = 0; r < 30; ++r)
                    used.insert(state->Cell(c, r).Tile);
            // The report gives the tiles that were allowed. The picture may show fewer of them, so
            // the cells are checked for being within the list, not for using it up.
            EXPECT_LE(int(used.size()), n);
            for (int t : used)
                EXPECT_TRUE(chosen.count(t)) << "tile " << t << " is outside the budget";
        }
}

TEST(ColourBudget, ThreeColourPictureGetsItsThreeTiles)
{
    // The greedy start takes the grey in between first (it alone serves the
    // three colours best); the k-medoids refinement then gives the blue
    // cells their own tile in its place.
    auto lib = std::make_unique<TTileLib>();
    testsupport::SetSolidTiles(*lib, {{128, 128, 128}, {250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {0, 0, 0}}, 4,
                               4);
    auto state = std::make_unique<TRenderState>();
    // Each of the three colours fills 10 columns of 10 rows, 100 cells, so none outweighs the
    // others.
    SetGrid(*state, 30, 10, [](int c, int) {
        return c < 10 ? MakePixel(255, 0, 0, 255) : c < 20 ? MakePixel(0, 255, 0, 255) : MakePixel(0, 0, 255, 255);
    });
    for (ColourDistance d : {ColourDistance::Rgb, ColourDistance::Oklab, ColourDistance::Ciede2000}) {
        MatchSettings s;
        s.Distance = d;
        s.Dither = Diffusion::None;
        s.MaxColors = 3;
        // The lists are compared in order, so the chosen tiles must come back by ascending index.
        // The brackets around QList<int>{...} keep its commas from being read as separators of the
        // macro's arguments.
        EXPECT_EQ(ChooseBudgetTiles(*state, *lib, s), (QList<int>{1, 2, 3})) << DistanceName(d).toStdString();
    }
}

// Compares the budget search with an exhaustive one. With 11 tiles there are 55, 165 and 330 sets
// of 2, 3 and 4 tiles, few enough to add up the error of each over the 288 cells.
TEST(ColourBudget, FindsTheBestSetWithoutDiffusion)
{
    // Small libraries, so that every set of N tiles can be tried: without
    // diffusion a cell shows its nearest chosen tile, and the budget must
    // find a set whose sum of errors is the least of all (a search stuck
    // in a local optimum of single exchanges shows here as a larger sum).
    // The pictures are clusters of colours of different weights; on these
    // three, exchanging one tile at a time from the greedy choice or from
    // the most used tiles ends above the least sum.
    for (uint32_t seed : {6u, 143u, 350u}) {
        std::mt19937 rng(seed);
        auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int m = 11;
        std::vector<Rgb> colours;
        for (int i = 0; i < m; ++i)
            colours.push_back({any(0, 255), any(0, 255), any(0, 255)});
        auto lib = std::make_unique<TTileLib>();
        testsupport::SetSolidTiles(*lib, colours, 4, 4);
        std::vector<Rgb> centres;
        for (int i = 0; i < 6; ++i)
            centres.push_back({any(0, 255), any(0, 255), any(0, 255)});
        auto state = std::make_unique<TRenderState>();
        SetGrid(*state, 24, 12, [&](int c, int) {
            // Gives the clusters their weights. Of the 24 columns, 12 go to centre 0 by c % 7 < 3,
            // and 3 more (6, 12 and 18) by c % 6, so it gets 15; centres 1 to 5 get 2, 1, 1, 2 and
            // 3 columns.
            const Rgb& k = centres[size_t(c % 7 < 3 ? 0 : c % 6)];
            // The clamp comes before the cast: 250 + 25 would otherwise wrap round to 19, a dark
            // value in a bright cluster.
            auto near = [&](int v) { return uint8_t(std::clamp(v + any(-25, 25), 0, 255)); };
            return MakePixel(near(k.R), near(k.G), near(k.B), 255);
        });
        std::vector<LabColour> tileLab;
        for (const Rgb& t : colours)
            tileLab.push_back(LabFromRgb(uint8_t(t.R), uint8_t(t.G), uint8_t(t.B)));
        // The error of a set, worked out apart from the matching: for each cell the CIEDE2000
        // distance from its Sample to the nearest tile of the set, added up. It reads Sample and
        // not Work, so it does not depend on any rendering.
        auto sum = [&](const std::vector<int>& set) {
            double total = 0;
            for (int c = 0; c < 24; ++c)
                for (int r = 0; r < 12; ++r) {
                    const TPixelRec& p = state->Cell(c, r).Sample;
                    const LabColour lab = LabFromRgb(p.R, p.G, p.B);
                    double best = std::numeric_limits<double>::infinity();
                    for (int t : set)
                        best = std::min(best, DeltaE2000(lab, tileLab[size_t(t)]));
                    total += best;
                }
            return total;
        };
        for (int n : {2, 3, 4}) {
            double least = std::numeric_limits<double>::infinity();
            // Each mask is one subset of the library, with bit t standing for tile t; the masks
            // that do not have exactly n bits are skipped.
            for (int mask = 0; mask < (1 << m); ++mask) {
                if (__builtin_popcount(unsigned(mask)) != n)
                    continue;
                std::vector<int> set;
                for (int t = 0; t < m; ++t)
                    if (mask & (1 << t))
                        set.push_back(t);
                least = std::min(least, sum(set));
            }
            MatchSettings s;
            // The distance has to be the one `sum` uses, and diffusion has to be off, or the
            // search would be judged by a different measure from the one it minimises.
            s.Distance = ColourDistance::Ciede2000;
            s.Dither = Diffusion::None;
            s.MaxColors = n;
            const QList<int> chosen = ChooseBudgetTiles(*state, *lib, s);
            ASSERT_EQ(chosen.size(), n);
            // Compares the sums, not the sets, since two different sets may tie for the least. The
            // tolerance is a millionth of the sum, for rounding.
            EXPECT_NEAR(sum(std::vector<int>(chosen.begin(), chosen.end())), least, 1e-6 * least)
                << "seed " << seed << ", N = " << n;
        }
    }
}

TEST(ColourBudget, BeatsTheMostUsedTilesWhereTheyLeaveAColourOut)
{
    // Ten cells of grey 100, nine of grey 120, eight of white. An
    // unrestricted rendering uses the three tiles 10, 9 and 8 times, so the
    // two most used leave the white cells on grey 120; the budget keeps
    // white and moves the nine cells of grey 120 to grey 100 instead.
    auto lib = std::make_unique<TTileLib>();
    testsupport::SetSolidTiles(*lib, {{100, 100, 100}, {120, 120, 120}, {255, 255, 255}, {200, 0, 0}}, 4, 4);
    auto state = std::make_unique<TRenderState>();
    // Matching with diffusion alters Work, so the grid is filled afresh before each rendering that
    // is compared.
    auto fill = [&] {
        SetGrid(*state, 27, 1, [](int c, int) { return c < 10 ? Grey(100) : c < 19 ? Grey(120) : Grey(255); });
    };
    fill();
    for (ColourDistance d : {ColourDistance::Rgb, ColourDistance::Oklab, ColourDistance::Ciede2000})
        for (Diffusion dither : {Diffusion::None, Diffusion::FloydSteinberg}) {
            MatchSettings s;
            s.Distance = d;
            s.Dither = dither;
            s.MaxColors = 2;
            const std::string what = DistanceName(d).toStdString() + ", " + DiffusionName(dither).toStdString();
            // Without diffusion, {0, 2} leaves nine cells wrong by 20 levels, while {0, 1} leaves
            // eight white cells wrong by 135.
            EXPECT_EQ(ChooseBudgetTiles(*state, *lib, s), (QList<int>{0, 2})) << what;
            MatchReport chosen;
            fill();
            ASSERT_TRUE(MatchWithSettings(*state, *lib, s, &chosen).ok());
            // The naive choice, rendered alike.
            std::vector<uint8_t> naive(kMaxTiles, 0);
            // The mask has one entry per tile index and allows tiles 0 and 1, the two most used.
            // MaxColors goes back to 0, no budget, so that the mask alone limits the choice.
            naive[0] = naive[1] = 1;
            s.MaxColors = 0;
            fill();
            MatchCellsWith(*state, *lib, s, &naive);
            // The report holds the error of the first rendering, taken before the grid was
            // refilled; MeasureColourError reads the cells as they are now, which is the naive
            // rendering.
            EXPECT_LT(chosen.Error.Mean, MeasureColourError(*state, *lib).Mean) << what;
        }
}

// Sets the tiles by hand, so the error figures are checked without any matching. With 20 cells the
// 95th percentile by nearest rank is the 19th smallest error, since 0.95 * 20 = 19.
TEST(ColourError, MeanAndNearestRankPercentileOfTheShownTiles)
{
    auto lib = std::make_unique<TTileLib>();
    testsupport::SetSolidTiles(*lib, {{50, 50, 50}, {200, 40, 40}}, 4, 4);
    auto state = std::make_unique<TRenderState>();
    SetGrid(*state, 10, 2, [](int, int) { return Grey(50); });
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 2; ++r)
            state->Cell(c, r).Tile = state->Cell(c, r).MatchedTile = 0;
    EXPECT_EQ(MeasureColourError(*state, *lib).Mean, 0.0);

    // Two cells painted by hand with tile 1: 20 cells, ranks 19 and 20 are theirs.
    const double d = DeltaE2000Rgb(50, 50, 50, 200, 40, 40);
    // Tile alone is changed and MatchedTile stays 0, so the figures have to come from the tile
    // shown.
    state->Cell(3, 1).Tile = 1;
    state->Cell(7, 0).Tile = 1;
    const ColourError e = MeasureColourError(*state, *lib);
    EXPECT_EQ(e.Cells, 20);
    // Two cells of error d and 18 of error 0 give a mean of 2d / 20.
    EXPECT_NEAR(e.Mean, d / 10, 1e-12);
    EXPECT_EQ(e.P95, d);
    // With one wrong cell left, its error has rank 20 and rank 19 is 0.
    state->Cell(3, 1).Tile = 0;
    EXPECT_EQ(MeasureColourError(*state, *lib).P95, 0.0) << "one cell in 20 is above the 95th percentile";
    // Both figures are rounded to two decimals, 7.8951 -> 7.90, and the number of cells does not
    // appear in the text.
    EXPECT_EQ(ColourErrorText({26245, 3.2149, 7.8951}), "colour error: mean 3.21, 95% 7.90 (CIEDE2000)");
}

// Goes through the listed names, so a name added to a list is covered without a change here. The
// literal lists further down fix the spelling and the order.
TEST(MatchSettings, NamesRoundTripAndUnknownNamesAreRefused)
{
    for (const QString& n : DistanceNames()) {
        ColourDistance d{};
        ASSERT_TRUE(DistanceFromName(n, d));
        EXPECT_EQ(DistanceName(d), n);
    }
    for (const QString& n : DiffusionNames()) {
        Diffusion d{};
        ASSERT_TRUE(DiffusionFromName(n, d));
        EXPECT_EQ(DiffusionName(d), n);
    }
    ColourDistance d = ColourDistance::Oklab;
    EXPECT_FALSE(DistanceFromName("lab", d));
    // A refused name leaves the caller's value as it was.
    EXPECT_EQ(d, ColourDistance::Oklab);
    EXPECT_EQ(DistanceNames(), (QStringList{"rgb", "oklab", "ciede2000"}));
    EXPECT_EQ(DiffusionNames(), (QStringList{"floyd-steinberg", "none", "jarvis-judice-ninke", "sierra", "atkinson"}));
    EXPECT_TRUE(MatchSettings().IsDefault());
}

namespace {

// A state whose cells all show tile `tile(c, r)` over the sampled colour `sample`.
void ShowTiles(TRenderState& s, int cols, int rows, TPixelRec sample, const std::function<int(int c, int r)>& tile)
{
    // The grid goes first and the tiles second, because SetGrid does not set them. Tile and
    // MatchedTile get the same value, as they have after a matching.
    SetGrid(s, cols, rows, [&](int, int) { return sample; });
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            s.Cell(c, r).Tile = s.Cell(c, r).MatchedTile = tile(c, r);
}

// The share of white tiles over a grid matched with black and white tiles.
double WhiteShare(const TRenderState& s, int cols, int rows)
{
    // Tile 1 has to be the white one, so the library must be set up as black, then white.
    int white = 0;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            white += s.Cell(c, r).Tile == 1 ? 1 : 0;
    return double(white) / (cols * rows);
}

} // namespace

// Checks the two figures against each other. The mean of L* 0 and 100 is 50, while the mean of
// light 0 and 1 is 0.5, which is a much lighter grey in sRGB. Each sample therefore fits one
// figure closely and misses the other by more than 10; a mix-up of the two spaces would fail on
// both.
TEST(BlurredError, MixesTheTilesInCielabAndInLinearLight)
{
    // A checkerboard of black and white tiles blurs to L* 50 in CIELAB
    // (sRGB grey 119) and to half the light in linear light (sRGB grey 188).
    auto lib = std::make_unique<TTileLib>();
    testsupport::SetSolidTiles(*lib, {{0, 0, 0}, {255, 255, 255}}, 4, 4);
    auto state = std::make_unique<TRenderState>();
    const auto checker = [](int c, int r) { return (c + r) % 2; };
    ShowTiles(*state, 40, 30, Grey(119), checker);
    const BlurredError darker = MeasureBlurredError(*state, *lib);
    ShowTiles(*state, 40, 30, Grey(188), checker);
    const BlurredError lighter = MeasureBlurredError(*state, *lib);
    EXPECT_LT(darker.Lab, 1.0);
    EXPECT_GT(darker.Linear, 10.0);
    EXPECT_LT(lighter.Linear, 1.0);
    EXPECT_GT(lighter.Lab, 10.0);

    // Tiles of exactly the sampled colours: nothing to see.
    testsupport::SetSolidTiles(*lib, {{119, 119, 119}, {200, 30, 60}}, 4, 4);
    SetGrid(*state, 12, 9, [](int c, int r) { return (c * r) % 3 ? Grey(119) : MakePixel(200, 30, 60, 255); });
    // The condition repeats the one that set the samples, so each cell shows a tile of exactly its
    // own colour and both blurred pictures are the same up to rounding.
    for (int c = 0; c < 12; ++c)
        for (int r = 0; r < 9; ++r)
            state->Cell(c, r).Tile = (c * r) % 3 ? 0 : 1;
    const BlurredError exact = MeasureBlurredError(*state, *lib);
    EXPECT_NEAR(exact.Lab, 0.0, 1e-9);
    EXPECT_NEAR(exact.Linear, 0.0, 1e-9);
}

TEST(BlurredError, CellsLieWhereThePatternPutsThem)
{
    // Columns of black and white tiles under a uniform grey: on the plain
    // grid the columns stay apart in the blur (sigma 1), shifted by half a
    // cell every second row (brick) they mix better. A pattern that moves
    // the whole grid by one cell changes nothing.
    auto lib = std::make_unique<TTileLib>();
    testsupport::SetSolidTiles(*lib, {{0, 0, 0}, {255, 255, 255}}, 4, 4);
    auto state = std::make_unique<TRenderState>();
    // The stripes are two columns wide: 0 and 1 black, 2 and 3 white, and so on. The tiles stay
    // put through the next three measurements while the pattern alone changes, so any difference
    // comes from where the cells lie.
    ShowTiles(*state, 30, 20, Grey(119), [](int c, int) { return (c / 2) % 2; });
    state->CurrentProject.Pattern = DefaultPattern();
    const BlurredError plain = MeasureBlurredError(*state, *lib);

    TPatternRec brick = DefaultPattern();
    brick.PeriodRows = 2;
    // The second row starts as a copy of the first, so that the offset is the one thing that sets
    // them apart. In odd rows the black pair of columns 0 and 1 then lies over 1 and 2.
    brick.Cells[1][0] = brick.Cells[0][0];
    brick.Cells[1][0].OffsetX = 1.0; // odd rows one cell to the right: the stripes interleave
    state->CurrentProject.Pattern = brick;
    const BlurredError shifted = MeasureBlurredError(*state, *lib);
    EXPECT_LT(shifted.Lab, plain.Lab * 0.8);

    TPatternRec moved = DefaultPattern();
    // This pattern has a single cell that repeats, so its offset moves the whole grid and the
    // distances between cells stay the same.
    moved.Cells[0][0].OffsetX = 1.0;
    moved.Cells[0][0].OffsetY = -2.0;
    state->CurrentProject.Pattern = moved;
    const BlurredError same = MeasureBlurredError(*state, *lib);
    EXPECT_NEAR(same.Lab, plain.Lab, 1e-9);
    EXPECT_NEAR(same.Linear, plain.Linear, 1e-9);

    // Rows 0.75 cells apart (a honeycomb): closer rows blur into each other more.
    ShowTiles(*state, 30, 20, Grey(119), [](int, int r) { return r % 2; });
    // The moved pattern is still set, as ShowTiles leaves the project alone; the plain one is put
    // back to give the figure to compare with.
    state->CurrentProject.Pattern = DefaultPattern();
    const double apart = MeasureBlurredError(*state, *lib).Lab;
    TPatternRec honeycomb = DefaultPattern();
    honeycomb.Cells[0][0].ScaleY = 0.75;
    state->CurrentProject.Pattern = honeycomb;
    EXPECT_LT(MeasureBlurredError(*state, *lib).Lab, apart);
}

// Measures diffusion by its result over 2400 cells: the share of white tiles has to settle at the
// value of the grey in the chosen space. The second half turns to the strength, with a library in
// which the tile index is the level received.
TEST(Diffusion, TheSpaceAndStrengthDecideHowMuchErrorTravels)
{
    // A uniform grey over black and white tiles: diffusion makes the share
    // of white the grey's value in the space the error is spread in.
    auto lib = std::make_unique<TTileLib>();
    testsupport::SetSolidTiles(*lib, {{0, 0, 0}, {255, 255, 255}}, 4, 4);
    auto state = std::make_unique<TRenderState>();
    const int grey = 188;
    struct Case {
        DiffusionSpace Space;
        double White;
    };
    // For grey 188 the expected shares are about 0.737 in sRGB, 0.503 in linear light and 0.762 in
    // L*. The tolerance of 0.02 is 48 cells of the 2400.
    const Case cases[] = {
        {DiffusionSpace::Srgb, grey / 255.0},
        {DiffusionSpace::Linear, SrgbToLinear(uint8_t(grey))},
        {DiffusionSpace::Lab, LabFromRgb(uint8_t(grey), uint8_t(grey), uint8_t(grey)).L / 100},
    };
    for (const Case& k : cases)
        for (Diffusion kernel : {Diffusion::FloydSteinberg, Diffusion::JarvisJudiceNinke}) {
            SetGrid(*state, 60, 40, [&](int, int) { return Grey(grey); });
            MatchSettings s;
            s.Dither = kernel;
            s.DiffuseIn = k.Space;
            MatchCellsWith(*state, *lib, s);
            EXPECT_NEAR(WhiteShare(*state, 60, 40), k.White, 0.02) << DiffusionSpaceName(k.Space).toStdString();
        }

    // Strength 0 spreads nothing, as no diffusion; half the strength sends half the rounded share.
    auto greys = GreyLevels(192);
    for (DiffusionSpace space : {DiffusionSpace::Srgb, DiffusionSpace::Linear, DiffusionSpace::Lab}) {
        MatchSettings s;
        s.DiffuseIn = space;
        s.Strength = 0;
        // With nothing passed on, each cell takes the tile of its own level, or 191 where the
        // level is higher: cell (6, 0) is 222 and shows 191.
        SetGrid(*state, 7, 5, [](int c, int r) { return Grey((c * 37 + r * 11) % 256); });
        MatchCellsWith(*state, *greys, s);
        for (int c = 0; c < 7; ++c)
            for (int r = 0; r < 5; ++r)
                EXPECT_EQ(state->Cell(c, r).Tile, std::min(191, (c * 37 + r * 11) % 256));
    }
    // The kernel is left at its default, Floyd-Steinberg, whose sixteenths are worked out below.
    // The four shares, 9 + 4 + 6 + 1, add up to the 20 that half strength lets through.
    MatchSettings half;
    half.Strength = 50;
    SetGrid(*state, 5, 4, [](int c, int r) { return Grey(c == 2 && r == 1 ? 231 : 0); });
    MatchCellsWith(*state, *greys, half);
    // An error of 40: 7/16 of 20 = 8.75 -> 9, 3/16 -> 3.75 -> 4, 5/16 -> 6.25 -> 6, 1/16 -> 1.25 -> 1.
    EXPECT_EQ(state->Cell(3, 1).Tile, 9);
    EXPECT_EQ(state->Cell(1, 2).Tile, 4);
    EXPECT_EQ(state->Cell(2, 2).Tile, 6);
    EXPECT_EQ(state->Cell(3, 2).Tile, 1);
}

// Renders the same picture through MatchCells and through MatchCellsWith with the default settings
// spelled out, and requires equal results cell by cell.
TEST(Diffusion, SrgbAtFullStrengthIsTheOriginalMatching)
{
    std::mt19937 rng(5);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto lib = std::make_unique<TTileLib>();
    std::vector<Rgb> colours;
    for (int i = 0; i < 40; ++i)
        colours.push_back({any(0, 255), any(0, 255), any(0, 255)});
    testsupport::SetSolidTiles(*lib, colours, 4, 4);
    auto fast = std::make_unique<TRenderState>(), named = std::make_unique<TRenderState>();
    auto fill = [&](TRenderState& s) {
        // A new generator with the same seed on each call gives both states the same pixels;
        // drawing from the shared `rng` would give them different ones.
        std::mt19937 pixels(11);
        SetGrid(s, 33, 21, [&](int, int) {
            return MakePixel(uint8_t(pixels() % 256), uint8_t(pixels() % 256), uint8_t(pixels() % 256), 255);
        });
    };
    fill(*fast);
    fill(*named);
    MatchCells(*fast, *lib);
    MatchSettings s;
    s.DiffuseIn = DiffusionSpace::Srgb;
    s.Strength = 100;
    ASSERT_TRUE(s.IsDefault());
    MatchCellsWith(*named, *lib, s, nullptr, true);
    for (int c = 0; c < 33; ++c)
        for (int r = 0; r < 21; ++r) {
            ASSERT_EQ(named->Cell(c, r).Tile, fast->Cell(c, r).Tile) << c << "," << r;
            // Comparing Work as well catches a difference in the error passed on even where both
            // states happen to pick the same tile. ASSERT stops at the first mismatch, because a
            // single one spreads to the cells after it.
            ASSERT_EQ(named->Cell(c, r).Work, fast->Cell(c, r).Work) << c << "," << r;
        }
}

TEST(ColourBudget, KeepsTheRedOfARedMotorcycleAndBeatsTheMostUsedTiles)
{
    // A red shape on a grey ground of many shades, and a library of greys,
    // reds and a few other colours: the most used tiles are greys, but a
    // dithered rendering needs a red among them.
    auto lib = std::make_unique<TTileLib>();
    // The library has 12 greys (tiles 0 to 11), three reds (12 to 14), a blue and a green: 17
    // tiles, more than the largest budget of 12.
    std::vector<Rgb> colours;
    for (int v = 20; v <= 240; v += 20)
        colours.push_back({v, v, v});
    for (int v : {120, 170, 220})
        colours.push_back({v, v / 6, v / 8});
    colours.push_back({30, 90, 200});
    colours.push_back({40, 160, 60});
    testsupport::SetSolidTiles(*lib, colours, 4, 4);
    auto state = std::make_unique<TRenderState>();
    const int cols = 48, rows = 32;
    auto fill = [&] {
        SetGrid(*state, cols, rows, [](int c, int r) {
            const int dx = c - 24, dy = r - 18;
            // An ellipse around (24, 18) that reaches 10 columns to either side and 7 rows up and
            // down.
            if (dx * dx / 2 + dy * dy < 60)
                return MakePixel(uint8_t(190 + (c % 3) * 5), 28, 24, 255);
            const int v = 60 + c * 3 + r;
            return Grey(std::min(v, 250));
        });
    };
    // Greys fail this test because R equals G, and the blue and the green fail because G is the
    // larger. The three reds pass, 120 against 2 * 20 for the darkest.
    auto isRed = [&](int t) { return colours[size_t(t)].R > 2 * colours[size_t(t)].G; };
    for (const QString& preset : MatchingPresetNames())
        for (int n : {4, 8, 12}) {
            // New settings for each budget: the first rendering needs MaxColors at its default,
            // and the previous turn of the loop has set it.
            MatchSettings s;
            ASSERT_TRUE(ApplyMatchingPreset(preset, s));
            // The most used N of an unrestricted rendering.
            fill();
            ResetUseCounts(*lib);
            MatchCellsWith(*state, *lib, s);
            std::vector<int> byUse(colours.size());
            std::iota(byUse.begin(), byUse.end(), 0);
            // The sort is stable, so tiles used equally often stay in index order and the mask is
            // the same on each run.
            std::stable_sort(byUse.begin(), byUse.end(),
                             [&](int a, int b) { return lib->Tiles[a].UseCount > lib->Tiles[b].UseCount; });
            std::vector<uint8_t> mostUsed(kMaxTiles, 0);
            for (int i = 0; i < n; ++i)
                mostUsed[size_t(byUse[size_t(i)])] = 1;
            fill();
            MatchCellsWith(*state, *lib, s, &mostUsed);
            // Has to be taken now, since the next fill and matching overwrite the cells it is
            // measured from.
            const double naive = MeasureBlurredError(*state, *lib).Linear;

            s.MaxColors = n;
            fill();
            MatchReport report;
            ASSERT_TRUE(MatchWithSettings(*state, *lib, s, &report).ok());
            const std::string what = preset.toStdString() + ", N = " + std::to_string(n);
            // Not worse is enough, because the budget may arrive at the very same tiles; the 1e-9
            // allows for rounding.
            EXPECT_LE(MeasureBlurredError(*state, *lib).Linear, naive + 1e-9) << what;
            EXPECT_TRUE(std::any_of(report.BudgetTiles.begin(), report.BudgetTiles.end(), isRed)) << what;
        }
}

// Follows one settings object through both presets, with a budget and a stock set beforehand to
// show that applying or recognising a preset leaves them out of account.
TEST(MatchSettings, TheNamedChoicesSetTheirFiveChoicesAndAreRecognised)
{
    EXPECT_EQ(MatchingPresetNames(), (QStringList{"default", "recommended"}));
    EXPECT_EQ(DiffusionSpaceNames(), (QStringList{"srgb", "linear", "lab"}));
    MatchSettings s;
    s.MaxColors = 7;
    s.Stock = {{2, 9}};
    EXPECT_EQ(MatchingPresetOf(s), "default");
    ASSERT_TRUE(ApplyMatchingPreset("recommended", s));
    EXPECT_EQ(MatchingPresetOf(s), "recommended");
    EXPECT_EQ(s.MaxColors, 7) << "the budget and the stock are not the preset's";
    EXPECT_EQ(s.Stock.value(2), 9);
    // One choice off is enough for no preset to be recognised, and the answer is then an empty
    // name, not the nearest preset.
    s.Strength = 99;
    EXPECT_EQ(MatchingPresetOf(s), "");
    ASSERT_TRUE(ApplyMatchingPreset("default", s));
    // Applying the preset does not reset the budget or the stock, so they are cleared by hand
    // before IsDefault is asked.
    s.MaxColors = 0;
    s.Stock.clear();
    EXPECT_TRUE(s.IsDefault());
    EXPECT_FALSE(ApplyMatchingPreset("best", s));
    // The unknown name was refused and must not have changed any setting.
    EXPECT_TRUE(s.IsDefault());
}
