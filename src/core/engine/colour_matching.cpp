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

// Lower and upper bounds of a distance between a tile and any colour of an
// RGB block, from the box the block's colours fill in the space (each
// coordinate's range; the spaces' coordinates are monotonic in the linear
// light values, which are monotonic in the channel values, so the ranges
// are found by interval arithmetic).
struct Box {
    double Lo[3], Hi[3];
};

// lo/hi of sum(m[i] * v[i]) with v[i] in [lo[i], hi[i]].
void Interval(const double m[3], const double lo[3], const double hi[3], double& outLo, double& outHi)
{
    outLo = outHi = 0;
    for (int i = 0; i < 3; ++i) {
        outLo += m[i] * (m[i] >= 0 ? lo[i] : hi[i]);
        outHi += m[i] * (m[i] >= 0 ? hi[i] : lo[i]);
    }
}

double Near(double v, double lo, double hi) { return std::max({lo - v, v - hi, 0.0}); }
double Far(double v, double lo, double hi) { return std::max(v - lo, hi - v); }

// Every box is widened by this much per coordinate: the single-precision
// coordinates of a colour lie well within it of the exact ones.
constexpr double kWiden = 1e-5;

struct OklabSpace {
    using Point = OklabColour;
    using Dist = float;
    static Point Convert(uint8_t r, uint8_t g, uint8_t b) { return OklabFromRgb(r, g, b); }
    static Dist Distance(const Point& p, const Point& t) { return OklabDistanceSq(p, t); }
    static bool Skip(const Point&, const Point&, Dist) { return false; }
    static Box BoxOf(const int lo[3], const int hi[3])
    {
        static const double m1[3][3] = {{0.4122214708, 0.5363325363, 0.0514459929},
                                        {0.2119034982, 0.6806995451, 0.1073969566},
                                        {0.0883024619, 0.2817188376, 0.6299787005}};
        static const double m2[3][3] = {{0.2104542553, 0.7936177850, -0.0040720468},
                                        {1.9779984951, -2.4285922050, 0.4505937099},
                                        {0.0259040371, 0.7827717662, -0.8086757660}};
        double linLo[3], linHi[3], lmsLo[3], lmsHi[3];
        for (int i = 0; i < 3; ++i) {
            linLo[i] = SrgbToLinear(uint8_t(lo[i]));
            linHi[i] = SrgbToLinear(uint8_t(hi[i]));
        }
        for (int i = 0; i < 3; ++i) {
            Interval(m1[i], linLo, linHi, lmsLo[i], lmsHi[i]);
            lmsLo[i] = std::cbrt(lmsLo[i]);
            lmsHi[i] = std::cbrt(lmsHi[i]);
        }
        Box box;
        for (int i = 0; i < 3; ++i) {
            Interval(m2[i], lmsLo, lmsHi, box.Lo[i], box.Hi[i]);
            box.Lo[i] -= kWiden;
            box.Hi[i] += kWiden;
        }
        return box;
    }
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

struct LabSpace {
    using Point = LabPoint;
    using Dist = double;
    static Point Convert(uint8_t r, uint8_t g, uint8_t b)
    {
        const LabColour lab = LabFromRgb(r, g, b);
        return {lab, std::hypot(lab.a, lab.b)};
    }
    static Dist Distance(const Point& p, const Point& t) { return DeltaE2000(p.Lab, t.Lab); }
    // A tile that cannot come nearer than best.
    static bool Skip(const Point& p, const Point& t, Dist best)
    {
        const double dL = p.Lab.L - t.Lab.L, mean = (p.Lab.L + t.Lab.L) / 2 - 50;
        const double sl = 1 + 0.015 * mean * mean / std::sqrt(20 + mean * mean);
        const double lower = De2000LowerSq(dL, sl, p.Lab.a - t.Lab.a, p.Lab.b - t.Lab.b, (p.C + t.C) / 2);
        return lower * (1 - 1e-9) > best * best;
    }
    static Box BoxOf(const int lo[3], const int hi[3])
    {
        static const double m[3][3] = {{0.4124564 / 0.95047, 0.3575761 / 0.95047, 0.1804375 / 0.95047},
                                       {0.2126729, 0.7151522, 0.0721750},
                                       {0.0193339 / 1.08883, 0.1191920 / 1.08883, 0.9503041 / 1.08883}};
        constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
        auto f = [](double t) { return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0; };
        double linLo[3], linHi[3], fLo[3], fHi[3];
        for (int i = 0; i < 3; ++i) {
            linLo[i] = SrgbToLinear(uint8_t(lo[i]));
            linHi[i] = SrgbToLinear(uint8_t(hi[i]));
        }
        for (int i = 0; i < 3; ++i) {
            Interval(m[i], linLo, linHi, fLo[i], fHi[i]);
            fLo[i] = f(fLo[i]);
            fHi[i] = f(fHi[i]);
        }
        Box box;
        box.Lo[0] = 116 * fLo[1] - 16;
        box.Hi[0] = 116 * fHi[1] - 16;
        box.Lo[1] = 500 * (fLo[0] - fHi[1]);
        box.Hi[1] = 500 * (fHi[0] - fLo[1]);
        box.Lo[2] = 200 * (fLo[1] - fHi[2]);
        box.Hi[2] = 200 * (fHi[1] - fLo[2]);
        for (int i = 0; i < 3; ++i) {
            box.Lo[i] -= kWiden;
            box.Hi[i] += kWiden;
        }
        return box;
    }
    static double Lower(const Point& t, const Box& b)
    {
        const double maxC = std::hypot(std::max(std::fabs(b.Lo[1]), std::fabs(b.Hi[1])),
                                       std::max(std::fabs(b.Lo[2]), std::fabs(b.Hi[2])));
        const double lower = De2000LowerSq(Near(t.Lab.L, b.Lo[0], b.Hi[0]), 1.7471, Near(t.Lab.a, b.Lo[1], b.Hi[1]),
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

// The block index of a space: like NearestTileIndex, with lists made from
// the distance bounds of the space. A list holds every tile whose lower bound
// over the block is at most the smallest upper bound of any tile, in index
// order, so the first strict minimum over it is the first over all tiles.
template <typename Space>
class BlockMatcher : public TileMatcher {
public:
    explicit BlockMatcher(const TTileLib& lib)
    {
        for (int i : DistinctEnabledTiles(lib)) {
            const TPixelRec& c = lib.Tiles[i].AvgColor;
            tiles_.push_back({Space::Convert(c.R, c.G, c.B), i});
        }
        for (int level = 0; level < kLevels; ++level)
            levels_[level].Lists.resize(size_t(1) << (3 * (8 - kShift[level])));
    }

    int32_t Find(uint8_t r, uint8_t g, uint8_t b) override
    {
        if (tiles_.empty())
            return 0;
        const List& list = ListOf(kLevels - 1, r, g, b);
        const Entry* e = levels_[kLevels - 1].Pool.data() + list.Start;
        const int n = list.Count;
        if (n == 1)
            return e[0].Index;
        const typename Space::Point p = Space::Convert(r, g, b);
        int32_t best = e[0].Index;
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
    // Blocks of 32, 8 and 4 levels per channel; each level's lists are made
    // from the list of the block around it one level up.
    static constexpr int kLevels = 3;
    static constexpr int kShift[kLevels] = {5, 3, 2};
    struct Level {
        std::vector<List> Lists;
        std::vector<Entry> Pool;
    };

    static void Candidates(const Entry* from, size_t n, const int lo[3], int side, std::vector<Entry>& out)
    {
        const int hi[3] = {lo[0] + side - 1, lo[1] + side - 1, lo[2] + side - 1};
        const Box box = Space::BoxOf(lo, hi);
        double bound = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < n; ++i)
            bound = std::min(bound, Space::Upper(from[i].Point, box));
        out.clear();
        for (size_t i = 0; i < n; ++i)
            if (Space::Lower(from[i].Point, box) <= bound)
                out.push_back(from[i]);
    }

    // The list of the block of a level that holds the colour, made when first asked for.
    const List& ListOf(int level, int r, int g, int b)
    {
        const int shift = kShift[level], bits = 8 - shift;
        const uint32_t block =
            (uint32_t(r >> shift) << (2 * bits)) | (uint32_t(g >> shift) << bits) | uint32_t(b >> shift);
        List& list = levels_[level].Lists[block];
        if (list.Start >= 0)
            return list;
        const int lo[3] = {(r >> shift) << shift, (g >> shift) << shift, (b >> shift) << shift};
        if (level == 0) {
            Candidates(tiles_.data(), tiles_.size(), lo, 1 << shift, scratch_);
        } else {
            const List& up = ListOf(level - 1, r, g, b);
            Candidates(levels_[level - 1].Pool.data() + up.Start, size_t(up.Count), lo, 1 << shift, scratch_);
        }
        std::vector<Entry>& pool = levels_[level].Pool;
        list = {int32_t(pool.size()), int32_t(scratch_.size())};
        pool.insert(pool.end(), scratch_.begin(), scratch_.end());
        return list;
    }

    std::vector<Entry> tiles_;
    Level levels_[kLevels];
    std::vector<Entry> scratch_;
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
        return std::make_unique<BlockMatcher<OklabSpace>>(lib);
    case ColourDistance::Ciede2000:
        return std::make_unique<BlockMatcher<LabSpace>>(lib);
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
    // The block lists are made as cells ask for them; on a small grid making
    // them costs more than they save, and the plain loop is as fast.
    constexpr int64_t kBlockMatcherFromCells = 200000;
    const bool plainLoop = plainSearch || (settings.Distance != ColourDistance::Rgb &&
                                           int64_t(cols) * rows < kBlockMatcherFromCells);
    std::unique_ptr<TileMatcher> matcher = plainLoop ? std::make_unique<PlainTileMatcher>(choose, settings.Distance)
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

// The p-median choice: greedy (each step adds the tile that lowers the sum
// over the colours of the distance to their nearest chosen tile most), then
// k-medoids refinement (every colour goes to its nearest chosen tile, each
// group's tile is replaced by the tile nearest to the whole group, as long as
// the sum falls). d is colours x tiles, row by row.
std::vector<size_t> PMedian(const std::vector<double>& d, const std::vector<double>& weight, size_t m, int n)
{
    const size_t k = weight.size();
    std::vector<double> nearest(k, std::numeric_limits<double>::infinity());
    std::vector<size_t> chosen;
    std::vector<uint8_t> taken(m, 0);
    for (int step = 0; step < n; ++step) {
        size_t bestTile = 0;
        double bestSum = std::numeric_limits<double>::infinity();
        for (size_t j = 0; j < m; ++j) {
            if (taken[j])
                continue;
            double sum = 0;
            for (size_t i = 0; i < k; ++i)
                sum += weight[i] * std::min(nearest[i], d[i * m + j]);
            if (sum < bestSum) {
                bestSum = sum;
                bestTile = j;
            }
        }
        taken[bestTile] = 1;
        chosen.push_back(bestTile);
        for (size_t i = 0; i < k; ++i)
            nearest[i] = std::min(nearest[i], d[i * m + bestTile]);
    }
    auto total = [&](const std::vector<size_t>& set, std::vector<size_t>& owner) {
        double sum = 0;
        for (size_t i = 0; i < k; ++i) {
            size_t best = 0;
            for (size_t s = 1; s < set.size(); ++s)
                if (d[i * m + set[s]] < d[i * m + set[best]])
                    best = s;
            owner[i] = best;
            sum += weight[i] * d[i * m + set[best]];
        }
        return sum;
    };
    std::vector<size_t> owner(k), nextOwner(k);
    double sum = total(chosen, owner);
    for (int round = 0; round < 20; ++round) {
        std::vector<size_t> next = chosen;
        for (size_t s = 0; s < chosen.size(); ++s) {
            double best = std::numeric_limits<double>::infinity();
            for (size_t j = 0; j < m; ++j) {
                if (j != chosen[s] && std::find(next.begin(), next.end(), j) != next.end())
                    continue;
                double groupSum = 0;
                for (size_t i = 0; i < k; ++i)
                    if (owner[i] == s)
                        groupSum += weight[i] * d[i * m + j];
                if (groupSum < best) {
                    best = groupSum;
                    next[s] = j;
                }
            }
        }
        const double nextSum = total(next, nextOwner);
        if (!(nextSum < sum))
            break;
        chosen = next;
        owner = nextOwner;
        sum = nextSum;
    }
    return chosen;
}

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

// The distance the p-median is taken in, as a value that adds up over cells.
double PairDistance(ColourDistance distance, const TPixelRec& x, const TPixelRec& y)
{
    switch (distance) {
    case ColourDistance::Rgb:
        return std::sqrt(double(ColorDistanceSq(x, y)));
    case ColourDistance::Oklab:
        return std::sqrt(double(OklabDistanceSq(OklabFromRgb(x.R, x.G, x.B), OklabFromRgb(y.R, y.G, y.B))));
    case ColourDistance::Ciede2000:
        return DeltaE2000Rgb(x.R, x.G, x.B, y.R, y.G, y.B);
    }
    return 0;
}

} // namespace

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

    // The cells' colours in groups of 8 levels per channel, at their mean.
    struct Group {
        int64_t R = 0, G = 0, B = 0;
        int64_t Cells = 0;
    };
    QHash<uint32_t, Group> groups;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const TPixelRec& s = state.Cell(c, r).Sample;
            Group& g = groups[(uint32_t(s.R >> 3) << 10) | (uint32_t(s.G >> 3) << 5) | uint32_t(s.B >> 3)];
            g.R += s.R;
            g.G += s.G;
            g.B += s.B;
            ++g.Cells;
        }
    std::vector<TPixelRec> colours;
    std::vector<double> weight;
    for (const Group& g : groups) {
        colours.push_back(MakePixel(uint8_t(g.R / g.Cells), uint8_t(g.G / g.Cells), uint8_t(g.B / g.Cells), 255));
        weight.push_back(double(g.Cells));
    }
    const size_t m = tiles.size();
    auto pMedian = [&](ColourDistance distance) {
        std::vector<double> d(colours.size() * m);
        for (size_t i = 0; i < colours.size(); ++i)
            for (size_t j = 0; j < m; ++j)
                d[i * m + j] = PairDistance(distance, colours[i], lib.Tiles[tiles[size_t(j)]].AvgColor);
        std::vector<int> out;
        for (size_t j : PMedian(d, weight, m, n))
            out.push_back(tiles[j]);
        return out;
    };
    const std::vector<int> median = pMedian(settings.Distance);
    // The error is measured in Delta E 2000: the p-median in it is a candidate too.
    const std::vector<int> median2000 =
        settings.Distance == ColourDistance::Ciede2000 ? median : pMedian(ColourDistance::Ciede2000);

    // Error diffusion mixes tiles, which the p-median does not see: the
    // choice is rendered, and so are the N tiles a free rendering uses most;
    // the better one is then improved by swapping a tile for one of the free
    // rendering's most used tiles while that lowers the mean colour error.
    const BudgetTrial trial(state, lib, settings);
    std::vector<int32_t> freeUses, uses;
    trial.Render({}, freeUses);
    std::vector<int> byUse = tiles;
    std::stable_sort(byUse.begin(), byUse.end(),
                     [&](int a, int b) { return freeUses[size_t(a)] > freeUses[size_t(b)]; });
    const std::vector<int> mostUsed(byUse.begin(), byUse.begin() + n);
    std::vector<int> best = mostUsed;
    double bestError = trial.Render(mostUsed, uses);
    std::vector<int32_t> bestUses = uses;
    for (const std::vector<int>* start : {&median, &median2000})
        if (const double e = trial.Render(*start, uses); e < bestError) {
            best = *start;
            bestError = e;
            bestUses = uses;
        }
    // Each trial renders every cell: a few dozen on a small mosaic, fewer on a large one.
    int trials = int(std::clamp<int64_t>(int64_t(4000000) / std::max<int64_t>(1, trial.Cells()), 4, 60));
    // Tiles to swap in: the p-medians' first, then the most used ones.
    std::vector<int> candidates;
    for (const std::vector<int>* from : {&median2000, &median, static_cast<const std::vector<int>*>(&byUse)})
        for (int t : *from)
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
