#pragma once
// The matching choices beyond the plain rules: the colour distance a cell's
// tile is chosen by (squared RGB, Oklab or CIE Delta E 2000), the error
// diffusion kernel and scan order, a limited stock of each tile, and a colour
// budget (at most N different tiles). With every choice at its default the
// mosaic is made by MatchCells, exactly as before.
//
// Error diffusion by default works on the cells' working colours as they are
// stored, 8-bit sRGB channel values: the error of a cell is the difference
// between its working colour and the chosen tile's average colour per R, G
// and B channel, each share is rounded half to even and the neighbour is
// clamped to 0..255 after every share, as Floyd-Steinberg does it. The
// perceptual distances only decide which tile is nearest. The error may
// instead be spread in linear light or in CIELAB (unrounded; a neighbour is
// brought back into the sRGB gamut after every share), and only a part of it
// may be spread (the diffusion strength).

#include "common/status.h"
#include "engine/render_state.h"
#include "imaging/colour_space.h"
#include "tilelib/tilelib.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace pc {

enum class ColourDistance { Rgb, Oklab, Ciede2000 };
enum class Diffusion { FloydSteinberg, None, JarvisJudiceNinke, Sierra, Atkinson };
enum class DiffusionSpace { Srgb, Linear, Lab };

// The names used on the command line and in the options file:
// "rgb", "oklab", "ciede2000" and "floyd-steinberg", "none",
// "jarvis-judice-ninke", "sierra", "atkinson".
QString DistanceName(ColourDistance d);
QString DiffusionName(Diffusion d);
QStringList DistanceNames();
QStringList DiffusionNames();
bool DistanceFromName(const QString& name, ColourDistance& out);
bool DiffusionFromName(const QString& name, Diffusion& out);
// "srgb", "linear", "lab".
QString DiffusionSpaceName(DiffusionSpace d);
QStringList DiffusionSpaceNames();
bool DiffusionSpaceFromName(const QString& name, DiffusionSpace& out);

// How cells are matched. The default is the program's original matching.
struct MatchSettings {
    ColourDistance Distance = ColourDistance::Rgb;
    Diffusion Dither = Diffusion::FloydSteinberg;
    bool Serpentine = false; // every second row scanned right to left, with the kernel mirrored
    DiffusionSpace DiffuseIn = DiffusionSpace::Srgb; // the space the error is measured and spread in
    int Strength = 100;      // per cent of the error spread, 0..100
    QMap<int, int> Stock;    // tile ID -> number available; tiles not listed are unlimited
    int MaxColors = 0;       // at most this many different tiles; 0 = no budget

    bool IsDefault() const;
    bool operator==(const MatchSettings& o) const = default;
};

// The named matching choices ("default", "recommended"): the distance, the
// kernel, the scan order, the diffusion space and strength of each. The
// recommended one renders photographs closest as seen from a distance
// (lowest BlurredError::Linear over the sample photographs).
QStringList MatchingPresetNames();
// Sets the preset's five choices in `out` (stock and budget are kept);
// false for an unknown name.
bool ApplyMatchingPreset(const QString& name, MatchSettings& out);
// The name of the preset whose five choices the settings have, or empty.
QString MatchingPresetOf(const MatchSettings& settings);

// The nearest allowed tile of a library for 8-bit colours, under one
// distance: the first tile at the smallest distance (ties to the lower
// index), tile 0 when no tile is allowed. A tile is allowed when it is
// enabled. Built once for a library, asked for many colours.
class TileMatcher {
public:
    virtual ~TileMatcher() = default;
    virtual int32_t Find(uint8_t r, uint8_t g, uint8_t b) = 0;
};

// The fast matcher of a distance: the distance's colour space (Oklab or
// CIELAB) is cut into a grid of boxes, and each box keeps the few tiles that
// can be nearest for some colour in it (made the first time the box is asked
// for); the exact distances are then compared over that short list only, and
// the answers for recent colours are remembered.
std::unique_ptr<TileMatcher> MakeTileMatcher(const TTileLib& lib, ColourDistance distance);

// The plain loop: every allowed tile's distance compared in index order. The
// tiles' coordinates are converted once. Tiles whose flag in `blocked` (if
// given, indexed by tile) is set are skipped too.
class PlainTileMatcher : public TileMatcher {
public:
    PlainTileMatcher(const TTileLib& lib, ColourDistance distance);
    int32_t Find(uint8_t r, uint8_t g, uint8_t b) override { return std::max(0, Find(r, g, b, nullptr)); }
    // -1 when no tile is left.
    int32_t Find(uint8_t r, uint8_t g, uint8_t b, const std::vector<uint8_t>* blocked) const;

private:
    ColourDistance distance_;
    std::vector<int32_t> index_;
    std::vector<TPixelRec> rgb_;
    std::vector<OklabColour> oklab_;
    std::vector<LabColour> lab_;
};

// One share of a diffusion kernel: the neighbour (dx to the right in scan
// direction, dy rows down) and its weight out of the kernel's Divisor.
struct KernelShare {
    int Dx, Dy, Weight;
};
struct DiffusionKernel {
    QList<KernelShare> Shares;
    int Divisor = 1;
};
DiffusionKernel KernelOf(Diffusion d);

// Which tiles may still be taken while stock runs short. A tile whose stock
// is below the number of cells (or laid tiles) that want it (their sampled colour is
// nearest to it) is rationed: after k of those cells were seen, it may have
// been taken at most ceil(stock * k / wanted) times.
class StockRation {
public:
    // samples: the sampled colours in matching order (a grid's cells row by row).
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
    // The piece (its place in samples) is being matched.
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

// The matching pass with the settings (what MatchCells does for the
// defaults): sets Tile and MatchedTile of every grid cell, leaves every
// cell's Work as the colour that was matched, adds to the use counts.
// `allowed` (indexed by tile, optional) further restricts the enabled tiles.
// Stock limits are never exceeded; a tile whose stock is short of what the
// picture asks for is handed out evenly over the scan (it may be taken only
// as often as its stock's share of the cells seen so far that want it), and
// the other cells take their nearest tile still available. The caller makes
// sure the stock covers the cells (StockShortfall). With plainSearch every
// cell is compared with every tile by the plain loop instead of the fast
// matcher (the same cells, slower: for checks and measurements).
void MatchCellsWith(TRenderState& state, TTileLib& lib, const MatchSettings& settings,
                    const std::vector<uint8_t>* allowed = nullptr, bool plainSearch = false);

// How many cells the stock of the allowed tiles cannot cover (0 when enough,
// or when any allowed tile is unlimited).
int64_t StockShortfall(const TTileLib& lib, const QMap<int, int>& stock, int64_t cells,
                       const std::vector<uint8_t>* allowed = nullptr);

// The colour budget: the tiles (at most settings.MaxColors, ascending IDs)
// that render the cells' sampled colours best: without diffusion by mean
// Delta E 2000 between cells and tiles, with diffusion by the blurred
// measure of the dithered rendering (BlurredError::Linear, as the eye mixes
// the dithered tiles), equal errors going to the set that leaves fewer of
// the picture's hues without a tile of their hue. The search starts from
// k-medoids over the cells' colours: each distinct sampled colour weighted by its number of cells, every cell taking
// the chosen tile nearest under the chosen distance and counted at its Delta
// E 2000 to it (which is what a rendering without diffusion gives). The
// greedy choice (each step adds the tile that lowers that sum most), the N
// tiles an unrestricted rendering uses most and a few k-means++-style seeded
// choices (fixed seeds) are improved by swaps (a chosen tile exchanged for
// another while the sum falls), which alone can stop where two tiles would
// have to go at once. The first two results, the seeded one of least sum,
// the tiles at the corners of the picture's colours (the extremes that
// dithering mixes the rest from) and the most used tiles are then rendered
// with the settings and the best kept. Error diffusion mixes tiles and stock
// moves cells, which the sum does not see: with either, the best is further
// improved by swapping its least used tiles while a rendering's error falls
// (a few dozen renderings at most). Disabled tiles and tiles with a stock of 0 are never
// chosen.
QList<int> ChooseBudgetTiles(const TRenderState& state, const TTileLib& lib, const MatchSettings& settings);

// The same search for any mosaic: samples are its pieces' sampled colours
// (in matching order), render matches them with only the allowed tiles
// (indexed by tile) and gives each piece's tile, adding to uses (indexed by
// tile, zeroed by the caller); measure, when given, is the error of such a
// rendering (else the mean Delta E 2000 between samples and tiles). The
// diffusion and the stock of settings steer the search as for the grid.
// The flags (by tile) that allow a colour budget's tiles only; refused with
// a message when their stock cannot cover `count` pieces of the mosaic
// (`pieces` names them: cells, tiles).
Status AllowBudgetTiles(const TTileLib& lib, const QMap<int, int>& stock, const QList<int>& budget, int64_t count,
                        const QString& pieces, std::vector<uint8_t>& allowed);
using BudgetRender = std::function<std::vector<int32_t>(const std::vector<uint8_t>& allowed, std::vector<int32_t>& uses)>;
using BudgetMeasure = std::function<double(const std::vector<int32_t>& chosen)>;
QList<int> ChooseBudgetTilesFor(const std::vector<TPixelRec>& samples, const TTileLib& lib,
                                const MatchSettings& settings, const BudgetRender& render,
                                const BudgetMeasure& measure = {});

// The quality figure: Delta E 2000 between every grid cell's sampled colour
// and the average colour of the tile it shows (Tile, so hand painting
// counts). P95 is the 95th percentile by nearest rank.
struct ColourError {
    int64_t Cells = 0;
    double Mean = 0;
    double P95 = 0;
};
ColourError MeasureColourError(const TRenderState& state, const TTileLib& lib);
// The figure of any number of Delta E 2000 values (Cells: how many).
ColourError SummariseColourError(std::vector<double> deltas);
// "colour error: mean 3.21, 95% 7.90 (CIEDE2000)"
QString ColourErrorText(const ColourError& e);

// The picture as seen from a few metres away, where neighbouring tiles
// blend: the cells' sampled colours and their tiles' colours (Tile) are
// each blurred over the cells with a Gaussian, and the mean Delta E 2000
// between the two blurred pictures taken. Cells lie at their centres as the
// project's pattern places them (offsets and scales respected, in units of
// one cell's width and height); the weights are cut at 3 sigma in either
// direction and normalised over the cells present, so a border cell is
// blurred with its inner neighbours only.
//   Lab: sigma 1 cell, the CIELAB coordinates blurred (blur1_de2000).
//   Linear: sigma 1.5 cells, linear-light RGB blurred, then converted to
//           CIELAB (blur_linear_de2000): how light mixes.
// It takes longer than the matching pass itself (some 15 ms for 26000
// cells on one core), so a render does not measure it; callers that show
// it ask for it, off the window thread.
struct BlurredError {
    double Lab = 0;
    double Linear = 0;
};
BlurredError MeasureBlurredError(const TRenderState& state, const TTileLib& lib);

// What a render reports besides the cells.
struct MatchReport {
    ColourError Error;
    QList<int> BudgetTiles; // the tiles the colour budget chose (empty without a budget)
};

// The render's matching step with the settings: the budget's tiles are
// chosen, the stock checked, and the cells matched. Refused with a message
// before any cell changes when the stock cannot cover the cells.
Status MatchWithSettings(TRenderState& state, TTileLib& lib, const MatchSettings& settings,
                         MatchReport* report = nullptr);
// The stock shortfall refusal alone (for callers that check before they start).
Status CheckStock(const TTileLib& lib, const MatchSettings& settings, int64_t cells);

} // namespace pc
