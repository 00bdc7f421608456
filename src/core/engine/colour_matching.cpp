#include "engine/colour_matching.h"

#include "engine/matching.h"
#include "common/parallel.h"
#include "engine/nearest_tile.h"
#include "patterns/pattern.h"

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
const QStringList& DiffusionSpaceNameList()
{
    static const QStringList names = {QStringLiteral("srgb"), QStringLiteral("linear"), QStringLiteral("lab")};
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

QString DiffusionSpaceName(DiffusionSpace d) { return DiffusionSpaceNameList().value(int(d)); }
QStringList DiffusionSpaceNames() { return DiffusionSpaceNameList(); }
bool DiffusionSpaceFromName(const QString& name, DiffusionSpace& out)
{
    return FromName(DiffusionSpaceNameList(), name, out);
}

bool MatchSettings::IsDefault() const { return *this == MatchSettings(); }

// ---------------------------------------------------------------- presets

namespace {
struct MatchingPreset {
    QString Name;
    ColourDistance Distance;
    Diffusion Dither;
    bool Serpentine;
    DiffusionSpace DiffuseIn;
    int Strength;
};
// The recommended choice was measured with the benchmark's quality table
// (bench/README.md): see the README's matching paragraph.
const std::array<MatchingPreset, 2>& Presets()
{
    static const std::array<MatchingPreset, 2> presets = {{
        {QStringLiteral("default"), ColourDistance::Rgb, Diffusion::FloydSteinberg, false, DiffusionSpace::Srgb, 100},
        {QStringLiteral("recommended"), ColourDistance::Ciede2000, Diffusion::FloydSteinberg, true,
         DiffusionSpace::Linear, 100},
    }};
    return presets;
}
} // namespace

QStringList MatchingPresetNames()
{
    QStringList names;
    for (const MatchingPreset& p : Presets())
        names << p.Name;
    return names;
}

bool ApplyMatchingPreset(const QString& name, MatchSettings& out)
{
    for (const MatchingPreset& p : Presets())
        if (p.Name == name) {
            out.Distance = p.Distance;
            out.Dither = p.Dither;
            out.Serpentine = p.Serpentine;
            out.DiffuseIn = p.DiffuseIn;
            out.Strength = p.Strength;
            return true;
        }
    return false;
}

QString MatchingPresetOf(const MatchSettings& s)
{
    for (const MatchingPreset& p : Presets())
        if (p.Distance == s.Distance && p.Dither == s.Dither && p.Serpentine == s.Serpentine &&
            p.DiffuseIn == s.DiffuseIn && p.Strength == s.Strength)
            return p.Name;
    return QString();
}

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

// The working colours as 8-bit sRGB levels, the program's own arithmetic:
// each share of an error rounded half to even (exact: the quotient of two
// small integers rounds correctly, ties included), the neighbour clamped to
// 0..255 after every share.
class ByteWork {
public:
    ByteWork(std::vector<uint8_t>& work, const DiffusionKernel& kernel, int strength)
        : work_(work), shares_(size_t(kernel.Shares.size()))
    {
        for (size_t i = 0; i < shares_.size(); ++i)
            for (int e = -255; e <= 255; ++e)
                shares_[i][size_t(e + 255)] = int16_t(std::nearbyint(
                    double(e * kernel.Shares[qsizetype(i)].Weight * strength) / (kernel.Divisor * 100)));
    }
    const uint8_t* Colour(size_t at) const { return &work_[at * 3]; }
    void Begin(size_t at, const TPixelRec& tile)
    {
        const uint8_t* w = &work_[at * 3];
        error_[0] = int(w[0]) - tile.R + 255;
        error_[1] = int(w[1]) - tile.G + 255;
        error_[2] = int(w[2]) - tile.B + 255;
    }
    void Give(size_t share, size_t n)
    {
        uint8_t* np = &work_[n * 3];
        for (int k = 0; k < 3; ++k)
            np[k] = ClampByte(int32_t(np[k]) + shares_[share][size_t(error_[k])]);
    }
    void Finish() {}

private:
    std::vector<uint8_t>& work_;
    std::vector<std::array<int16_t, 511>> shares_;
    int error_[3] = {};
};

// The working colours as unrounded coordinates of linear light or CIELAB:
// a neighbour is brought back into the sRGB gamut after every share
// (channels clamped in linear light), and the colour a cell is matched by
// is its nearest 8-bit sRGB colour. The 8-bit colours are written back to
// the work at the end.
class SpaceWork {
public:
    SpaceWork(std::vector<uint8_t>& work, const DiffusionKernel& kernel, int strength, DiffusionSpace space)
        : work_(work), lab_(space == DiffusionSpace::Lab), value_(work.size())
    {
        for (const KernelShare& k : kernel.Shares)
            weights_.push_back(double(k.Weight) * strength / (100.0 * kernel.Divisor));
        for (size_t i = 0; i < work.size(); i += 3) {
            const TPixelRec p = MakePixel(work[i], work[i + 1], work[i + 2], 255);
            From8Bit(p, &value_[i]);
        }
    }
    const uint8_t* Colour(size_t at)
    {
        double lin[3];
        Linear(&value_[at * 3], lin);
        for (int k = 0; k < 3; ++k)
            colour_[k] = LinearToSrgb(lin[k]);
        return colour_;
    }
    void Begin(size_t at, const TPixelRec& tile)
    {
        double t[3];
        From8Bit(tile, t);
        for (int k = 0; k < 3; ++k)
            error_[k] = value_[at * 3 + k] - t[k];
    }
    void Give(size_t share, size_t n)
    {
        double* v = &value_[n * 3];
        for (int k = 0; k < 3; ++k)
            v[k] += error_[k] * weights_[share];
        double lin[3];
        Linear(v, lin);
        bool outside = false;
        for (double& c : lin)
            if (c < 0 || c > 1) {
                c = std::clamp(c, 0.0, 1.0);
                outside = true;
            }
        if (!outside)
            return;
        if (lab_) {
            const LabColour lab = LabFromLinear(lin[0], lin[1], lin[2]);
            v[0] = lab.L;
            v[1] = lab.a;
            v[2] = lab.b;
        } else {
            std::copy(lin, lin + 3, v);
        }
    }
    void Finish()
    {
        for (size_t at = 0; at * 3 < work_.size(); ++at)
            std::copy(Colour(at), Colour(at) + 3, &work_[at * 3]);
    }

private:
    void From8Bit(const TPixelRec& p, double out[3]) const
    {
        if (lab_) {
            const LabColour lab = LabFromRgb(p.R, p.G, p.B);
            out[0] = lab.L;
            out[1] = lab.a;
            out[2] = lab.b;
        } else {
            out[0] = SrgbToLinear(p.R);
            out[1] = SrgbToLinear(p.G);
            out[2] = SrgbToLinear(p.B);
        }
    }
    void Linear(const double* v, double out[3]) const
    {
        if (lab_)
            LinearFromLab({v[0], v[1], v[2]}, out);
        else
            std::copy(v, v + 3, out);
    }

    std::vector<uint8_t>& work_;
    bool lab_;
    std::vector<double> value_, weights_;
    double error_[3] = {};
    uint8_t colour_[3] = {};
};

// The matching pass on a grid held row by row: work (3 bytes a cell) is
// changed as errors arrive, touched marks the cells that received a share,
// and the tile of every cell is returned; uses is added to. samples are the
// cells' sampled colours (for rationing stock).
template <typename Work>
std::vector<int16_t> MatchGridIn(Work& work, std::vector<uint8_t>& touched, const std::vector<TPixelRec>& samples,
                                 int cols, int rows, const TTileLib& lib, const MatchSettings& settings,
                                 const std::vector<uint8_t>* allowed, bool plainSearch, std::vector<int32_t>& uses)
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
    for (int r = 0; r < rows; ++r) {
        const bool backwards = settings.Serpentine && (r % 2 == 1);
        for (int i = 0; i < cols; ++i) {
            const int c = backwards ? cols - 1 - i : i;
            const size_t at = size_t(r) * cols + c;
            const uint8_t* w = work.Colour(at);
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
            work.Begin(at, lib.Tiles[t].AvgColor);
            for (qsizetype k = 0; k < kernel.Shares.size(); ++k) {
                const KernelShare& s = kernel.Shares[k];
                const int nc = c + (backwards ? -s.Dx : s.Dx), nr = r + s.Dy;
                if (nc < 0 || nc >= cols || nr >= rows)
                    continue;
                const size_t n = size_t(nr) * cols + nc;
                work.Give(size_t(k), n);
                touched[n] = 1;
            }
        }
    }
    work.Finish();
    return chosen;
}

std::vector<int16_t> MatchGrid(std::vector<uint8_t>& work, std::vector<uint8_t>& touched,
                               const std::vector<TPixelRec>& samples, int cols, int rows, const TTileLib& lib,
                               const MatchSettings& settings, const std::vector<uint8_t>* allowed, bool plainSearch,
                               std::vector<int32_t>& uses)
{
    const DiffusionKernel kernel = KernelOf(settings.Dither);
    const int strength = std::clamp(settings.Strength, 0, 100);
    if (settings.DiffuseIn == DiffusionSpace::Srgb) {
        ByteWork bytes(work, kernel, strength);
        return MatchGridIn(bytes, touched, samples, cols, rows, lib, settings, allowed, plainSearch, uses);
    }
    SpaceWork space(work, kernel, strength, settings.DiffuseIn);
    return MatchGridIn(space, touched, samples, cols, rows, lib, settings, allowed, plainSearch, uses);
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

// ---------------------------------------------------------------- seen from a distance

namespace {

// Where the cells of a grid lie, in cell widths and heights, row by row:
// the centres of their rectangles as the pattern places them. A plain grid
// (or a pattern the cell arithmetic cannot use) is marked so, and blurred
// one axis after the other.
struct CellCentres {
    int Cols = 0, Rows = 0;
    bool Plain = true;
    std::vector<double> X, Y;
};

CellCentres CentresOf(const TRenderState& state)
{
    CellCentres out;
    out.Cols = UsedGridCols(state);
    out.Rows = UsedGridRows(state);
    const TPatternRec& p = state.CurrentProject.Pattern;
    if (!PatternIsUsable(p))
        return out;
    bool plain = true, placeable = true;
    for (int r = 0; r < p.PeriodRows; ++r)
        for (int c = 0; c < p.PeriodCols; ++c) {
            const TPatternCell& e = p.Cells[r][c];
            plain = plain && e.ScaleX == 1 && e.ScaleY == 1 && e.OffsetX == 0 && e.OffsetY == 0;
            placeable = placeable && e.ScaleX > 0 && e.ScaleY > 0;
        }
    if (plain || !placeable)
        return out;
    out.Plain = false;
    out.X.resize(size_t(out.Cols) * out.Rows);
    out.Y.resize(out.X.size());
    for (int r = 0; r < out.Rows; ++r)
        for (int c = 0; c < out.Cols; ++c) {
            // As CellRect places the cell, in units of the cell's size.
            const TPatternCell& e = PatternCellFor(p, c, r);
            const size_t at = size_t(r) * out.Cols + c;
            out.X[at] = float(float(double(c) + e.OffsetX) * float(e.ScaleX)) + 0.5;
            out.Y[at] = float(float(double(r) + e.OffsetY) * float(e.ScaleY)) + 0.5;
        }
    return out;
}

// A Gaussian blur of per-cell values (3 a cell, row by row) over the cells'
// centres: weights exp(-d^2 / 2 sigma^2), cut where either distance exceeds
// 3 sigma, normalised over the cells there are.
std::vector<double> BlurCells(const CellCentres& at, const std::vector<double>& values, double sigma)
{
    const int cols = at.Cols, rows = at.Rows;
    const double reach = 3 * sigma;
    auto weight = [&](double d) { return std::exp(-d * d / (2 * sigma * sigma)); };
    std::vector<double> out(values.size(), 0.0);
    if (at.Plain) {
        const int radius = int(std::floor(reach));
        std::vector<double> w(size_t(radius) + 1);
        for (int d = 0; d <= radius; ++d)
            w[size_t(d)] = weight(d);
        // Along the rows, then along the columns.
        std::vector<double> across(values.size(), 0.0);
        auto pass = [&](const std::vector<double>& from, std::vector<double>& to, int lines, int length, size_t step,
                        size_t lineStep) {
            for (int l = 0; l < lines; ++l)
                for (int i = 0; i < length; ++i) {
                    double sum[3] = {0, 0, 0}, total = 0;
                    for (int j = std::max(0, i - radius); j <= std::min(length - 1, i + radius); ++j) {
                        const double wj = w[size_t(std::abs(j - i))];
                        const double* v = &from[(size_t(l) * lineStep + size_t(j) * step) * 3];
                        for (int k = 0; k < 3; ++k)
                            sum[k] += wj * v[k];
                        total += wj;
                    }
                    double* o = &to[(size_t(l) * lineStep + size_t(i) * step) * 3];
                    for (int k = 0; k < 3; ++k)
                        o[k] = sum[k] / total;
                }
        };
        pass(values, across, rows, cols, 1, size_t(cols));
        pass(across, out, cols, rows, size_t(cols), 1);
        return out;
    }
    // Any pattern: the centres are put into square bins of the reach, and
    // each cell looks at the bins around its own.
    const size_t n = at.X.size();
    const double x0 = *std::min_element(at.X.begin(), at.X.end()), y0 = *std::min_element(at.Y.begin(), at.Y.end());
    const double x1 = *std::max_element(at.X.begin(), at.X.end()), y1 = *std::max_element(at.Y.begin(), at.Y.end());
    const int bx = int((x1 - x0) / reach) + 1, by = int((y1 - y0) / reach) + 1;
    auto binOf = [&](size_t i) {
        return std::pair<int, int>{std::min(bx - 1, int((at.X[i] - x0) / reach)),
                                   std::min(by - 1, int((at.Y[i] - y0) / reach))};
    };
    std::vector<std::vector<uint32_t>> bins(size_t(bx) * by);
    for (size_t i = 0; i < n; ++i) {
        const auto [cx, cy] = binOf(i);
        bins[size_t(cy) * bx + cx].push_back(uint32_t(i));
    }
    for (size_t i = 0; i < n; ++i) {
        const auto [cx, cy] = binOf(i);
        double sum[3] = {0, 0, 0}, total = 0;
        for (int y = std::max(0, cy - 1); y <= std::min(by - 1, cy + 1); ++y)
            for (int x = std::max(0, cx - 1); x <= std::min(bx - 1, cx + 1); ++x)
                for (uint32_t j : bins[size_t(y) * bx + x]) {
                    const double dx = at.X[j] - at.X[i], dy = at.Y[j] - at.Y[i];
                    if (std::fabs(dx) > reach || std::fabs(dy) > reach)
                        continue;
                    const double wj = weight(dx) * weight(dy);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += wj * values[size_t(j) * 3 + k];
                    total += wj;
                }
        for (int k = 0; k < 3; ++k)
            out[i * 3 + k] = sum[k] / total;
    }
    return out;
}

// The two blurred measures of renderings of one grid: the centres and the
// blurred sampled colours are worked out once.
class BlurMeasure {
public:
    explicit BlurMeasure(const TRenderState& state) : at_(CentresOf(state))
    {
        const size_t n = size_t(at_.Cols) * at_.Rows;
        std::vector<TPixelRec> samples(n);
        for (int r = 0; r < at_.Rows; ++r)
            for (int c = 0; c < at_.Cols; ++c)
                samples[size_t(r) * at_.Cols + c] = state.Cell(c, r).Sample;
        BlurBoth(samples, sourceLab_, sourceLinear_);
    }
    size_t Cells() const { return sourceLab_.size(); }

    // The tiles' colours, a cell each, row by row.
    BlurredError Measure(const std::vector<TPixelRec>& shown) const
    {
        BlurredError e;
        if (shown.empty())
            return e;
        std::vector<LabColour> lab, linear;
        BlurBoth(shown, lab, linear);
        // Delta E 2000 is dear: on all cores, in fixed pieces summed in order.
        constexpr int kParts = 16;
        std::array<double, kParts> sumLab{}, sumLinear{};
        ParallelFor(kParts, [&](int part) {
            const Piece piece = PieceOf(int(lab.size()), kParts, part);
            for (int i = piece.Begin; i < piece.End; ++i) {
                sumLab[size_t(part)] += DeltaE2000(sourceLab_[size_t(i)], lab[size_t(i)]);
                sumLinear[size_t(part)] += DeltaE2000(sourceLinear_[size_t(i)], linear[size_t(i)]);
            }
        });
        e.Lab = std::accumulate(sumLab.begin(), sumLab.end(), 0.0) / double(lab.size());
        e.Linear = std::accumulate(sumLinear.begin(), sumLinear.end(), 0.0) / double(lab.size());
        return e;
    }

private:
    void BlurBoth(const std::vector<TPixelRec>& colours, std::vector<LabColour>& lab,
                  std::vector<LabColour>& linear) const
    {
        const size_t n = colours.size();
        std::vector<double> inLab(n * 3), inLinear(n * 3);
        for (size_t i = 0; i < n; ++i) {
            const TPixelRec& p = colours[i];
            const LabColour l = LabFromRgb(p.R, p.G, p.B);
            inLab[i * 3] = l.L;
            inLab[i * 3 + 1] = l.a;
            inLab[i * 3 + 2] = l.b;
            inLinear[i * 3] = SrgbToLinear(p.R);
            inLinear[i * 3 + 1] = SrgbToLinear(p.G);
            inLinear[i * 3 + 2] = SrgbToLinear(p.B);
        }
        const std::vector<double> outLab = BlurCells(at_, inLab, 1.0), outLinear = BlurCells(at_, inLinear, 1.5);
        lab.resize(n);
        linear.resize(n);
        for (size_t i = 0; i < n; ++i) {
            lab[i] = {outLab[i * 3], outLab[i * 3 + 1], outLab[i * 3 + 2]};
            linear[i] = LabFromLinear(outLinear[i * 3], outLinear[i * 3 + 1], outLinear[i * 3 + 2]);
        }
    }

    CellCentres at_;
    std::vector<LabColour> sourceLab_, sourceLinear_;
};

} // namespace

BlurredError MeasureBlurredError(const TRenderState& state, const TTileLib& lib)
{
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    if (cols == 0 || rows == 0)
        return {};
    std::vector<TPixelRec> shown(size_t(cols) * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            shown[size_t(r) * cols + c] = lib.Tiles[std::clamp(state.Cell(c, r).Tile, 0, kMaxTiles - 1)].AvgColor;
    return BlurMeasure(state).Measure(shown);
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
    BudgetModel(const std::vector<TPixelRec>& samples, const TTileLib& lib, ColourDistance distance,
                std::vector<int> tiles)
        : tiles_(std::move(tiles))
    {
        QHash<uint32_t, int64_t> counts;
        for (const TPixelRec& s : samples)
            ++counts[(uint32_t(s.R) << 16) | (uint32_t(s.G) << 8) | s.B];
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

    // Farthest first: the best single tile, then again and again the tile
    // nearest to the colour that is farthest from the tiles so far. It
    // reaches for the corners of the picture's colours, which dithering
    // mixes the rest from.
    std::vector<size_t> Spread(int n) const
    {
        const size_t k = weight_.size(), m = tiles_.size();
        std::vector<size_t> set, current(k, m);
        std::vector<uint8_t> taken(m, 0);
        if (n < 1 || m == 0)
            return set;
        Take(Greedy(1)[0], set, taken, current);
        while (int(set.size()) < n && set.size() < m) {
            size_t far = 0;
            for (size_t i = 1; i < k; ++i)
                if (Error(i, current[i]) > Error(far, current[far]))
                    far = i;
            size_t tile = m;
            for (size_t j = 0; j < m; ++j)
                if (!taken[j] && (tile == m || Nearer(far, j, tile)))
                    tile = j;
            Take(tile, set, taken, current);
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

// Renders the mosaic with a set of tiles and measures it, and each tile's
// use: by the caller's measure (for a grid with diffusion, the blurred
// measure in linear light: the tiles seen together, as dithering means them
// to be), else the mean Delta E 2000 between the sampled colours and their
// tiles.
class BudgetTrial {
public:
    BudgetTrial(const std::vector<TPixelRec>& samples, const TTileLib& lib, BudgetRender render,
                BudgetMeasure measure)
        : render_(std::move(render)), measure_(std::move(measure)), samples_(samples), tileLab_(kMaxTiles)
    {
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
        // The picture's hues: sectors of 30 degrees holding at least 1 % of
        // the cells in colours of some chroma.
        std::array<int64_t, kHueSectors> count{};
        for (const LabColour& c : sampleLab_)
            if (std::hypot(c.a, c.b) >= kPictureChroma)
                ++count[size_t(HueSector(c))];
        for (int h = 0; h < kHueSectors; ++h)
            if (count[size_t(h)] * 100 >= int64_t(samples_.size()) && count[size_t(h)] > 0)
                hues_.push_back(h);
    }
    int64_t Cells() const { return int64_t(samples_.size()); }

    // The error with the tiles (all enabled ones when empty); uses per tile.
    double Render(const std::vector<int>& tiles, std::vector<int32_t>& uses) const
    {
        std::vector<uint8_t> allowed(kMaxTiles, tiles.empty() ? 1 : 0);
        for (int t : tiles)
            allowed[size_t(t)] = 1;
        uses.assign(kMaxTiles, 0);
        const std::vector<int32_t> chosen = render_(allowed, uses);
        if (measure_)
            return measure_(chosen);
        double sum = 0;
        for (size_t i = 0; i < chosen.size(); ++i)
            sum += DeltaE2000(sampleLab_[i], tileLab_[size_t(chosen[i])]);
        return sum / double(chosen.size());
    }

    // How many of the picture's hues no tile of the set comes near (a tile
    // of some chroma within 30 degrees of the sector's middle).
    int HuesLost(const std::vector<int>& tiles) const
    {
        int lost = 0;
        for (int h : hues_) {
            const double middle = (h + 0.5) * (360.0 / kHueSectors);
            bool kept = false;
            for (int t : tiles) {
                const LabColour& c = tileLab_[size_t(t)];
                if (std::hypot(c.a, c.b) < kTileChroma)
                    continue;
                double d = std::fabs(HueDegrees(c) - middle);
                d = std::min(d, 360 - d);
                kept = kept || d <= 30;
            }
            lost += kept ? 0 : 1;
        }
        return lost;
    }

    // Whether a set of error e is better than the best so far: a lower
    // error, or an equal one that loses fewer hues.
    bool Better(double e, const std::vector<int>& tiles, double bestError, const std::vector<int>& best) const
    {
        const double tie = 1e-9 * std::max(1.0, bestError);
        if (e < bestError - tie)
            return true;
        return e <= bestError + tie && HuesLost(tiles) < HuesLost(best);
    }

private:
    static constexpr int kHueSectors = 12;
    static constexpr double kPictureChroma = 12, kTileChroma = 8;
    static double HueDegrees(const LabColour& c)
    {
        const double h = std::atan2(c.b, c.a) * 180.0 / 3.14159265358979323846;
        return h < 0 ? h + 360 : h;
    }
    static int HueSector(const LabColour& c)
    {
        return std::min(kHueSectors - 1, int(HueDegrees(c) / (360.0 / kHueSectors)));
    }

    BudgetRender render_;
    BudgetMeasure measure_;
    const std::vector<TPixelRec>& samples_;
    std::vector<LabColour> sampleLab_;
    std::vector<LabColour> tileLab_;
    std::vector<int> hues_;
};

} // namespace

// How many k-means++-style starts the budget's search tries besides the
// greedy choice and the most used tiles.
constexpr uint32_t kBudgetSeeds = 8;

QList<int> ChooseBudgetTiles(const TRenderState& state, const TTileLib& lib, const MatchSettings& settings)
{
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    const std::vector<TPixelRec> samples = GridSamples(state, cols, rows);
    MatchSettings free = settings;
    free.MaxColors = 0;
    const BudgetRender render = [&](const std::vector<uint8_t>& allowed, std::vector<int32_t>& uses) {
        std::vector<uint8_t> work(samples.size() * 3), touched(samples.size(), 0);
        for (size_t i = 0; i < samples.size(); ++i) {
            work[i * 3] = samples[i].R;
            work[i * 3 + 1] = samples[i].G;
            work[i * 3 + 2] = samples[i].B;
        }
        const std::vector<int16_t> chosen = MatchGrid(work, touched, samples, cols, rows, lib, free, &allowed, false, uses);
        return std::vector<int32_t>(chosen.begin(), chosen.end());
    };
    std::unique_ptr<BlurMeasure> blur;
    BudgetMeasure measure;
    if (settings.Dither != Diffusion::None && settings.Strength > 0 && !samples.empty()) {
        blur = std::make_unique<BlurMeasure>(state);
        measure = [&](const std::vector<int32_t>& chosen) {
            std::vector<TPixelRec> shown(chosen.size());
            for (size_t i = 0; i < chosen.size(); ++i)
                shown[i] = lib.Tiles[chosen[i]].AvgColor;
            return blur->Measure(shown).Linear;
        };
    }
    return ChooseBudgetTilesFor(samples, lib, settings, render, measure);
}

QList<int> ChooseBudgetTilesFor(const std::vector<TPixelRec>& samples, const TTileLib& lib,
                                const MatchSettings& settings, const BudgetRender& render,
                                const BudgetMeasure& measure)
{
    const int n = settings.MaxColors;
    std::vector<int> tiles; // the candidates: enabled, and in stock
    for (int t = 0; t < UsedTileCount(lib); ++t)
        if (lib.Tiles[t].Enabled != 0 && settings.Stock.value(t, 1) > 0)
            tiles.push_back(t);
    if (int(tiles.size()) <= n || samples.empty())
        return QList<int>(tiles.begin(), tiles.end());

    // The N tiles a free rendering uses most: the naive choice, and a start.
    const BudgetTrial trial(samples, lib, render, measure);
    std::vector<int32_t> freeUses, uses;
    trial.Render({}, freeUses);
    std::vector<int> byUse = tiles;
    std::stable_sort(byUse.begin(), byUse.end(),
                     [&](int a, int b) { return freeUses[size_t(a)] > freeUses[size_t(b)]; });
    const std::vector<int> mostUsed(byUse.begin(), byUse.begin() + n);

    // The model without diffusion, from the greedy choice and from the most used tiles.
    const BudgetModel model(samples, lib, settings.Distance, tiles);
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
    if (settings.Dither != Diffusion::None)
        starts.push_back(model.Tiles(model.Spread(n)));
    // Every start is rendered with the settings; the best one is kept.
    std::vector<int> best = mostUsed;
    double bestError = trial.Render(mostUsed, uses);
    std::vector<int32_t> bestUses = uses;
    for (const std::vector<int>& start : starts)
        if (const double e = trial.Render(start, uses); trial.Better(e, start, bestError, best)) {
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
                if (const double e = trial.Render(next, uses); trial.Better(e, next, bestError, best)) {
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

Status AllowBudgetTiles(const TTileLib& lib, const QMap<int, int>& stock, const QList<int>& budget, int64_t count,
                        const QString& pieces, std::vector<uint8_t>& allowed)
{
    allowed.assign(kMaxTiles, 0);
    for (int t : budget)
        allowed[size_t(t)] = 1;
    if (const int64_t short_ = StockShortfall(lib, stock, count, &allowed))
        return Status::Error(QStringLiteral("The tile stock of the %1 tiles of the colour budget is %2 tiles "
                                            "short of the mosaic's %3 %4")
                                 .arg(budget.size())
                                 .arg(short_)
                                 .arg(count)
                                 .arg(pieces));
    return Status::Ok();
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
        if (Status s = AllowBudgetTiles(lib, settings.Stock, budget, cells, QStringLiteral("cells"), allowed); !s)
            return s;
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
