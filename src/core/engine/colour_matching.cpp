#include "engine/colour_matching.h"

#include "engine/matching.h"
#include "engine/nearest_tile.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <unordered_set>

namespace pc {

// ---------------------------------------------------------------- names

namespace {
const QStringList& DistanceNameList()
{
    static const QStringList names = {QStringLiteral("rgb"), QStringLiteral("oklab"), QStringLiteral("ciede2000")};
    return names;
}
const QStringList& DiffusionNameList()
{
    static const QStringList names = {QStringLiteral("floyd-steinberg"), QStringLiteral("none"),
                                      QStringLiteral("jarvis-judice-ninke"), QStringLiteral("sierra"),
                                      QStringLiteral("atkinson")};
    return names;
}
template <typename E>
bool FromName(const QStringList& names, const QString& name, E& out)
{
    const int i = int(names.indexOf(name));
    if (i < 0)
        return false;
    out = E(i);
    return true;
}
} // namespace

QString DistanceName(ColourDistance d) { return DistanceNameList().value(int(d)); }
QString DiffusionName(Diffusion d) { return DiffusionNameList().value(int(d)); }
QStringList DistanceNames() { return DistanceNameList(); }
QStringList DiffusionNames() { return DiffusionNameList(); }
bool DistanceFromName(const QString& name, ColourDistance& out) { return FromName(DistanceNameList(), name, out); }
bool DiffusionFromName(const QString& name, Diffusion& out) { return FromName(DiffusionNameList(), name, out); }

bool MatchSettings::IsDefault() const { return *this == MatchSettings(); }

// ---------------------------------------------------------------- the spaces

namespace {

// Lower and upper bounds of a distance between a tile and any colour whose
// coordinates in the space lie in a box (each coordinate's range). The fast
// matchers cut the space itself into such boxes, so a box is exact: no
// correlation between the coordinates is lost on the way from RGB.
struct Box {
    double Lo[3], Hi[3];
};

double Near(double v, double lo, double hi) { return std::max({lo - v, v - hi, 0.0}); }
double Far(double v, double lo, double hi) { return std::max(v - lo, hi - v); }

struct OklabSpace {
    using Point = OklabColour;
    using Dist = float;
    // Every 8-bit colour's coordinates lie inside these ranges (L 0..1,
    // a -0.234..0.277, b -0.312..0.199), with room to spare.
    static constexpr double kLo[3] = {-0.01, -0.25, -0.33};
    static constexpr double kHi[3] = {1.01, 0.29, 0.21};
    // The part of that box the sRGB colours fill, for sizing the grid.
    static constexpr double kGamutShare = 0.25;
    // The answers for 65536 colours are remembered (without them the pass
    // takes about twice as long on a large photograph).
    static constexpr int kCacheBits = 16;
    static Point Convert(uint8_t r, uint8_t g, uint8_t b) { return OklabFromRgb(r, g, b); }
    static void Coords(const Point& p, double out[3])
    {
        out[0] = p.L;
        out[1] = p.a;
        out[2] = p.b;
    }
    static Dist Distance(const Point& p, const Point& t) { return OklabDistanceSq(p, t); }
    static bool Skip(const Point&, const Point&, Dist) { return false; }
    // Squared, as the distance; the upper bound leaves room for the
    // single-precision rounding of the distances compared.
    static double Lower(const Point& t, const Box& b)
    {
        const double n[3] = {Near(t.L, b.Lo[0], b.Hi[0]), Near(t.a, b.Lo[1], b.Hi[1]), Near(t.b, b.Lo[2], b.Hi[2])};
        return n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    }
    static double Upper(const Point& t, const Box& b)
    {
        const double f[3] = {Far(t.L, b.Lo[0], b.Hi[0]), Far(t.a, b.Lo[1], b.Hi[1]), Far(t.b, b.Lo[2], b.Hi[2])};
        return (f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) * (1 + 1e-5) + 1e-9;
    }
};

// CIELAB with the chroma kept for the bounds of Delta E 2000.
struct LabPoint {
    LabColour Lab;
    double C;
};

// Bounds of Delta E 2000 from the differences in L, a and b (see the notes
// on the formula): with SL <= 1.7471 (its largest value for L in 0..100),
// SH <= SC <= 1 + 0.0675 * mean C (since C' <= 1.5 C), dC'^2 + dH'^2 =
// da'^2 + db^2 >= da^2 + db^2, and the rotation term at most sin(60 deg)
// times the sum of the two squares it mixes:
//   dE^2 >= (dL / SL)^2 + 0.1339 (da^2 + db^2) / (1 + 0.0675 mean C)^2
// and, as SL, SC, SH >= 1 and da' <= 1.5 da:
//   dE^2 <= dL^2 + 1.8661 (2.25 da^2 + db^2).
double De2000LowerSq(double dL, double sl, double da, double db, double meanC)
{
    const double sc = 1 + 0.0675 * meanC;
    return (dL / sl) * (dL / sl) + 0.1339 * (da * da + db * db) / (sc * sc);
}

// SL of a mean lightness.
double De2000Sl(double meanL)
{
    const double m = meanL - 50;
    return 1 + 0.015 * m * m / std::sqrt(20 + m * m);
}

struct LabSpace {
    using Point = LabPoint;
    using Dist = double;
    // Every 8-bit colour's coordinates lie inside these ranges (L 0..100,
    // a -86.2..98.3, b -107.9..94.5), with room to spare.
    static constexpr double kLo[3] = {-1, -90, -110};
    static constexpr double kHi[3] = {101, 100, 98};
    static constexpr double kGamutShare = 0.25;
    // The answers for 65536 colours are remembered: Delta E 2000 is dear.
    static constexpr int kCacheBits = 16;
    static Point Convert(uint8_t r, uint8_t g, uint8_t b)
    {
        const LabColour lab = LabFromRgb(r, g, b);
        return {lab, std::hypot(lab.a, lab.b)};
    }
    static void Coords(const Point& p, double out[3])
    {
        out[0] = p.Lab.L;
        out[1] = p.Lab.a;
        out[2] = p.Lab.b;
    }
    static Dist Distance(const Point& p, const Point& t) { return DeltaE2000(p.Lab, t.Lab); }
    // A tile that cannot come nearer than best.
    static bool Skip(const Point& p, const Point& t, Dist best)
    {
        const double lower = De2000LowerSq(p.Lab.L - t.Lab.L, De2000Sl((p.Lab.L + t.Lab.L) / 2), p.Lab.a - t.Lab.a,
                                           p.Lab.b - t.Lab.b, (p.C + t.C) / 2);
        return lower * (1 - 1e-9) > best * best;
    }
    static double Lower(const Point& t, const Box& b)
    {
        // SL at its largest over the box's lightnesses (it grows with the
        // mean lightness's distance from 50, so at one end), the chroma at
        // its largest over the box (no colour's is above 140).
        const double lLo = (t.Lab.L + std::clamp(b.Lo[0], 0.0, 100.0)) / 2;
        const double lHi = (t.Lab.L + std::clamp(b.Hi[0], 0.0, 100.0)) / 2;
        const double sl = std::max(De2000Sl(lLo), De2000Sl(lHi));
        const double maxC = std::min(140.0, std::hypot(std::max(std::fabs(b.Lo[1]), std::fabs(b.Hi[1])),
                                                       std::max(std::fabs(b.Lo[2]), std::fabs(b.Hi[2]))));
        const double lower = De2000LowerSq(Near(t.Lab.L, b.Lo[0], b.Hi[0]), sl, Near(t.Lab.a, b.Lo[1], b.Hi[1]),
                                           Near(t.Lab.b, b.Lo[2], b.Hi[2]), (t.C + maxC) / 2);
        return std::sqrt(lower) * (1 - 1e-9);
    }
    static double Upper(const Point& t, const Box& b)
    {
        const double dL = Far(t.Lab.L, b.Lo[0], b.Hi[0]), da = Far(t.Lab.a, b.Lo[1], b.Hi[1]),
                     db = Far(t.Lab.b, b.Lo[2], b.Hi[2]);
        return std::sqrt(dL * dL + 1.8661 * (2.25 * da * da + db * db)) * (1 + 1e-9) + 1e-9;
    }
};

// The fast matcher of a space: the space's own coordinates are cut into a
// grid of boxes, and each box keeps the list of tiles that can be nearest
// for some colour in it: every tile whose lower bound over the box is at
// most the smallest upper bound of any tile, in index order, so the first
// strict minimum over the list is the first over all tiles. Lists are made
// when a box is first asked for, from the list of a box four times as large
// around it. The outer boxes of the grid reach to infinity, so every colour
// lies in its box whatever its coordinates. The answers for the last colours
// asked for are kept by their 24-bit value: error diffusion brings the same
// colours back again and again.
template <typename Space>
class GridMatcher : public TileMatcher {
public:
    explicit GridMatcher(const TTileLib& lib) : cache_(kCacheSize, CacheEntry{kNoKey, 0})
    {
        near_.fill(CacheEntry{kNoKey, 0});
        for (int i : DistinctEnabledTiles(lib)) {
            const TPixelRec& c = lib.Tiles[i].AvgColor;
            tiles_.push_back({Space::Convert(c.R, c.G, c.B), i});
        }
        // Fine boxes of about half the spacing the tiles would have if spread
        // evenly over the colours; no finer than needed for one tile.
        double volume = Space::kGamutShare;
        for (int k = 0; k < 3; ++k)
            volume *= Space::kHi[k] - Space::kLo[k];
        const double side = 0.5 * std::cbrt(volume / double(std::max<size_t>(1, tiles_.size())));
        size_t fine = 1, coarse = 1;
        for (int k = 0; k < 3; ++k) {
            const double range = Space::kHi[k] - Space::kLo[k];
            const int n = std::clamp(int(std::ceil(range / side / kCoarse)), 1, 32) * kCoarse;
            count_[k] = n;
            step_[k] = range / n;
            fine *= size_t(n);
            coarse *= size_t(n / kCoarse);
        }
        fine_.Lists.resize(fine);
        coarse_.Lists.resize(coarse);
    }

    int32_t Find(uint8_t r, uint8_t g, uint8_t b) override
    {
        if (tiles_.empty())
            return 0;
        const uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        CacheEntry* slot = nullptr;
        CacheEntry* near = nullptr;
        if constexpr (kCacheSize > 0) {
            // First a small table that stays in the processor's nearest
            // cache (neighbouring cells repeat colours), then the large one.
            near = &near_[(size_t(r & 7) << 6) | (size_t(g & 7) << 3) | size_t(b & 7)];
            if (near->Key == key)
                return near->Tile;
            slot = &cache_[((key * 2654435761u) >> 8) & (kCacheSize - 1)];
            if (slot->Key == key) {
                *near = *slot;
                return slot->Tile;
            }
        }
        const typename Space::Point p = Space::Convert(r, g, b);
        double x[3];
        Space::Coords(p, x);
        int cell[3];
        for (int k = 0; k < 3; ++k)
            cell[k] = std::clamp(int(std::floor((x[k] - Space::kLo[k]) / step_[k])), 0, count_[k] - 1);
        const List& list = FineList(cell);
        const Entry* e = fine_.Pool.data() + list.Start;
        const int n = list.Count;
        int32_t best = e[0].Index;
        if (n > 1) {
            typename Space::Dist bestDist = Space::Distance(p, e[0].Point);
            for (int i = 1; i < n; ++i) {
                if (Space::Skip(p, e[i].Point, bestDist))
                    continue;
                const typename Space::Dist d = Space::Distance(p, e[i].Point);
                if (d < bestDist) {
                    bestDist = d;
                    best = e[i].Index;
                }
            }
        }
        if (slot)
            *slot = *near = {key, best};
        return best;
    }

private:
    struct Entry {
        typename Space::Point Point;
        int32_t Index;
    };
    struct List {
        int32_t Start = -1;
        int32_t Count = 0;
    };
    struct Level {
        std::vector<List> Lists;
        std::vector<Entry> Pool;
    };
    struct CacheEntry {
        uint32_t Key;
        int32_t Tile;
    };
    static constexpr int kCoarse = 4; // fine boxes per coarse box and axis
    static constexpr size_t kCacheSize = Space::kCacheBits > 0 ? size_t(1) << Space::kCacheBits : 0;
    static constexpr uint32_t kNoKey = 0xFFFFFFFFu;

    // The box of cells [from, from + span) per axis, open to infinity at the grid's edges.
    Box BoxOf(const int from[3], int span) const
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        Box box;
        for (int k = 0; k < 3; ++k) {
            // Widened a little: a colour at a boundary may be put in either box.
            const double slack = 1e-6 * step_[k];
            box.Lo[k] = from[k] == 0 ? -inf : Space::kLo[k] + from[k] * step_[k] - slack;
            box.Hi[k] = from[k] + span >= count_[k] ? inf : Space::kLo[k] + (from[k] + span) * step_[k] + slack;
        }
        return box;
    }

    static void Candidates(const Entry* from, size_t n, const Box& box, std::vector<Entry>& out)
    {
        double bound = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < n; ++i)
            bound = std::min(bound, Space::Upper(from[i].Point, box));
        out.clear();
        for (size_t i = 0; i < n; ++i)
            if (Space::Lower(from[i].Point, box) <= bound)
                out.push_back(from[i]);
    }

    static List Keep(Level& level, const std::vector<Entry>& entries)
    {
        const List list = {int32_t(level.Pool.size()), int32_t(entries.size())};
        level.Pool.insert(level.Pool.end(), entries.begin(), entries.end());
        return list;
    }

    const List& CoarseList(const int cell[3])
    {
        const int c[3] = {cell[0] / kCoarse, cell[1] / kCoarse, cell[2] / kCoarse};
        const int n1 = count_[1] / kCoarse, n2 = count_[2] / kCoarse;
        List& list = coarse_.Lists[(size_t(c[0]) * n1 + c[1]) * n2 + c[2]];
        if (list.Start < 0) {
            const int from[3] = {c[0] * kCoarse, c[1] * kCoarse, c[2] * kCoarse};
            Candidates(tiles_.data(), tiles_.size(), BoxOf(from, kCoarse), scratch_);
            list = Keep(coarse_, scratch_);
        }
        return list;
    }

    const List& FineList(const int cell[3])
    {
        List& list = fine_.Lists[(size_t(cell[0]) * count_[1] + cell[1]) * count_[2] + cell[2]];
        if (list.Start < 0) {
            const List& up = CoarseList(cell);
            Candidates(coarse_.Pool.data() + up.Start, size_t(up.Count), BoxOf(cell, 1), scratch_);
            list = Keep(fine_, scratch_);
        }
        return list;
    }

    std::vector<Entry> tiles_;
    int count_[3] = {1, 1, 1};
    double step_[3] = {1, 1, 1};
    Level coarse_, fine_;
    std::vector<Entry> scratch_;
    std::vector<CacheEntry> cache_;
    std::array<CacheEntry, 512> near_;
};

class RgbMatcher : public TileMatcher {
public:
    explicit RgbMatcher(const TTileLib& lib) : index_(lib) {}
    int32_t Find(uint8_t r, uint8_t g, uint8_t b) override { return index_.Find(r, g, b); }

private:
    NearestTileIndex index_;
};

} // namespace

std::unique_ptr<TileMatcher> MakeTileMatcher(const TTileLib& lib, ColourDistance distance)
{
    switch (distance) {
    case ColourDistance::Oklab:
        return std::make_unique<GridMatcher<OklabSpace>>(lib);
    case ColourDistance::Ciede2000:
        return std::make_unique<GridMatcher<LabSpace>>(lib);
    case ColourDistance::Rgb:
        break;
    }
    return std::make_unique<RgbMatcher>(lib);
}

PlainTileMatcher::PlainTileMatcher(const TTileLib& lib, ColourDistance distance) : distance_(distance)
{
    const int count = UsedTileCount(lib);
    for (int i = 0; i < count; ++i) {
        const TTileRec& t = lib.Tiles[i];
        if (t.Enabled == 0)
            continue;
        const TPixelRec& c = t.AvgColor;
        index_.push_back(i);
        rgb_.push_back(c);
        if (distance == ColourDistance::Oklab)
            oklab_.push_back(OklabFromRgb(c.R, c.G, c.B));
        else if (distance == ColourDistance::Ciede2000)
            lab_.push_back(LabFromRgb(c.R, c.G, c.B));
    }
}

int32_t PlainTileMatcher::Find(uint8_t r, uint8_t g, uint8_t b, const std::vector<uint8_t>* blocked) const
{
    auto skip = [&](size_t i) { return blocked && (*blocked)[size_t(index_[i])] != 0; };
    int32_t best = -1;
    auto scan = [&](auto distanceTo) {
        auto bestDist = std::numeric_limits<decltype(distanceTo(size_t(0)))>::max();
        for (size_t i = 0; i < index_.size(); ++i) {
            if (skip(i))
                continue;
            const auto d = distanceTo(i);
            if (d < bestDist) {
                bestDist = d;
                best = index_[i];
            }
        }
    };
    switch (distance_) {
    case ColourDistance::Rgb: {
        const TPixelRec p = MakePixel(r, g, b, 255);
        scan([&](size_t i) { return ColorDistanceSq(rgb_[i], p); });
        break;
    }
    case ColourDistance::Oklab: {
        const OklabColour p = OklabFromRgb(r, g, b);
        scan([&](size_t i) { return OklabDistanceSq(p, oklab_[i]); });
        break;
    }
    case ColourDistance::Ciede2000: {
        const LabColour p = LabFromRgb(r, g, b);
        scan([&](size_t i) { return DeltaE2000(p, lab_[i]); });
        break;
    }
    }
    return best;
}

// ---------------------------------------------------------------- diffusion

DiffusionKernel KernelOf(Diffusion d)
{
    switch (d) {
    case Diffusion::FloydSteinberg:
        return {{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}, 16};
    case Diffusion::None:
        return {{}, 1};
    case Diffusion::JarvisJudiceNinke:
        return {{{1, 0, 7},
                 {2, 0, 5},
                 {-2, 1, 3},
                 {-1, 1, 5},
                 {0, 1, 7},
                 {1, 1, 5},
                 {2, 1, 3},
                 {-2, 2, 1},
                 {-1, 2, 3},
                 {0, 2, 5},
                 {1, 2, 3},
                 {2, 2, 1}},
                48};
    case Diffusion::Sierra:
        return {{{1, 0, 5},
                 {2, 0, 3},
                 {-2, 1, 2},
                 {-1, 1, 4},
                 {0, 1, 5},
                 {1, 1, 4},
                 {2, 1, 2},
                 {-1, 2, 2},
                 {0, 2, 3},
                 {1, 2, 2}},
                32};
    case Diffusion::Atkinson:
        // Three quarters of the error is passed on, a quarter dropped.
        return {{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}, 8};
    }
    return {{}, 1};
}

namespace {

// Which tiles may still be taken while stock runs short. A tile whose stock
// is below the number of cells that want it (their sampled colour is
// nearest to it) is rationed: after k of those cells were seen, it may have
// been taken at most ceil(stock * k / wanted) times.
class StockRation {
public:
    // samples: the cells' sampled colours, row by row.
    StockRation(const std::vector<TPixelRec>& samples, const QMap<int, int>& stock, TileMatcher& matcher)
        : limit_(kMaxTiles, INT_MAX), wanted_(kMaxTiles, 0), seen_(kMaxTiles, 0), used_(kMaxTiles, 0),
          blocked_(kMaxTiles, 0), exhausted_(kMaxTiles, 0), wants_(samples.size())
    {
        for (auto it = stock.begin(); it != stock.end(); ++it)
            if (it.key() >= 0 && it.key() < kMaxTiles)
                limit_[size_t(it.key())] = std::max(0, it.value());
        for (int t = 0; t < kMaxTiles; ++t)
            if (limit_[size_t(t)] == 0)
                blocked_[size_t(t)] = exhausted_[size_t(t)] = 1;
        for (size_t i = 0; i < samples.size(); ++i) {
            const int32_t t = matcher.Find(samples[i].R, samples[i].G, samples[i].B);
            wants_[i] = int16_t(t);
            ++wanted_[size_t(t)];
        }
    }
    // The cell (its place in row-major order) is being matched.
    void Visit(size_t cell) { ++seen_[size_t(wants_[cell])]; }
    bool Allowed(int t) const
    {
        const size_t i = size_t(t);
        if (used_[i] >= limit_[i])
            return false;
        if (wanted_[i] <= limit_[i])
            return true;
        return used_[i] < (int64_t(limit_[i]) * seen_[i] + wanted_[i] - 1) / wanted_[i];
    }
    void Take(int t)
    {
        ++used_[size_t(t)];
        if (used_[size_t(t)] >= limit_[size_t(t)])
            exhausted_[size_t(t)] = 1;
    }
    // The flags of the tiles not allowed now (for the plain search), and of
    // those with no stock left.
    const std::vector<uint8_t>& Blocked()
    {
        for (int t = 0; t < kMaxTiles; ++t)
            blocked_[size_t(t)] = Allowed(t) ? 0 : 1;
        return blocked_;
    }
    const std::vector<uint8_t>& Exhausted() const { return exhausted_; }

private:
    std::vector<int> limit_, wanted_, seen_, used_;
    std::vector<uint8_t> blocked_, exhausted_;
    std::vector<int16_t> wants_;
};

// A copy of the library whose Enabled flags also honour `allowed`.
std::unique_ptr<TTileLib> RestrictedCopy(const TTileLib& lib, const std::vector<uint8_t>& allowed)
{
    auto copy = std::make_unique<TTileLib>();
    std::memcpy(static_cast<void*>(copy.get()), &lib, sizeof(TTileLib));
    for (int t = 0; t < kMaxTiles; ++t)
        if (!allowed[size_t(t)])
            copy->Tiles[t].Enabled = 0;
    return copy;
}

// The matching pass on a grid held row by row: work (3 bytes a cell) is
// changed as errors arrive, touched marks the cells that received a share,
// and the tile of every cell is returned; uses is added to. samples are the
// cells' sampled colours (for rationing stock).
std::vector<int16_t> MatchGrid(std::vector<uint8_t>& work, std::vector<uint8_t>& touched,
                               const std::vector<TPixelRec>& samples, int cols, int rows, const TTileLib& lib,
                               const MatchSettings& settings, const std::vector<uint8_t>* allowed, bool plainSearch,
                               std::vector<int32_t>& uses)
{
    std::unique_ptr<TTileLib> restricted;
    const TTileLib& choose = allowed ? *(restricted = RestrictedCopy(lib, *allowed)) : lib;
    std::unique_ptr<TileMatcher> matcher = plainSearch ? std::make_unique<PlainTileMatcher>(choose, settings.Distance)
                                                       : MakeTileMatcher(choose, settings.Distance);
    std::unique_ptr<PlainTileMatcher> plain;
    std::unique_ptr<StockRation> ration;
    if (!settings.Stock.isEmpty()) {
        plain = std::make_unique<PlainTileMatcher>(choose, settings.Distance);
        ration = std::make_unique<StockRation>(samples, settings.Stock, *matcher);
    }
    std::vector<int16_t> chosen(size_t(cols) * rows);
    const DiffusionKernel kernel = KernelOf(settings.Dither);
    // Each share of every error, rounded half to even (exact: the quotient
    // of two small integers rounds correctly, ties included).
    std::vector<std::array<int16_t, 511>> shares(size_t(kernel.Shares.size()));
    for (size_t i = 0; i < shares.size(); ++i)
        for (int e = -255; e <= 255; ++e)
            shares[i][size_t(e + 255)] =
                int16_t(std::nearbyint(double(e * kernel.Shares[qsizetype(i)].Weight) / kernel.Divisor));
    for (int r = 0; r < rows; ++r) {
        const bool backwards = settings.Serpentine && (r % 2 == 1);
        for (int i = 0; i < cols; ++i) {
            const int c = backwards ? cols - 1 - i : i;
            const size_t at = size_t(r) * cols + c;
            const uint8_t* w = &work[at * 3];
            int32_t t = matcher->Find(w[0], w[1], w[2]);
            if (ration) {
                ration->Visit(at);
                if (!ration->Allowed(t)) {
                    // The nearest tile the ration allows, else the nearest with stock left.
                    t = plain->Find(w[0], w[1], w[2], &ration->Blocked());
                    if (t < 0)
                        t = std::max(0, plain->Find(w[0], w[1], w[2], &ration->Exhausted()));
                }
                ration->Take(t);
            }
            chosen[at] = int16_t(t);
            ++uses[size_t(t)];
            const TPixelRec& tc = lib.Tiles[t].AvgColor;
            const int error[3] = {int(w[0]) - tc.R, int(w[1]) - tc.G, int(w[2]) - tc.B};
            for (size_t i = 0; i < shares.size(); ++i) {
                const KernelShare& s = kernel.Shares[qsizetype(i)];
                const int nc = c + (backwards ? -s.Dx : s.Dx), nr = r + s.Dy;
                if (nc < 0 || nc >= cols || nr >= rows)
                    continue;
                const size_t n = size_t(nr) * cols + nc;
                uint8_t* np = &work[n * 3];
                for (int k = 0; k < 3; ++k)
                    np[k] = ClampByte(int32_t(np[k]) + shares[i][size_t(error[k] + 255)]);
                touched[n] = 1;
            }
        }
    }
    return chosen;
}

// The grid's sampled colours, row by row.
std::vector<TPixelRec> GridSamples(const TRenderState& state, int cols, int rows)
{
    std::vector<TPixelRec> out(size_t(cols) * rows);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            out[size_t(r) * cols + c] = state.Cell(c, r).Sample;
    return out;
}

} // namespace

void MatchCellsWith(TRenderState& state, TTileLib& lib, const MatchSettings& settings,
                    const std::vector<uint8_t>* allowed, bool plainSearch)
{
    const int cols = UsedGridCols(state);
    const int rows = UsedGridRows(state);
    if (cols == 0 || rows == 0)
        return;
    const size_t cells = size_t(cols) * rows;
    std::vector<uint8_t> work(cells * 3);
    std::vector<uint8_t> touched(cells, 0);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const TPixelRec& w = state.Cell(c, r).Work;
            uint8_t* p = &work[(size_t(r) * cols + c) * 3];
            p[0] = w.R;
            p[1] = w.G;
            p[2] = w.B;
        }
    std::vector<int32_t> uses(kMaxTiles, 0);
    const std::vector<TPixelRec> samples =
        settings.Stock.isEmpty() ? std::vector<TPixelRec>() : GridSamples(state, cols, rows);
    const std::vector<int16_t> chosen =
        MatchGrid(work, touched, samples, cols, rows, lib, settings, allowed, plainSearch, uses);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const size_t at = size_t(r) * cols + c;
            TCellRec& cell = state.Cell(c, r);
            cell.Tile = cell.MatchedTile = chosen[at];
            if (touched[at])
                cell.Work = MakePixel(work[at * 3], work[at * 3 + 1], work[at * 3 + 2], cell.Work.A);
        }
    for (int t = 0; t < kMaxTiles; ++t)
        lib.Tiles[t].UseCount += uses[size_t(t)];
}

int64_t StockShortfall(const TTileLib& lib, const QMap<int, int>& stock, int64_t cells,
                       const std::vector<uint8_t>* allowed)
{
    if (stock.isEmpty())
        return 0;
    const int count = UsedTileCount(lib);
    int64_t total = 0;
    bool any = false;
    for (int t = 0; t < count; ++t) {
        if (lib.Tiles[t].Enabled == 0 || (allowed && !(*allowed)[size_t(t)]))
            continue;
        any = true;
        const auto it = stock.constFind(t);
        if (it == stock.constEnd())
            return 0; // unlimited
        total += std::max(0, it.value());
    }
    if (!any)
        return 0; // no tile is enabled: every cell shows tile 0, as always
    return std::max<int64_t>(0, cells - total);
}

// ---------------------------------------------------------------- budget

namespace {

// The budget's model of a rendering without error diffusion: every cell
// takes the chosen tile nearest to its sampled colour under the matching
// distance (ties to the lower index) and shows its Delta E 2000 to it. The
// cells are taken as their distinct sampled colours, each weighted by its
// number of cells (on a picture with very many colours, the colours grouped
// by their high bits, at their mean). Without diffusion and stock the
// model's error is the rendering's, exactly.
class BudgetModel {
public:
    BudgetModel(const TRenderState& state, const TTileLib& lib, ColourDistance distance, std::vector<int> tiles)
        : tiles_(std::move(tiles))
    {
        const int cols = UsedGridCols(state), rows = UsedGridRows(state);
        QHash<uint32_t, int64_t> counts;
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r) {
                const TPixelRec& s = state.Cell(c, r).Sample;
                ++counts[(uint32_t(s.R) << 16) | (uint32_t(s.G) << 8) | s.B];
            }
        // Fewer bits per channel until the colours are few enough for a
        // table of colours x tiles of a few million entries (every distinct
        // colour of a mosaic of some 30000 cells, such as demo10's default).
        const qsizetype maxColours =
            qsizetype(std::clamp<size_t>(4000000 / std::max<size_t>(1, tiles_.size()), 2000, 32768));
        struct Group {
            int64_t R = 0, G = 0, B = 0, Cells = 0;
        };
        QHash<uint32_t, Group> groups;
        for (int shift = 0; shift < 8; ++shift) {
            groups.clear();
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                const uint32_t c = it.key();
                const uint32_t r = c >> 16, g = (c >> 8) & 255, b = c & 255;
                Group& group = groups[((r >> shift) << 16) | ((g >> shift) << 8) | (b >> shift)];
                group.R += int64_t(r) * it.value();
                group.G += int64_t(g) * it.value();
                group.B += int64_t(b) * it.value();
                group.Cells += it.value();
            }
            if (groups.size() <= maxColours)
                break;
        }
        // In the order of their colours: a hash's order differs from run to
        // run, and the search (ties, the seeded starts, the sums) must give
        // the same tiles every time.
        QList<uint32_t> keys = groups.keys();
        std::sort(keys.begin(), keys.end());
        std::vector<TPixelRec> colours;
        for (uint32_t key : keys) {
            const Group& g = groups[key];
            colours.push_back(MakePixel(uint8_t((g.R + g.Cells / 2) / g.Cells), uint8_t((g.G + g.Cells / 2) / g.Cells),
                                        uint8_t((g.B + g.Cells / 2) / g.Cells), 255));
            weight_.push_back(double(g.Cells));
        }
        const size_t k = colours.size(), m = tiles_.size();
        std::vector<LabColour> tileLab(m);
        std::vector<OklabColour> tileOklab(m);
        for (size_t j = 0; j < m; ++j) {
            const TPixelRec& t = lib.Tiles[tiles_[j]].AvgColor;
            tileLab[j] = LabFromRgb(t.R, t.G, t.B);
            tileOklab[j] = OklabFromRgb(t.R, t.G, t.B);
        }
        error_.resize(k * m);
        if (distance != ColourDistance::Ciede2000)
            near_.resize(k * m);
        for (size_t i = 0; i < k; ++i) {
            const TPixelRec& c = colours[i];
            const LabColour lab = LabFromRgb(c.R, c.G, c.B);
            const OklabColour oklab = OklabFromRgb(c.R, c.G, c.B);
            for (size_t j = 0; j < m; ++j) {
                error_[i * m + j] = DeltaE2000(lab, tileLab[j]);
                if (distance == ColourDistance::Rgb)
                    near_[i * m + j] = double(ColorDistanceSq(c, lib.Tiles[tiles_[j]].AvgColor));
                else if (distance == ColourDistance::Oklab)
                    near_[i * m + j] = double(OklabDistanceSq(oklab, tileOklab[j]));
            }
        }
    }

    // The sum of the cells' errors with a set (places in the tile list).
    double Cost(const std::vector<size_t>& set) const
    {
        double sum = 0;
        for (size_t i = 0; i < weight_.size(); ++i) {
            size_t a = set[0];
            for (size_t s = 1; s < set.size(); ++s)
                if (Nearer(i, set[s], a))
                    a = set[s];
            sum += weight_[i] * Error(i, a);
        }
        return sum;
    }

    // Greedy: each step adds the tile that lowers the cost most.
    std::vector<size_t> Greedy(int n) const
    {
        const size_t k = weight_.size(), m = tiles_.size();
        std::vector<size_t> set, current(k, m); // m: no tile yet
        std::vector<uint8_t> taken(m, 0);
        for (int step = 0; step < n; ++step) {
            size_t bestTile = m;
            double bestSum = std::numeric_limits<double>::infinity();
            for (size_t j = 0; j < m; ++j) {
                if (taken[j])
                    continue;
                double sum = 0;
                for (size_t i = 0; i < k; ++i)
                    sum += weight_[i] * Error(i, current[i] == m || Nearer(i, j, current[i]) ? j : current[i]);
                if (sum < bestSum) {
                    bestSum = sum;
                    bestTile = j;
                }
            }
            Take(bestTile, set, taken, current);
        }
        return set;
    }

    // A k-means++-style start: each step draws a colour, by its cells times
    // the square of its error to the tiles so far (by its cells alone at
    // first), and takes the unchosen tile nearest to it. Different seeds
    // spread the starts over the colours, so that the swap search does not
    // always end in the same local optimum. The draw is made here from the
    // generator's raw numbers, so a seed gives the same tiles everywhere.
    std::vector<size_t> Seeded(int n, uint32_t seed) const
    {
        const size_t k = weight_.size(), m = tiles_.size();
        std::mt19937 random(seed);
        std::vector<size_t> set, current(k, m); // m: no tile yet
        std::vector<uint8_t> taken(m, 0);
        std::vector<double> cumulative(k);
        for (int step = 0; step < n && set.size() < m; ++step) {
            double total = 0;
            for (size_t i = 0; i < k; ++i) {
                const double e = current[i] == m ? 1.0 : Error(i, current[i]);
                total += weight_[i] * e * e;
                cumulative[i] = total;
            }
            size_t tile = m;
            if (total > 0) {
                const double u = double(random()) / 4294967296.0 * total;
                const size_t i = size_t(std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin());
                const size_t colour = std::min(i, k - 1);
                for (size_t j = 0; j < m; ++j)
                    if (!taken[j] && (tile == m || Nearer(colour, j, tile)))
                        tile = j;
            } else {
                // Every colour already has its exact tile: any other will do.
                tile = size_t(std::find(taken.begin(), taken.end(), 0) - taken.begin());
            }
            Take(tile, set, taken, current);
        }
        return set;
    }

    // Swap search (as in k-medoids' PAM): a chosen tile is exchanged for an
    // unchosen one while that lowers the cost. For an incoming tile the cost
    // change of every outgoing one is found in one pass over the colours,
    // from each colour's nearest and second-nearest chosen tile.
    std::vector<size_t> Improve(std::vector<size_t> set) const
    {
        const size_t k = weight_.size(), m = tiles_.size(), n = set.size();
        if (n == 0)
            return set;
        std::vector<size_t> first(k), second(k); // places in set; second == n when there is none
        auto assign = [&] {
            for (size_t i = 0; i < k; ++i) {
                size_t a = 0, b = n;
                for (size_t s = 1; s < n; ++s) {
                    if (Nearer(i, set[s], set[a])) {
                        b = a;
                        a = s;
                    } else if (b == n || Nearer(i, set[s], set[b])) {
                        b = s;
                    }
                }
                first[i] = a;
                second[i] = b;
            }
        };
        assign();
        const double scale = Cost(set);
        std::vector<double> change(n);
        std::vector<uint8_t> chosen(m, 0);
        for (size_t s : set)
            chosen[s] = 1;
        for (int swaps = 0; swaps < 50 * int(n);) {
            bool swapped = false;
            for (size_t j = 0; j < m; ++j) {
                if (chosen[j])
                    continue;
                double common = 0;
                std::fill(change.begin(), change.end(), 0.0);
                for (size_t i = 0; i < k; ++i) {
                    const size_t a = set[first[i]];
                    const double now = Error(i, a);
                    // With j added: j or the nearest.
                    const double added = weight_[i] * ((Nearer(i, j, a) ? Error(i, j) : now) - now);
                    common += added;
                    // With j added and the nearest removed: j or the second nearest.
                    const size_t b = second[i] == n ? j : set[second[i]];
                    const double replaced = Nearer(i, j, b) ? Error(i, j) : Error(i, b);
                    change[first[i]] += weight_[i] * (replaced - now) - added;
                }
                size_t out = 0;
                for (size_t s = 1; s < n; ++s)
                    if (change[s] < change[out])
                        out = s;
                if (common + change[out] < -1e-9 * scale) {
                    chosen[set[out]] = 0;
                    chosen[j] = 1;
                    set[out] = j;
                    assign();
                    swapped = true;
                    if (++swaps >= 50 * int(n))
                        break;
                }
            }
            if (!swapped)
                break;
        }
        return set;
    }

    std::vector<int> Tiles(const std::vector<size_t>& set) const
    {
        std::vector<int> out;
        for (size_t s : set)
            out.push_back(tiles_[s]);
        return out;
    }
    std::vector<size_t> Places(const std::vector<int>& tiles) const
    {
        std::vector<size_t> out;
        for (int t : tiles)
            out.push_back(size_t(std::find(tiles_.begin(), tiles_.end(), t) - tiles_.begin()));
        return out;
    }

private:
    // Adds tile place j to a growing set; current holds each colour's nearest so far (m: none yet).
    void Take(size_t j, std::vector<size_t>& set, std::vector<uint8_t>& taken, std::vector<size_t>& current) const
    {
        taken[j] = 1;
        set.push_back(j);
        for (size_t i = 0; i < weight_.size(); ++i)
            if (current[i] == tiles_.size() || Nearer(i, j, current[i]))
                current[i] = j;
    }
    double Error(size_t i, size_t j) const { return error_[i * tiles_.size() + j]; }
    // Whether tile place x is nearer to colour i than y under the matching distance (ties to the lower index).
    bool Nearer(size_t i, size_t x, size_t y) const
    {
        const std::vector<double>& d = near_.empty() ? error_ : near_;
        const double dx = d[i * tiles_.size() + x], dy = d[i * tiles_.size() + y];
        return dx < dy || (dx == dy && x < y);
    }

    std::vector<int> tiles_; // ascending IDs
    std::vector<double> weight_;
    std::vector<double> error_; // Delta E 2000, colours x tiles
    std::vector<double> near_;  // the matching distance when it is not Delta E 2000
};

// Renders the grid with a set of tiles and measures it: the mean Delta E
// 2000 between the cells' sampled colours and their tiles, and each tile's use.
class BudgetTrial {
public:
    BudgetTrial(const TRenderState& state, const TTileLib& lib, const MatchSettings& settings)
        : lib_(lib), settings_(settings), cols_(UsedGridCols(state)), rows_(UsedGridRows(state)),
          samples_(GridSamples(state, cols_, rows_)), tileLab_(kMaxTiles)
    {
        settings_.MaxColors = 0;
        QHash<uint32_t, LabColour> lab;
        for (const TPixelRec& s : samples_) {
            const uint32_t key = ColorFromRGBA(s.R, s.G, s.B, 0);
            auto it = lab.find(key);
            if (it == lab.end())
                it = lab.insert(key, LabFromRgb(s.R, s.G, s.B));
            sampleLab_.push_back(*it);
        }
        for (int t = 0; t < kMaxTiles; ++t) {
            const TPixelRec& c = lib.Tiles[t].AvgColor;
            tileLab_[size_t(t)] = LabFromRgb(c.R, c.G, c.B);
        }
    }
    int64_t Cells() const { return int64_t(samples_.size()); }

    // Mean Delta E 2000 with the tiles (all enabled ones when empty); uses per tile.
    double Render(const std::vector<int>& tiles, std::vector<int32_t>& uses) const
    {
        std::vector<uint8_t> allowed(kMaxTiles, tiles.empty() ? 1 : 0);
        for (int t : tiles)
            allowed[size_t(t)] = 1;
        std::vector<uint8_t> work(samples_.size() * 3), touched(samples_.size(), 0);
        for (size_t i = 0; i < samples_.size(); ++i) {
            work[i * 3] = samples_[i].R;
            work[i * 3 + 1] = samples_[i].G;
            work[i * 3 + 2] = samples_[i].B;
        }
        uses.assign(kMaxTiles, 0);
        const std::vector<int16_t> chosen =
            MatchGrid(work, touched, samples_, cols_, rows_, lib_, settings_, &allowed, false, uses);
        double sum = 0;
        for (size_t i = 0; i < chosen.size(); ++i)
            sum += DeltaE2000(sampleLab_[i], tileLab_[size_t(chosen[i])]);
        return sum / double(chosen.size());
    }

private:
    const TTileLib& lib_;
    MatchSettings settings_;
    int cols_, rows_;
    std::vector<TPixelRec> samples_;
    std::vector<LabColour> sampleLab_;
    std::vector<LabColour> tileLab_;
};

} // namespace

// How many k-means++-style starts the budget's search tries besides the
// greedy choice and the most used tiles.
constexpr uint32_t kBudgetSeeds = 8;

QList<int> ChooseBudgetTiles(const TRenderState& state, const TTileLib& lib, const MatchSettings& settings)
{
    const int n = settings.MaxColors;
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    std::vector<int> tiles; // the candidates: enabled, and in stock
    for (int t = 0; t < UsedTileCount(lib); ++t)
        if (lib.Tiles[t].Enabled != 0 && settings.Stock.value(t, 1) > 0)
            tiles.push_back(t);
    if (int(tiles.size()) <= n || cols == 0 || rows == 0)
        return QList<int>(tiles.begin(), tiles.end());

    // The N tiles a free rendering uses most: the naive choice, and a start.
    const BudgetTrial trial(state, lib, settings);
    std::vector<int32_t> freeUses, uses;
    trial.Render({}, freeUses);
    std::vector<int> byUse = tiles;
    std::stable_sort(byUse.begin(), byUse.end(),
                     [&](int a, int b) { return freeUses[size_t(a)] > freeUses[size_t(b)]; });
    const std::vector<int> mostUsed(byUse.begin(), byUse.begin() + n);

    // The model without diffusion, from the greedy choice and from the most used tiles.
    const BudgetModel model(state, lib, settings.Distance, tiles);
    std::vector<std::vector<int>> starts;
    for (const std::vector<size_t>& from : {model.Greedy(n), model.Places(mostUsed)}) {
        const std::vector<size_t> improved = model.Improve(from);
        starts.push_back(model.Tiles(improved));
    }
    // A single swap cannot leave a set where two tiles would have to go at
    // once: a few more starts spread by k-means++ seeding, each improved
    // alike, and the one of least sum joins the others.
    {
        std::vector<size_t> bestSeeded;
        double bestSum = std::numeric_limits<double>::infinity();
        for (uint32_t seed = 1; seed <= kBudgetSeeds; ++seed) {
            const std::vector<size_t> improved = model.Improve(model.Seeded(n, seed));
            if (const double sum = model.Cost(improved); sum < bestSum) {
                bestSum = sum;
                bestSeeded = improved;
            }
        }
        if (!bestSeeded.empty())
            starts.push_back(model.Tiles(bestSeeded));
    }
    // Every start is rendered with the settings; the best one is kept.
    std::vector<int> best = mostUsed;
    double bestError = trial.Render(mostUsed, uses);
    std::vector<int32_t> bestUses = uses;
    for (const std::vector<int>& start : starts)
        if (const double e = trial.Render(start, uses); e < bestError) {
            best = start;
            bestError = e;
            bestUses = uses;
        }

    // Error diffusion mixes tiles and stock moves cells to other tiles, which
    // the model does not see: there the best is improved by renderings,
    // swapping its least used tiles for the starts' and the most used ones
    // while that lowers the mean colour error.
    if (settings.Dither == Diffusion::None && settings.Stock.isEmpty()) {
        QList<int> chosen(best.begin(), best.end());
        std::sort(chosen.begin(), chosen.end());
        return chosen;
    }
    // Each trial renders every cell: a few dozen on a small mosaic, fewer on a large one.
    int trials = int(std::clamp<int64_t>(int64_t(4000000) / std::max<int64_t>(1, trial.Cells()), 4, 60));
    std::vector<int> candidates;
    for (const std::vector<int>& from : starts)
        for (int t : from)
            if (std::find(candidates.begin(), candidates.end(), t) == candidates.end())
                candidates.push_back(t);
    for (int t : byUse)
        if (std::find(candidates.begin(), candidates.end(), t) == candidates.end())
            candidates.push_back(t);
    const size_t addFrom = std::min(candidates.size(), size_t(4 * n + 4));
    bool improved = true;
    while (improved && trials > 0) {
        improved = false;
        // The chosen tile used least goes first.
        std::vector<int> out = best;
        std::stable_sort(out.begin(), out.end(),
                         [&](int a, int b) { return bestUses[size_t(a)] < bestUses[size_t(b)]; });
        for (size_t a = 0; a < addFrom && !improved && trials > 0; ++a) {
            const int add = candidates[a];
            if (std::find(best.begin(), best.end(), add) != best.end())
                continue;
            for (size_t o = 0; o < std::min<size_t>(out.size(), 3) && trials > 0; ++o, --trials) {
                std::vector<int> next = best;
                *std::find(next.begin(), next.end(), out[o]) = add;
                if (const double e = trial.Render(next, uses); e < bestError) {
                    best = next;
                    bestError = e;
                    bestUses = uses;
                    improved = true;
                    break;
                }
            }
        }
    }
    QList<int> chosen(best.begin(), best.end());
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// ---------------------------------------------------------------- quality

ColourError MeasureColourError(const TRenderState& state, const TTileLib& lib)
{
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    ColourError e;
    if (cols == 0 || rows == 0)
        return e;
    std::vector<LabColour> tileLab(kMaxTiles);
    for (int t = 0; t < kMaxTiles; ++t) {
        const TPixelRec& c = lib.Tiles[t].AvgColor;
        tileLab[size_t(t)] = LabFromRgb(c.R, c.G, c.B);
    }
    QHash<uint32_t, LabColour> sampleLab;
    std::vector<double> de;
    de.reserve(size_t(cols) * rows);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const TCellRec& cell = state.Cell(c, r);
            const int t = std::clamp(cell.Tile, 0, kMaxTiles - 1);
            const TPixelRec& s = cell.Sample;
            const uint32_t key = ColorFromRGBA(s.R, s.G, s.B, 0);
            auto it = sampleLab.find(key);
            if (it == sampleLab.end())
                it = sampleLab.insert(key, LabFromRgb(s.R, s.G, s.B));
            de.push_back(DeltaE2000(*it, tileLab[size_t(t)]));
        }
    return SummariseColourError(std::move(de));
}

ColourError SummariseColourError(std::vector<double> de)
{
    ColourError e;
    if (de.empty())
        return e;
    e.Cells = int64_t(de.size());
    e.Mean = std::accumulate(de.begin(), de.end(), 0.0) / double(de.size());
    const size_t rank = size_t(std::ceil(0.95 * double(de.size()))) - 1;
    std::nth_element(de.begin(), de.begin() + ptrdiff_t(rank), de.end());
    e.P95 = de[rank];
    return e;
}

QString ColourErrorText(const ColourError& e)
{
    return QStringLiteral("colour error: mean %1, 95% %2 (CIEDE2000)").arg(e.Mean, 0, 'f', 2).arg(e.P95, 0, 'f', 2);
}

// ---------------------------------------------------------------- the render's step

Status CheckStock(const TTileLib& lib, const MatchSettings& settings, int64_t cells)
{
    const int64_t short_ = StockShortfall(lib, settings.Stock, cells);
    if (short_ == 0)
        return Status::Ok();
    return Status::Error(QStringLiteral("The tile stock is %1 tiles short: the mosaic has %2 cells, the enabled "
                                        "tiles in stock number %3")
                             .arg(short_)
                             .arg(cells)
                             .arg(cells - short_));
}

Status MatchWithSettings(TRenderState& state, TTileLib& lib, const MatchSettings& settings, MatchReport* report)
{
    const int64_t cells = int64_t(UsedGridCols(state)) * UsedGridRows(state);
    if (Status s = CheckStock(lib, settings, cells); !s)
        return s;
    QList<int> budget;
    std::vector<uint8_t> allowed;
    if (settings.MaxColors > 0) {
        budget = ChooseBudgetTiles(state, lib, settings);
        allowed.assign(kMaxTiles, 0);
        for (int t : budget)
            allowed[size_t(t)] = 1;
        if (const int64_t short_ = StockShortfall(lib, settings.Stock, cells, &allowed))
            return Status::Error(QStringLiteral("The tile stock of the %1 tiles of the colour budget is %2 tiles "
                                                "short of the mosaic's %3 cells")
                                     .arg(budget.size())
                                     .arg(short_)
                                     .arg(cells));
    }
    if (settings.IsDefault())
        MatchCells(state, lib);
    else
        MatchCellsWith(state, lib, settings, allowed.empty() ? nullptr : &allowed);
    if (report) {
        report->BudgetTiles = budget;
        report->Error = MeasureColourError(state, lib);
    }
    return Status::Ok();
}

} // namespace pc
