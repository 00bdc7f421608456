// The fast nearest-tile search and matching pass against the plain rules, on
// many random libraries (tie-heavy palettes, duplicated colours, clusters,
// disabled tiles) and grids: every chosen tile, every working colour and
// every use count must be identical.
#include "common/parallel.h"
#include "engine/colour_matching.h"
#include "engine/matching.h"
#include "engine/nearest_tile.h"

#include "mosaic_fixtures.h"
#include "reference_matching.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace pc;
using testsupport::Rgb;

namespace {

enum class Palette { Uniform, FewLevels, Duplicates, Cluster, Corners };

const char* Name(Palette p)
{
    switch (p) {
    case Palette::Uniform: return "uniform";
    case Palette::FewLevels: return "few levels";
    case Palette::Duplicates: return "duplicates";
    case Palette::Cluster: return "cluster";
    case Palette::Corners: return "corners";
    }
    return "?";
}

std::vector<Rgb> MakePalette(std::mt19937& rng, Palette kind, int n)
{
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Rgb> out;
    const int levels = any(2, 6);
    const Rgb centre{any(0, 255), any(0, 255), any(0, 255)};
    std::vector<Rgb> few;
    for (int i = 0; i < 4; ++i)
        few.push_back({any(0, 255), any(0, 255), any(0, 255)});
    for (int i = 0; i < n; ++i) {
        switch (kind) {
        case Palette::Uniform:
            out.push_back({any(0, 255), any(0, 255), any(0, 255)});
            break;
        case Palette::FewLevels: { // many colours at equal distances from many cells
            const int step = 255 / (levels - 1);
            out.push_back({any(0, levels - 1) * step, any(0, levels - 1) * step, any(0, levels - 1) * step});
            break;
        }
        case Palette::Duplicates:
            out.push_back(few[size_t(any(0, 3))]);
            break;
        case Palette::Cluster:
            out.push_back({std::clamp(centre.R + any(-4, 4), 0, 255), std::clamp(centre.G + any(-4, 4), 0, 255),
                           std::clamp(centre.B + any(-4, 4), 0, 255)});
            break;
        case Palette::Corners:
            out.push_back({any(0, 1) * 255, any(0, 1) * 255, any(0, 1) * 255});
            break;
        }
    }
    return out;
}

struct RandomLibrary {
    std::unique_ptr<TTileLib> Lib = std::make_unique<TTileLib>();
    std::string What;
};

RandomLibrary MakeLibrary(std::mt19937& rng, Palette kind, int n)
{
    RandomLibrary out;
    testsupport::SetSolidTiles(*out.Lib, MakePalette(rng, kind, n), 4, 4);
    // Nothing, some, most or all tiles switched off.
    const double off[] = {0.0, 0.3, 0.9, 1.0};
    const double p = off[std::uniform_int_distribution<int>(0, 3)(rng)];
    std::bernoulli_distribution drop(p);
    int disabled = 0;
    for (int i = 0; i < n; ++i)
        if (drop(rng)) {
            out.Lib->Tiles[i].Enabled = 0;
            ++disabled;
        }
    out.What = std::string(Name(kind)) + ", " + std::to_string(n) + " tiles, " + std::to_string(disabled) +
               " disabled";
    return out;
}

// Colours that probe the library: random ones, ones on the edges of the
// search blocks, and the tiles' own colours and their near neighbours.
std::vector<TPixelRec> ProbeColours(std::mt19937& rng, const TTileLib& lib, int count)
{
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int edges[] = {0, 1, 7, 8, 15, 16, 31, 32, 63, 64, 127, 128, 191, 192, 247, 248, 254, 255};
    std::vector<TPixelRec> out;
    auto add = [&](int r, int g, int b) {
        out.push_back(MakePixel(uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                                uint8_t(std::clamp(b, 0, 255)), 255));
    };
    for (int i = 0; i < count; ++i)
        add(any(0, 255), any(0, 255), any(0, 255));
    for (int i = 0; i < count / 4; ++i)
        add(edges[any(0, 17)], edges[any(0, 17)], edges[any(0, 17)]);
    for (int i = 0; i < lib.TileCount && i < count / 4; ++i) {
        const TPixelRec& t = lib.Tiles[any(0, lib.TileCount - 1)].AvgColor;
        add(t.R + any(-2, 2), t.G + any(-2, 2), t.B + any(-2, 2));
    }
    return out;
}

const Palette kPalettes[] = {Palette::Uniform, Palette::FewLevels, Palette::Duplicates, Palette::Cluster,
                             Palette::Corners};
const int kSizes[] = {0, 1, 2, 7, 23, 24, 25, 60, 127, 400, 1001};

} // namespace

TEST(NearestTileIndex, FindsTheSameTileAsTheFullScanForEveryLibraryAndColour)
{
    std::mt19937 rng(20240611);
    for (Palette kind : kPalettes)
        for (int n : kSizes) {
            const RandomLibrary lib = MakeLibrary(rng, kind, n);
            NearestTileIndex index(*lib.Lib);
            for (const TPixelRec& c : ProbeColours(rng, *lib.Lib, n > 400 ? 1500 : 3000)) {
                ASSERT_EQ(index.Find(c), FindNearestTile(*lib.Lib, c))
                    << lib.What << ", colour " << int(c.R) << "," << int(c.G) << "," << int(c.B);
            }
        }
}

TEST(NearestTileIndex, SearchesEachColourOnceAndIgnoresTheTileCountBeyondTheLibrary)
{
    auto lib = std::make_unique<TTileLib>();
    testsupport::SetSolidTiles(*lib, {{5, 5, 5}, {5, 5, 5}, {9, 9, 9}, {9, 9, 9}, {5, 5, 5}}, 4, 4);
    lib->Tiles[0].Enabled = 0;
    EXPECT_EQ(NearestTileIndex(*lib).DistinctColours(), 2u); // tiles 1 and 2
    EXPECT_EQ(NearestTileIndex(*lib).Find(MakePixel(5, 5, 5, 255)), 1);
    lib->TileCount = 5000; // a damaged count reads no further than the library's 1001 slots
    EXPECT_EQ(NearestTileIndex(*lib).Find(MakePixel(9, 9, 9, 255)), 2);
}

namespace {

// Fills a cols x rows grid of both states alike with smooth areas, hard edges
// and noise (the error diffusion pushes working colours to the ends of the
// range and through ties), matches one with MatchCells and the other with the
// plain rules, and requires the same tiles, working colours and use counts.
void ExpectSameAsPlainRules(std::mt19937& rng, RandomLibrary& lib, int cols, int rows, TRenderState& fast,
                            TRenderState& plain)
{
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto plainLib = std::make_unique<TTileLib>(*lib.Lib);
    const int base[3] = {any(0, 255), any(0, 255), any(0, 255)};
    const int noise = any(0, 3) * 20;
    for (TRenderState* s : {&fast, &plain}) {
        s->GridCols = cols;
        s->GridRows = rows;
    }
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            auto ch = [&](int k) {
                const int v = base[k] + (k == 0 ? c * 5 : k == 1 ? r * 3 : (c + r) * 2) + any(-noise, noise);
                return uint8_t(((v % 256) + 256) % 256);
            };
            const TPixelRec p = MakePixel(ch(0), ch(1), ch(2), 255);
            fast.Cell(c, r).Work = p;
            fast.Cell(c, r).Tile = -7; // overwritten by both
        }
    for (int c = 0; c < cols; ++c)
        std::memcpy(static_cast<void*>(&plain.Cell(c, 0)), &fast.Cell(c, 0), sizeof(TCellRec) * rows);

    MatchCells(fast, *lib.Lib);
    testsupport::ReferenceMatchCells(plain, *plainLib);

    const std::string what = lib.What + ", grid " + std::to_string(cols) + " x " + std::to_string(rows);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const TCellRec& a = fast.Cell(c, r);
            const TCellRec& b = plain.Cell(c, r);
            ASSERT_EQ(a.Tile, b.Tile) << what << ", cell " << c << "," << r;
            ASSERT_EQ(a.MatchedTile, b.MatchedTile) << what;
            ASSERT_EQ(a.Work, b.Work) << what << ", cell " << c << "," << r;
        }
    for (int i = 0; i < kMaxTiles; ++i)
        ASSERT_EQ(lib.Lib->Tiles[i].UseCount, plainLib->Tiles[i].UseCount) << what << ", tile " << i;
}

} // namespace

TEST(MatchCells, GivesTheSameCellsAndCountsAsThePlainRulesOnRandomGrids)
{
    std::mt19937 rng(777);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto fast = std::make_unique<TRenderState>();
    auto plain = std::make_unique<TRenderState>();
    int round = 0;
    for (Palette kind : kPalettes)
        for (int n : kSizes) {
            RandomLibrary lib = MakeLibrary(rng, kind, n);
            // Grid shapes: single cells, single rows and columns, and larger blocks.
            const int shapes[][2] = {{1, 1}, {1, 9}, {13, 1}, {any(2, 40), any(2, 40)}, {any(60, 120), any(30, 90)}};
            const auto& shape = shapes[round++ % 5];
            ExpectSameAsPlainRules(rng, lib, shape[0], shape[1], *fast, *plain);
            if (HasFatalFailure())
                return;
        }
    // Nothing outside the grids was touched, in any round.
    EXPECT_EQ(std::memcmp(fast.get(), plain.get(), sizeof(TRenderState)), 0);
}

// Large grids are matched with a helper thread that moves colours in and
// results out while the rows are matched; with one thread, or a helper, the
// cells must be those of the plain rules. The shapes end inside a block of
// rows, on a block's edge and where the ring of blocks wraps around.
TEST(MatchCells, LargeGridsGiveThePlainRulesCellsWithAndWithoutAHelperThread)
{
    std::mt19937 rng(4242);
    auto fast = std::make_unique<TRenderState>();
    auto plain = std::make_unique<TRenderState>();
    const int shapes[][2] = {{1000, 66}, {256, 256}, {70, 1000}, {1000, 96}};
    int round = 0;
    for (int threads : {1, 2})
        for (const auto& shape : shapes) {
            ASSERT_GE(int64_t(shape[0]) * shape[1], kMatchHelperFromCells);
            const WorkerThreadsFor use(threads);
            RandomLibrary lib = MakeLibrary(rng, round++ % 2 ? Palette::Uniform : Palette::FewLevels, 150);
            SCOPED_TRACE(std::to_string(threads) + " thread(s)");
            ExpectSameAsPlainRules(rng, lib, shape[0], shape[1], *fast, *plain);
            if (HasFatalFailure())
                return;
        }
}

TEST(TileMatcher, EveryDistanceFindsTheSameTileAsItsPlainLoop)
{
    std::mt19937 rng(20261214);
    for (ColourDistance d : {ColourDistance::Rgb, ColourDistance::Oklab, ColourDistance::Ciede2000})
        for (Palette kind : kPalettes)
            for (int n : kSizes) {
                const RandomLibrary lib = MakeLibrary(rng, kind, n);
                const std::unique_ptr<TileMatcher> fast = MakeTileMatcher(*lib.Lib, d);
                PlainTileMatcher plain(*lib.Lib, d);
                for (const TPixelRec& c : ProbeColours(rng, *lib.Lib, n > 400 ? 600 : 2000)) {
                    ASSERT_EQ(fast->Find(c.R, c.G, c.B), plain.Find(c.R, c.G, c.B))
                        << DistanceName(d).toStdString() << ", " << lib.What << ", colour " << int(c.R) << ","
                        << int(c.G) << "," << int(c.B);
                }
            }
}

TEST(MatchCellsWith, FloydSteinbergWithRgbGivesTheCellsOfMatchCells)
{
    // The general pass (any kernel, any distance) on the default choices
    // must leave exactly what the original pass leaves.
    std::mt19937 rng(31337);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto general = std::make_unique<TRenderState>();
    auto original = std::make_unique<TRenderState>();
    for (Palette kind : kPalettes)
        for (int n : {1, 7, 60, 400}) {
            RandomLibrary lib = MakeLibrary(rng, kind, n);
            auto originalLib = std::make_unique<TTileLib>(*lib.Lib);
            const int cols = any(1, 70), rows = any(1, 50);
            general->GridCols = original->GridCols = cols;
            general->GridRows = original->GridRows = rows;
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < rows; ++r)
                    general->Cell(c, r).Work = original->Cell(c, r).Work =
                        MakePixel(uint8_t(c * 4 + any(0, 40)), uint8_t(any(0, 255)), uint8_t(r * 5), 255);
            MatchCellsWith(*general, *lib.Lib, MatchSettings());
            MatchCells(*original, *originalLib);
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < rows; ++r) {
                    ASSERT_EQ(general->Cell(c, r).Tile, original->Cell(c, r).Tile) << lib.What << ", " << c << "," << r;
                    ASSERT_EQ(general->Cell(c, r).Work, original->Cell(c, r).Work) << lib.What << ", " << c << "," << r;
                }
            for (int i = 0; i < kMaxTiles; ++i)
                ASSERT_EQ(lib.Lib->Tiles[i].UseCount, originalLib->Tiles[i].UseCount) << lib.What;
        }
}

TEST(MatchCellsWith, PerceptualDistancesGiveTheCellsOfTheirPlainLoop)
{
    // The whole pass, fast matcher against the plain loop, with error
    // diffusion: working colours wander far from the samples, come back to
    // the same values (answers remembered by colour) and hit ties.
    std::mt19937 rng(4242);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto fast = std::make_unique<TRenderState>();
    auto plain = std::make_unique<TRenderState>();
    for (ColourDistance d : {ColourDistance::Oklab, ColourDistance::Ciede2000})
        for (Palette kind : kPalettes)
            for (int n : {1, 7, 60, 400}) {
                RandomLibrary lib = MakeLibrary(rng, kind, n);
                auto plainLib = std::make_unique<TTileLib>(*lib.Lib);
                const int cols = any(1, 60), rows = any(1, 40);
                const int noise = any(0, 3) * 25;
                fast->GridCols = plain->GridCols = cols;
                fast->GridRows = plain->GridRows = rows;
                for (int c = 0; c < cols; ++c)
                    for (int r = 0; r < rows; ++r)
                        fast->Cell(c, r).Work = plain->Cell(c, r).Work =
                            MakePixel(uint8_t(std::clamp(c * 4 + any(-noise, noise), 0, 255)),
                                      uint8_t(std::clamp(128 + any(-noise, noise), 0, 255)), uint8_t(r * 6), 255);
                MatchSettings settings;
                settings.Distance = d;
                settings.Dither = kind == Palette::Cluster ? Diffusion::Atkinson : Diffusion::FloydSteinberg;
                settings.Serpentine = kind == Palette::Corners;
                MatchCellsWith(*fast, *lib.Lib, settings);
                MatchCellsWith(*plain, *plainLib, settings, nullptr, true);
                const std::string what = DistanceName(d).toStdString() + ", " + lib.What;
                for (int c = 0; c < cols; ++c)
                    for (int r = 0; r < rows; ++r) {
                        ASSERT_EQ(fast->Cell(c, r).Tile, plain->Cell(c, r).Tile) << what << ", " << c << "," << r;
                        ASSERT_EQ(fast->Cell(c, r).Work, plain->Cell(c, r).Work) << what << ", " << c << "," << r;
                    }
                for (int i = 0; i < kMaxTiles; ++i)
                    ASSERT_EQ(lib.Lib->Tiles[i].UseCount, plainLib->Tiles[i].UseCount) << what;
            }
}
